/*
 * Checks the mixdown through MixStereo and EchoOutput: silence, the dry tail and cross echoes of
 * an impulse, rounding from the stored DC level, a single clamp after the echo, buffers of at most
 * 8000 frames, and piece-by-piece mixing that matches one whole mix.
 */
#include "perform/mixdown.h"

#include <gtest/gtest.h>

#include <vector>

namespace zelvanor {
namespace {

std::vector<StereoSample> Mix(const std::vector<float>& mono) {
  // Frames start at {123, 456}, so any frame the mix leaves unwritten fails the checks.
  std::vector<StereoSample> out(mono.size(), StereoSample{123, 456});
  MixStereo(mono, out);
  return out;
}

TEST(MixStereo, SilenceStaysSilent) {
  for (const StereoSample& f : Mix(std::vector<float>(20000, 0.0f))) {
    ASSERT_EQ(f.L, 0);
    ASSERT_EQ(f.R, 0);
  }
}

TEST(MixStereo, ImpulseGivesDryTailThenCrossEchoes) {
  std::vector<float> mono(30000, 0.0f);
  mono[0] = 1.0f;
  const auto out = Mix(mono);
  EXPECT_EQ(out[0].L, 12675);
  EXPECT_EQ(out[1].L, -317);
  EXPECT_EQ(out[255].L, -1);
  for (int i = 0; i < 8000; ++i) ASSERT_EQ(out[i].L, out[i].R) << i;
  for (int i = 256; i < 8000; ++i) ASSERT_EQ(out[i].L, 0) << i;
  // Frame 8000 echoes frame 0 into the left channel: a feed of 12675 gives FeedAvg 63.375 and an
  // echo of (12675 - 63.375) * 0.03, about 378.35.
  EXPECT_EQ(out[8000].L, 378);
  EXPECT_EQ(out[8001].L, 337);
  EXPECT_EQ(out[8002].L, 299);
  for (int i = 256; i <= 14610; ++i) ASSERT_EQ(out[i].R, 0) << i;
  // Right's first echo is frame 8000's left, 6611 frames back: a feed of 378 gives (378 - 1.89) *
  // 0.03, about 11.28.
  EXPECT_EQ(out[14611].R, 11);
  EXPECT_EQ(out[14612].R, 20);
}

TEST(MixStereo, LevelIsStoredAsFloatBeforeTheDifference) {
  const struct {
    std::vector<float> mono;
    std::vector<int16_t> expected;
  } cases[] = {
      {std::vector<float>(8000, 0.5f), {6337, 6179, 6025}},
      {{2.174398422241211f}, {27560}},
      {{3.0f, 0.0f}, {32767}},
      {{-3.0f, 0.0f}, {-32767}},
      {{1e30f, -1e30f}, {32767, -32767}},
  };
  // For 0.5, the stored level float(0.0125) lies just above 0.0125, so 13000 times the difference
  // falls just under 6337.5 and gives 6337.
  for (const auto& c : cases) {
    std::vector<float> mono = c.mono;
    // Every checked frame lies before kEchoStart, so both channels carry the same dry value.
    mono.resize(std::max<size_t>(mono.size(), 8000), 0.0f);
    const auto out = Mix(mono);
    for (size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_EQ(out[i].L, c.expected[i]) << i;
      EXPECT_EQ(out[i].R, c.expected[i]) << i;
    }
  }
}

TEST(MixStereo, ClampsOnceAfterTheEchoIsAdded) {
  const struct {
    int32_t dry;
    float echo;
    int16_t out;
  } cases[] = {{33000, -500.25f, 32500}, {33000, 0.0f, 32767}, {-40000, 12.0f, -32767},
               {10, 0.5f, 10},           {11, 0.5f, 12},       {INT32_MAX, 1e30f, 32767}};
  // 33000 - 500.25 rounds to 32500, whereas clamping the dry value first would give 32267; the 0.5
  // cases expect halves to go to the even integer.
  for (const auto& c : cases) EXPECT_EQ(EchoOutput(c.dry, c.echo), c.out) << c.dry;
}

TEST(MixStereo, ExactlyEightThousandFramesIsAllDry) {
  std::vector<float> mono(8000, 0.0f);
  mono[7990] = 1.0f;
  const auto out = Mix(mono);
  for (int i = 0; i < 8000; ++i) ASSERT_EQ(out[i].L, out[i].R);
  EXPECT_EQ(out[7990].L, 12675);
}

TEST(MixStereo, ShortBuffersAreMixedWithoutReadingPastTheEnd) {
  const auto out = Mix({1.0f, 0.0f});
  EXPECT_EQ(out[0].L, 12675);
  EXPECT_EQ(out[1].R, -317);
}

// Mixed piece by piece as a render goes, with pieces ending before, at and
// across the start of the echo, the frames are those of one whole mixdown.
TEST(MixStereo, PieceByPieceGivesTheSameFrames) {
  std::vector<float> mono(40000);
  uint32_t x = 12345;
  for (float& m : mono) {
    x = x * 1664525u + 1013904223u;
    m = static_cast<float>(static_cast<int32_t>(x >> 8) - (1 << 23)) / (1 << 22);
  }
  const auto whole = Mix(mono);
  // The ends repeat, start at 0 and pass the buffer size, which MixStereoTo cuts to 40000.
  for (const std::vector<size_t>& ends : {std::vector<size_t>{1, 7999, 8000, 8001, 12000, 40000},
                                          {0, 3377, 3377, 20000, 50000},
                                          {8500, 8500, 39999, 40000}}) {
    std::vector<StereoSample> out(mono.size(), StereoSample{123, 456});
    MixState state;
    for (size_t end : ends) MixStereoTo(mono, out, state, end);
    for (size_t i = 0; i < mono.size(); ++i) {
      ASSERT_EQ(out[i].L, whole[i].L) << i;
      ASSERT_EQ(out[i].R, whole[i].R) << i;
    }
  }
}

}  // namespace
}  // namespace zelvanor
