// The renderers behind RenderSong, for the tests and the benchmark that
// compare them. The program itself only calls RenderSong.
#pragma once

#include "score/render.h"
#include "synth/pipeline.h"

namespace zelvanor {

// The readable oracle: StepStrings and PluckStep once per sample, exactly as
// the render loop is described. Same contract as RenderSong.
void RenderSongReference(const Song& song, StringBank& bank, SongBuffers& buffers,
                         ProgressView& view, const bool& Running);

// RenderSong on a chosen instruction set (which must be supported).
void RenderSongOn(KernelIsa isa, const Song& song, StringBank& bank, SongBuffers& buffers,
                  ProgressView& view, const bool& Running);

}  // namespace zelvanor
