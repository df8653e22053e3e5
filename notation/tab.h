// A score as guitar tablature: six lines, high e on top, a fret number where
// a string is plucked, <7> for a natural harmonic touched over fret 7, 2<14>
// for a fretted harmonic (fret 2 held, touched over fret 14), x for a pluck
// on a muted string (a dead note). Plucks on one tick share a column; each
// line of music starts with its tick and fits in 80 columns.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace zelvanor {

constexpr int kTabWidth = 80;

std::string ScoreToTab(std::span<const uint8_t> scoreBytes);

// The fret over which a finger touching the string at `twelfths` of its
// length sounds the harmonic, as tablature names it: 12, 7, 5 or 3.
int32_t HarmonicFret(int32_t twelfths);

}  // namespace zelvanor
