// The console's control handler of the Windows program (stop_signals.h says
// what a first and a second request do). The console calls it on a thread of
// its own; it is declared here so the tests can raise a Ctrl-C through it,
// as wine delivers no console control events.
#pragma once

#include <windows.h>

namespace zelvanor {

BOOL WINAPI OnConsoleEvent(DWORD event);

}  // namespace zelvanor
