// What a channel's controllers do to its notes: when the sustain pedal
// holds them, and how far the pitch wheel bends them, in cents through the
// range registered parameter 0 sets (2 semitones each way until a file
// sets another, as General MIDI starts).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "notation/midi_file.h"

namespace zelvanor {

constexpr int32_t kDefaultWheelRange = 200;  // cents each way

struct PedalSpan {
  int64_t down = 0;  // MIDI ticks
  int64_t up = 0;    // INT64_MAX when the file never lifts it
};

struct WheelBend {
  int64_t tick = 0;
  int32_t cents = 0;  // from here on, until the next
};

struct ChannelControls {
  std::vector<PedalSpan> pedal;  // in tick order, apart
  std::vector<WheelBend> bends;  // in tick order: each a change of the channel's bend
};

// A channel's pitch wheel in cents. The wheel's range is set by data
// entry (6 semitones, 38 cents) while registered parameter 0 is chosen (101
// and 100 both 0); a new range moves a wheel that is off centre.
class ChannelWheel {
 public:
  // A controller's new value, or the wheel's (kPitchWheel, 0 to 16383).
  void Take(int32_t number, int32_t value);
  // The wheel over its range: 8192 either way of the centre is the whole
  // range (16383, one short of it upwards, rounds to it).
  int32_t Cents() const;

 private:
  int32_t parameter_ = 127, parameterFine_ = 127;  // none chosen
  int32_t semitones_ = kDefaultWheelRange / 100, cents_ = 0;
  int32_t wheel_ = kWheelCentre;
};

// By channel, 1 to 16 (0 unused), from the file's controls in tick order.
// The pedal is down at values 64 and above; the wheel as ChannelWheel reads it.
std::array<ChannelControls, 17> ReadChannelControls(std::span<const MidiControl> controls);

// Where the pedal that holds a note released at `off` lifts: pressed
// before `off` and lifted after it. A pedal pressed or lifted on the
// note-off's own tick does not hold it.
std::optional<int64_t> PedalLift(const ChannelControls& channel, int64_t off);

}  // namespace zelvanor
