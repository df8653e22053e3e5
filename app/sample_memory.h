// Room for the render's two sample buffers, made before the render fills them.
#pragma once

#include <cstdint>

#include "perform/render.h"

namespace zelvanor {

// Reserves `length` samples in both buffers (the render then fills them in
// place) and, where the system offers it, asks for large pages behind them:
// the buffers are tens of megabytes written once from start to end, and
// faulting them in page by page cost about a tenth of a whole export.
void ReserveSampleBuffers(SongBuffers& buffers, int32_t length);

// Gives a buffer's memory back once nothing reads it any more: the longest
// score's buffers are 393 MB each, and the player loads a copy of its own.
template <typename Buffer>
void ReleaseSampleBuffer(Buffer& buffer) {
  Buffer().swap(buffer);
}

}  // namespace zelvanor
