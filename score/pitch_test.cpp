#include "score/pitch.h"

#include <gtest/gtest.h>

namespace zelvanor {
namespace {

TEST(SoundingNote, FretsAndNaturalHarmonics) {
  EXPECT_EQ(NoteName(12), "E2");
  EXPECT_EQ(NoteName(41), "A4");
  EXPECT_EQ(NoteName(38), "F#4");
  EXPECT_EQ(NoteName(-28), "C-1");  // negative numbers count down through octaves
  EXPECT_EQ(NoteName(-29), "B-2");
  const struct {
    int32_t s, fret, twelfths, note;
  } cases[] = {
      {2, 5, 0, 36},    // E4
      {6, 0, 6, 24},    // E3: an octave
      {6, 0, 8, 31},    // B3: octave and fifth
      {6, 0, 4, 31},    //
      {5, 0, 9, 41},    // A4: two octaves
      {5, 0, 3, 41},    //
      {5, 0, 2, 48},    // E5: two octaves and a fifth
      {5, 0, 10, 48},   //
      {5, 2, 1, 19},    // a touch at 1/12 only muffles
      {5, 2, 5, 19},    //
      {1, 0, 12, 36},   // the end of the string is no node to touch
      {1, 0, 200, 36},  //
      {3, 4, 6, 43},    // a touch on a fretted string: its octave
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SoundingNote(c.s, c.fret, c.twelfths), c.note)
        << c.s << " " << c.fret << " " << c.twelfths;
  }
  // A pluck on a muted string is a dead note, touched or not.
  EXPECT_FALSE(SoundingNote(4, 255, 0));
  EXPECT_FALSE(SoundingNote(6, 255, 6));
}

}  // namespace
}  // namespace zelvanor
