// --export: the performance written to a file instead of played.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "notation/moment.h"
#include "perform/render.h"

namespace zelvanor {

// How a score becomes samples: for the program, RenderSongOn the kernel
// chosen at its entry (RendererOn). The benchmark passes the reference
// renderer, so that its whole export takes the program's path and differs
// only in the render.
using SongRenderer = std::function<void(const Song& song, StringBank& bank, SongBuffers& buffers,
                                        ProgressView& view, const bool& Running)>;
SongRenderer RendererOn(KernelIsa kernel);

// Loads the (already validated) score, renders it with the terminal's bar,
// mixes it and writes the WAV file to `out` (ExportWav). Returns the exit
// code: kExitOk, or kExitInterrupted when a stop signal came first, in which
// case nothing was written. Failures throw, as in the rest of the run.
// With an excerpt, the whole performance is rendered and mixed, and only the
// excerpt's frames are written, under a header of their own length.
int ExportPiece(const Song& score, const std::string& out, const SongRenderer& render,
                const std::optional<SampleRange>& excerpt = std::nullopt);

}  // namespace zelvanor
