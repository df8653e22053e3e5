// A whole performance, rendered and mixed as the player does it, with no
// window to show it and nothing to stop it: for what measures the frames
// (notation/loudness.h) and for tests.
#pragma once

#include <cstdint>
#include <span>

#include "perform/render.h"

namespace zelvanor {

// The score rendered into MonoBuf on the best kernel this CPU runs,
// and mixed into StereoBuf: the frames the player would write.
SongBuffers RenderAndMix(const Song& song);

}  // namespace zelvanor
