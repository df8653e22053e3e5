#include "app/sample_memory.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "perform/sequencer.h"

namespace zelvanor {
namespace {

// The render must fill the memory that was reserved (and advised), not a
// fresh allocation of its own, and still start from silence.
TEST(SampleMemory, RenderFillsTheReservedBuffersInPlace) {
  Song song;
  song.SongLength = 3'000'000;  // longer than the piece: megabytes, as in a real run
  SongBuffers buffers;
  buffers.MonoBuf.assign(10, 1.0f);
  ReserveSampleBuffers(buffers, song.SongLength);
  const float* mono = buffers.MonoBuf.data();
  const StereoSample* stereo = buffers.StereoBuf.data();
  StringBank bank;
  StartRender(song, bank, buffers);
  EXPECT_EQ(buffers.MonoBuf.data(), mono);
  EXPECT_EQ(buffers.StereoBuf.data(), stereo);
  ASSERT_EQ(buffers.MonoBuf.size(), 3'000'000u);
  EXPECT_TRUE(std::all_of(buffers.MonoBuf.begin(), buffers.MonoBuf.end(),
                          [](float x) { return x == 0.0f; }));
}

}  // namespace
}  // namespace zelvanor
