// Progress for runs without a window: a bar on stderr when it is a terminal.
// It has no messages of its own; stop signals reach the run through its
// message-handling step (MessageStep).
#pragma once

#include "app/window.h"

namespace zelvanor {

class TerminalProgress : public Window {
 public:
  TerminalProgress();
  void Show() override {}
  void Unload() override;
  void HandleMessages() override {}
  float ClientWidth() override { return kClientWidth; }
  void SetBarWidth(float width) override;

 private:
  bool draw_;
  int shown_ = -1;
};

}  // namespace zelvanor
