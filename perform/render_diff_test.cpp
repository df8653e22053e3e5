// The production renderer against the reference renderer, on every
// instruction set this CPU runs: every sample, the check points and the
// final state of the strings must be identical.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "perform/render_paths.h"
#include "perform/sequencer.h"
#include "tests/score_bytes.h"
#include "tests/support.h"

namespace zelvanor {
namespace {

using test::Rec;
using test::ScoreBytes;

struct Outcome {
  SongBuffers buffers;
  StringBank bank;
  std::vector<float> widths;
  bool running = true;
};

template <typename Render>
Outcome RenderWith(const std::vector<uint8_t>& bytes, const std::vector<RecordFine>& fine,
                   int32_t stopAt, Render render) {
  Outcome o;
  Song song;
  LoadSong(song, bytes);
  LoadSong(song, std::move(song.Events), fine);
  test::HeadlessView view(o.running, stopAt);
  render(song, o.bank, o.buffers, view, o.running);
  o.widths = view.widths;
  return o;
}

bool SameBits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

void ExpectIdentical(const Outcome& want, const Outcome& got, const std::string& what) {
  ASSERT_EQ(want.buffers.MonoBuf.size(), got.buffers.MonoBuf.size()) << what;
  for (size_t n = 0; n < want.buffers.MonoBuf.size(); ++n) {
    const float a = want.buffers.MonoBuf[n], b = got.buffers.MonoBuf[n];
    ASSERT_EQ(std::memcmp(&a, &b, sizeof a), 0)
        << what << ": sample " << n << " " << a << " vs " << b;
  }
  EXPECT_EQ(want.buffers.StereoBuf.size(), got.buffers.StereoBuf.size()) << what;
  EXPECT_EQ(want.widths, got.widths) << what;
  EXPECT_EQ(want.running, got.running) << what;
  EXPECT_EQ(want.bank.Bridge, got.bank.Bridge) << what;
  for (int s = 1; s <= kStringCount; ++s) {
    const GuitarString& a = want.bank.Strings[s];
    const GuitarString& b = got.bank.Strings[s];
    EXPECT_TRUE(SameBits(a.Y, b.Y)) << what << ": Y of string " << s;
    EXPECT_TRUE(SameBits(a.V, b.V)) << what << ": V of string " << s;
    EXPECT_EQ(a.Tension, b.Tension) << what << ": string " << s;
    EXPECT_EQ(a.Fret, b.Fret) << what << ": string " << s;
    EXPECT_EQ(a.HarmonicPos, b.HarmonicPos) << what << ": string " << s;
  }
}

// The highest fret whose tuning keeps string s stable: the fastest waves.
uint8_t HighestStableFret(int s) {
  uint8_t fret = 0;
  while (FretIsStable(s, fret + 1, StoredInvLn2())) ++fret;
  return fret;
}

// Records at random ticks (now and then one out of order) of every kind:
// frets up to the highest stable one and mutes, touches 0 to 12, plucks at
// any point and amplitude, and records that do nothing.
std::vector<uint8_t> RandomScore(uint32_t seed, int records, int lastTick) {
  std::mt19937 rng(seed);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  std::vector<Rec> recs;
  int tick = 0;
  for (int i = 0; i < records; ++i) {
    tick = std::min(lastTick - 1, tick + pick(0, 2));
    const int16_t t = static_cast<int16_t>(pick(0, 9) == 0 ? pick(0, tick) : tick);
    const int s = pick(1, kStringCount);
    switch (pick(0, 9)) {
      case 0:
      case 1:
        recs.push_back(
            {t, FretCmd(s),
             static_cast<uint8_t>(pick(0, 5) == 0 ? 255 : pick(0, HighestStableFret(s)))});
        break;
      case 2:
        recs.push_back({t, HarmonicCmd(s), static_cast<uint8_t>(pick(0, 12))});
        break;
      case 3:
        recs.push_back(
            {t, static_cast<uint8_t>(pick(kNoEffectCmd, 255)), static_cast<uint8_t>(pick(0, 255))});
        break;
      default:
        recs.push_back({t, PluckCmd(s), PluckParam(pick(1, 15), pick(0, 15))});
    }
  }
  recs.push_back({static_cast<int16_t>(lastTick), kNoEffectCmd, 0});
  return RecordBytes(recs);
}

struct Case {
  const char* name;
  std::vector<uint8_t> score;
  int32_t stopAt = -1;  // check point at which Running is cleared
  std::vector<RecordFine> fine = {};
};

// A random score moved off the ticks: each record some samples past its
// tick (so blocks end at any sample, check points among them), and every
// fifth a bend of the string it names, downwards or a little up.
Case FineScore(const char* name, uint32_t seed, int records, int lastTick) {
  Case c{name, RandomScore(seed, records, lastTick)};
  std::mt19937 rng(seed + 100);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (size_t i = 0; i + 4 < c.score.size(); i += 4) {
    RecordFine f;
    f.Offset = static_cast<uint16_t>(pick(0, 2) == 0 ? 0 : pick(0, kSamplesPerTick - 1));
    if (pick(0, 4) == 0) {
      f.Bend = true;
      f.Cents = static_cast<int16_t>(pick(-1200, 0));
      c.score[i + 2] = BendCmd(pick(1, kStringCount));
    }
    c.fine.push_back(f);
  }
  c.fine.push_back({});  // the last record, which sets the length
  return c;
}

std::vector<Case> Cases() {
  std::vector<Case> cases;
  for (uint32_t seed = 1; seed <= 4; ++seed) cases.push_back({"random", RandomScore(seed, 60, 12)});
  // Plucks on the same sample as (and stored behind) the highest stable
  // frets, on every string at the deepest point with the loudest amplitude,
  // restarted mid-ramp.
  cases.push_back({"edges", ScoreBytes({{0, 17, PluckParam(15, 15)},
                                        {0, 18, PluckParam(1, 15)},
                                        {0, 19, PluckParam(2, 15)},
                                        {0, 20, PluckParam(7, 15)},
                                        {0, 21, PluckParam(6, 15)},
                                        {0, 22, PluckParam(12, 15)},
                                        {0, 1, HighestStableFret(1)},
                                        {0, 2, HighestStableFret(2)},
                                        {0, 3, HighestStableFret(3)},
                                        {0, 4, HighestStableFret(4)},
                                        {0, 5, HighestStableFret(5)},
                                        {0, 6, HighestStableFret(6)},
                                        {1, 9, 12},
                                        {1, 10, 1},
                                        {1, 11, 1},
                                        {1, 12, 1},
                                        {1, 13, 12},
                                        {1, 14, 6},
                                        {1, 21, PluckParam(8, 15)},
                                        {1, 22, PluckParam(13, 9)},
                                        {1, 17, PluckParam(3, 0)},
                                        {2, 1, 255},
                                        {2, 5, 255},
                                        {2, 13, 12},
                                        {2, 17, PluckParam(14, 15)},
                                        {2, 21, PluckParam(9, 15)},
                                        {3, 1, 0},
                                        {3, 12, 0},
                                        {0, 20, PluckParam(5, 15)},
                                        {4, 24, 0}})});
  // Stops at a check point inside a block, with plucks ramping across it,
  // and at the very first one.
  cases.push_back({"stop", RandomScore(9, 40, 8), 9 * 1024});
  cases.push_back({"stop at 0", RandomScore(10, 10, 2), 0});
  // The bend of string 4 with plucks and a retune inside its ramps.
  cases.push_back({"bend",
                   ScoreBytes({{0, 4, 3},
                               {47, 20, PluckParam(5, 9)},
                               {48, 4, 2},
                               {48, 20, PluckParam(11, 7)},
                               {54, 20, PluckParam(5, 5)},
                               {60, 4, 255},
                               {60, 12, 3},
                               {67, 20, PluckParam(14, 15)},
                               {71, 4, 1},
                               {71, 20, PluckParam(2, 6)},
                               {74, 24, 0}}),
                   243712});
  for (uint32_t seed = 1; seed <= 3; ++seed) cases.push_back(FineScore("fine", seed, 60, 12));
  // Off the ticks inside the fixed bend, which these records leave on; then
  // a bend record on string 4, which turns it off.
  Case bendFine = FineScore("fine in the bend", 5, 40, 80);
  for (size_t i = 0; i < bendFine.fine.size(); ++i) {
    if (bendFine.fine[i].Bend && bendFine.score[i * 4 + 2] == BendCmd(kBendString))
      bendFine.score[i * 4 + 2] = BendCmd(3);
  }
  cases.push_back(bendFine);
  Case own = bendFine;
  own.name = "own bend of string 4";
  own.score.insert(own.score.begin(), {0, 0, BendCmd(kBendString), 0});
  own.fine.insert(own.fine.begin(), RecordFine{10, true, -300});
  cases.push_back(own);
  return cases;
}

TEST(RenderDifferential, EveryKernelMatchesTheReference) {
  for (const Case& c : Cases()) {
    const Outcome want = RenderWith(c.score, c.fine, c.stopAt, RenderSongReference);
    for (KernelIsa isa : kAllKernels) {
      if (!KernelSupported(isa)) continue;
      const Outcome got = RenderWith(c.score, c.fine, c.stopAt, [isa](auto&&... args) {
        RenderSongOn(isa, std::forward<decltype(args)>(args)...);
      });
      ExpectIdentical(want, got, std::string(c.name) + " on " + KernelName(isa));
    }
  }
}

}  // namespace
}  // namespace zelvanor
