// A score as guitar tablature: six lines, high e on top, a fret number where
// a string is plucked, <7> for a natural harmonic touched over fret 7, 2<14>
// for a fretted harmonic (fret 2 held, touched over fret 14), x for a pluck
// on a muted string (a dead note).
//
// What a ringing string does without a pluck is written where it happens,
// after the fret it comes from: h7 a hammer-on up to fret 7, p5 a pull-off
// down to fret 5, /7 and \5 a slide up or down (a change of more than
// kLegatoReach frets between two fretted notes), b9 a bend up until the
// string sounds as fret 9 would, r7 a bend let back down (a release) to the
// pitch of fret 7. So "5-h7" is fret 5 plucked, then hammered to 7; in the
// column of its pluck a bend follows the fret at once: "7b9". A pluck on a
// string that holds a bend shows it the same way: "7b9" is fret 7 plucked
// and sounding as 9. A bend is shown to the nearest half semitone: "7b7.5"
// is a quarter-tone bend.
//
// The records the player applies at one sample share a column: those of a
// chord, and a time between ticks (12+1500) is a column of its own after
// its tick's. The dashes after a column grow with the whole ticks to the
// next one, from one to four. Each line of music starts with its time, as
// the text score writes it ("tick 12", "tick 12+1500"), and fits in 80
// columns.
#pragma once

#include <cstdint>
#include <string>

namespace zelvanor {

struct Song;

constexpr int kTabWidth = 80;

// The farthest a fret change between two fretted notes goes and is still
// written as a hammer-on or pull-off, as a finger of the hand where it is
// reaches; farther, it is a slide. A change to or from the open string is
// always a hammer-on or pull-off.
constexpr int32_t kLegatoReach = 3;

std::string ScoreToTab(const Song& song);

// The fret over which a finger touching the string at `twelfths` of its
// length sounds the harmonic, as tablature names it: 12, 7, 5 or 3.
int32_t HarmonicFret(int32_t twelfths);

}  // namespace zelvanor
