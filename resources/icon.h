// The program's icon, drawn in resources/icon-*.xpm and built into the binary.
#pragma once

#include <cstdint>

namespace zelvanor {

// 32 x 32 pixels, row by row from the top, each 0xAARRGGBB.
constexpr int kIconSize = 32;
extern const uint32_t kIconPixels[kIconSize * kIconSize];

}  // namespace zelvanor
