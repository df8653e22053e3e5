// What the stop handlers of every platform share: how many stop requests
// have come, the files an abrupt end removes, and how its last message
// reaches the user. Everything here is lock-free, so a signal handler or the
// console's own thread may touch it.
#pragma once

#include <atomic>

namespace zelvanor::stop_state {

extern std::atomic<int> gSignals;
// True when the first request already ends the process (zelvanor-score:
// nothing to wind down).
extern std::atomic<bool> gAtOnce;
// "PROGRAM: stopped at once\n", the message of an abrupt end.
extern char gStopMessage[64];
extern std::atomic<int> gStopMessageLength;

// The files created and not yet deleted or in place (created_files.h): a slot
// counts while its flag is set, and its path is written before the flag.
constexpr int kFileSlots = 4;
constexpr int kPathBytes = 4096;
extern std::atomic<bool> gFileListed[kFileSlots];
extern char gFiles[kFileSlots][kPathBytes];

// Where the last message goes: stderr, or the saved stderr while a library
// call has it pointed at /dev/null (platform/library_messages.h).
extern std::atomic<int> gMessageFd;
// What clears stderr's current line before that message (a status line, or a
// "^C" the terminal echoed); nothing when stderr is not a terminal. The first
// gClearLength bytes of gClearLine count; a writer sets the length to 0 first.
extern char gClearLine[512];
extern std::atomic<int> gClearLength;

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

}  // namespace zelvanor::stop_state
