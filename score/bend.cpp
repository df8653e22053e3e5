#include "score/bend.h"

namespace zelvanor {

void Bend(int32_t n, float& tension, float& SavedTension) {
  if (n == kBendStart) {
    SavedTension = tension;
    tension = static_cast<float>(SavedTension * 0.85);
  } else if (160000 < n && n < 180000) {
    // The divisor is 1800000: this first glide rises only a little.
    tension = static_cast<float>(((n - 160000) / 1800000.0 + 0.85) * SavedTension);
  } else if (200000 < n && n < kBendEnd) {
    tension = static_cast<float>(((n - 200000) / 400000.0 + 0.9) * SavedTension);
  }
}

}  // namespace zelvanor
