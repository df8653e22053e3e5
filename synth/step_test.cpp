/*
 * Checks StepStrings and PluckStep against exact float results. Each test starts from the
 * fixture's freshly initialised bank, excites a string with PluckStep or a direct write, runs one
 * or more steps, and compares points, velocities, the bridge and the output bit for bit. The
 * expected numbers depend on the order of the passes inside the step, so reordering those passes
 * changes them.
 */
#include "synth/step.h"

#include <gtest/gtest.h>

namespace zelvanor {
namespace {

// Google Test builds a new fixture for each test, so every test starts with all six strings open
// and at rest.
class Step : public ::testing::Test {
 protected:
  void SetUp() override { InitStrings(bank); }
  GuitarString& S(int s) { return bank.Strings[s]; }
  StringBank bank;
};

TEST_F(Step, StringsAtRestStayAtRest) {
  EXPECT_EQ(StepStrings(bank), 0.0);
  EXPECT_EQ(bank.Bridge, 0.0f);
  for (int s = 1; s <= 6; ++s) {
    for (float y : S(s).Y) EXPECT_EQ(y, 0.0f);
  }
}

TEST_F(Step, PluckBlendsNeighboursWithTheTarget) {
  GuitarString& g = S(3);
  g.Y[4] = 0.3f;
  g.Y[6] = 0.1f;
  g.V[5] = 0.7f;
  // With c at 0 the target drops out: (0.3 + 0.1) * 0.5 = 0.2. The point's velocity is zeroed
  // whatever it held.
  PluckStep(bank, 3, 5, 0.0f, 9.0f);
  EXPECT_EQ(g.Y[5], 0.2f);
  EXPECT_EQ(g.V[5], 0.0f);
  PluckStep(bank, 3, 5, 0.5f, 0.7f);
  EXPECT_EQ(g.Y[5], 0.45f);
  // With c at 1 the neighbours are weighted by zero, so even a huge neighbour leaves exactly d.
  g.Y[4] = 1e30f;
  PluckStep(bank, 3, 5, 1.0f, 1.4f);
  EXPECT_EQ(g.Y[5], 1.4f);
}

TEST_F(Step, SmoothingRunsInPlaceAscending) {
  PluckStep(bank, 4, 5, 1.0f, 1.0f);
  const double out = StepStrings(bank);
  GuitarString& g = S(4);
  // Only string 4 moves, and its point 1 stays still, so the bridge and the other strings stay at
  // zero. V[8] is nonzero while V[2] is exactly zero, because the ascending in-place smoothing
  // carries the pulse upward within one step but not downward.
  EXPECT_EQ(g.V[5], -0.318504661f);
  EXPECT_EQ(g.Y[5], 0.681495309f);
  EXPECT_EQ(out, static_cast<double>(0.681495309f));
  EXPECT_EQ(g.V[4], 0.158999100f);
  EXPECT_EQ(g.V[6], 0.159001097f);
  EXPECT_EQ(g.V[3], 0.000252829050f);
  EXPECT_EQ(g.V[7], 0.000251234858f);
  EXPECT_EQ(g.V[8], 3.96971814e-7f);
  EXPECT_EQ(g.V[2], 0.0f);
  // Y was zero everywhere except point 5, so after Y += V each other point equals its velocity.
  for (int j = 0; j <= g.Length; ++j) {
    if (j != 5) {
      EXPECT_EQ(g.Y[j], g.V[j]) << j;
    }
  }
  EXPECT_EQ(bank.Bridge, 0.0f);
  for (int s : {1, 2, 3, 5, 6}) {
    for (float y : S(s).Y) EXPECT_EQ(y, 0.0f);
  }
}

TEST_F(Step, BridgeCouplesTheStrings) {
  // Point 1 adds 0.013 times its new value to the bridge. The bridge is written to every point 0
  // only after all strings are stepped, so the other strings move only on the next step.
  PluckStep(bank, 1, 1, 1.0f, 1.0f);
  const double out = StepStrings(bank);
  EXPECT_EQ(S(1).Y[1], 0.746962368f);
  EXPECT_EQ(bank.Bridge, 0.00971051119f);
  for (int s = 1; s <= 6; ++s) EXPECT_EQ(S(s).Y[0], bank.Bridge);
  EXPECT_EQ(out, static_cast<double>(0.000191331201f));
  StepStrings(bank);
  EXPECT_EQ(S(4).Y[1], 0.00154886895f);
  EXPECT_EQ(bank.Bridge, 0.00622783648f);
}

TEST_F(Step, MutedFarEndFollowsItsNeighbour) {
  SetFret(bank, 1, 255);
  PluckStep(bank, 1, 23, 1.0f, 1.0f);
  StepStrings(bank);
  // The step loops stop at Length - 1, so point 24 moves only through the mute blend: 0.1 times
  // point 23 plus 0.9 times its old zero.
  EXPECT_EQ(S(1).Y[23], 0.746961236f);
  EXPECT_EQ(S(1).Y[24], 0.0746961236f);
}

TEST_F(Step, UnmutedFarEndNeverMoves) {
  PluckStep(bank, 1, 23, 1.0f, 1.0f);
  StepStrings(bank);
  EXPECT_EQ(S(1).Y[24], 0.0f);
  // A far end left displaced by an earlier mute keeps its value.
  S(2).Y[24] = 0.5f;
  PluckStep(bank, 2, 23, 1.0f, 1.0f);
  for (int n = 0; n < 500; ++n) StepStrings(bank);
  // No pass of the step writes Y[Length] unless the string is muted.
  EXPECT_EQ(S(2).Y[24], 0.5f);
}

TEST_F(Step, HarmonicTouchDampsItsPoint) {
  // The copy runs the same pluck without a touch. A touch at 6 twelfths of 24 lands on point 12,
  // and 0.747153699 * 0.97 rounds to 0.724739075.
  StringBank free = bank;
  PluckStep(free, 1, 12, 1.0f, 1.0f);
  StepStrings(free);
  EXPECT_EQ(free.Strings[1].Y[12], 0.747153699f);
  SetHarmonic(bank, 1, 6);
  PluckStep(bank, 1, 12, 1.0f, 1.0f);
  StepStrings(bank);
  EXPECT_EQ(S(1).Y[12], 0.724739075f);
}

}  // namespace
}  // namespace zelvanor
