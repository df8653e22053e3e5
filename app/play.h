// The run as the user meets it, on any platform: the window loads and plays
// the piece, and a stop by signal before anything was written is reported.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "app/run.h"

namespace zelvanor {

// Runs Form1Load with the given services and stop requests from outside the
// window. Returns the exit code; failures propagate as exceptions after the
// file has been deleted.
int PlayWith(const Song& score, MainState& m, Window& window, MediaService& media,
             std::function<void(int ms)> Sleep);

// The program proper on this build's platform: shows the window (or the
// terminal's progress), renders on `kernel`, plays and deletes the file. One
// implementation per platform, chosen by CMake. The libraries' own messages
// are shown only when `verbose`. Returns the exit code; a failure propagates
// as an exception after the temporary file was deleted.
int PlayPiece(const Song& score, bool verbose, KernelIsa kernel,
              const std::optional<SampleRange>& excerpt = std::nullopt);

// Shows a failure's one line (without the program's name) in a dialog when
// the run has no terminal to show it on but a display: started from a
// desktop menu, its stderr goes where nobody reads it. Returns once the user
// has closed the dialog; does nothing where no dialog can be shown.
void ShowFailure(const std::string& line);

}  // namespace zelvanor
