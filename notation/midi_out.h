// A score written as a Standard MIDI File, for notation programs, DAWs and
// synthesisers: type 1, a tempo track and one track per string (string s on
// channel s), each pluck a note at the pitch it sounds.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace zelvanor {

// The file's timing: 147 ticks a quarter note at 120 beats a minute, so one
// MIDI tick is exactly 150 samples and one score tick exactly 20 MIDI ticks.
constexpr int32_t kMidiTicksPerQuarter = 147;
constexpr int32_t kMidiMicrosPerQuarter = 500000;
constexpr int32_t kSamplesPerMidiTick = 150;

// Every pluck the player would apply becomes a note, but a pluck on a muted
// string (a dead note, no pitch) and a pluck of amplitude 0 (no sound). A
// note ends at the string's next mute, fret change or pluck, or at the end.
std::vector<uint8_t> ScoreToMidi(std::span<const uint8_t> scoreBytes);

}  // namespace zelvanor
