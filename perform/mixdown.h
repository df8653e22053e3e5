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
