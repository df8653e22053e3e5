/*
 * Turns mono float samples into clamped 16-bit stereo frames. A tracked DC level is subtracted and
 * the rest is scaled by kGain. From kEchoStart on, each channel adds an echo filtered from earlier
 * output frames. MixState carries the filters and the count of finished frames between MixStereoTo
 * calls, so calls with growing ends continue one mix.
 */
#include "perform/mixdown.h"

#include <algorithm>
#include <cstdint>

#include "synth/numeric.h"

namespace zelvanor {
namespace {

constexpr float kGain = 13000.0f;

int16_t Clamp16(int32_t x) { return static_cast<int16_t>(std::clamp(x, -kFullScale, kFullScale)); }

// The level filter's state is stored as float after every frame; the
// difference must be taken from that stored value.
double RemoveLevel(float m, float& DcLevel) {
  // Example: m = 1 on a fresh state stores 0.025 and returns 0.975 * 13000 = 12675; a following
  // silent frame stores about 0.024375 and returns -316.875.
  DcLevel = static_cast<float>(m * 0.025 + DcLevel * 0.975);
  return (static_cast<double>(m) - DcLevel) * static_cast<double>(kGain);
}

// One channel's two-stage echo filter over the sum of its two delayed frames.
float Echo(int32_t feed, float& FeedAvg, float& EchoOut) {
  // FeedAvg is a slow average that settles at half a constant feed; the echo passes 0.03 of the
  // feed's distance from it and keeps 0.92 of its last value.
  FeedAvg = static_cast<float>(FeedAvg * 0.99 + feed * 0.005);
  EchoOut = static_cast<float>((feed - static_cast<double>(FeedAvg)) * 0.03 + EchoOut * 0.92);
  return EchoOut;
}

}  // namespace

int16_t EchoOutput(int32_t Dry, float echo) {
  return Clamp16(RoundToInt32(Dry + static_cast<double>(echo)));
}

StereoSample MixFrame(float m, MixState& state, const EchoFeed* feed) {
  if (!feed) {
    const int16_t x = Clamp16(RoundToInt32(RemoveLevel(m, state.DcLevel)));
    return {x, x};
  }
  const int32_t Dry = RoundToInt32(RemoveLevel(m, state.DcLevel));
  const int32_t FeedL = feed->LeftFromLeft.L + feed->LeftFromRight.R;
  const int16_t L = EchoOutput(Dry, Echo(FeedL, state.FeedAvgL, state.EchoL));
  const int32_t FeedR = feed->RightFromRight.R + feed->RightFromLeft.L;
  return {L, EchoOutput(Dry, Echo(FeedR, state.FeedAvgR, state.EchoR))};
}

void MixStereoTo(std::span<const float> MonoBuf, std::span<StereoSample> StereoBuf, MixState& state,
                 size_t end) {
  end = std::min({end, MonoBuf.size(), StereoBuf.size()});
  // Frames before state.mixed are left as they are. The echo reads frames up to 8000 back, all
  // written earlier, so i - delay never goes below zero.
  for (size_t i = state.mixed; i < end; ++i) {
    StereoBuf[i] = MixFrameAt(MonoBuf[i], static_cast<int64_t>(i), state,
                              [&](int32_t delay) { return StereoBuf[i - delay]; });
  }
  // max keeps the count from moving back when a call's end is below it.
  state.mixed = std::max(state.mixed, end);
}

void MixStereo(std::span<const float> MonoBuf, std::span<StereoSample> StereoBuf) {
  MixState state;
  MixStereoTo(MonoBuf, StereoBuf, state, std::min(MonoBuf.size(), StereoBuf.size()));
}

}  // namespace zelvanor
