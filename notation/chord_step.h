// One step of the fingering: a chord's ways of being played, and what
// taking one of them costs from where the notes before it left the hand.
// The whole-piece fingering (notation/fingering.h) chains these steps into
// a shortest path; the live hand (live/live_hand.h) takes the cheapest step
// from the one past it has. Their costs live here alone.
//
// Nothing here allocates: the live hand calls it on an audio thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "notation/fingering.h"
#include "synth/strings.h"

namespace zelvanor {

// The places that sound a note: a fret on each string that has it, or
// where no string does, the natural harmonics that sound it.
struct Places {
  std::array<Placement, kStringCount> at{};
  size_t count = 0;
  std::span<const Placement> All() const { return {at.data(), count}; }
};
Places PlacesOf(int32_t note);

// The note FoldIntoReach moves a note to, without its words.
int32_t FoldedNote(int32_t note, bool harmonics);

// One way to play a chord: a place for each of its notes, low to high.
struct Way {
  std::array<Placement, kStringCount> at{};  // one per note of the chord, in its order
  double cost = 0;                           // its own: frets, harmonics, stretch
  int32_t low = 0, high = 0;                 // fretted range; low 0 when nothing is fretted
};

// The most ways six notes can have on six strings (6!), and how many of
// the cheapest the path keeps for each chord.
constexpr size_t kMostWays = 720;
constexpr size_t kWaysKept = 32;

// Every way to play the notes whose places are `options` (six at most),
// each on its own string, its fretted notes within the span and under the
// hand's fingers, written to `all`; the cheapest kWaysKept by their own
// cost come first, in the order the path breaks ties by. Returns how many
// those are (0 when no way holds the chord).
size_t Ways(std::span<const Places> options, std::span<Way, kMostWays> all);

// What the notes played so far leave for the next chord: where the hand
// is, and for each string until when its last note rings and which fret
// the hand holds for it meanwhile. Times are in any one unit.
struct HandState {
  int32_t hand = 0;                                    // fret under the first finger; 0: unplaced
  std::array<int32_t, kStringCount + 1> ringsUntil{};  // the note's own end
  std::array<int32_t, kStringCount + 1> heldFret{};    // 0: open, a harmonic, or nothing
  // Until the note's end, or past it while a pedal or the hand lets it ring.
  std::array<int32_t, kStringCount + 1> heldUntil{};
};

// A chord's way taken from a state.
struct ChordStep {
  double cost = 0;        // the cost before it, and its own
  int32_t hand = 0;       // where the hand goes
  uint32_t released = 0;  // strings whose held notes the hand lets go, by bit
};

// `before` plus the cost of playing the chord's way, its notes struck at
// `ons` (one per note; the chord counts from `now`, its first), from
// `from`: the way's own cost, the hand's move and height, the notes it lets
// go and the strings it takes while their notes still ring.
ChordStep StepTo(double before, const Way& way, std::span<const int32_t> ons, const HandState& from,
                 int32_t now);

// `state` after the step: the released strings are let go at `now`, and
// each note of the way rings until ringsUntil[i] and holds its fret until
// heldUntil[i].
void TakeStep(HandState& state, const Way& way, const ChordStep& step, int32_t now,
              std::span<const int32_t> ringsUntil, std::span<const int32_t> heldUntil);

}  // namespace zelvanor
