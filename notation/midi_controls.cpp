#include "notation/midi_controls.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zelvanor {

std::array<ChannelControls, 17> ReadChannelControls(std::span<const MidiControl> controls) {
  struct State {
    int32_t parameter = 127, parameterFine = 127;  // none chosen
    int32_t semitones = kDefaultWheelRange / 100, cents = 0;
    int32_t wheel = kWheelCentre;
    bool pedalDown = false;
  };
  std::array<State, 17> state{};
  std::array<ChannelControls, 17> out{};
  for (const MidiControl& c : controls) {
    if (c.channel < 1 || c.channel > 16) continue;
    State& st = state[static_cast<size_t>(c.channel)];
    ChannelControls& ch = out[static_cast<size_t>(c.channel)];
    const bool range = st.parameter == 0 && st.parameterFine == 0;
    switch (c.number) {
      case kSustainPedal:
        if ((c.value >= 64) == st.pedalDown) break;
        st.pedalDown = c.value >= 64;
        if (st.pedalDown) {
          ch.pedal.push_back({c.tick, std::numeric_limits<int64_t>::max()});
        } else {
          ch.pedal.back().up = c.tick;
        }
        break;
      case kParameter:
        st.parameter = c.value;
        break;
      case kParameterFine:
        st.parameterFine = c.value;
        break;
      case kDataEntry:
        if (range) st.semitones = c.value;
        break;
      case kDataEntryFine:
        if (range) st.cents = c.value;
        break;
      case kPitchWheel:
        st.wheel = c.value;
        break;
      default:
        break;
    }
    // The wheel over its range: 8192 either way of the centre is the
    // whole range (16383, one short of it upwards, rounds to it).
    const double rangeCents = st.semitones * 100.0 + st.cents;
    const auto cents =
        static_cast<int32_t>(std::lround((st.wheel - kWheelCentre) * rangeCents / kWheelCentre));
    const int32_t now = ch.bends.empty() ? 0 : ch.bends.back().cents;
    if (cents == now) continue;
    if (!ch.bends.empty() && ch.bends.back().tick == c.tick) {
      ch.bends.back().cents = cents;
    } else {
      ch.bends.push_back({c.tick, cents});
    }
  }
  return out;
}

std::optional<int64_t> PedalLift(const ChannelControls& channel, int64_t off) {
  const auto it = std::upper_bound(channel.pedal.begin(), channel.pedal.end(), off,
                                   [](int64_t t, const PedalSpan& p) { return t <= p.down; });
  if (it == channel.pedal.begin()) return std::nullopt;
  const PedalSpan& p = *(it - 1);
  if (p.down < off && off < p.up) return p.up;
  return std::nullopt;
}

}  // namespace zelvanor
