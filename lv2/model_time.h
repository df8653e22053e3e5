// Where a host's frame falls in the model's time. The strings run at
// kSampleRate (44100 Hz) whatever the host's rate; an event the host places
// at one of its frames is played at the model's sample whose span holds the
// frame's start: sample floor(frame * 44100 / rate). Whole numbers only, so
// the same frame always lands on the same sample.
#pragma once

#include <cstdint>

#include "score/song.h"

namespace zelvanor {

// `frame` counts from the host's start (activation); exact while
// frame * 44100 fits in 64 bits, over a century of frames at 48 kHz.
constexpr int64_t ModelSampleOf(int64_t frame, int64_t hostRate) {
  return frame * kSampleRate / hostRate;
}

}  // namespace zelvanor
