/*
 * Folds a file's controller and pitch-wheel events into sustain-pedal spans and bend changes for
 * each channel, and finds where a pedal lifts for a released note. ReadChannelControls runs each
 * channel's events, in the order given, through that channel's own ChannelWheel and pedal flag,
 * and records only changes; PedalLift binary-searches the spans it leaves.
 */
#include "notation/midi_controls.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zelvanor {

void ChannelWheel::Take(int32_t number, int32_t value) {
  // Taken before this control applies: data entry sets the range only if earlier controls chose
  // parameter 0.
  const bool range = parameter_ == 0 && parameterFine_ == 0;
  switch (number) {
    case kParameter:
      parameter_ = value;
      break;
    case kParameterFine:
      parameterFine_ = value;
      break;
    case kDataEntry:
      if (range) semitones_ = value;
      break;
    case kDataEntryFine:
      if (range) cents_ = value;
      break;
    case kPitchWheel:
      wheel_ = value;
      break;
    default:
      break;
  }
}

int32_t ChannelWheel::Cents() const {
  const double rangeCents = semitones_ * 100.0 + cents_;
  // Over the default 200 cents, wheel 0 gives -200 and wheel 16383 gives 8191 * 200 / 8192 =
  // 199.98, which rounds to 200.
  return static_cast<int32_t>(std::lround((wheel_ - kWheelCentre) * rangeCents / kWheelCentre));
}

std::array<ChannelControls, 17> ReadChannelControls(std::span<const MidiControl> controls) {
  struct State {
    ChannelWheel wheel;
    bool pedalDown = false;
  };
  std::array<State, 17> state{};
  std::array<ChannelControls, 17> out{};
  for (const MidiControl& c : controls) {
    if (c.channel < 1 || c.channel > 16) continue;
    State& st = state[static_cast<size_t>(c.channel)];
    ChannelControls& ch = out[static_cast<size_t>(c.channel)];
    // Only a crossing of 64 counts, so repeated values add nothing and the spans alternate down,
    // then up.
    if (c.number == kSustainPedal && (c.value >= 64) != st.pedalDown) {
      st.pedalDown = c.value >= 64;
      if (st.pedalDown) {
        ch.pedal.push_back({c.tick, std::numeric_limits<int64_t>::max()});
      } else {
        // A span was pushed when the pedal went down, so back() exists here.
        ch.pedal.back().up = c.tick;
      }
    }
    st.wheel.Take(c.number, c.value);
    const int32_t cents = st.wheel.Cents();
    const int32_t now = ch.bends.empty() ? 0 : ch.bends.back().cents;
    if (cents == now) continue;
    // Several changes on one tick leave only the last value.
    if (!ch.bends.empty() && ch.bends.back().tick == c.tick) {
      ch.bends.back().cents = cents;
    } else {
      ch.bends.push_back({c.tick, cents});
    }
  }
  return out;
}

std::optional<int64_t> PedalLift(const ChannelControls& channel, int64_t off) {
  // Finds the first span pressed at or after off; the one before it is the last span pressed
  // strictly before off.
  const auto it = std::upper_bound(channel.pedal.begin(), channel.pedal.end(), off,
                                   [](int64_t t, const PedalSpan& p) { return t <= p.down; });
  if (it == channel.pedal.begin()) return std::nullopt;
  const PedalSpan& p = *(it - 1);
  if (p.down < off && off < p.up) return p.up;
  return std::nullopt;
}

}  // namespace zelvanor
