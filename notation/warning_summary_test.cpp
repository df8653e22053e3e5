/*
 * Checks that SummariseWarnings folds "place: what" warnings into one line per kind, in first-seen
 * order. Kinds met more than once get a count and their first place.
 */
#include "notation/warning_summary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zelvanor {
namespace {

TEST(SummariseWarnings, OneLineAKindWithItsCountAndFirstPlace) {
  const std::vector<std::string> warnings = {
      "1:1: channel 10 (percussion) left out; --channel 10 takes it",
      "3:2: C2 lies below the low E string; played C3",
      "3:3: G5 left out: the chord cannot be held by one hand on six strings",
      "4:1: D#1 lies below the low E string; played D#2",
      "5:1: B1 lies below the low E string; played B2",
      "6:1: C8 lies above the strings' frets and their harmonics; played C6",
      "7:1: the tempo did a thing 3 times",
      "8:2: the tempo did a thing 12 times",
      "9:1: E4 on string 1 (fret 0) let go for C3 G3: one hand cannot hold them together",
      "9:3: B3 left ringing on string 2 (fret 0) let go for D3 A3: one hand cannot hold them "
      "together",
  };
  // Ten warnings give six lines. The three below the low E string and the two let-go notes match
  // table phrases and take its counted words with the first note. The two tempo lines differ only
  // in numbers, so Shape counts them together under the first one's text. The rest stay as they
  // came.
  EXPECT_EQ(SummariseWarnings(warnings),
            (std::vector<std::string>{
                "1:1: channel 10 (percussion) left out; --channel 10 takes it",
                "3 notes below the low E string were raised by octaves (first at 3:2, C2)",
                "3:3: G5 left out: the chord cannot be held by one hand on six strings",
                "6:1: C8 lies above the strings' frets and their harmonics; played C6",
                "2 warnings like this one: 7:1: the tempo did a thing 3 times",
                "2 held notes were let go: one hand cannot hold them with the chord after them "
                "(first at 9:1, E4)",
            }));
  // No warnings give no lines.
  EXPECT_TRUE(SummariseWarnings({}).empty());
}

}  // namespace
}  // namespace zelvanor
