// Form1 on SDL2: the captioned window with the green progress bar.
#pragma once

#include <SDL.h>

#include "app/window.h"

namespace zelvanor {

// Colours of the window: the bar's green and the grey of a dialog.
constexpr SDL_Color kBarColour{0, 192, 0, 255};
constexpr SDL_Color kDialogGrey{240, 240, 240, 255};

// The window's key code for a key, as the KeyDown handler knows them: 27 for
// Escape, 0 for keys it has no use for.
int16_t VirtualKeyOf(SDL_Keycode key);

class SdlWindow : public Window {
 public:
  // Creates the window, still hidden; SDL's video subsystem must be up.
  // Throws std::runtime_error with SDL's reason when it cannot.
  explicit SdlWindow(bool& Running);
  ~SdlWindow() override;
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  void Show() override;
  void Unload() override;
  // Handles every pending event: Escape and key presses go to KeyDown, a
  // close request (the close box, or SDL_QUIT) to QueryUnload, which either
  // refuses it or lets the window close.
  void HandleMessages() override;
  float ClientWidth() override;
  void SetBarWidth(float width) override;

  // Null once the window has closed or been unloaded.
  SDL_Window* Handle() const { return window_; }

 private:
  void CloseAttempt();
  void Destroy();
  void Paint();

  bool& running_;
  SDL_Window* window_ = nullptr;
  float barWidth_ = kBarStartWidth;
  int paintedWidth_ = -1;
};

}  // namespace zelvanor
