/*
 * Hands out the built-in score as a read-only span over the linked-in byte array.
 */
#include "resources/score.h"

#include <cstddef>

extern const uint8_t zelvanor_score[];
extern const size_t zelvanor_score_size;

namespace zelvanor {

std::span<const uint8_t> EmbeddedScore() { return {zelvanor_score, zelvanor_score_size}; }

}  // namespace zelvanor
