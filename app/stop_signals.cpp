#include "app/stop_signals.h"

#include <unistd.h>

#include <csignal>

#include "app/exit_codes.h"
#include "app/stop_state.h"

namespace zelvanor {
namespace {

using namespace stop_state;

// Everything the handler touches is async-signal-safe; the audio thread may
// be the one that receives the signal.
void OnStopSignal(int) {
  if (gSignals.fetch_add(1) == 0) return;
  if (gHaveFile.load()) ::unlink(gFile);
  static const char msg[] = "\nzelvanor: stopped at once\n";
  [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, msg, sizeof msg - 1);
  ::_exit(kExitInterrupted);
}

}  // namespace

void InstallStopSignals() {
  struct sigaction sa {};
  sa.sa_handler = OnStopSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
}

}  // namespace zelvanor
