// The reference renderer, for the tests and the benchmark that compare the
// kernels with it. The program itself renders with RenderSongOn.
#pragma once

#include "perform/render.h"
#include "synth/pipeline.h"

namespace zelvanor {

// The readable oracle: StepStrings and PluckStep once per sample, exactly as
// the render loop is described. Same contract as RenderSong.
void RenderSongReference(const Song& song, StringBank& bank, SongBuffers& buffers,
                         ProgressView& view, const bool& Running);

}  // namespace zelvanor
