// What a string sounds: note numbers, their names, and the harmonics a
// finger touching the string brings out. Shared by the text score's
// comments, the figures and the piano roll.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "synth/strings.h"

namespace zelvanor {

// The MIDI key of note number 0: E2, note 12, is MIDI key 40.
constexpr int32_t kMidiKeyOfNote0 = 28;

// "E4", "C#3": the name of note number n (41 is A4 at 440 Hz, 12 is E2).
std::string NoteName(int32_t n);

// Whether a finger at `twelfths` of a string rests on it at all: 0 lifts
// it, and 12 and beyond lie past the string's end.
constexpr bool IsTouchOnString(int32_t twelfths) { return twelfths > 0 && twelfths < 12; }

// Whether a finger at `twelfths` of a string sounds a harmonic: the nodes
// of the 2nd, 3rd, 4th and 6th harmonics (2, 3, 4, 6, 8, 9 and 10). A touch
// at 1, 5, 7 or 11 twelfths only muffles the string, and 0 or 12 and beyond
// leave it alone.
bool IsHarmonicTouch(int32_t twelfths);

// A pluck on a muted string sounds no pitch: the damped end swallows it,
// and what is heard is a short, quiet thud whose strongest partial depends
// on what the string held before. Guitarists write it as a dead note (x in
// tablature); every tool that names pitches names none for it.
constexpr bool IsDeadNote(int32_t fret) { return fret == kMuteFret; }

// The note a string sounds when plucked with `fret` held and a finger at
// `twelfths` of its length (0 for none); nothing for a dead note.
std::optional<int32_t> SoundingNote(int32_t s, int32_t fret, int32_t twelfths);

// A bend's cents as composers read them, signed: "+200", "-50", "0".
std::string SignedCents(int32_t cents);

}  // namespace zelvanor
