#include "notation/transpose.h"

#include <gtest/gtest.h>

#include <vector>

namespace zelvanor {
namespace {

using Recs = std::vector<SongEvent>;

bool Same(const Recs& a, const Recs& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].Time != b[i].Time || a[i].Cmd != b[i].Cmd || a[i].Param != b[i].Param) return false;
  }
  return true;
}

std::string Show(const Recs& r) {
  std::string out;
  for (const SongEvent& e : r) {
    out +=
        std::to_string(e.Time) + "/" + std::to_string(e.Cmd) + "/" + std::to_string(e.Param) + " ";
  }
  return out;
}

TEST(Transpose, MovesFretsAndNotesThatLeaveTheirString) {
  const uint8_t pluck = PluckParam(3, 5);
  const struct {
    const char* what;
    Recs in;
    int32_t semitones;
    Recs out;
  } cases[] = {
      {"within the string; touches, mutes, dead notes and other records stay",
       {{0, 2, 5}, {0, 10, 6}, {0, 18, pluck}, {4, 2, 255}, {6, 18, pluck}, {8, 30, 1}},
       3,
       {{0, 2, 8}, {0, 10, 6}, {0, 18, pluck}, {4, 2, 255}, {6, 18, pluck}, {8, 30, 1}}},
      {"an unfretted string gets a fret record before its first pluck",
       {{0, 3, 255}, {2, 17, pluck}, {4, 1, 255}},
       2,
       {{0, 3, 255}, {2, 1, 2}, {2, 17, pluck}, {4, 1, 255}}},
      {"past string 5's highest fret 12: onto string 4, which is muted and free",
       {{0, 4, 255}, {0, 5, 10}, {0, 21, pluck}, {4, 5, 255}, {8, 4, 255}},
       3,
       {{0, 4, 255}, {0, 4, 8}, {0, 20, pluck}, {4, 4, 255}, {8, 4, 255}}},
      {"below fret 0: onto the next lower string",
       {{0, 5, 255}, {0, 4, 1}, {0, 20, pluck}, {4, 4, 255}, {6, 5, 255}},
       -2,
       {{0, 5, 255}, {0, 5, 4}, {0, 21, pluck}, {4, 5, 255}, {6, 5, 255}}},
  };
  for (const auto& c : cases) {
    const Rearranged r = Transpose(c.in, c.semitones);
    EXPECT_TRUE(r.errors.empty()) << c.what;
    EXPECT_TRUE(Same(r.records, c.out)) << c.what << ": " << Show(r.records);
  }
}

TEST(Transpose, NamesEachNoteThatCannotBePlaced) {
  const uint8_t pluck = PluckParam(3, 5);
  // Strings 3 and 4 ring (plucked, never muted) when string 5's high note
  // starts, string 6 has no fret that high and strings 1 and 2 none that
  // low: no string is free.
  const Rearranged r = Transpose(
      Recs{{0, 20, pluck}, {1, 3, 2}, {1, 19, pluck}, {2, 5, 12}, {2, 21, pluck}, {4, 5, 255}}, 1);
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_EQ(r.errors[0].index, 3u);
  EXPECT_EQ(r.errors[0].rule,
            "fret 12 on string 5 would become fret 13, outside the string's frets 0 to 12, and "
            "no other string is free for A#3 from tick 2 to 4");
  // A note under a harmonic touch keeps its string.
  const Rearranged touched =
      Transpose(Recs{{0, 13, 6}, {0, 5, 0}, {0, 21, pluck}, {4, 5, 255}}, -1);
  ASSERT_EQ(touched.errors.size(), 1u);
  EXPECT_NE(touched.errors[0].rule.find("a note under a harmonic touch stays on its string"),
            std::string::npos);
}

TEST(Stretch, ScalesTicksAndSaysWhereNotesMeet) {
  const auto name = [](size_t i) { return "record " + std::to_string(i + 1); };
  const Rearranged r =
      Stretch(Recs{{-3, 1, 0}, {10, 17, 0x35}, {11, 1, 255}, {12, 2, 0}}, 0.5, name);
  EXPECT_TRUE(r.errors.empty());
  // Ties round to even: -1.5 to -2, 5.5 to 6.
  EXPECT_TRUE(Same(r.records, Recs{{-2, 1, 0}, {5, 17, 0x35}, {6, 1, 255}, {6, 2, 0}}))
      << Show(r.records);
  EXPECT_TRUE(r.warnings.empty());
  const Rearranged met = Stretch(Recs{{10, 17, 0x35}, {11, 1, 255}}, 0.4, name);
  ASSERT_EQ(met.warnings.size(), 1u);
  EXPECT_EQ(met.warnings[0].rule,
            "tick 11 and tick 10 (record 1) on string 1 both land on tick 4; they now take "
            "effect together, in stored order");
  const Rearranged far = Stretch(Recs{{0, 1, 0}, {16384, 1, 0}, {-16385, 1, 0}}, 2, name);
  ASSERT_EQ(far.errors.size(), 2u);
  EXPECT_EQ(far.errors[0].rule, "tick 16384 would become tick 32768, past the last tick 32767");
  EXPECT_EQ(far.errors[1].index, 2u);
}

}  // namespace
}  // namespace zelvanor
