// The windowed run on Windows: Form1 on Win32, playback through DirectShow.
#pragma once

#include <cstdint>
#include <span>

namespace zelvanor {

// Shows the window, renders, plays and deletes the file, as the user sees
// it. Returns the exit code; a failure propagates as an exception after the
// temporary file has been deleted.
int PlayInWindow(std::span<const uint8_t> score);

// Makes --help, --version and error messages reach the console that started
// the program: a GUI program has none of its own. Output that is redirected
// to a file or pipe stays where it is. With no console at all (started from
// Explorer), error messages are shown in a message box as the program ends.
void UseParentConsole();

}  // namespace zelvanor
