#include "notation/stats.h"

#include <gtest/gtest.h>

#include "notation/score_file.h"
#include "synth/strings.h"
#include "tests/score_bytes.h"
#include "tests/score_text.h"

namespace zelvanor {
namespace {

using test::ScoreBytes;

TEST(ComputeStats, CountsRangesAndParameters) {
  std::vector<uint8_t> bytes = ScoreBytes({
      {0, 2, 5},
      {0, 18, PluckParam(3, 5)},
      {0, 6, 255},
      {4, 18, PluckParam(4, 7)},
      {4, 9, 6},
      {4, 9, 0},
      {4, 17, PluckParam(1, 1)},
      {10, 30, 0},
  });
  bytes.push_back(0xEE);
  const ScoreStats s = ComputeStats(bytes);
  EXPECT_EQ(s.bytes, 33u);
  EXPECT_EQ(s.records, 8u);
  EXPECT_EQ(s.trailingBytes, 1u);
  EXPECT_EQ(s.firstSample, 0);
  EXPECT_EQ(s.lastSample, 30000);
  EXPECT_EQ(s.distinctMoments, 3u);
  EXPECT_EQ(s.mostAtOneMoment, 4u);
  EXPECT_EQ(s.busiestSample, 12000);
  EXPECT_EQ(s.SongLength, 52050);
  EXPECT_TRUE(s.inOrder);
  EXPECT_EQ(s.perString[1].touch, 2);
  EXPECT_EQ(s.perString[1].pluck, 1);
  EXPECT_EQ(s.perString[2].fret, 1);
  EXPECT_EQ(s.perString[2].pluck, 2);
  EXPECT_EQ(s.perString[6].fret, 1);
  EXPECT_EQ(s.noEffect, 1u);
  EXPECT_EQ(s.mutes(), 1);
  EXPECT_EQ(s.frets, (std::map<int, int>{{5, 1}, {255, 1}}));
  EXPECT_EQ(s.touches, (std::map<int, int>{{0, 1}, {6, 1}}));
  EXPECT_EQ(s.amplitudes, (std::map<int, int>{{1, 1}, {5, 1}, {7, 1}}));
  EXPECT_EQ(s.points, (std::map<int, int>{{1, 1}, {3, 1}, {4, 1}}));
  ASSERT_TRUE(s.shortestPluckGap);
  EXPECT_EQ(s.shortestPluckGap->samples, 12000);
  EXPECT_EQ(s.shortestPluckGap->string, 2);
  EXPECT_TRUE(s.problems.empty());
  EXPECT_EQ(s.deadNotes, 0u);
}

// A pluck on a muted string sounds no pitch: it is counted apart.
TEST(ComputeStats, CountsDeadNotesApart) {
  const ScoreStats s = ComputeStats(ScoreBytes({
      {0, 3, 2},
      {0, 19, PluckParam(3, 5)},
      {4, 3, 255},
      {6, 19, PluckParam(3, 5)},  // dead
      {8, 19, PluckParam(3, 5)},  // dead
      {9, 3, 0},
      {9, 19, PluckParam(3, 5)},
  }));
  EXPECT_EQ(s.perString[3].pluck, 4);
  EXPECT_EQ(s.deadNotes, 2u);
  EXPECT_NE(FormatStats(s).find("dead notes            2 (plucks on a muted string: no pitch)"),
            std::string::npos)
      << FormatStats(s);
}

TEST(ComputeStats, FollowsTheOrderInWhichRecordsTakeEffect) {
  // The pluck stored after tick 10 takes effect at 10, not at its own tick
  // 5, so the two plucks of string 1 sound on the same tick; the record at
  // tick 30, and the one stored behind it, lie beyond the end that the last
  // record fixes.
  const ScoreStats s = ComputeStats(ScoreBytes({
      {10, 17, PluckParam(2, 3)},
      {5, 17, PluckParam(2, 3)},
      {30, 1, 0},
      {6, 1, 0},
  }));
  EXPECT_FALSE(s.inOrder);
  EXPECT_EQ(s.late, (std::vector<std::string>{
                        "record 2: tick 5 comes after tick 10 (record 1); it sounds at tick 10",
                        "record 3: tick 30 lies past the end, which the last record sets at tick 6 "
                        "(record 4) and half a second; it is never played",
                        "record 4: tick 6 comes after tick 30 (record 3), which lies past the end; "
                        "it is never played",
                    }));
  EXPECT_EQ(s.SongLength, 6 * 3000 + 22050);
  EXPECT_EQ(s.neverApplied, 2u);
  ASSERT_TRUE(s.shortestPluckGap);
  EXPECT_EQ(s.shortestPluckGap->samples, 0);
  EXPECT_EQ(s.shortestPluckGap->sample, 30000);

  // Plucks due before sample 0 all start at sample 0, tick 0.
  const ScoreStats early = ComputeStats(ScoreBytes({
      {-5, 17, PluckParam(2, 3)},
      {-3, 17, PluckParam(2, 3)},
      {8, 17, PluckParam(2, 3)},
  }));
  ASSERT_TRUE(early.shortestPluckGap);
  EXPECT_EQ(early.shortestPluckGap->samples, 0);
  EXPECT_EQ(early.shortestPluckGap->sample, 0);
  EXPECT_TRUE(early.late.empty());  // due before sample 0: all start there, none later
}

// A text score's records are named by line: the composer's example of a
// line out of order, which moves the notes behind it by a tick.
TEST(ComputeStats, NamesTheRecordsOfATextScoreByLine) {
  const std::string_view source =
      "192 pluck 6 point 2 amp 5\n193 mute 6\n# x\n192 fret 1 7\n192 pluck 1 point 2 amp 5\n"
      "200 harmonic 7 3\n";
  const ScoreStats s = ComputeStats(test::TextInput(source, "p.txt"));
  EXPECT_EQ(s.late, (std::vector<std::string>{
                        "line 4: tick 192 comes after tick 193 (line 2); it sounds at tick 193",
                        "line 5: tick 192 comes after tick 193 (line 2); it sounds at tick 193",
                    }));
  ASSERT_EQ(s.problems.size(), 1u);
  EXPECT_EQ(s.problems[0], "line 6 (tick 200): names string 7; strings are numbered 1 to 6")
      << s.problems[0];
}

// A score between ticks with bends: records count at their samples, a
// record held back on its own tick is late, and the bends are named.
TEST(ComputeStats, CountsRecordsAtTheirSamplesAndNamesTheBends) {
  const ScoreStats s = ComputeStats(test::TextInput(test::kFineScore));
  EXPECT_EQ(s.records, 10u);
  EXPECT_FALSE(s.inOrder);
  EXPECT_EQ(s.distinctMoments, 9u);
  EXPECT_EQ(s.late, (std::vector<std::string>{"line 7: tick 6+1000 comes after tick 6+2000 (line "
                                              "6); it sounds at tick 6+2000"}));
  EXPECT_EQ(s.bends, (std::map<int, int>{{2, 2}, {4, 1}}));
  EXPECT_EQ(s.widestBend, 200);
  EXPECT_EQ(s.noEffect, 0u);  // a bend does something, though its bytes say nothing
  EXPECT_FALSE(s.fixedBend);
  EXPECT_FALSE(s.bent);  // string 4 rings through ticks 48 to 80, but the score bends it
  EXPECT_EQ(s.SongLength, 50 * 3000 + 22050);
  const std::string text = FormatStats(s);
  for (const char* expected : {
           "ticks                 0 to 50, out of order\n",
           "distinct moments      9\n",
           "most at one moment    2 (first at tick 0)\n",
           "bends                 3 on strings 2 (2), 4 (1); the widest +200 cents\n",
           "fixed bend            off: the score bends string 4 itself, so string 4 is bent only "
           "where the score says (not between ticks 48 and 80)\n",
           "shortest pluck gap    20000 samples, 6.67 ticks (string 2 at tick 6+2000)\n",
           "  line 7: tick 6+1000 comes after tick 6+2000 (line 6); it sounds at tick 6+2000\n",
           ", after the pluck of line 5 (tick 4+750)\n",
       }) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\nin:\n" << text;
  }
  EXPECT_EQ(text.find("warning"), std::string::npos) << text;

