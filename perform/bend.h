// The bend of string 4: part of the performance, not of the score. The
// render loop plays it whatever the score holds, and the piano roll shades
// the samples it covers; both read it from here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace zelvanor {

constexpr int32_t kBendString = 4;
// The samples whose Tension the bend may set: the drop at kBendStart, then
// two glides back towards pitch, the last set at kBendEnd - 1.
constexpr int32_t kBendStart = 144000;
constexpr int32_t kBendEnd = 240000;
// The render loop stops testing for the bend after this sample.
constexpr int32_t kBendLastTest = 270000;

// The bend at sample n (n <= kBendLastTest), given the string's Tension
// before it; SavedTension is the render call's state.
void Bend(int32_t n, float& tension, float& SavedTension);

// Whether Bend can change anything for some sample in [first, end).
constexpr bool BendActiveIn(int32_t first, int32_t end) {
  return first < kBendEnd && end > kBendStart;
}

struct Song;

// Whether the render plays the fixed bend: in every score that does not bend
// string 4 itself. A score that does takes over the string's pitch, all of it.
bool PlaysFixedBend(const Song& song);

// The first pluck of string 4 whose note the bend changes: one still
// ringing when the bend starts, or one plucked while it lasts (dead notes
// aside, as they have no pitch to bend). Nothing if the score never plays
// string 4 then, ends before the bend, or bends the string itself.
std::optional<size_t> FirstBentNote(const Song& song);

// What a composer is told about it: "string 4 is bent between ticks 48 and
// 80 (samples 144000-240000), as in every performance; ...".
std::string BendInWords();

}  // namespace zelvanor
