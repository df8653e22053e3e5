/*
 * Holds the stop-signal state that the handlers share and records the one file a later signal may
 * remove. StopRequested reports whether any signal has been counted.
 */
#include "app/stop_state.h"

#include <cstring>
#include <string>

#include "app/stop_signals.h"

namespace zelvanor {

namespace stop_state {
std::atomic<int> gSignals{0};
std::atomic<bool> gHaveFile{false};
char gFile[4096];
std::atomic<int> gMessageFd{2};
char gClearLine[512];
std::atomic<int> gClearLength{0};
}  // namespace stop_state

using namespace stop_state;

bool StopRequested() { return gSignals.load() != 0; }

void RemoveOnSecondSignal(const std::string* path) {
  // The flag is cleared before the buffer is rewritten and set only after the copy, so a reader
  // never takes a half-copied name for a whole one.
  gHaveFile.store(false);
  // A path of 4096 bytes or more leaves no room for its terminating NUL, so it is refused and no
  // file stays armed.
  if (!path || path->size() >= sizeof gFile) return;
  std::memcpy(gFile, path->c_str(), path->size() + 1);
  gHaveFile.store(true);
}

}  // namespace zelvanor
