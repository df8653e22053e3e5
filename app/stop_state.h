// What the stop-signal handlers of every platform share: how many stop
// requests have come, and the file a second one removes. Everything here is
// lock-free, so a signal handler or the console's own thread may touch it.
#pragma once

#include <atomic>

namespace zelvanor::stop_state {

extern std::atomic<int> gSignals;
extern std::atomic<bool> gHaveFile;
extern char gFile[4096];

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

}  // namespace zelvanor::stop_state
