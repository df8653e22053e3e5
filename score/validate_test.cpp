#include "score/validate.h"

#include <gtest/gtest.h>

#include "synth/strings.h"
#include "tests/score_bytes.h"

namespace zelvanor {
namespace {

using test::ScoreBytes;

TEST(ValidateSong, AcceptsPlayableScores) {
  const std::vector<uint8_t> good[] = {
      ScoreBytes({{0, 2, 5}, {0, 18, PluckParam(3, 5)}, {168, 14, 8}}),
      ScoreBytes({{10, 1, 0}, {5, 1, 0}}),        // out of order is allowed
      ScoreBytes({{0, 24, 0}, {0, 0xFF, 0xFF}}),  // no-op commands, any string bits
      ScoreBytes({{0, 1, 255}, {0, 9, 12}, {0, 22, PluckParam(15, 15)}}),
      ScoreBytes({{-4, 1, 0}}),        // 10050 samples
      {0x00, 0x00, 0x01, 0x00, 0x07},  // trailing byte
  };
  for (const auto& bytes : good) EXPECT_EQ(ValidateSong(bytes), std::nullopt);
}

TEST(ValidateSong, NamesTheRecordAndTheRuleItBreaks) {
  const struct {
    std::vector<uint8_t> bytes;
    const char* message;
  } bad[] = {
      {{}, "the score holds 0 bytes; it needs at least one 4-byte record"},
      {{1, 2, 3}, "the score holds 3 bytes; it needs at least one 4-byte record"},
      {ScoreBytes({{0, 1, 0}, {0, 7, 5}}),
       "record 2 (bytes 00 00 07 05): names string 7; strings are numbered 1 to 6"},
      {ScoreBytes({{0, 8, 3}}),
       "record 1 (bytes 00 00 08 03): names string 0; strings are numbered 1 to 6"},
      {ScoreBytes({{0, 16, 0x35}}),
       "record 1 (bytes 00 00 10 35): names string 0; strings are numbered 1 to 6"},
      {ScoreBytes({{2, 13, 13}}),
       "record 1 (bytes 02 00 0D 0D): harmonic touch 13 lies beyond the string; touches are 0 "
       "to 12 twelfths"},
      {ScoreBytes({{0, 19, 0x05}}),
       "record 1 (bytes 00 00 13 05): pluck point 0 is not an inner point of string 3; points "
       "are 1 to 15"},
      {ScoreBytes({{-5, 1, 0}}),
       "record 1 (bytes FB FF 01 00): the last record's tick -5 gives 7050 samples; a score must "
       "last at least 8000 samples (last tick -4 or later)"},
  };
  for (const auto& c : bad) EXPECT_EQ(ValidateSong(c.bytes), c.message);
}

TEST(ValidateSong, RejectsFretsPastTheStabilityLimit) {
  // e = 37 is the highest stable coefficient: string 5 (open e = 25) takes
  // fret 12, string 1 (open e = 20) fret 17.
  const struct {
    uint8_t cmd, fret;
    bool ok;
  } cases[] = {{5, 12, true}, {5, 13, false}, {1, 17, true}, {1, 18, false}, {6, 254, false}};
  for (const auto& c : cases) {
    const auto problem = ValidateSong(ScoreBytes({{0, c.cmd, c.fret}}));
    EXPECT_EQ(!problem.has_value(), c.ok) << int(c.cmd) << " " << int(c.fret);
    if (problem) {
      EXPECT_NE(problem->find("too high for the string model"), std::string::npos);
    }
  }
  // The refusal names the limit; every string's, as the manual lists them.
  EXPECT_EQ(ValidateSong(ScoreBytes({{0, 5, 13}})),
            "record 1 (bytes 00 00 05 0D): fret 13 on string 5 is too high for the string model "
            "to stay stable (the highest is 12)");
  const int32_t highest[] = {17, 22, 19, 15, 12, 17};
  for (int32_t s = 1; s <= 6; ++s) {
    EXPECT_EQ(HighestStableFret(s, StoredInvLn2()), highest[s - 1]) << s;
    EXPECT_TRUE(FretIsStable(s, highest[s - 1], StoredInvLn2()));
    EXPECT_FALSE(FretIsStable(s, highest[s - 1] + 1, StoredInvLn2()));
  }
}

// A bend is held to the same limit as a fret, with the fret under it: a
// bend that tightens the string too far, or a fret that meets a bend held.
TEST(ListSongProblems, BendsStayWithinTheStabilityLimit) {
  const auto rule = [](std::vector<test::Rec> recs, std::vector<RecordFine> fine) {
    const auto problems = ListSongProblems(RecordBytes(recs), 1, fine);
    return problems.empty() ? std::string() : problems[0].rule;
  };
  const RecordFine bend500{0, true, 500}, bendDown{0, true, -2400};
  // String 1 takes fret 17 at most: 12 + 500 cents passes, 13 + 500 is past it.
  EXPECT_EQ(rule({{0, 1, 12}, {0, BendCmd(1), 0}}, {{}, bend500}), "");
  EXPECT_EQ(rule({{0, 1, 13}, {0, BendCmd(1), 0}}, {{}, bend500}),
            "a bend of 500 cents on fret 13 on string 1 is too high for the string model to "
            "stay stable (at most 486 cents there)");
  EXPECT_EQ(rule({{0, BendCmd(1), 0}, {1, 1, 13}}, {bend500, {}}),
            "a bend of 500 cents on fret 13 on string 1 is too high for the string model to "
            "stay stable (at most 486 cents there)");
  EXPECT_EQ(rule({{0, BendCmd(1), 0}, {1, 1, 255}}, {{0, true, 1800}, {}}),
            "a bend of 1800 cents on the open string 1 is too high for the string model to stay "
            "stable (at most 1786 cents there)");
  EXPECT_EQ(rule({{0, 1, 17}, {0, BendCmd(1), 0}, {1, 1, 13}}, {{}, bendDown, {}}), "");
  EXPECT_EQ(rule({{0, BendCmd(7), 0}}, {bend500}), "bends string 7; strings are numbered 1 to 6");
  // Without their fine parts the same bytes are records that do nothing.
  EXPECT_EQ(rule({{0, 1, 13}, {0, BendCmd(1), 0}}, {}), "");
}

// A score's length counts the last record's samples past its tick.
TEST(ListSongProblems, TheLengthCountsTheLastRecordsSamples) {
  EXPECT_FALSE(ListSongProblems(ScoreBytes({{-5, 1, 0}}), 1).empty());
  EXPECT_TRUE(
      ListSongProblems(ScoreBytes({{-5, 1, 0}}), 1, std::vector<RecordFine>{{1000}}).empty());
}

}  // namespace
}  // namespace zelvanor
