// A global scale of pluck strengths, as an import applies it to keep a
// performance below full scale (notation/headroom.h). Amplitudes are whole
// numbers, so the scale is a ratio of two of them: the loudest amplitude
// `from` becomes `to`, and every other one in proportion, rounded.
#pragma once

#include <cstdint>

namespace zelvanor {

struct StrengthScale {
  int32_t from = 1, to = 1;  // 1 to 15 each; to <= from
};

// `amplitude` times to / from, rounded half up in whole numbers (so it is
// the same on every build), and never below 1: a pluck the source asked for
// stays a pluck. Amplitude 0, which damps rather than plucks, stays 0.
constexpr int32_t ScaleAmplitude(int32_t amplitude, StrengthScale s) {
  if (amplitude <= 0 || s.to >= s.from) return amplitude;
  const int32_t scaled = (2 * amplitude * s.to + s.from) / (2 * s.from);
  return scaled < 1 ? 1 : scaled;
}

}  // namespace zelvanor
