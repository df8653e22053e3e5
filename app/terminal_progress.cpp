#include "app/terminal_progress.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "perform/sequencer.h"

namespace zelvanor {
namespace {

constexpr int kMaxBarChars = 40;

// The bar as a percentage. The render loop never sets the full width: its
// last check point falls short of the end by less than 1024 samples, and
// rendering those takes no time, so the bar shows 100 % from there on.
int Percent(float width, const Song& song) {
  const int32_t last = (song.SongLength - 1) & ~kCheckPointMask;
  if (width >= BarWidthAt(last, song.SongLength, static_cast<float>(kClientWidth))) return 100;
  return std::clamp(static_cast<int>(width * 100.0 / kClientWidth), 0, 99);
}

// "Rendering [#####     ]  42%", the bar as wide as `columns` allows. Where
// even a short bar does not fit, the words and the figure alone.
std::string BarLine(int percent, int columns) {
  char figure[8];
  std::snprintf(figure, sizeof figure, "%3d%%", percent);
  const std::string head = "Rendering [", tail = std::string("] ") + figure;
  const int room = std::min(kMaxBarChars, columns - static_cast<int>(head.size() + tail.size()));
  if (room < 10) return std::string("Rendering ") + figure;
  const int filled = percent * room / 100;
  return head + std::string(filled, '#') + std::string(room - filled, ' ') + tail;
}

std::string Clock(double seconds) {
  const int s = static_cast<int>(seconds);
  char text[16];
  std::snprintf(text, sizeof text, "%d:%02d", s / 60, s % 60);
  return text;
}

}  // namespace

TerminalProgress::TerminalProgress(const Song& song, const DS* player, int32_t offset)
    : song_(song), player_(player), offset_(offset) {}

void TerminalProgress::HandleMessages() {
  // The run polls the player in its wait loop; the clock shows the last
  // position it read, which changes its figures about once a second.
  if (player_ && player_->DSMedia) {
    line_.Show("Playing " + Clock(player_->DSCurPos + static_cast<double>(offset_) / kSampleRate) +
               " / " + Clock(static_cast<double>(song_.SongLength) / kSampleRate));
  }
}

void TerminalProgress::SetBarWidth(float width) {
  if (line_.Active()) line_.Show(BarLine(Percent(width, song_), line_.Columns()));
}

}  // namespace zelvanor
