#include "app/stop_signals.h"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>

#include "app/options.h"

namespace zelvanor {
namespace {

// Everything the handler touches is lock-free and async-signal-safe; the
// audio thread may be the one that receives the signal.
std::atomic<int> gSignals{0};
std::atomic<bool> gHaveFile{false};
char gFile[4096];

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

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

bool StopRequested() { return gSignals.load() != 0; }

void RemoveOnSecondSignal(const std::string* path) {
  gHaveFile.store(false);
  if (!path || path->size() >= sizeof gFile) return;
  std::memcpy(gFile, path->c_str(), path->size() + 1);
  gHaveFile.store(true);
}

}  // namespace zelvanor
