// The built-in piece against every figure it is written to, and against the
// text score it is compiled from.
#include "resources/score.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <span>
#include <utility>

#include "notation/fingering.h"
#include "notation/hand.h"
#include "notation/stats.h"
#include "perform/performance.h"
#include "resources/score_text.h"
#include "score/song.h"
#include "score/text_score.h"
#include "score/validate.h"
#include "synth/strings.h"

namespace zelvanor {
namespace {

std::vector<SongEvent> Records() {
  Song song;
  LoadSong(song, EmbeddedScore());
  return song.Events;
}

// The text that `zelvanor-score piece` gives out is the source, and compiles
// back to exactly the bytes the player performs.
TEST(EmbeddedScore, IsExactlyTheCompiledTextScore) {
  std::ifstream in(ZELVANOR_SOURCE_DIR "/resources/zelvanor-score.txt", std::ios::binary);
  ASSERT_TRUE(in);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(EmbeddedScoreText(), text);
  const TextScore score = CompileTextScore(EmbeddedScoreText());
  ASSERT_FALSE(score.error) << score.error->line << ": " << score.error->message;
  const std::span<const uint8_t> embedded = EmbeddedScore();
  EXPECT_EQ(RecordBytes(score.records), std::vector<uint8_t>(embedded.begin(), embedded.end()));
}

TEST(EmbeddedScore, SizeTimeAndLength) {
  const ScoreStats s = ComputeStats(EmbeddedScore());
  EXPECT_EQ(s.bytes, 2308u);
  EXPECT_EQ(s.records, 577u);
  EXPECT_EQ(s.trailingBytes, 0u);
  EXPECT_EQ(s.firstSample, 0);
  EXPECT_EQ(s.lastSample, 788 * kSamplesPerTick);
  EXPECT_TRUE(s.inOrder);
  EXPECT_EQ(s.distinctMoments, 256u);
  EXPECT_EQ(s.mostAtOneMoment, 9u);
  EXPECT_EQ(s.neverApplied, 0u);
  EXPECT_EQ(s.noEffect, 0u);
  EXPECT_TRUE(s.problems.empty());
  EXPECT_EQ(ValidateSong(EmbeddedScore()), std::nullopt);

  Song song;
  LoadSong(song, EmbeddedScore());
  EXPECT_EQ(song.LastEvent, 576);
  EXPECT_EQ(song.SongLength, 2386050);
}

TEST(EmbeddedScore, CountsPerString) {
  const ScoreStats s = ComputeStats(EmbeddedScore());
  const int fret[] = {0, 59, 83, 62, 36, 39, 37, 0};
  const int touch[] = {0, 8, 4, 4, 4, 16, 18, 0};
  const int pluck[] = {0, 36, 54, 34, 21, 33, 29, 0};
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(s.perString[k].fret, fret[k]) << "string " << k;
    EXPECT_EQ(s.perString[k].touch, touch[k]) << "string " << k;
    EXPECT_EQ(s.perString[k].pluck, pluck[k]) << "string " << k;
  }
  std::set<int> cmds;
  for (const SongEvent& e : Records()) cmds.insert(e.Cmd);
  EXPECT_EQ(cmds, (std::set<int>{1, 2, 3, 4, 5, 6, 9, 10, 11, 12, 13, 14, 17, 18, 19, 20, 21, 22}));
}

std::set<int> Keys(const std::map<int, int>& m) {
  std::set<int> keys;
  for (const auto& [k, v] : m) keys.insert(k);
  return keys;
}

TEST(EmbeddedScore, ParametersUsed) {
  const ScoreStats s = ComputeStats(EmbeddedScore());
  EXPECT_EQ(Keys(s.frets), (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 255}));
  EXPECT_EQ(s.mutes(), 122);
  EXPECT_EQ(Keys(s.touches), (std::set<int>{0, 1, 2, 3, 5, 6, 8, 9}));
  EXPECT_EQ(s.touches.at(0), 27);
  EXPECT_EQ(Keys(s.amplitudes), (std::set<int>{1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(Keys(s.points), (std::set<int>{1, 2, 3, 4, 5, 6, 7}));

  // The highest tuning reached is e = 32, fret 7 on string 5.
  const float invLn2 = StoredInvLn2();
  int highest = 0;
  bool string5Fret7 = false;
  for (const SongEvent& e : Records()) {
    if (KindOf(e.Cmd) != CmdKind::Fret || e.Param == kMuteFret) continue;
    highest = std::max(highest, FretSemitones(StringOf(e.Cmd), e.Param, invLn2));
    string5Fret7 |= StringOf(e.Cmd) == 5 && e.Param == 7;
  }
  EXPECT_EQ(highest, 32);
  EXPECT_TRUE(string5Fret7);
}

TEST(EmbeddedScore, PlucksOnOneStringAreATickApart) {
  const ScoreStats s = ComputeStats(EmbeddedScore());
  ASSERT_TRUE(s.shortestPluckGap);
  EXPECT_GE(s.shortestPluckGap->samples, kSamplesPerTick);
}

TEST(EmbeddedScore, String4HoldsOneFretThroughTheBend) {
  // The render loop bends string 4 from sample 144000 (tick 48) and never
  // restores its tuning: the score frets it at tick 46 and leaves it alone
  // (no fret, no mute) until tick 114.
  std::vector<int> ticks;
  for (const SongEvent& e : Records()) {
    if (KindOf(e.Cmd) == CmdKind::Fret && StringOf(e.Cmd) == 4 && e.Time >= 46 && e.Time <= 114) {
      ticks.push_back(e.Time);
    }
  }
  EXPECT_EQ(ticks, (std::vector<int>{46, 114}));
}

TEST(EmbeddedScore, EveryPluckFitsOneHand) {
  // Wherever something is plucked, the fretted notes still sounding lie
  // within the hand's span, and between two such moments the hand never
  // has to move further than that span.
  const std::vector<HandMoment> moments = HandMoments(EmbeddedScore());
  ASSERT_FALSE(moments.empty());
  const HandMoment* widest = &moments[0];
  int32_t largestMove = 0;
  size_t moveAt = 0, before = 0;
  for (size_t i = 0, last = 0; i < moments.size(); ++i) {
    const HandMoment& m = moments[i];
    EXPECT_LE(m.span, kHandSpan) << "tick " << m.tick << ": frets " << m.position << " to "
                                 << m.position + m.span;
    if (m.span > widest->span) widest = &m;
    if (m.position == 0) continue;
    if (const int32_t move = HandMove(moments[last], m); move > largestMove) {
      largestMove = move;
      moveAt = i;
      before = last;
    }
    last = i;
  }
  EXPECT_LE(largestMove, kHandSpan)
      << "from tick " << moments[before].tick << " to tick " << moments[moveAt].tick;
  std::printf(
      "%zu moments; widest span %d frets (tick %d); largest move %d frets (tick %d to %d)\n",
      moments.size(), widest->span, widest->tick, largestMove, moments[before].tick,
      moments[moveAt].tick);
}

TEST(EmbeddedScore, HoldsTheThreeExampleRecords) {
  const std::span<const uint8_t> b = EmbeddedScore();
  auto has = [&](std::array<uint8_t, 4> record) {
    for (size_t i = 0; i + 4 <= b.size(); i += 4) {
      if (std::equal(record.begin(), record.end(), b.begin() + i)) return true;
    }
    return false;
  };
  EXPECT_TRUE(has({0x00, 0x00, 0x02, 0x05}));
  EXPECT_TRUE(has({0x00, 0x00, 0x12, 0x35}));
  EXPECT_TRUE(has({0xA8, 0x00, 0x0E, 0x08}));
}

// The RMS of one channel in dB below full scale (32767).
double RmsDbfs(std::span<const StereoSample> frames, int16_t StereoSample::*channel) {
  double sum = 0;
  for (const StereoSample& f : frames) {
    const double v = f.*channel;
    sum += v * v;
  }
  return 20.0 * std::log10(std::sqrt(sum / static_cast<double>(frames.size())) / 32767.0);
}

TEST(EmbeddedScore, DiesAwayBeforeItsLastSample) {
  // The length is fixed by the last record's tick, so the sound has to die
  // away inside the piece: nothing may still ring when the file stops. One
  // render through the real render loop and mixdown serves every check.
  const SongBuffers buffers = RenderAndMix(SongOf(EmbeddedScore()));
  const std::span<const StereoSample> out = buffers.StereoBuf;

  constexpr size_t k100ms = 4410, k10ms = 441;
  for (const auto& [name, channel] :
       {std::pair{"left", &StereoSample::L}, std::pair{"right", &StereoSample::R}}) {
    SCOPED_TRACE(name);
    EXPECT_LT(RmsDbfs(out.last(k100ms), channel), -60.0);
    EXPECT_LT(RmsDbfs(out.last(k10ms), channel), -70.0);
    // Over the last two seconds no 100 ms is louder than the one before (no
    // new attack, no swell), and while the sound is still plainly heard none
    // is more than 6 dB quieter: a faster fall is heard as a stop, not as a
    // sound dying away.
    double before = RmsDbfs(out.last(21 * k100ms).first(k100ms), channel);
    for (size_t k = 20; k >= 1; --k) {
      const double level = RmsDbfs(out.last(k * k100ms).first(k100ms), channel);
      SCOPED_TRACE(testing::Message() << "the 100 ms ending " << (k - 1) * 100
                                      << " ms before the end: " << level << " dBFS");
      EXPECT_LE(level, before);
      if (before > -60.0) {
        EXPECT_GT(level, before - 6.0);
      }
      before = level;
    }
  }
}

}  // namespace
}  // namespace zelvanor
