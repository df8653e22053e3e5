#include "notation/tab.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "perform/due_records.h"
#include "score/held_strings.h"
#include "score/pitch.h"
#include "score/song.h"
#include "synth/strings.h"

namespace zelvanor {
namespace {

// The strings' names, top line first.
constexpr std::array<char, kStringCount + 1> kLineNames = {' ', 'e', 'B', 'G', 'D', 'A', 'E'};

struct Column {
  int32_t tick = 0;
  std::array<std::string, kStringCount + 1> cells;  // empty where nothing is plucked
  size_t Width() const {
    size_t w = 1;
    for (const std::string& c : cells) w = std::max(w, c.size());
    return w;
  }
};

}  // namespace

int32_t HarmonicFret(int32_t twelfths) {
  // The node nearest the nut: the string's length over the part left
  // vibrating, in frets.
  const int32_t longer = std::max(twelfths, 12 - twelfths);
  return static_cast<int32_t>(std::lround(12.0 * std::log2(12.0 / longer)));
}

std::string ScoreToTab(std::span<const uint8_t> scoreBytes) {
  Song song;
  LoadSong(song, scoreBytes);
  std::vector<Column> columns;
  HeldStrings held;
  if (song.LastEvent >= 0) {
    ForEachAppliedRecord(song, [&](int32_t i, int32_t n) {
      const SongEvent& e = song.Events[static_cast<size_t>(i)];
      held.Apply(e);
      const int32_t s = PluckedString(e);
      if (s == 0) return;
      const int32_t tick = n / kSamplesPerTick;
      if (columns.empty() || columns.back().tick != tick) columns.push_back({tick, {}});
      char text[16];
      if (IsDeadNote(held.fret[s])) {
        std::snprintf(text, sizeof text, "x");
      } else if (IsHarmonicTouch(held.touch[s]) && held.fret[s] == 0) {
        std::snprintf(text, sizeof text, "<%d>", HarmonicFret(held.touch[s]));
      } else if (IsHarmonicTouch(held.touch[s])) {
        // A fretted harmonic: the touch divides what the fret leaves
        // sounding, so its node lies that many frets above the fret held.
        std::snprintf(text, sizeof text, "%d<%d>", held.fret[s],
                      held.fret[s] + HarmonicFret(held.touch[s]));
      } else {
        std::snprintf(text, sizeof text, "%d", held.fret[s]);
      }
      columns.back().cells[s] = std::string(text);
    });
  }
  std::string out;
  std::array<std::string, kStringCount + 1> lines;
  int32_t lineTick = 0;
  const auto flush = [&] {
    if (lines[1].empty()) return;
    out += "tick " + std::to_string(lineTick) + "\n";
    for (int32_t s = 1; s <= kStringCount; ++s) {
      out += std::string{kLineNames[s], '|'} + lines[s] + "|\n";
      lines[s].clear();
    }
    out += "\n";
  };
  for (size_t c = 0; c < columns.size(); ++c) {
    const Column& col = columns[c];
    const size_t width = col.Width();
    // Room after the column for the time to the next: one dash, up to four
    // for longer gaps.
    const int32_t gap = c + 1 < columns.size() ? columns[c + 1].tick - col.tick : 1;
    const size_t dashes = static_cast<size_t>(std::clamp(gap, 1, 4));
    if (!lines[1].empty() && 2 + lines[1].size() + width + dashes + 1 > kTabWidth) flush();
    if (lines[1].empty()) {
      lineTick = col.tick;
      for (int32_t s = 1; s <= kStringCount; ++s) lines[s].assign(1, '-');
    }
    for (int32_t s = 1; s <= kStringCount; ++s) {
      std::string cell = col.cells[s];
      cell.resize(width, '-');
      lines[s] += cell + std::string(dashes, '-');
    }
  }
  flush();
  return out;
}

}  // namespace zelvanor
