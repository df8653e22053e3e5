/*
 * Checks MakeWavHeader against a complete byte image and checks its two size fields for other
 * lengths.
 */
#include "app/wav.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace zelvanor {
namespace {

std::vector<uint8_t> HeaderBytes(int32_t songLength) {
  const WavHeader h = MakeWavHeader(songLength);
  std::vector<uint8_t> b(kWavHeaderBytes);
  std::memcpy(b.data(), h.data(), b.size());
  return b;
}

TEST(WavHeader, MatchesTheCanonicalBytesForThePiece) {
  const std::vector<uint8_t> expected = {
      0x52, 0x49, 0x46, 0x46, 0x2C, 0xA2, 0x91, 0x00, 0x57, 0x41, 0x56, 0x45, 0x66, 0x6D, 0x74,
      0x20, 0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00, 0x44, 0xAC, 0x00, 0x00, 0x10, 0xB1,
      0x02, 0x00, 0x04, 0x00, 0x10, 0x00, 0x64, 0x61, 0x74, 0x61, 0x08, 0xA2, 0x91, 0x00};
  // 2386050 frames make 9544200 data bytes (0x0091A208, stored as 08 A2 91 00). The RIFF size is
  // 9544236 (0x0091A22C).
  EXPECT_EQ(HeaderBytes(2386050), expected);
  const WavHeader small = MakeWavHeader(8000);
  EXPECT_EQ(small[1], 32036);
  EXPECT_EQ(small[10], 32000);
  // 98323050 × 4 = 393292200, which still fits in an int32.
  EXPECT_EQ(MakeWavHeader(98323050)[1], 98323050 * 4 + 36);
}

}  // namespace
}  // namespace zelvanor