  // A bend the string model cannot hold is refused, named by line and time.
  const ScoreStats unstable =
      ComputeStats(test::TextInput("0 fret 1 12\n0+100 bend 1 1000\n20 mute 1\n"));
  ASSERT_EQ(unstable.problems.size(), 1u);
  EXPECT_EQ(unstable.problems[0].rfind("line 2 (tick 0+100): a bend of 1000 cents on fret 12 on "
                                       "string 1 is too high",
                                       0),
            0u)
      << unstable.problems[0];
  EXPECT_FALSE(unstable.loudness);
}

// The first note the bend of string 4 changes (ticks 48 to 80), named.
TEST(ComputeStats, NamesTheFirstNoteTheBendChanges) {
  const struct {
    std::vector<test::Rec> records;
    std::optional<std::string> bent;
  } cases[] = {
      {{{46, 4, 1}, {46, 20, PluckParam(3, 5)}, {120, 1, 0}}, "record 2, tick 46"},  // rings in
      {{{46, 4, 1}, {46, 20, PluckParam(3, 5)}, {48, 4, 255}, {120, 1, 0}}, std::nullopt},
      {{{46, 4, 1}, {46, 20, PluckParam(3, 5)}, {60, 4, 255}, {120, 1, 0}}, "record 2, tick 46"},
      {{{60, 20, PluckParam(3, 5)}, {120, 1, 0}}, "record 1, tick 60"},
      {{{79, 20, PluckParam(3, 5)}, {80, 20, PluckParam(3, 5)}, {120, 1, 0}}, "record 1, tick 79"},
      {{{80, 20, PluckParam(3, 5)}, {120, 1, 0}}, std::nullopt},                // after it
      {{{50, 4, 255}, {50, 20, PluckParam(3, 5)}, {120, 1, 0}}, std::nullopt},  // a dead note
      {{{40, 19, PluckParam(3, 5)}, {120, 1, 0}}, std::nullopt},                // another string
      {{{40, 20, PluckParam(3, 5)}, {40, 1, 0}}, std::nullopt},                 // ends before it
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ComputeStats(RecordBytes(c.records)).bent, c.bent) << c.bent.value_or("none");
  }
}

