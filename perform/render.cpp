// The render loop as the program runs it: the score is applied exactly as
// in the reference loop (perform/render_reference.cpp), but the strings are
// stepped by the pipelined kernel (synth/pipeline_kernel.h), a block of
// samples at a time. A block runs from one due record to the next, whatever
// sample each falls on; plucks and the fixed bend of string 4 run inside it.
#include "perform/render.h"

#include <algorithm>
#include <array>
#include <memory>

#include "perform/render_paths.h"
#include "perform/sequencer.h"

namespace zelvanor {

namespace {

// What one call of the render loop works with and carries from block to block.
struct Render {
  KernelIsa isa;
  const Song& song;
  StringBank& bank;
  ProgressView& view;
  const bool& Running;
  StringPipe& pipe;
  PluckState plucks;
  float SavedTension = 0;
  bool fixedBend = true;  // PlaysFixedBend
  // Tension of the bent string for the samples of one run of time steps,
  // which never spans more than one check point interval.
  std::array<float, kCheckPointMask + 1> track{};
};

// Samples [n, end), which no record falls inside, on the kernel. Between
// blocks every sample before n is finished and the bank holds the state
// after sample n - 1, as the reference loop would have it. Returns where
// the block ended: `end`, or the check point that found Running false.
int32_t RenderBlock(Render& r, int32_t n, int32_t end) {
  StartBlock(r.pipe, r.bank, r.plucks, n, end);
  const bool bends = r.fixedBend && BendActiveIn(n, end);
  float tension = GetTension(r.bank, kBendString);
  for (int32_t T = n; T < PipeEnd(r.pipe) + kMaxLag;) {
    // No lane has started sample T yet, so stopping here leaves samples
    // T.. untouched once the samples in flight are drained.
    if (T > n && T < PipeEnd(r.pipe) && IsCheckPoint(T) &&
        !CheckPoint(T, r.song, r.view, r.Running))
      PipeStopAt(r.pipe, T);
    const int32_t last = PipeEnd(r.pipe);
    const int32_t nextCheck = (T | kCheckPointMask) + 1;
    const int32_t tEnd = nextCheck < last ? nextCheck : last + kMaxLag;
    if (bends) {
      for (int32_t m = T; m < std::min(tEnd, last); ++m) {
        if (m <= kBendLastTest) Bend(m, tension, r.SavedTension);
        r.track[m - T] = tension;
      }
      PipeTrackTension(r.pipe, kBendString, r.track.data(), T);
    }
    RunPipe(r.isa, r.pipe, T, tEnd);
    T = tEnd;
  }
  FinishBlock(r.pipe, r.bank, r.plucks, n);
  SetTension(r.bank, kBendString, tension);
  return PipeEnd(r.pipe);
}

}  // namespace

void RenderSongOn(KernelIsa isa, const Song& song, StringBank& bank, SongBuffers& buffers,
                  ProgressView& view, const bool& Running) {
  StartRender(song, bank, buffers);
  const auto pipe = std::make_unique<StringPipe>();
  PipeSetOutput(*pipe, buffers.MonoBuf.data());
  const auto r = std::make_unique<Render>(
      Render{isa, song, bank, view, Running, *pipe, PluckState{}, 0.0f, PlaysFixedBend(song), {}});
  int32_t cursor = 0;
  for (int32_t n = 0; n < song.SongLength;) {
    if (IsCheckPoint(n) && !CheckPoint(n, song, view, Running)) return;
    ApplyDueRecords(song, n, cursor, bank, r->plucks);
    int32_t end = song.SongLength;
    if (cursor <= song.LastEvent) end = std::min(end, RecordSample(song, cursor));
    if (RenderBlock(*r, n, end) < end) return;
    n = end;
  }
}

void RenderSong(const Song& song, StringBank& bank, SongBuffers& buffers, ProgressView& view,
                const bool& Running) {
  RenderSongOn(BestKernel(), song, bank, buffers, view, Running);
}

}  // namespace zelvanor
