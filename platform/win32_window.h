// The main window on Win32: a fixed dialog frame around a 318 x 29 client
// area holding the green progress bar.
#pragma once

#include <windows.h>

#include "app/window.h"

namespace zelvanor {

class Win32Window : public Window {
 public:
  // Creates the window, hidden until Show. Throws std::runtime_error when the
  // system refuses it. Key and close requests clear `running` (see KeyDown
  // and QueryUnload), and only inside HandleMessages.
  explicit Win32Window(bool& running);
  ~Win32Window() override;
  Win32Window(const Win32Window&) = delete;
  Win32Window& operator=(const Win32Window&) = delete;

  // Shows the window centred on the screen, modeless and active.
  void Show() override;
  // Asks the window to close, as a user would; it closes since the run is over.
  void Unload() override;
  // Dispatches every pending message of the thread, then returns.
  void HandleMessages() override;
  float ClientWidth() override;
  void SetBarWidth(float width) override;

  // The window, or nullptr once it has closed.
  HWND Handle() const { return hwnd_; }

 private:
  static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void Paint();

  bool& running_;
  HWND owner_ = nullptr;  // hidden; an owned window stays out of the taskbar
  HWND hwnd_ = nullptr;
  HBRUSH barBrush_ = nullptr;
  int barWidth_;  // pixels
};

}  // namespace zelvanor
