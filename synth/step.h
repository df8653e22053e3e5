// One simulation step of the string bank, and the pluck excitation.
#pragma once

#include <cstdint>

#include "synth/strings.h"

namespace zelvanor {

// Point at which each string's output is picked up, strings 1 to 6.
constexpr int32_t kPickup[kStringCount + 1] = {0, 3, 3, 3, 5, 7, 7};

// Advances every string by one sample and returns the mono output, unrounded.
double StepStrings(StringBank& bank);

// Draws point p of string s towards d by the fraction c and stills it.
void PluckStep(StringBank& bank, int32_t s, int32_t p, float c, float d);

}  // namespace zelvanor
