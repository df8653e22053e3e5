// Progress for runs without a window, on stderr when it is a terminal: a bar
// while the piece renders and, when it plays, where it is ("Playing 0:12 /
// 0:54"). It has no messages of its own; stop signals reach the run through
// its message-handling step (MessageStep).
#pragma once

#include "app/status_line.h"
#include "app/window.h"
#include "playback/ds.h"
#include "score/song.h"

namespace zelvanor {

class TerminalProgress : public Window {
 public:
  // `song` is what the bar measures (loaded by the time the render begins);
  // `player`, for a run that plays, is where the clock reads the position;
  // an excerpt's file starts `offset` samples into the piece, and the clock
  // shows the piece's time.
  explicit TerminalProgress(const Song& song, const DS* player = nullptr, int32_t offset = 0);
  void Show() override {}
  void Unload() override { line_.Clear(); }
  void HandleMessages() override;
  float ClientWidth() override { return kClientWidth; }
  void SetBarWidth(float width) override;

 private:
  const Song& song_;
  const DS* player_;
  int32_t offset_;
  StatusLine line_;
};

}  // namespace zelvanor
