// One frame of the final signal; its memory layout is the WAV frame layout.
#pragma once

#include <cstdint>

namespace zelvanor {

struct StereoSample {
  int16_t L;
  int16_t R;
};
static_assert(sizeof(StereoSample) == 4, "frames are written to the file as they lie in memory");

}  // namespace zelvanor
