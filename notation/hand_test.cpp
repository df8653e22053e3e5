#include "notation/hand.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "score/song.h"
#include "synth/strings.h"
#include "tests/score_bytes.h"

namespace zelvanor {

void PrintTo(const HandMoment& m, std::ostream* os) {
  *os << "{tick " << m.tick << ", position " << m.position << ", span " << m.span << "}";
}

namespace {

using test::Rec;
using test::ScoreBytes;

TEST(HandMoments, HeldFretsOnlyOpenStringsHarmonicsAndDampedNotesTakeNoFinger) {
  const uint8_t p = PluckParam(3, 5);
  const std::vector<uint8_t> score = ScoreBytes({
      // A chord over five frets, an open string in it.
      Rec{0, FretCmd(5), 2},
      Rec{0, PluckCmd(5), p},
      Rec{0, FretCmd(1), 7},
      Rec{0, PluckCmd(1), p},
      Rec{0, PluckCmd(3), p},
      // The hand leaves fret 2: its string is damped on the tick of the
      // next pluck, stored after it, and no longer counts there.
      Rec{4, FretCmd(2), 9},
      Rec{4, PluckCmd(2), p},
      Rec{4, FretCmd(5), kMuteFret},
      // A harmonic over fret 1: the finger on the node holds no fret.
      Rec{6, HarmonicCmd(6), 6},
      Rec{6, FretCmd(6), 1},
      Rec{6, PluckCmd(6), p},
      // A pluck on a muted string: a dead note, held by no finger.
      Rec{8, FretCmd(4), kMuteFret},
      Rec{8, PluckCmd(4), p},
      // A fret under a string not plucked since its mute holds nothing.
      Rec{9, FretCmd(5), 1},
      // A slide under the ringing string 2 takes its finger along.
      Rec{10, FretCmd(2), 11},
      Rec{12, PluckCmd(3), p},
      // Open strings alone.
      Rec{16, FretCmd(1), kMuteFret},
      Rec{16, FretCmd(2), 0},
      Rec{16, PluckCmd(3), p},
  });
  EXPECT_EQ(HandMoments(score), (std::vector<HandMoment>{
                                    {0, 2, 5},
                                    {4, 7, 2},
                                    {6, 7, 2},
                                    {8, 7, 2},
                                    {12, 7, 4},
                                    {16, 0, 0},
                                }));
  EXPECT_TRUE(HandMoments(std::vector<uint8_t>{}).empty());
}

TEST(HandMove, TheLeastMoveOfTheIndexFinger) {
  const struct {
    HandMoment from, to;
    int32_t move;
  } cases[] = {
      {{0, 2, 0}, {4, 6, 0}, 0},  // fret 6 is in reach from fret 2
      {{0, 2, 0}, {4, 7, 0}, 1},  // fret 7 is not
      {{0, 2, 2}, {4, 7, 3}, 4},  // frets 2 to 4, then 7 to 10: index on 2, then on 6
      {{0, 7, 3}, {4, 2, 2}, 4},  // and back
      {{0, 5, 4}, {4, 5, 0}, 0}, {{0, 0, 0}, {4, 9, 1}, 0},  // from open strings the hand is free
      {{0, 9, 1}, {4, 0, 0}, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HandMove(c.from, c.to), c.move)
        << c.from.position << "+" << c.from.span << " to " << c.to.position << "+" << c.to.span;
  }
}

}  // namespace
}  // namespace zelvanor
