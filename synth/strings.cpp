#include "synth/strings.h"

#include <cmath>

#include "synth/numeric.h"

namespace zelvanor {

float StoredInvLn2() { return static_cast<float>(1.0 / std::log(2.0)); }

int32_t FretSemitones(int32_t s, int32_t fret, float invLn2) {
  if (fret == kMuteFret) fret = 0;
  const int32_t length = kStringLength[s];
  // The string's own length would raise its pitch by 12*log2(60/length)
  // semitones; subtracting that makes pitch depend on note and fret alone.
  // Evaluated left to right exactly as written: the rounding of e depends on it.
  const double x =
      static_cast<double>(kOpenNote[s] + fret) -
      std::log(60.0 / static_cast<double>(length)) * 12.0 * static_cast<double>(invLn2);
  return RoundToInt32(x);
}

float TensionForSemitones(int32_t e) {
  return static_cast<float>(std::pow(4.0, e / 12.0) * 0.0252);
}

float BentTension(int32_t s, int32_t fret, int32_t cents, float invLn2) {
  const int32_t e = FretSemitones(s, fret, invLn2);
  if (cents == 0) return TensionForSemitones(e);
  return static_cast<float>(std::pow(4.0, (e + cents / 100.0) / 12.0) * 0.0252);
}

bool BendIsStable(int32_t s, int32_t fret, int32_t cents, float invLn2) {
  return BentTension(s, fret, cents, invLn2) <= kMaxStableTension;
}

bool FretIsStable(int32_t s, int32_t fret, float invLn2) {
  return TensionForSemitones(FretSemitones(s, fret, invLn2)) <= kMaxStableTension;
}

int32_t HighestStableBend(int32_t s, int32_t fret, int32_t most, float invLn2) {
  // A bend up only tightens the string: the stable bends are those up to
  // some limit, found by halving.
  int32_t low = 0, high = most;
  if (!BendIsStable(s, fret, 0, invLn2)) return 0;
  if (BendIsStable(s, fret, high, invLn2)) return high;
  while (high - low > 1) {
    const int32_t mid = (low + high) / 2;
    (BendIsStable(s, fret, mid, invLn2) ? low : high) = mid;
  }
  return low;
}

int32_t HighestStableFret(int32_t s, float invLn2) {
  int32_t fret = 0;
  while (fret + 1 < kMuteFret && FretIsStable(s, fret + 1, invLn2)) ++fret;
  return fret;
}

void InitStrings(StringBank& bank) {
  bank.InvLn2 = StoredInvLn2();
  for (int s = kStringCount; s >= 1; --s) {
    GuitarString& g = bank.Strings[s];
    g.Length = kStringLength[s];
    g.Y.assign(g.Length + 1, 0.0f);
    g.V.assign(g.Length + 1, 0.0f);
    g.OpenNote = kOpenNote[s];
    SetFret(bank, s, 0);
  }
}

void SetFret(StringBank& bank, int32_t s, int32_t f) {
  GuitarString& g = bank.Strings[s];
  g.Fret = f;
  if (f == kMuteFret) g.Y[g.Length] = 0.0f;
  const int32_t e = FretSemitones(s, f, bank.InvLn2);
  g.Tension = TensionForSemitones(e);
  g.Damp = static_cast<float>(std::pow(2.0, e * 0.03) * 0.001);
  g.Keep = static_cast<float>(1.0 - 2.0 * static_cast<double>(g.Damp));
}

void SetHarmonic(StringBank& bank, int32_t s, int32_t h) {
  GuitarString& g = bank.Strings[s];
  g.HarmonicPos = RoundToInt32(static_cast<double>(g.Length * h) / 12.0);
}

float GetTension(const StringBank& bank, int32_t s) { return bank.Strings[s].Tension; }

void SetTension(StringBank& bank, int32_t s, float t) { bank.Strings[s].Tension = t; }

}  // namespace zelvanor
