// What a player sends the live instrument: MIDI's channel messages that the
// strings answer, each at a frame of the block it comes with.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace zelvanor {

enum class LiveKind : uint8_t {
  NoteOn,       // key, velocity (1 to 127)
  NoteOff,      // key (a note-on with velocity 0 is one too)
  Wheel,        // value: the pitch wheel, -8192 to 8191
  Pedal,        // value: the sustain pedal (controller 64), down at 64 and above
  AllNotesOff,  // controllers 120 (all sound off) and 123 (all notes off)
  Control,      // key: any other controller number, value: 0 to 127 (the wheel's range)
};

struct LiveEvent {
  int32_t offset = 0;  // the frame of its block, from 0
  LiveKind kind = LiveKind::NoteOn;
  uint8_t channel = 1;  // 1 to 16
  uint8_t key = 0;
  uint8_t velocity = 0;
  int32_t value = 0;
};

// The event a whole MIDI message is (its status byte first), or nothing for
// a message the strings do not answer or one that is cut short or malformed.
std::optional<LiveEvent> LiveEventOfMidi(std::span<const uint8_t> message, int32_t offset);

}  // namespace zelvanor
