#include "perform/mixdown.h"

#include <algorithm>
#include <cstdint>

#include "synth/numeric.h"

namespace zelvanor {
namespace {

constexpr float kGain = 13000.0f;

// Delays of the echo paths in frames: each channel hears itself and the other.
constexpr int32_t kLeftFromLeft = 3377;
constexpr int32_t kLeftFromRight = 8000;
constexpr int32_t kRightFromRight = 4774;
constexpr int32_t kRightFromLeft = 6611;

int16_t Clamp16(int32_t x) { return static_cast<int16_t>(std::clamp(x, -kFullScale, kFullScale)); }

// The level filter's state is stored as float after every frame; the
// difference must be taken from that stored value.
double RemoveLevel(float m, float& DcLevel) {
  DcLevel = static_cast<float>(m * 0.025 + DcLevel * 0.975);
  return (static_cast<double>(m) - DcLevel) * static_cast<double>(kGain);
}

// One channel's two-stage echo filter over the sum of its two delayed frames.
float Echo(int32_t feed, float& FeedAvg, float& EchoOut) {
  FeedAvg = static_cast<float>(FeedAvg * 0.99 + feed * 0.005);
  EchoOut = static_cast<float>((feed - static_cast<double>(FeedAvg)) * 0.03 + EchoOut * 0.92);
  return EchoOut;
}

}  // namespace

int16_t EchoOutput(int32_t Dry, float echo) {
  return Clamp16(RoundToInt32(Dry + static_cast<double>(echo)));
}

void MixStereoTo(std::span<const float> MonoBuf, std::span<StereoSample> StereoBuf, MixState& state,
                 size_t end) {
  end = std::min({end, MonoBuf.size(), StereoBuf.size()});
  const size_t dryEnd = std::min<size_t>(kEchoStart, end);
  for (size_t i = state.mixed; i < dryEnd; ++i) {
    const int16_t x = Clamp16(RoundToInt32(RemoveLevel(MonoBuf[i], state.DcLevel)));
    StereoBuf[i] = {x, x};
  }
  for (size_t i = std::max(state.mixed, dryEnd); i < end; ++i) {
    const int32_t Dry = RoundToInt32(RemoveLevel(MonoBuf[i], state.DcLevel));
    const int32_t FeedL = StereoBuf[i - kLeftFromLeft].L + StereoBuf[i - kLeftFromRight].R;
    StereoBuf[i].L = EchoOutput(Dry, Echo(FeedL, state.FeedAvgL, state.EchoL));
    const int32_t FeedR = StereoBuf[i - kRightFromRight].R + StereoBuf[i - kRightFromLeft].L;
    StereoBuf[i].R = EchoOutput(Dry, Echo(FeedR, state.FeedAvgR, state.EchoR));
  }
  state.mixed = std::max(state.mixed, end);
}

void MixStereo(std::span<const float> MonoBuf, std::span<StereoSample> StereoBuf) {
  MixState state;
  MixStereoTo(MonoBuf, StereoBuf, state, std::min(MonoBuf.size(), StereoBuf.size()));
}

}  // namespace zelvanor
