// The WAV file's format: the 44-byte header that precedes the frames.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zelvanor {

// 11 little-endian words; 16-bit field pairs packed low half first.
using WavHeader = std::array<int32_t, 11>;
constexpr size_t kWavHeaderBytes = sizeof(WavHeader);
static_assert(kWavHeaderBytes == 44);

WavHeader MakeWavHeader(int32_t SongLength);

}  // namespace zelvanor
