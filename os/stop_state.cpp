/*
 * Holds the state the stop handlers share and the calls ordinary code makes on it. StopRequested
 * reads the request count, SetStopMode writes the abrupt-end message with the program's name and
 * sets whether the first request ends at once, and TrackCreatedFile and ForgetCreatedFile set and
 * clear the flags of the fixed file slots.
 */
#include "os/stop_state.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "os/created_files.h"
#include "os/stop_signals.h"

namespace zelvanor {

namespace stop_state {
std::atomic<int> gSignals{0};
std::atomic<bool> gAtOnce{false};
char gStopMessage[64] = "zelvanor: stopped at once\n";
std::atomic<int> gStopMessageLength{static_cast<int>(sizeof "zelvanor: stopped at once\n" - 1)};
std::atomic<bool> gFileListed[kFileSlots];
char gFiles[kFileSlots][kPathBytes];
std::atomic<int> gMessageFd{2};
char gClearLine[512];
std::atomic<int> gClearLength{0};
}  // namespace stop_state

using namespace stop_state;

bool StopRequested() { return gSignals.load() != 0; }

void SetStopMode(const char* program, bool firstStopEndsAtOnce) {
  // The length is zeroed first, so a reader never takes a length for text that is still being
  // written.
  gStopMessageLength.store(0);
  const int n = std::snprintf(gStopMessage, sizeof gStopMessage, "%s: stopped at once\n", program);
  gStopMessageLength.store(n > 0 && n < static_cast<int>(sizeof gStopMessage) ? n : 0);
  gAtOnce.store(firstStopEndsAtOnce);
}

void TrackCreatedFile(const std::string& path) {
  // A path too long to fit with its terminator, or one that arrives when every slot is taken, goes
  // untracked.
  if (path.size() >= kPathBytes) return;
  for (int i = 0; i < kFileSlots; ++i) {
    if (gFileListed[i].load()) continue;
    std::memcpy(gFiles[i], path.c_str(), path.size() + 1);
    gFileListed[i].store(true);
    return;
  }
}

void ForgetCreatedFile(const std::string& path) {
  for (int i = 0; i < kFileSlots; ++i) {
    if (gFileListed[i].load() && path == gFiles[i]) gFileListed[i].store(false);
  }
}

}  // namespace zelvanor
