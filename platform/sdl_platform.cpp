#include "platform/sdl_platform.h"

#include <cstdlib>
#include <stdexcept>

#include "os/stop_state.h"
#include "platform/library_messages.h"

namespace zelvanor {
namespace {

bool EnvSet(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

}  // namespace

bool DisplayNamed() {
  return EnvSet("SDL_VIDEODRIVER") || EnvSet("DISPLAY") || EnvSet("WAYLAND_DISPLAY");
}

SdlSession::SdlSession(bool verbose) {
  // A stop signal's last message goes wherever stderr reaches the user.
  ShowLibraryMessages(verbose, [](int fd) { stop_state::gMessageFd.store(fd); });
  // SIGINT and SIGTERM are the program's own stop requests (stop_signals.h);
  // SDL would turn them into SDL_QUIT and take away the second signal's
  // immediate exit.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // A close request is a question to the QueryUnload handler, which may
  // refuse it; an extra SDL_QUIT for the last window would ask it twice.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  // A dialog frame: window managers then offer a close box but neither
  // minimise nor maximise.
  SDL_SetHint(SDL_HINT_X11_WINDOW_TYPE, "_NET_WM_WINDOW_TYPE_DIALOG");
  // Draw into the plain window surface: a GPU texture for a 318 x 29 dialog
  // costs more than it saves, and SDL would recreate the window to get it.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // An ordinary small window has no business holding off the screen saver.
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  // Without a usable display SDL falls back to drivers that show nothing
  // (offscreen) or take over the console (kmsdrm). Only the display the
  // environment names will do, unless SDL_VIDEODRIVER names a driver.
  if (!EnvSet("SDL_VIDEODRIVER")) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, EnvSet("DISPLAY") ? "x11,wayland" : "wayland,x11");
  }
  QuietStderr quiet;
  if (SDL_Init(0) != 0)
    throw std::runtime_error(std::string("cannot start SDL: ") + SDL_GetError());
}

SdlSession::~SdlSession() {
  QuietStderr quiet;
  SDL_Quit();
}

std::unique_ptr<SdlWindow> OpenSdlWindow(bool& Running, std::string& whyNot) {
  whyNot.clear();
  if (!DisplayNamed()) return nullptr;
  QuietStderr quiet;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    whyNot = std::string("cannot open the display: ") + SDL_GetError();
    return nullptr;
  }
  try {
    return std::make_unique<SdlWindow>(Running);
  } catch (const std::exception& e) {
    whyNot = e.what();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
}

}  // namespace zelvanor
