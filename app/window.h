// The main window as the run sequence sees it.
#pragma once

#include <cmath>

#include "perform/render.h"

namespace zelvanor {

// Client area and bar geometry, in pixels at 96 dots per inch.
constexpr int kClientWidth = 318;
constexpr int kClientHeight = 29;
constexpr int kBarTop = 4;
constexpr int kBarHeight = 21;
constexpr float kBarStartWidth = 2.0f;

// The bar's drawn width for a width set in pixels, on every platform: whole
// pixels rounded down, so the bar never shows more done than is done and
// stays a pixel short at the last check point; never outside the client area.
inline int DrawnBarWidth(float width, int clientWidth) {
  if (!(width > 0.0f)) return 0;  // also NaN
  if (width >= static_cast<float>(clientWidth)) return clientWidth;
  return static_cast<int>(std::floor(width));
}

class Window : public ProgressView {
 public:
  virtual ~Window() = default;
  virtual void Show() = 0;
  virtual void Unload() = 0;
};

// Key and close handlers of the window; the platform calls them only from
// inside HandleMessages. Both turn a request into a cleared Running.
constexpr int16_t kEscapeKey = 27;
void KeyDown(bool& Running, int16_t keyCode);
void QueryUnload(bool& Running, int16_t& cancel);

}  // namespace zelvanor
