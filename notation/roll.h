// A piano-roll picture of a score as SVG: time across, one lane per string,
// each plucked note drawn with the pitch it sounds.
#pragma once

#include <cstdint>
#include <string>

namespace zelvanor {

struct RollLayout {
  int32_t ticksPerRow = 200;  // the roll wraps into rows like lines of music
  double pxPerTick = 4.5;
};

// Where time runs across a row of the roll: sample n of the row's first
// sample `rowStart` is at x = left + (n - rowStart) * pxPerSample.
struct RollAxis {
  double left;
  double pxPerSample;
};
RollAxis RollTimeAxis(const RollLayout& layout);

// The layout that draws a score of `SongLength` samples in one row.
RollLayout OneRowLayout(int32_t SongLength, double pxPerTick);

struct Song;

// `title` is shown above the roll (escaped for XML). Notes are drawn where
// the render loop applies their records, at their samples, and at the pitch
// they sound: a bend record moves the note ringing on its string, drawn as
// a step in its bar and named in cents.
std::string RollSvg(const Song& song, const std::string& title, const RollLayout& layout = {});

}  // namespace zelvanor
