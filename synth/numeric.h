// Float-to-integer conversion shared by the synthesis and the mixdown.
#pragma once

#include <cmath>
#include <cstdint>

namespace zelvanor {

// Rounds to the nearest integer, ties to even, and saturates instead of
// invoking undefined behaviour: out-of-range values take the nearest bound,
// NaN becomes 0. Relies on the default rounding mode, which nothing changes.
inline int32_t RoundToInt32(double x) {
  if (std::isnan(x)) return 0;
  if (x >= 2147483647.0) return INT32_MAX;
  if (x <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(std::nearbyint(x));
}

}  // namespace zelvanor
