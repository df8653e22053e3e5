// The score the program performs, built into the executable.
#pragma once

#include <cstdint>
#include <span>

namespace zelvanor {

std::span<const uint8_t> EmbeddedScore();

}  // namespace zelvanor
