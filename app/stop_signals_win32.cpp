// Stop requests on Windows: Ctrl-C, Ctrl-Break and the closing of the console
// the program was started from (it shares the console once it has attached
// to it). The first only raises the flag; a second ends the process at once,
// removing the temporary file first.
#include "app/stop_signals_win32.h"

#include "app/exit_codes.h"
#include "app/stop_signals.h"
#include "app/stop_state.h"

namespace zelvanor {

using namespace stop_state;

BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) {
    return FALSE;
  }
  if (gSignals.fetch_add(1) == 0 && event != CTRL_CLOSE_EVENT) return TRUE;
  if (gHaveFile.load()) DeleteFileA(gFile);
  ExitProcess(kExitInterrupted);
}

void InstallStopSignals() { SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

}  // namespace zelvanor
