/*
 * Tests ParseMoment, DescribeMoment and ExcerptRange against fixed samples, at 44100 samples a
 * second and 3000 samples a tick. Scores come from text through test::TextInput, and each
 * DescribeMoment test searches the returned text for whole lines, so column spacing counts.
 */
#include "notation/moment.h"

#include <gtest/gtest.h>

#include "notation/score_file.h"
#include "tests/score_text.h"

namespace zelvanor {
namespace {

// Worked values: "12.5" is 12.5 × 44100 = 551250, "1:05.5" is 65.5 × 44100 = 2888550, and
// "t12+1500" is 12 × 3000 + 1500 = 37500.
TEST(ParseMoment, SecondsMinutesAndTicks) {
  const struct {
    const char* text;
    std::optional<int32_t> sample;
  } cases[] = {
      {"0", 0},
      {"12.5", 551250},
      {"1:05", 2866500},
      {"1:05.5", 2888550},
      {"t48", 144000},
      {"t0", 0},
      {"0:00", 0},
      {"", {}},
      {"-1", {}},
      {"t-1", {}},
      {"1:60", {}},
      {"x", {}},
      {"12s", {}},
      {"t", {}},
      {"1:-5", {}},
      {"100000", {}},  // past the longest score
      // A tick and the samples past it, as a text score writes a time.
      {"t12+1500", 37500},
      {"t12+0", 36000},
      {"t0+2999", 2999},
      {"t12+3000", {}},
      {"t12+", {}},
      {"t12+-5", {}},
      {"t+5", {}},
      {"t12+1.5", {}},
      {"t12+1+1", {}},
      {"12+1500", {}},
  };
  // Streaming the text names the failing case in the message.
  for (const auto& c : cases) EXPECT_EQ(ParseMoment(c.text), c.sample) << c.text;
}

// At 151500, tick 50 plus 1500 samples, string 3 was plucked at tick 6 after its mute at tick 4,
// so it is damped. String 4 is fretted at tick 10 and plucked at tick 46, inside the fixed bend.
TEST(DescribeMoment, EachStringsFretNoteAndLastPluck) {
  const std::string_view text =
      "0 fret 3 2\n0 pluck 3 point 3 amp 5\n4 mute 3\n6 pluck 3 point 3 amp 5\n"
      "10 fret 4 1\n# the bend\n46 pluck 4 point 3 amp 5\n100 harmonic 6 8\n120 mute 1\n";
  const ScoreInput score = test::TextInput(text, "x.txt");
  const std::string at = DescribeMoment(score, 151500);
  EXPECT_EQ(at.substr(0, at.find('\n')), "at 3.44 s (sample 151500, tick 50+1500)");
  // The 35 characters are the whole first line, newline included, so nothing may follow "150000)".
  EXPECT_EQ(DescribeMoment(score, 150000).substr(0, 35), "at tick 50 (3.40 s, sample 150000)\n");
  EXPECT_NE(at.find("string 3  muted               -             last plucked at tick 6 (line 4), "
                    "damped\n"),
            std::string::npos)
      << at;
  EXPECT_NE(at.find("string 4  fret 1              D#3 (bent)    ringing from the pluck at tick 46 "
                    "(line 7)\n"),
            std::string::npos)
      << at;
  // String 1 is muted only at tick 120, so at 151500 it still shows its open fret.
  EXPECT_NE(at.find("string 1  fret 0              E4            not plucked yet\n"),
            std::string::npos);
  // Sample 300000 is tick 100, where the harmonic touch on string 6 is already applied.
  EXPECT_NE(DescribeMoment(score, 300000).find("string 6  fret 0  touch 8/12  B3 harmonic"),
            std::string::npos)
      << DescribeMoment(score, 300000);
}

// Strings at a sample between ticks: the bend each holds, plucks named at
// their times; and no fixed bend in a score that bends string 4 itself.
TEST(DescribeMoment, BendsHeldAndTimesBetweenTicks) {
  // Sample pairs one apart show a change that starts on the later sample. String 2 takes its bend
  // at 7500 (tick 2+1500), and string 4 is plucked at 12750 (tick 4+750).
  const ScoreInput score = test::TextInput(test::kFineScore, "f.txt");
  const struct {
    int32_t sample;
    const char* line;
  } cases[] = {
      {7499,
       "string 2  fret 5              E4            ringing from the pluck at tick 0 (line 2)"},
      {7500,
       "string 2  fret 5              E4 bent +200 cents  ringing from the pluck at tick 0 "
       "(line 2)"},
      {12749, "string 4  fret 2              E3            not plucked yet"},
      {12750,
       "string 4  fret 2              E3            ringing from the pluck at tick 4+750 "
       "(line 5)"},
      {24000,
       "string 2  fret 5              E4            ringing from the pluck at tick 6+2000 "
       "(line 6)"},
      {150000,
       "string 4  fret 2              E3 bent -100 cents  ringing from the pluck at tick "
       "4+750 (line 5)"},
  };
  for (const auto& c : cases) {
    const std::string at = DescribeMoment(score, c.sample);
    EXPECT_NE(at.find(std::string(c.line) + "\n"), std::string::npos) << c.sample << "\n" << at;
  }
  EXPECT_EQ(DescribeMoment(score, 7500).substr(0, 37), "at 0.17 s (sample 7500, tick 2+1500)\n");
}

}  // namespace
}  // namespace zelvanor

namespace zelvanor {
namespace {

TEST(ExcerptRange, ClampsToTheEndAndRefusesAnEmptyExcerpt) {
  std::string why;
  const auto range = [&](std::optional<int32_t> from, std::optional<int32_t> to) {
    why.clear();
    // Every call uses a 100000-sample performance, about 2.27 s.
    const auto r = ExcerptRange(100000, from, to, why);
    return r ? std::optional<std::pair<int32_t, int32_t>>({r->first, r->end}) : std::nullopt;
  };
  EXPECT_EQ(range(std::nullopt, std::nullopt), std::make_pair(0, 100000));
  EXPECT_EQ(range(3000, std::nullopt), std::make_pair(3000, 100000));
  EXPECT_EQ(range(std::nullopt, 44100), std::make_pair(0, 44100));
  EXPECT_EQ(range(3000, 200000), std::make_pair(3000, 100000));  // to the end
  EXPECT_EQ(range(99999, std::nullopt), std::make_pair(99999, 100000));
  // A start equal to the length leaves no sample, so it is refused with the reason checked next.
  EXPECT_EQ(range(100000, std::nullopt), std::nullopt);
  EXPECT_EQ(why,
            "--from 2.27 s (sample 100000) lies past the end of the performance, 2.27 s "
            "(sample 100000)");
  // Equal ends give first == end, an empty excerpt.
  EXPECT_EQ(range(5000, 5000), std::nullopt);
  EXPECT_NE(why.find("the excerpt would be empty"), std::string::npos);
}

}  // namespace
}  // namespace zelvanor
