// The render loop as the program runs it: the score is applied exactly as
// in the reference loop (score/render_reference.cpp), but the strings are
// stepped by the pipelined kernel (synth/pipeline_kernel.h), a block of
// samples at a time. Records only fall on whole ticks, so a block runs from
// one due record to the next; plucks and the bend of string 4 run inside it.
#include "score/render.h"

#include <algorithm>
#include <array>
#include <memory>

#include "score/render_paths.h"
#include "score/sequencer.h"

namespace zelvanor {

void RenderSongOn(KernelIsa isa, const Song& song, StringBank& bank, SongBuffers& buffers,
                  ProgressView& view, const bool& Running) {
  StartRender(song, bank, buffers);
  PluckState plucks;
  float SavedTension = 0;
  int32_t cursor = 0;
  const auto pipe = std::make_unique<StringPipe>();
  pipe->Out = buffers.MonoBuf.data();
  // Tension of the bent string for the samples of one run of time steps,
  // which never spans more than one check point interval.
  std::array<float, kCheckPointMask + 1> track{};

  int32_t n = 0;
  while (n < song.SongLength) {
    // Between blocks every sample before n is finished and the bank holds
    // the state after sample n - 1, as the reference loop would have it.
    if (IsCheckPoint(n) && !CheckPoint(n, song, view, Running)) return;
    ApplyDueRecords(song, n, cursor, bank, plucks);
    int32_t end = song.SongLength;
    if (cursor <= song.LastEvent) end = std::min(end, TickSample(song.Events[cursor]));

    PipeLoad(*pipe, bank);
    std::array<PipePluck, kStringCount> ramps;
    int rampCount = 0;
    for (int32_t k = 1; k <= kStringCount; ++k) {
      if (plucks.PluckCount[k] <= 0) continue;
      PipePluck q = MakePipePluck(k, plucks.PluckPos[k]);
      q.First = n;
      q.End = n + plucks.PluckCount[k];
      q.Count = plucks.PluckCount[k];
      q.RampLength = PluckRampLength(k);
      q.Target = PluckTarget(plucks.PluckAmp[k]);
      ramps[rampCount++] = q;
    }
    PipeSetBlock(*pipe, n, end, ramps.data(), rampCount);
    const bool bends = BendActiveIn(n, end);
    float tension = GetTension(bank, kBendString);
    pipe->TrackString = kBendString;

    bool stopped = false;
    int32_t T = n;
    while (T < pipe->End + kMaxLag) {
      // No lane has started sample T yet, so stopping here leaves samples
      // T.. untouched once the samples in flight are drained.
      if (T > n && T < pipe->End && IsCheckPoint(T) && !CheckPoint(T, song, view, Running)) {
        pipe->End = T;
        stopped = true;
      }
      int32_t tEnd = pipe->End + kMaxLag;
      const int32_t nextCheck = (T | kCheckPointMask) + 1;
      if (nextCheck < pipe->End) tEnd = nextCheck;
      if (bends) {
        for (int32_t m = T; m < std::min(tEnd, pipe->End); ++m) {
          if (m <= kBendLastTest) Bend(m, tension, SavedTension);
          track[m - T] = tension;
        }
        pipe->TrackValues = track.data();
        pipe->TrackFirst = T;
      }
      RunPipe(isa, *pipe, T, tEnd);
      T = tEnd;
    }
    PipeStore(*pipe, bank);
    SetTension(bank, kBendString, tension);
    for (int32_t k = 1; k <= kStringCount; ++k)
      plucks.PluckCount[k] = std::max(0, plucks.PluckCount[k] - (pipe->End - n));
    if (stopped) return;
    n = pipe->End;
  }
}

void RenderSong(const Song& song, StringBank& bank, SongBuffers& buffers, ProgressView& view,
                const bool& Running) {
  RenderSongOn(BestKernel(), song, bank, buffers, view, Running);
}

}  // namespace zelvanor
