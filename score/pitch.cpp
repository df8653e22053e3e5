#include "score/pitch.h"

#include <array>
#include <numeric>

namespace zelvanor {

std::string NoteName(int32_t n) {
  static constexpr std::array<const char*, 12> kNames = {"C",  "C#", "D",  "D#", "E",  "F",
                                                         "F#", "G",  "G#", "A",  "A#", "B"};
  // Note 41 is A4; shifting by 28 lines the numbers up with octaves that
  // start at C, so E2 is note 12.
  const int32_t m = n + 28;
  const int32_t octave = (m >= 0 ? m / 12 : (m - 11) / 12) - 1;
  return std::string(kNames[((m % 12) + 12) % 12]) + std::to_string(octave);
}

bool IsHarmonicTouch(int32_t twelfths) {
  // A touch at h/12 leaves the harmonics with a node there, the lowest being
  // the 12/gcd(h, 12)-th; the 12th is too weak on these strings to carry the
  // note, so those touches only damp it.
  return IsTouchOnString(twelfths) && std::gcd(twelfths, 12) > 1;
}

std::optional<int32_t> SoundingNote(int32_t s, int32_t fret, int32_t twelfths) {
  if (IsDeadNote(fret)) return std::nullopt;
  const int32_t base = kOpenNote[s] + fret;
  if (!IsHarmonicTouch(twelfths)) return base;
  // Octave, octave and fifth, two octaves, two octaves and a fifth.
  switch (12 / std::gcd(twelfths, 12)) {
    case 2:
      return base + 12;
    case 3:
      return base + 19;
    case 4:
      return base + 24;
    default:
      return base + 31;
  }
}

std::string SignedCents(int32_t cents) {
  std::string text = std::to_string(cents);
  if (cents > 0) text.insert(text.begin(), '+');
  return text;
}

}  // namespace zelvanor
