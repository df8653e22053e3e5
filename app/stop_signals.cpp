#include "app/stop_signals.h"

#include <unistd.h>

#include <csignal>

#include "app/exit_codes.h"
#include "app/status_line.h"
#include "app/stop_state.h"

namespace zelvanor {
namespace {

using namespace stop_state;

// Everything the handler touches is async-signal-safe; the audio thread may
// be the one that receives the signal.
void OnStopSignal(int) {
  if (gSignals.fetch_add(1) == 0) return;
  if (gHaveFile.load()) ::unlink(gFile);
  // The line may hold a status line or the terminal's "^C": clear it, so the
  // message stands on a line of its own without a blank one before it.
  static const char msg[] = "zelvanor: stopped at once\n";
  const int fd = gMessageFd.load();
  const int clear = gClearLength.load();
  [[maybe_unused]] ssize_t n = clear > 0 ? ::write(fd, gClearLine, static_cast<size_t>(clear)) : 0;
  n = ::write(fd, msg, sizeof msg - 1);
  ::_exit(kExitInterrupted);
}

}  // namespace

void InstallStopSignals() {
  PublishLineClear(0);
  struct sigaction sa {};
  sa.sa_handler = OnStopSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

}  // namespace zelvanor
