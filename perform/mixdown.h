// Mono to 16-bit stereo: DC removal, gain, clamp and a cross-feedback echo.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "perform/stereo.h"

namespace zelvanor {

constexpr int32_t kEchoStart = 8000;  // the longest echo delay

// Full scale: every output sample is clamped to -kFullScale..kFullScale
// (-32768 is left out so the signal stays symmetric).
constexpr int32_t kFullScale = 32767;

// One echo-stage output value: the unclamped dry value plus the echo,
// rounded, then clamped once.
int16_t EchoOutput(int32_t Dry, float echo);

// Delays of the echo paths in frames: each channel hears itself and the other.
constexpr int32_t kLeftFromLeft = 3377;
constexpr int32_t kLeftFromRight = 8000;
constexpr int32_t kRightFromRight = 4774;
constexpr int32_t kRightFromLeft = 6611;

// The earlier frames one frame's echo hears.
struct EchoFeed {
  StereoSample LeftFromLeft{}, LeftFromRight{}, RightFromRight{}, RightFromLeft{};
};

struct MixState;
// One frame of the mix from its mono sample: dry, or with the echo of
// `feed` for the frames from kEchoStart on.
StereoSample MixFrame(float m, MixState& state, const EchoFeed* feed);

// Frame n of the mix from its mono sample m, the earlier frames read from
// `before(d)`, the frame d frames before it (only from kEchoStart on, when
// the echo starts): the one rule both a whole buffer's mix and the live
// mix's history follow.
template <typename Before>
StereoSample MixFrameAt(float m, int64_t n, MixState& state, Before&& before) {
  if (n < kEchoStart) return MixFrame(m, state, nullptr);
  const EchoFeed feed{before(kLeftFromLeft), before(kLeftFromRight), before(kRightFromRight),
                      before(kRightFromLeft)};
  return MixFrame(m, state, &feed);
}

// Fills StereoBuf from MonoBuf; both hold SongLength frames.
void MixStereo(std::span<const float> MonoBuf, std::span<StereoSample> StereoBuf);

// The mixdown's state from one frame to the next, so that a render can be
// mixed piece by piece as it goes, to the same frames as MixStereo's.
struct MixState {
  float DcLevel = 0, FeedAvgL = 0, FeedAvgR = 0, EchoL = 0, EchoR = 0;
  size_t mixed = 0;  // frames of StereoBuf done
};
// Mixes frames [state.mixed, end) of MonoBuf into StereoBuf (both whole).
void MixStereoTo(std::span<const float> MonoBuf, std::span<StereoSample> StereoBuf, MixState& state,
                 size_t end);

}  // namespace zelvanor
