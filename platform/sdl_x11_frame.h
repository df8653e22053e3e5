// The dialog frame of Form1 where the window system is X11.
#pragma once

#include <SDL.h>

namespace zelvanor {

// Asks the window manager for a frame that lets the window be moved and
// closed but not minimised, maximised or resized (Motif hints, which the
// common window managers honour). Does nothing on other window systems.
// Call before the window is first shown.
void AskForDialogFrame(SDL_Window* window);

}  // namespace zelvanor
