// The exit codes of both programs, zelvanor and zelvanor-score, documented
// in their --help texts and the README.
#pragma once

namespace zelvanor {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;        // the system failed: I/O, memory, audio, display
constexpr int kExitBadInput = 2;       // bad usage or a bad score
constexpr int kExitInterrupted = 130;  // stopped by a signal before anything was written

}  // namespace zelvanor
