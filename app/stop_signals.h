// SIGINT and SIGTERM as stop requests. The first one only raises a flag that
// the message-handling step turns into a cleared Running, so the run winds
// down and deletes its temporary file. A second one ends the process at once,
// removing the temporary file first if there is one.
#pragma once

#include <string>

namespace zelvanor {

void InstallStopSignals();

// True once a stop signal has arrived; stays true.
bool StopRequested();

// The file a second signal removes before exiting; nullptr clears it. The
// path is copied, so the caller's string need not outlive the call.
void RemoveOnSecondSignal(const std::string* path);

}  // namespace zelvanor
