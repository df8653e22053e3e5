// Progress for runs without a window: a bar on stderr when it is a terminal,
// and a signal as the stop request.
#pragma once

#include "app/window.h"

namespace zelvanor {

// Makes SIGINT and SIGTERM requests that StopRequested() reports, instead of
// ending the process, so a run can wind down and leave nothing behind.
void InstallStopSignals();
bool StopRequested();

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
