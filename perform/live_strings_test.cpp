// The live strings against the whole-score render: the same records at the
// same samples give the same frames, bit for bit, in blocks of any size.
#include "perform/live_strings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "perform/performance.h"

namespace zelvanor {
namespace {

struct Timed {
  int32_t sample;
  LiveRecord record;
};

// Records of every kind at random samples, rising: frets (and mutes) up to
// the highest stable fret, touches, plucks at any point and strength, and
// bends of a string downwards or a little up; several now and then on one
// sample.
std::vector<Timed> RandomRecords(uint32_t seed, int count, int32_t last) {
  std::mt19937 rng(seed);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  std::vector<Timed> out{{0, LiveSongPreamble()}};
  int32_t at = 0;
  for (int i = 0; i < count; ++i) {
    if (pick(0, 3) != 0) at = std::min(last, at + pick(1, 2 * last / count));
    const int s = pick(1, kStringCount);
    LiveRecord r;
    switch (pick(0, 9)) {
      case 0:
      case 1: {
        int32_t fret = 0;
        while (pick(0, 3) != 0 && FretIsStable(s, fret + 1, StoredInvLn2())) ++fret;
        r.record = {0, FretCmd(s), static_cast<uint8_t>(pick(0, 5) == 0 ? kMuteFret : fret)};
        break;
      }
      case 2:
        r.record = {0, HarmonicCmd(s), static_cast<uint8_t>(pick(0, 12))};
        break;
      case 3:
        r.record = {0, BendCmd(s), 0};
        r.fine.Bend = true;
        r.fine.Cents = static_cast<int16_t>(pick(-1200, 50));
        break;
      default:
        r.record = {0, PluckCmd(s), PluckParam(pick(1, 15), pick(0, 15))};
    }
    out.push_back({at, r});
  }
  return out;
}

// The score the records make, as a text score or an import would hold them.
Song SongOfRecords(const std::vector<Timed>& timed) {
  std::vector<SongEvent> events;
  std::vector<RecordFine> fine;
  for (const Timed& t : timed) {
    SongEvent e = t.record.record;
    e.Time = static_cast<int16_t>(TickOfSample(t.sample));
    RecordFine f = t.record.fine;
    f.Offset = static_cast<uint16_t>(OffsetOfSample(t.sample));
    events.push_back(e);
    fine.push_back(f);
  }
  Song song;
  LoadSong(song, std::move(events), std::move(fine));
  return song;
}

// The live frames of the records, in blocks of `block` frames (0: random sizes).
std::vector<StereoSample> RenderLive(KernelIsa isa, const std::vector<Timed>& timed, int32_t length,
                                     int32_t block) {
  LiveStrings strings(isa);
  std::vector<StereoSample> out(static_cast<size_t>(length));
  std::mt19937 rng(7);
  size_t next = 0;
  for (int32_t at = 0; at < length;) {
    const int32_t size =
        std::min(length - at, block ? block : std::uniform_int_distribution<int>(1, 3000)(rng));
    std::vector<LiveRecord> records;
    for (; next < timed.size() && timed[next].sample < at + size; ++next) {
      records.push_back(timed[next].record);
      records.back().offset = timed[next].sample - at;
    }
    strings.Render(records, std::span(out).subspan(static_cast<size_t>(at), size_t(size)));
    at += size;
  }
  EXPECT_EQ(strings.Rendered(), length);
  return out;
}

TEST(LiveStrings, GiveTheWholeScoreRendersFramesInBlocksOfAnySize) {
  for (uint32_t seed = 1; seed <= 2; ++seed) {
    const std::vector<Timed> timed = RandomRecords(seed, 80, 3 * kSampleRate);
    const Song song = SongOfRecords(timed);
    const std::vector<StereoSample> want = RenderAndMix(song).StereoBuf;
    for (KernelIsa isa : kAllKernels) {
      if (!KernelSupported(isa)) continue;
      for (const int32_t block : {1, 64, 1000, 4096, 0}) {
        if (block == 1 && isa != BestKernel()) continue;  // the slowest; one kernel shows it
        const std::vector<StereoSample> got = RenderLive(isa, timed, song.SongLength, block);
        for (size_t n = 0; n < want.size(); ++n) {
          ASSERT_TRUE(want[n].L == got[n].L && want[n].R == got[n].R)
              << "seed " << seed << ", " << KernelName(isa) << ", blocks of " << block << ": frame "
              << n << " is " << got[n].L << "," << got[n].R << ", not " << want[n].L << ","
              << want[n].R;
        }
      }
    }
  }
}

TEST(LiveStrings, ResetStartsAgainFromSilence) {
  const std::vector<Timed> timed = RandomRecords(3, 20, kSampleRate / 2);
  LiveStrings strings(BestKernel());
  std::vector<StereoSample> first(kSampleRate), second(kSampleRate);
  std::vector<LiveRecord> records;
  for (const Timed& t : timed) {
    records.push_back(t.record);
    records.back().offset = t.sample;
  }
  strings.Render(records, first);
  strings.Reset();
  EXPECT_EQ(strings.Rendered(), 0);
  strings.Render(records, second);
  EXPECT_TRUE(std::equal(first.begin(), first.end(), second.begin(),
                         [](StereoSample a, StereoSample b) { return a.L == b.L && a.R == b.R; }));
}

}  // namespace
}  // namespace zelvanor
