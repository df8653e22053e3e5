// Progress for runs without a window, on stderr when it is a terminal: a bar
// while the piece renders and, when it plays, where it is ("Playing 0:12 /
// 0:54"). A stop signal (see stop_signals.h) is the stop request.
#pragma once

#include "app/status_line.h"
#include "app/window.h"
#include "playback/ds.h"
#include "score/song.h"

namespace zelvanor {

class TerminalProgress : public Window {
 public:
  // `song` is what the bar measures (loaded by the time the render begins);
  // `player`, for a run that plays, is where the clock reads the position.
  TerminalProgress(bool& running, const Song& song, const DS* player = nullptr);
  void Show() override {}
  void Unload() override { line_.Clear(); }
  void HandleMessages() override;
  float ClientWidth() override { return kClientWidth; }
  void SetBarWidth(float width) override;

 private:
  bool& running_;
  const Song& song_;
  const DS* player_;
  StatusLine line_;
};

}  // namespace zelvanor
