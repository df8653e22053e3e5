/*
 * Shows the run's progress window on SDL: the constructor makes a hidden, fixed-size window with
 * an icon and a dialog frame, HandleMessages passes SDL events on to the KeyDown and QueryUnload
 * handlers, and SetBarWidth repaints the green bar straight onto the window surface. The methods
 * share window_: Destroy sets it to null, after which painting does nothing, window events are
 * ignored and ClientWidth reports the fixed width, so the run can go on after the user has closed
 * the window. paintedWidth_ holds the bar width last put on screen, so Paint redraws only when
 * that width changes.
 */
#include "platform/sdl_window.h"

#include <stdexcept>
#include <string>

#include "platform/sdl_x11_frame.h"
#include "resources/icon.h"
#include "resources/version.h"

namespace zelvanor {

int16_t VirtualKeyOf(SDL_Keycode key) { return key == SDLK_ESCAPE ? kEscapeKey : 0; }

SdlWindow::SdlWindow(bool& Running) : running_(Running) {
  // Fixed size (not resizable), not in the taskbar, centred, shown later.
  window_ =
      SDL_CreateWindow(ZELVANOR_CAPTION, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                       kClientWidth, kClientHeight, SDL_WINDOW_HIDDEN | SDL_WINDOW_SKIP_TASKBAR);
  if (!window_) throw std::runtime_error(std::string("cannot open the window: ") + SDL_GetError());
  // The surface only wraps kIconPixels as 32-bit ARGB rows of kIconSize * 4 bytes; if it cannot be
  // made, the window keeps its default icon.
  SDL_Surface* icon =
      SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(kIconPixels), kIconSize, kIconSize,
                                         32, kIconSize * 4, SDL_PIXELFORMAT_ARGB8888);
  if (icon) {
    SDL_SetWindowIcon(window_, icon);
    SDL_FreeSurface(icon);
  }
  AskForDialogFrame(window_);
}

SdlWindow::~SdlWindow() { Destroy(); }

void SdlWindow::Show() {
  if (!window_) return;
  SDL_ShowWindow(window_);
  Paint();
}

void SdlWindow::Unload() {
  // The run is over, so Running is false and the handler lets this close
  // proceed; asking it anyway keeps the one path for every close.
  int16_t cancel = 0;
  QueryUnload(running_, cancel);
  if (cancel == 0) Destroy();
}

void SdlWindow::HandleMessages() {
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_KEYDOWN:
        KeyDown(running_, VirtualKeyOf(e.key.keysym.sym));
        break;
      case SDL_QUIT:
        CloseAttempt();
        break;
      case SDL_WINDOWEVENT:
        // Events for another window, or for this one after Destroy has nulled window_, are dropped
        // here.
        if (!window_ || e.window.windowID != SDL_GetWindowID(window_)) break;
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
          CloseAttempt();
        } else if (e.window.event == SDL_WINDOWEVENT_EXPOSED) {
          // An expose may have wiped the surface, so the remembered width is reset to force Paint
          // past its unchanged-width shortcut.
          paintedWidth_ = -1;
          Paint();
        }
        break;
      default:
        break;
    }
  }
}

float SdlWindow::ClientWidth() {
  int w = kClientWidth;
  // Once the window is gone, the fixed kClientWidth keeps the run's bar arithmetic going.
  if (window_) SDL_GetWindowSize(window_, &w, nullptr);
  return static_cast<float>(w);
}

void SdlWindow::SetBarWidth(float width) {
  barWidth_ = width;
  Paint();
}

void SdlWindow::CloseAttempt() {
  int16_t cancel = 0;
  QueryUnload(running_, cancel);
  // Let go: the run goes on without a window and ends as it would have.
  if (cancel == 0) Destroy();
}

void SdlWindow::Destroy() {
  if (!window_) return;
  SDL_DestroyWindow(window_);
  window_ = nullptr;
}

void SdlWindow::Paint() {
  if (!window_) return;
  SDL_Surface* s = SDL_GetWindowSurface(window_);
  if (!s) return;
  const int width = DrawnBarWidth(barWidth_, s->w);
  // An unchanged bar is not redrawn, so SetBarWidth can be called on every poll at little cost.
  if (width == paintedWidth_) return;
  SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, kDialogGrey.r, kDialogGrey.g, kDialogGrey.b));
  const SDL_Rect bar{0, kBarTop, width, kBarHeight};
  SDL_FillRect(s, &bar, SDL_MapRGB(s->format, kBarColour.r, kBarColour.g, kBarColour.b));
  // The width is recorded only when the update succeeded, so a failed update is tried again on the
  // next Paint.
  if (SDL_UpdateWindowSurface(window_) == 0) paintedWidth_ = width;
}

}  // namespace zelvanor