TEST(ComputeStats, ListsEveryRecordBeyondTheLimits) {
  const ScoreStats s =
      ComputeStats(ScoreBytes({{0, 7, 5}, {0, 9, 13}, {0, 17, PluckParam(0, 4)}, {-5, 1, 0}}));
  ASSERT_EQ(s.problems.size(), 4u);
  EXPECT_EQ(s.problems[0], "record 1 (tick 0): names string 7; strings are numbered 1 to 6");
  EXPECT_NE(s.problems[1].find("harmonic touch 13"), std::string::npos);
  EXPECT_NE(s.problems[2].find("pluck point 0"), std::string::npos);
  EXPECT_NE(s.problems[3].find("at least 8000 samples"), std::string::npos);
  EXPECT_EQ(ComputeStats(std::vector<uint8_t>{}).problems.size(), 1u);
}

// An open E chord plucked on all six strings: the strings add up, and the
// mixdown clamps at full scale.
std::vector<uint8_t> EChord(int32_t amplitude) {
  std::vector<SongEvent> records;
  const int32_t frets[] = {0, 0, 0, 1, 2, 2, 0};  // strings 1 to 6
  for (int32_t s = 1; s <= 6; ++s) records.push_back({0, FretCmd(s), uint8_t(frets[s])});
  for (int32_t s = 6; s >= 1; --s) records.push_back({0, PluckCmd(s), PluckParam(3, amplitude)});
  records.push_back({20, FretCmd(1), uint8_t(kMuteFret)});
  return RecordBytes(records);
}

// The samples at full scale, counted left and right apart, the first of
// them, and the loudest moment: where the level would be highest had the
// mixdown not clamped, named by the pluck before it.
TEST(ComputeStats, MeasuresTheLoudnessOfThePerformance) {
  const struct {
    int32_t amplitude;
    size_t clipped;
    std::optional<int32_t> first;
    const char* loudest;
  } cases[] = {
      {5, 0, std::nullopt,
       "97 % of full scale at 0.00 s (sample 35, tick 0+35), after the pluck of record 12 (tick "
       "0)"},
      {6, 98, 24,
       "117 % of full scale at 0.00 s (sample 35, tick 0+35), after the pluck of record 12 (tick "
       "0)"},
      {15, 5265, 13,
       "293 % of full scale at 0.00 s (sample 35, tick 0+35), after the pluck of "
       "record 12 (tick 0)"},
  };
  for (const auto& c : cases) {
    const ScoreStats s = ComputeStats(EChord(c.amplitude));
    ASSERT_TRUE(s.loudness) << c.amplitude;
    EXPECT_EQ(s.loudness->clipped, c.clipped) << c.amplitude;
    EXPECT_EQ(s.loudness->firstClipped, c.first) << c.amplitude;
    EXPECT_EQ(s.loudness->level > 1, c.clipped > 0) << c.amplitude;
    EXPECT_EQ(s.loudest, c.loudest) << c.amplitude;
  }
  const std::string loud = FormatStats(ComputeStats(EChord(6)));
  EXPECT_NE(loud.find("samples at full scale 98 (clipped), the first at 0.00 s (sample 24, "
                      "tick 0+24)\n"),
            std::string::npos)
      << loud;
  const std::string quiet = FormatStats(ComputeStats(EChord(5)));
  EXPECT_NE(quiet.find("samples at full scale none\n"), std::string::npos) << quiet;

  // A score the player refuses is not rendered; one without a pluck is silent.
  std::vector<uint8_t> refused = EChord(6);
  refused[1 * 4 + 2] = FretCmd(7);
  EXPECT_FALSE(ComputeStats(refused).loudness);
  EXPECT_EQ(FormatStats(ComputeStats(refused)).find("full scale"), std::string::npos);
  const ScoreStats silent = ComputeStats(ScoreBytes({{0, 1, 2}, {4, 1, 255}}));
  EXPECT_EQ(silent.loudest, "silent: every sample is 0");
}

TEST(FormatStats, ReportsTheFiguresAndTheProblems) {
  const std::string text = FormatStats(
      ComputeStats(ScoreBytes({{0, 2, 5}, {0, 18, PluckParam(3, 5)}, {168, 14, 8}, {170, 15, 2}})));
  for (const char* expected : {
           "records               4\n",
           "ticks                 0 to 170, in order\n",
           "length                532050 samples, 12.06 s\n",
           "string   fret  touch  pluck\n",
           "2           1      0      1\n",
           "7           0      1      0   (no such string)\n",
           "all         1      2      1\n",
           "frets                 5 (mutes: 0)\n",
           "harmonic touches      2 (1), 8 (1)\n",
           "shortest pluck gap    no string is plucked twice\n",
           "problems              1 (zelvanor refuses this score)\n",
           "  record 4 (tick 170): names string 7; strings are numbered 1 to 6\n",
       }) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\nin:\n" << text;
  }
}

}  // namespace
}  // namespace zelvanor
