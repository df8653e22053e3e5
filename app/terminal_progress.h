// Progress for runs without a window: a bar on stderr when it is a terminal,
// and a stop signal (see stop_signals.h) as the stop request.
#pragma once

#include "app/window.h"

namespace zelvanor {

class TerminalProgress : public Window {
 public:
  explicit TerminalProgress(bool& running);
  void Show() override {}
  void Unload() override;
  void HandleMessages() override;
  float ClientWidth() override { return kClientWidth; }
  void SetBarWidth(float width) override;

 private:
  bool& running_;
  bool draw_;
  int shown_ = -1;
};

}  // namespace zelvanor
