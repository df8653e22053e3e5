// A score written as a Standard MIDI File, for notation programs, DAWs and
// synthesisers: type 1, a tempo track and one track per string (string s on
// channel s), each pluck a note at the pitch it sounds, each bend a move of
// the pitch wheel.
#pragma once

#include <cstdint>
#include <vector>

namespace zelvanor {

struct Song;

// The file's timing: 22050 ticks a quarter note at 120 beats a minute, so
// one MIDI tick is exactly one sample: every record, on a tick or between
// two, is written at the sample the player applies it.
constexpr int32_t kMidiTicksPerQuarter = 22050;
constexpr int32_t kMidiMicrosPerQuarter = 500000;

// The pitch wheel's range, in semitones either way, that a string's
// bends need: the standard 2 when its bends stay within them, else its
// largest bend rounded up to whole semitones (at most 24).
int32_t WheelRange(int32_t largestCents);
// The wheel's 14-bit value for a bend of `cents` in that range: 8192 is
// none, and each cent a step of 8192 / (100 * range), so that a reader
// rounding to the nearest cent gets the score's cents back.
int32_t WheelValue(int32_t cents, int32_t range);

// Every pluck the player would apply becomes a note, but a pluck on a muted
// string (a dead note, no pitch) and a pluck of amplitude 0 (no sound). A
// note ends at the string's next mute, fret change or pluck, or at the end.
// A string that bends has its wheel's range set at the start (registered
// parameter 0, then the null parameter), and each bend record moves the
// wheel where the player applies it; the wheel stays, as the bend does,
// across frets and plucks until the next bend record.
std::vector<uint8_t> ScoreToMidi(const Song& song);

}  // namespace zelvanor
