// What the left hand has to hold where something is plucked: the measure of
// whether a score can be played by one hand. At each such moment the hand
// holds the fretted notes still sounding there: strings plucked then or
// earlier and not damped since, under a fret above 0 and no finger on a
// harmonic node. Open strings and harmonics take no finger; a fret change
// under a ringing string (a slide, a hammer-on) moves its finger with it.
// One hand holds frets at most kHandSpan apart (notation/fingering.h): index
// finger on fret f, little finger on f + 3, a stretch to f + 4.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace zelvanor {

struct Song;

struct HandMoment {
  int32_t tick = 0;      // the tick in which the records of the moment apply
  int32_t position = 0;  // the lowest fret held; 0 when only open strings sound
  int32_t span = 0;      // the highest fret held minus the lowest
  bool operator==(const HandMoment&) const = default;
};

// One moment for each sample where the render loop applies a pluck, in
// order, measured after every record applied there.
std::vector<HandMoment> HandMoments(const Song& song);
std::vector<HandMoment> HandMoments(std::span<const uint8_t> scoreBytes);

// The least distance the hand has to move from one moment to the next: the
// gap between the frets its index finger may rest on to reach every fret
// of each moment. A moment on open strings alone leaves the hand free: 0.
int32_t HandMove(const HandMoment& from, const HandMoment& to);

}  // namespace zelvanor
