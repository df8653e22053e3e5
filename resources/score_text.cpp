/*
 * Hands out the built-in text score as a string view over the linked-in bytes, read as characters,
 * with its length given by the stored size.
 */
#include "resources/score_text.h"

#include <cstddef>
#include <cstdint>

extern const uint8_t zelvanor_score_text[];
extern const size_t zelvanor_score_text_size;

namespace zelvanor {

std::string_view EmbeddedScoreText() {
  return {reinterpret_cast<const char*>(zelvanor_score_text), zelvanor_score_text_size};
}

}  // namespace zelvanor
