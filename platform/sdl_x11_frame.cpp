#include "platform/sdl_x11_frame.h"

// Xlib comes in through SDL_syswm.h; it stays in this file, away from the
// rest of the window code, because of its macros (None, Status, Bool).
#include <SDL_syswm.h>

namespace zelvanor {

void AskForDialogFrame([[maybe_unused]] SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  // The layout of the _MOTIF_WM_HINTS property: five 32-bit items, which
  // Xlib passes as longs.
  constexpr unsigned long kFunctionsGiven = 1, kDecorationsGiven = 2;
  constexpr unsigned long kMove = 4, kClose = 32;
  constexpr unsigned long kBorder = 2, kTitle = 8, kMenu = 16;
  const unsigned long hints[5] = {kFunctionsGiven | kDecorationsGiven, kMove | kClose,
                                  kBorder | kTitle | kMenu, 0, 0};
  Display* display = info.info.x11.display;
  const Atom motif = XInternAtom(display, "_MOTIF_WM_HINTS", False);
  XChangeProperty(display, info.info.x11.window, motif, motif, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(hints), 5);
  XFlush(display);
#endif
}

}  // namespace zelvanor
