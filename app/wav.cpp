/*
 * Builds the 44-byte header for 16-bit stereo PCM at 44100 Hz from a frame count, with one 32-bit
 * word per field or per pair of 16-bit fields.
 */
#include "app/wav.h"

namespace zelvanor {
namespace {

// The first character goes in the low byte, so a little-endian word writes the four characters in
// their written order.
constexpr int32_t FourCC(const char (&s)[5]) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint8_t>(s[0])) |
                              static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 8 |
                              static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 16 |
                              static_cast<uint32_t>(static_cast<uint8_t>(s[3])) << 24);
}

constexpr int32_t Pack16(int32_t low, int32_t high) { return low | (high << 16); }

}  // namespace

WavHeader MakeWavHeader(int32_t SongLength) {
  // Fields: RIFF size (data + 36), fmt size 16, PCM format 1 with 2 channels, the rate, 176400
  // bytes per second (44100 × 4), block align 4 with 16 bits. For 8000 frames the data is 32000
  // bytes and the RIFF size is 32036.
  return {
      FourCC("RIFF"), SongLength * 4 + 36, FourCC("WAVE"), FourCC("fmt "), 16, Pack16(1, 2), 44100,
      176400,         Pack16(4, 16),       FourCC("data"), SongLength * 4};
}

}  // namespace zelvanor
