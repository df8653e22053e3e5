// The piece as the text score it is compiled from, built into zelvanor-score
// so that an installed user can start from it (`zelvanor-score piece`).
#pragma once

#include <string_view>

namespace zelvanor {

std::string_view EmbeddedScoreText();

}  // namespace zelvanor
