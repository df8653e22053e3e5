// The straightforward form of the step: each pass written as a plain loop.
// Every float is widened before it takes part in arithmetic, so each
// expression is evaluated in double and rounded only where it is stored.
#include "synth/step.h"

namespace zelvanor {

double StepStrings(StringBank& bank) {
  bank.Bridge = static_cast<float>(static_cast<double>(bank.Bridge) * 0.2);
  for (int s = 1; s <= kStringCount; ++s) {
    GuitarString& g = bank.Strings[s];
    float* Y = g.Y.data();
    float* V = g.V.data();
    const int32_t last = g.Length - 1;
    const double tension = g.Tension;
    const double damp = g.Damp;
    const double keep = g.Keep;
    for (int32_t j = 1; j <= last; ++j) {
      V[j] = static_cast<float>(V[j] + ((static_cast<double>(Y[j - 1]) + Y[j + 1]) * 0.5 - Y[j]) *
                                           tension);
    }
    // In place and ascending: V[j-1] is already the smoothed value.
    for (int32_t j = 1; j <= last; ++j) {
      V[j] = static_cast<float>((static_cast<double>(V[j - 1]) + V[j + 1]) * damp + keep * V[j]);
    }
    for (int32_t j = 1; j <= last; ++j) {
      Y[j] = static_cast<float>(static_cast<double>(Y[j]) + V[j]);
    }
    bank.Bridge = static_cast<float>(bank.Bridge + static_cast<double>(Y[1]) * 0.013);
  }
  for (int s = 1; s <= kStringCount; ++s) {
    GuitarString& g = bank.Strings[s];
    float* Y = g.Y.data();
    const int32_t L = g.Length;
    Y[0] = bank.Bridge;
    if (g.Fret == kMuteFret) Y[L] = static_cast<float>(Y[L - 1] * 0.1 + Y[L] * 0.9);
    if (g.HarmonicPos > 0) Y[g.HarmonicPos] = static_cast<float>(Y[g.HarmonicPos] * 0.97);
  }
  double out = 0.0;
  for (int s = 1; s <= kStringCount; ++s) out += bank.Strings[s].Y[kPickup[s]];
  return out;
}

void PluckStep(StringBank& bank, int32_t s, int32_t p, float c, float d) {
  GuitarString& g = bank.Strings[s];
  g.Y[p] = static_cast<float>((static_cast<double>(g.Y[p - 1]) + g.Y[p + 1]) * 0.5 * (1.0 - c) +
                              static_cast<double>(c) * d);
  g.V[p] = 0.0f;
}

}  // namespace zelvanor
