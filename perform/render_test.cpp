#include "perform/render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "synth/step.h"
#include "tests/score_bytes.h"
#include "tests/support.h"

namespace zelvanor {
namespace {

using test::ScoreBytes;

struct Rendered {
  Song song;
  StringBank bank;
  SongBuffers buffers;
  std::vector<float> widths;
  bool running = true;
};

// Renders `bytes` with their fine parts (none, or one per record), stopping
// at the check point of sample `stopAt` if given.
Rendered Render(const std::vector<uint8_t>& bytes, int32_t stopAt = -1,
                std::vector<RecordFine> fine = {}) {
  Rendered r;
  LoadSong(r.song, bytes);
  LoadSong(r.song, std::move(r.song.Events), std::move(fine));
  test::HeadlessView view(r.running, stopAt);
  RenderSong(r.song, r.bank, r.buffers, view, r.running);
  r.widths = view.widths;
  return r;
}

// The same strings driven by hand: `before(n)` runs between the records and
// the step of sample n.
std::vector<float> DriveByHand(int32_t samples,
                               const std::function<void(StringBank&, int)>& before) {
  StringBank bank;
  InitStrings(bank);
  std::vector<float> out(samples);
  for (int n = 0; n < samples; ++n) {
    before(bank, n);
    out[n] = static_cast<float>(StepStrings(bank));
  }
  return out;
}

TEST(RenderSong, CheckPointsEvery1024SamplesSetTheBar) {
  const Rendered r = Render(ScoreBytes({{0, 1, 0}}));  // 22050 samples
  ASSERT_EQ(r.widths.size(), 22u);                     // n = 0, 1024, ..., 21504
  EXPECT_EQ(r.widths[0], 0.0f);
  EXPECT_EQ(r.widths[1], static_cast<float>(1024.0 / 22050 * 318.0));
  EXPECT_EQ(r.widths.back(), static_cast<float>(21504.0 / 22050 * 318.0));
  EXPECT_EQ(r.buffers.MonoBuf.size(), 22050u);
  EXPECT_EQ(r.buffers.StereoBuf.size(), 22050u);
}

TEST(RenderSong, StopAtACheckPointLeavesTheRestSilent) {
  const auto bytes = ScoreBytes({{0, 17, PluckParam(3, 7)}, {3, 1, 0}});
  const Rendered whole = Render(bytes);
  const Rendered stopped = Render(bytes, 2048);
  EXPECT_FALSE(stopped.running);
  ASSERT_EQ(stopped.widths.size(), 3u) << "the bar is still updated at the stopping point";
  EXPECT_EQ(stopped.widths[2], static_cast<float>(2048.0 / 31050 * 318.0));
  for (int n = 0; n < 2048; ++n) ASSERT_EQ(stopped.buffers.MonoBuf[n], whole.buffers.MonoBuf[n]);
  ASSERT_NE(whole.buffers.MonoBuf[2048], 0.0f);
  for (size_t n = 2048; n < stopped.buffers.MonoBuf.size(); ++n)
    ASSERT_EQ(stopped.buffers.MonoBuf[n], 0.0f) << n;
  EXPECT_EQ(Render(bytes, 0).buffers.MonoBuf[0], 0.0f);
}

TEST(RenderSong, PluckRampsOverItsStringsLength) {
  // String 1 plucked at tick 1 (sample 3000), point 3, amplitude 5; a fret
  // stored behind the pluck on the same tick acts before its first step.
  const Rendered r = Render(ScoreBytes({{1, 17, PluckParam(3, 5)}, {1, 1, 2}}));
  const auto expected = DriveByHand(4000, [](StringBank& b, int n) {
    if (n == 3000) SetFret(b, 1, 2);
    if (n >= 3000 && n < 3000 + 182) {
      PluckStep(b, 1, 3, static_cast<float>((n - 3000 + 1) / 182.0), static_cast<float>(5 * 0.2));
    }
  });
  for (int n = 0; n < 4000; ++n) ASSERT_EQ(r.buffers.MonoBuf[n], expected[n]) << n;
}

TEST(RenderSong, SecondPluckRestartsTheRamp) {
  // Out of order: the tick-0 pluck is stored behind tick 1, so both land at
  // sample 3000 and the second replaces the first before any step.
  const Rendered r = Render(ScoreBytes(
      {{1, 22, PluckParam(4, 3)}, {0, 22, PluckParam(9, 0)}, {2, 22, PluckParam(2, 7)}}));
  const auto expected = DriveByHand(7000, [](StringBank& b, int n) {
    if (n >= 3000 && n < 3092) PluckStep(b, 6, 9, static_cast<float>((n - 2999) / 92.0), 0.0f);
    if (n >= 6000 && n < 6092) {
      PluckStep(b, 6, 2, static_cast<float>((n - 5999) / 92.0), static_cast<float>(7 * 0.2));
    }
  });
  for (int n = 0; n < 7000; ++n) ASSERT_EQ(r.buffers.MonoBuf[n], expected[n]) << n;
}

TEST(RenderSong, RecordsPastTheEndAreNeverApplied) {
  // Tick 20 is due at 60000, beyond the 37050 samples the last record gives.
  const Rendered r = Render(ScoreBytes({{20, 17, PluckParam(3, 7)}, {5, 17, PluckParam(3, 7)}}));
  for (float m : r.buffers.MonoBuf) ASSERT_EQ(m, 0.0f);
}

TEST(RenderSong, BendsString4OnItsFixedSchedule) {
  // String 4 at fret 2 from tick 48 (sample 144000): the bend reads S after it.
  const auto bytes = ScoreBytes({{0, 4, 7}, {48, 4, 2}, {100, 24, 0}});
  StringBank tuned;
  InitStrings(tuned);
  SetFret(tuned, 4, 2);
  const double S = tuned.Strings[4].Tension;
  const struct {
    int32_t stopAt;  // check point; the last sample rendered is stopAt - 1
    double factor;
  } cases[] = {
      {143360, -1},  // before the bend: fret 7 still holds
      {144384, 0.85},
      {160768, 0.85 + 767 / 1800000.0},
      {180224, 0.85 + 19999 / 1800000.0},
      {200704, 0.9 + 703 / 400000.0},
      {240640, 0.9 + 39999 / 400000.0},
      {271360, 0.9 + 39999 / 400000.0},
  };
  for (const auto& c : cases) {
    const Rendered r = Render(bytes, c.stopAt);
    const float expected =
        c.factor < 0 ? TensionForSemitones(29) : static_cast<float>(c.factor * S);
    EXPECT_EQ(r.bank.Strings[4].Tension, expected) << c.stopAt;
  }
}

TEST(RenderSong, ShortSongsNeverBend) {
  const Rendered r = Render(ScoreBytes({{40, 4, 3}}));  // 142050 samples
  EXPECT_EQ(r.bank.Strings[4].Tension, TensionForSemitones(25));
}

// Records off the ticks: a score moved by 1500 samples sounds the same
// samples 1500 later, to the bit, and lasts 1500 samples longer.
TEST(RenderSong, ARecordBetweenTicksSoundsAtItsSample) {
  const std::vector<uint8_t> bytes = ScoreBytes({{0, 2, 5}, {0, 18, PluckParam(3, 5)}, {2, 6, 3}});
  const Rendered onTick = Render(bytes);
  const Rendered later = Render(bytes, -1, {{0}, {1500}, {1500}});
  ASSERT_EQ(later.song.SongLength, onTick.song.SongLength + 1500);
  for (int32_t n = 0; n < 1500; ++n) ASSERT_EQ(later.buffers.MonoBuf[n], 0.0f) << n;
  for (int32_t n = 0; n < onTick.song.SongLength; ++n)
    ASSERT_EQ(later.buffers.MonoBuf[n + 1500], onTick.buffers.MonoBuf[n]) << n;
}

// A bend moves the pitch by its cents: a note plucked bent sounds as the
// fret that many semitones up does.
TEST(RenderSong, BendsMoveThePitchByTheirCents) {
  const auto period = [](int fret, int cents) {
    const Rendered r = Render(ScoreBytes({{0, 3, static_cast<uint8_t>(fret)},
                                          {0, BendCmd(3), 0},
                                          {0, 19, PluckParam(3, 9)},
                                          {10, kNoEffectCmd, 0}}),
                              -1, {{}, {0, true, static_cast<int16_t>(cents)}, {}, {}});
    return test::Period(r.buffers.MonoBuf, 10000);
  };
  for (const auto& [cents, fret] : {std::pair{100, 3}, {200, 4}, {-200, 0}, {700, 9}}) {
    // As the frets do, the model sounds a fifth a cent or two narrow.
    EXPECT_NEAR(1200 * std::log2(period(2, 0) / period(2, cents)), cents, 2) << cents;
    EXPECT_NEAR(1200 * std::log2(period(fret, 0) / period(2, cents)), 0, 1) << cents;
  }
}

// A fret record keeps the bend the string holds, as the pitch wheel does,
// and a bend of 0 gives back the fret's own tension.
TEST(RenderSong, AFretKeepsTheBend) {
  const std::vector<uint8_t> bytes = ScoreBytes({{0, 3, 2},
                                                 {0, 19, PluckParam(3, 9)},
                                                 {10, BendCmd(3), 0},
                                                 {20, 3, 4},
                                                 {30, BendCmd(3), 0},
                                                 {40, kNoEffectCmd, 0}});
  const std::vector<RecordFine> fine = {{}, {}, {0, true, 200}, {}, {0, true, 0}, {}};
  const float invLn2 = StoredInvLn2();
  const struct {
    int32_t stopAt;
    float tension;
  } cases[] = {
      {30720, BentTension(3, 2, 200, invLn2)},
      {60416, BentTension(3, 4, 200, invLn2)},
      {90112, TensionForSemitones(FretSemitones(3, 4, invLn2))},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Render(bytes, c.stopAt, fine).bank.Strings[3].Tension, c.tension) << c.stopAt;
  EXPECT_EQ(BentTension(3, 4, 0, invLn2), TensionForSemitones(FretSemitones(3, 4, invLn2)));
}

// A score that bends string 4 itself has no fixed bend; one that bends
// another string keeps it exactly.
TEST(RenderSong, ABendOfString4TakesOverTheFixedBend) {
  const std::vector<uint8_t> bytes =
      ScoreBytes({{0, 4, 2}, {0, BendCmd(4), 0}, {60, kNoEffectCmd, 0}});
  const float fret2 = TensionForSemitones(FretSemitones(4, 2, StoredInvLn2()));
  EXPECT_EQ(Render(bytes, 180224, {{}, {0, true, 0}, {}}).bank.Strings[4].Tension, fret2);
  const Rendered other = Render(bytes, 180224, {{}, {0, false, 0}, {}});
  EXPECT_NE(other.bank.Strings[4].Tension, fret2);
  const std::vector<uint8_t> b3 =
      ScoreBytes({{0, 4, 2}, {0, BendCmd(3), 0}, {60, kNoEffectCmd, 0}});
  EXPECT_EQ(Render(b3, 180224, {{}, {0, true, 0}, {}}).bank.Strings[4].Tension,
            other.bank.Strings[4].Tension);
}

}  // namespace
}  // namespace zelvanor
