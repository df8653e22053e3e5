// The instrument on an audio thread's terms: a block call allocates nothing,
// whatever the events, and the frames do not depend on how the host cuts
// the stream into blocks.
#include "live/live_instrument.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "tests/allocations.h"

namespace zelvanor {
namespace {

// A player's stream at random: notes on and off over the whole keyboard
// and every channel, chords, the wheel, the pedal, the wheel's range, all
// notes off, now and then many on one frame; each at a frame of its block.
std::vector<std::vector<LiveEvent>> RandomBlocks(uint32_t seed, int blocks,
                                                 std::vector<int32_t>& sizes) {
  std::mt19937 rng(seed);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  std::vector<std::vector<LiveEvent>> out;
  for (int b = 0; b < blocks; ++b) {
    const int32_t size = pick(0, 5) == 0 ? pick(1, 8) : pick(32, 2048);
    sizes.push_back(size);
    std::vector<LiveEvent> events;
    const int count = pick(0, 3) == 0 ? pick(0, 40) : pick(0, 4);
    for (int i = 0; i < count; ++i) {
      LiveEvent e;
      e.offset = pick(0, size - 1);
      e.channel = static_cast<uint8_t>(pick(0, 2) == 0 ? pick(1, 16) : 1);
      e.key = static_cast<uint8_t>(pick(0, 127));
      switch (pick(0, 12)) {
        case 0:
          e.kind = LiveKind::Wheel;
          e.value = pick(-8192, 8191);
          break;
        case 1:
          e.kind = LiveKind::Pedal;
          e.value = pick(0, 127);
          break;
        case 2:
          e.kind = pick(0, 5) == 0 ? LiveKind::AllNotesOff : LiveKind::Control;
          e.key = static_cast<uint8_t>(pick(0, 4) == 0 ? pick(0, 127) : pick(0, 1) ? 6 : 100);
          e.value = pick(0, 127);
          break;
        case 3:
        case 4:
        case 5:
          e.kind = LiveKind::NoteOff;
          break;
        default:
          e.kind = LiveKind::NoteOn;
          e.key = static_cast<uint8_t>(pick(28, 90));
          e.velocity = static_cast<uint8_t>(pick(1, 127));
      }
      events.push_back(e);
    }
    std::stable_sort(events.begin(), events.end(),
                     [](const LiveEvent& a, const LiveEvent& b) { return a.offset < b.offset; });
    out.push_back(std::move(events));
  }
  return out;
}

TEST(LiveInstrument, ABlockAllocatesNothing) {
  std::vector<int32_t> sizes;
  const auto blocks = RandomBlocks(11, 600, sizes);
  LiveInstrument instrument(BestKernel());
  std::vector<StereoSample> out(4096);
  long total = 0;
  for (size_t b = 0; b < blocks.size(); ++b) {
    const std::span<StereoSample> frames(out.data(), static_cast<size_t>(sizes[b]));
    const long made = test::AllocationsDuring([&] { instrument.Run(blocks[b], frames); });
    total += made;
    ASSERT_EQ(made, 0) << "block " << b << " of " << sizes[b] << " frames, " << blocks[b].size()
                       << " events";
  }
  EXPECT_EQ(total, 0);
}

// The same stream in other cuts: events keep their absolute frames.
std::vector<StereoSample> RunCut(const std::vector<std::vector<LiveEvent>>& blocks,
                                 const std::vector<int32_t>& sizes, int32_t cut) {
  std::vector<LiveEvent> all;
  int64_t at = 0;
  for (size_t b = 0; b < blocks.size(); ++b) {
    for (LiveEvent e : blocks[b]) {
      e.offset += static_cast<int32_t>(at);
      all.push_back(e);
    }
    at += sizes[b];
  }
  LiveInstrument instrument(BestKernel());
  std::vector<StereoSample> out(static_cast<size_t>(at));
  size_t next = 0;
  for (int64_t from = 0; from < at; from += cut) {
    const int32_t size = static_cast<int32_t>(std::min<int64_t>(cut, at - from));
    std::vector<LiveEvent> events;
    for (; next < all.size() && all[next].offset < from + size; ++next) {
      events.push_back(all[next]);
      events.back().offset -= static_cast<int32_t>(from);
    }
    instrument.Run(events, std::span(out).subspan(static_cast<size_t>(from), size_t(size)));
  }
  return out;
}

TEST(LiveInstrument, FramesDoNotDependOnTheBlockSize) {
  std::vector<int32_t> sizes;
  const auto blocks = RandomBlocks(12, 60, sizes);
  const std::vector<StereoSample> want = RunCut(blocks, sizes, 4096);
  for (const int32_t cut : {1, 64, 1000}) {
    const std::vector<StereoSample> got = RunCut(blocks, sizes, cut);
    ASSERT_EQ(got.size(), want.size());
    for (size_t n = 0; n < want.size(); ++n) {
      ASSERT_TRUE(got[n].L == want[n].L && got[n].R == want[n].R)
          << "blocks of " << cut << ": frame " << n;
    }
  }
}

}  // namespace
}  // namespace zelvanor
