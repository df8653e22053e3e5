// Stop requests from outside the window: SIGINT, SIGTERM, SIGHUP and SIGQUIT
// on POSIX; Ctrl-C, Ctrl-Break and the closing of the console, a logoff or a
// shutdown on Windows. The first one only raises a flag that the
// message-handling step turns into a cleared Running, so the run winds down
// and deletes its temporary file. A second one, or one that leaves no time
// to wind down (the console closing), ends the process at once, removing
// every file the run created and has not put in place (created_files.h).
#pragma once

namespace zelvanor {

void InstallStopSignals();

// Names the program in the message of an abrupt end; `firstStopEndsAtOnce`
// for a program with nothing to wind down, which ends on the first request.
void SetStopMode(const char* program, bool firstStopEndsAtOnce);

// True once a stop request has arrived; stays true.
bool StopRequested();

}  // namespace zelvanor
