// Mono to 16-bit stereo: DC removal, gain, clamp and a cross-feedback echo.
#pragma once

#include <cstdint>
#include <span>

#include "score/stereo.h"

namespace zelvanor {

constexpr int32_t kEchoStart = 8000;  // the longest echo delay

// One echo-stage output value: the unclamped dry value plus the echo,
// rounded, then clamped once.
int16_t EchoOutput(int32_t Dry, float echo);

// Fills StereoBuf from MonoBuf; both hold SongLength frames.
void MixStereo(std::span<const float> MonoBuf, std::span<StereoSample> StereoBuf);

}  // namespace zelvanor
