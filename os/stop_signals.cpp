#include "os/stop_signals.h"

#include <unistd.h>

#include <csignal>

#include "os/created_files.h"
#include "os/exit_codes.h"
#include "os/stop_state.h"

namespace zelvanor {
namespace {

using namespace stop_state;

// Everything the handler touches is async-signal-safe; the audio thread may
// be the one that receives the signal.
void OnStopSignal(int) {
  if (gSignals.fetch_add(1) == 0 && !gAtOnce.load()) return;
  RemoveCreatedFiles();
  // The line may hold a status line or the terminal's "^C": clear it, so the
  // message stands on a line of its own without a blank one before it.
  const int fd = gMessageFd.load();
  const int clear = gClearLength.load();
  [[maybe_unused]] ssize_t n = clear > 0 ? ::write(fd, gClearLine, static_cast<size_t>(clear)) : 0;
  n = ::write(fd, gStopMessage, static_cast<size_t>(gStopMessageLength.load()));
  ::_exit(kExitInterrupted);
}

}  // namespace

void InstallStopSignals() {
  struct sigaction sa {};
  sa.sa_handler = OnStopSignal;
  sigemptyset(&sa.sa_mask);
  // A closed terminal (SIGHUP) and Ctrl-\ (SIGQUIT) end a run like Ctrl-C,
  // without a core dump and without leaving files. A program started under
  // nohup keeps ignoring SIGHUP.
  for (const int sig : {SIGINT, SIGTERM, SIGQUIT, SIGHUP}) {
    struct sigaction old {};
    if (sig == SIGHUP && sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(sig, &sa, nullptr);
  }
}

}  // namespace zelvanor
