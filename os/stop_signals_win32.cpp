// Stop requests on Windows: Ctrl-C and Ctrl-Break from the console the
// program was started from (it shares the console once it has attached to
// it) raise the flag first; the console closing, a logoff or a shutdown end
// the process at once, as does a second request.
#include "os/stop_signals_win32.h"

#include "os/created_files.h"
#include "os/exit_codes.h"
#include "os/stop_signals.h"
#include "os/stop_state.h"

namespace zelvanor {

using namespace stop_state;

BOOL WINAPI OnConsoleEvent(DWORD event) {
  const bool interrupt = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
  const bool ending =
      event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
  if (!interrupt && !ending) return FALSE;
  // The system ends the process soon after an ending event: nothing waits.
  if (gSignals.fetch_add(1) == 0 && interrupt && !gAtOnce.load()) return TRUE;
  RemoveCreatedFiles();
  ExitProcess(kExitInterrupted);
}

void InstallStopSignals() { SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

}  // namespace zelvanor
