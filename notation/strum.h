// Chords struck as one, strummed: a file from a notation program strikes
// every note of a chord at once, where a guitarist's pick or thumb sweeps
// across the strings one after another.
#pragma once

#include <cstdint>
#include <vector>

#include "notation/fingering.h"
#include "notation/midi_file.h"

namespace zelvanor {

// Spreads each chord of three or more notes all struck at one time (one a
// file already spreads keeps its own spread) over its strings, `spacing`
// apart: a down-stroke from the low string to the high, an up-stroke back.
// A chord on the beat is struck down, one off it (MidiClock::OffBeat of its
// source) up, so eighths strum down, up, down, up. Where the chord's
// shortest note ends before the strum would reach its last string, the
// strum is as much quicker as it must be, so that each string is plucked
// while the chord still sounds. A note that led into the chord without a
// pause (ended where it began) leads into its string's delayed pluck. The
// notes' offs stay: the hand damps a strummed chord together.
void Strum(std::vector<FingeredNote>& notes, int32_t spacing, const MidiClock& clock);

}  // namespace zelvanor
