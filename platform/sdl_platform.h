// SDL start-up, and the choice between a window and the terminal.
#pragma once

#include <memory>
#include <string>

#include "platform/sdl_window.h"

namespace zelvanor {

// Sets SDL's hints and starts its core; SDL_Quit when it goes. Create it
// before any other SDL object and let it outlive them all. The libraries'
// own messages are hidden unless `verbose` (platform/library_messages.h).
class SdlSession {
 public:
  explicit SdlSession(bool verbose = false);
  ~SdlSession();
  SdlSession(const SdlSession&) = delete;
  SdlSession& operator=(const SdlSession&) = delete;
};

// Whether the environment names a display (or SDL_VIDEODRIVER a driver).
bool DisplayNamed();

// Opens Form1 (hidden until its Show) when there is a display. Otherwise
// returns null and sets `whyNot`: empty when the environment names no display
// at all, else the reason the named one could not be used.
std::unique_ptr<SdlWindow> OpenSdlWindow(bool& Running, std::string& whyNot);

}  // namespace zelvanor
