/*
 * Checks the bank's tuning with exact float values. InitStrings sets each string open, SetFret
 * retunes through FretSemitones and TensionForSemitones, SetHarmonic places a touch, and
 * SetTension overrides the coefficient until the next SetFret. The expected values are the float
 * results of the double formulas in strings.cpp, so a change in their order of operations shows up
 * here.
 */
#include "synth/strings.h"

#include <gtest/gtest.h>

namespace zelvanor {
namespace {

// The coefficients expected on one string after tuning, each compared exactly.
struct Tuning {
  int s;
  float tension, damp, keep;
};

TEST(StringBank, InitStringsTunesEveryStringToItsOpenNote) {
  StringBank bank;
  bank.Strings[3].HarmonicPos = 9;  // set-up leaves touches alone
  InitStrings(bank);
  EXPECT_EQ(bank.InvLn2, 1.44269502162933349609375f);
  // Strings 1 and 6 share a row: 36 - 12*log2(60/24) and 12 - 12*log2(60/96) both round to 20
  // semitones. String 3 gives 27 - 8.84, rounded to 18, so its tension is 4^1.5 * 0.0252 = 0.2016.
  const Tuning table[] = {
      {1, 0.254000098f, 0.00151571655f, 0.996968567f},
      {2, 0.142552733f, 0.00136604020f, 0.997267902f},
      {3, 0.201600000f, 0.00145397254f, 0.997092068f},
      {4, 0.320020050f, 0.00158008258f, 0.996839821f},
      {5, 0.452576697f, 0.00168179278f, 0.996636391f},
      {6, 0.254000098f, 0.00151571655f, 0.996968567f},
  };
  for (const Tuning& t : table) {
    const GuitarString& g = bank.Strings[t.s];
    SCOPED_TRACE(t.s);
    EXPECT_EQ(g.Length, kStringLength[t.s]);
    EXPECT_EQ(g.Fret, 0);
    EXPECT_EQ(g.Tension, t.tension);
    EXPECT_EQ(g.Damp, t.damp);
    EXPECT_EQ(g.Keep, t.keep);
    ASSERT_EQ(g.Y.size(), size_t(g.Length + 1));
    ASSERT_EQ(g.V.size(), size_t(g.Length + 1));
    // Both buffers were just assigned zeros, so each sum is zero.
    for (int j = 0; j <= g.Length; ++j) EXPECT_EQ(g.Y[j] + g.V[j], 0.0f);
  }
  EXPECT_EQ(bank.Strings[3].HarmonicPos, 9);
}

TEST(StringBank, FretsRaiseTheCoefficientBySemitones) {
  StringBank bank;
  InitStrings(bank);
  SetFret(bank, 1, 1);
  EXPECT_EQ(bank.Strings[1].Fret, 1);
  // Fret 1 on string 1 is 21 semitones: 4^(21/12) * 0.0252 = 0.2851.
  EXPECT_EQ(bank.Strings[1].Tension, 0.285105467f);
  EXPECT_EQ(bank.Strings[1].Damp, 0.00154756499f);
  EXPECT_EQ(bank.Strings[1].Keep, 0.996904850f);
  SetFret(bank, 5, 7);
  EXPECT_EQ(bank.Strings[5].Tension, 1.01600039f);
  // 37 and 38 semitones bracket kMaxStableTension: 1.81 is within the limit and 2.03 is not.
  EXPECT_EQ(TensionForSemitones(37), 1.81030679f);
  EXPECT_EQ(TensionForSemitones(38), 2.03200078f);
  // String 4 has 60 segments, so the length term is log(1) = 0 and the open note stands unchanged.
  EXPECT_EQ(FretSemitones(4, 0, bank.InvLn2), 22);
}

TEST(StringBank, MuteSilencesTheFarEndAndKeepsTheOpenTuning) {
  StringBank bank;
  InitStrings(bank);
  GuitarString& g = bank.Strings[2];
  g.Y[g.Length] = 0.25f;
  SetFret(bank, 2, 3);
  EXPECT_EQ(g.Y[g.Length], 0.25f) << "a fret leaves the far end alone";
  // Muting zeroes the far end and tunes as fret 0, so the coefficients equal string 2's open row
  // in the first test.
  SetFret(bank, 2, 255);
  EXPECT_EQ(g.Fret, 255);
  EXPECT_EQ(g.Y[g.Length], 0.0f);
  EXPECT_EQ(g.Tension, 0.142552733f);
  EXPECT_EQ(g.Damp, 0.00136604020f);
  EXPECT_EQ(g.Keep, 0.997267902f);
}

TEST(StringBank, HarmonicTouchIsPlacedInTwelfths) {
  StringBank bank;
  InitStrings(bank);
  const struct {
    int s, h, pos;
  } cases[] = {{5, 9, 72}, {4, 3, 15}, {1, 6, 12}, {3, 12, 36}, {6, 8, 64}, {2, 0, 0}};
  for (const auto& c : cases) {
    SetHarmonic(bank, c.s, c.h);
    EXPECT_EQ(bank.Strings[c.s].HarmonicPos, c.pos) << c.s << "," << c.h;
  }
  SetHarmonic(bank, 5, 0);
  EXPECT_EQ(bank.Strings[5].HarmonicPos, 0);
}

TEST(StringBank, SetTensionChangesOnlyTensionUntilTheNextFret) {
  StringBank bank;
  InitStrings(bank);
  SetTension(bank, 4, 0.125f);
  EXPECT_EQ(GetTension(bank, 4), 0.125f);
  // Damp and Keep keep string 4's open values.
  EXPECT_EQ(bank.Strings[4].Damp, 0.00158008258f);
  EXPECT_EQ(bank.Strings[4].Keep, 0.996839821f);
  SetFret(bank, 4, 0);
  // SetFret recomputes the tension from the fret and discards the override.
  EXPECT_EQ(GetTension(bank, 4), 0.320020050f);
}

}  // namespace
}  // namespace zelvanor
