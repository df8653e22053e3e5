// Room for the render's two sample buffers, made before the render fills them.
#pragma once

#include <cstdint>

#include "score/render.h"

namespace zelvanor {

// Reserves `length` samples in both buffers (the render then fills them in
// place) and, where the system offers it, asks for large pages behind them:
// the buffers are tens of megabytes written once from start to end, and
// faulting them in page by page cost about a tenth of a whole export.
void ReserveSampleBuffers(SongBuffers& buffers, int32_t length);

}  // namespace zelvanor
