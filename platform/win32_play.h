// The windowed run on Windows: Form1 on Win32, playback through DirectShow.
#pragma once

#include <cstdint>
#include <span>

namespace zelvanor {

// Makes --help, --version and error messages reach the console that started
// the program: a GUI program has none of its own. Output that is redirected
// to a file or pipe stays where it is. With no console at all (started from
// Explorer), error messages are shown in a message box as the program ends.
void UseParentConsole();

}  // namespace zelvanor
