// The render loop written the obvious way, one StepStrings per sample. Kept
// as the oracle that the pipelined renderer is checked against.
#include "perform/render_paths.h"
#include "perform/sequencer.h"
#include "synth/step.h"

namespace zelvanor {

void RenderSongReference(const Song& song, StringBank& bank, SongBuffers& buffers,
                         ProgressView& view, const bool& Running) {
  StartRender(song, bank, buffers);
  PluckState p;
  float SavedTension = 0;
  int32_t cursor = 0;
  const int32_t E = song.SongLength - 1;
  const bool fixedBend = PlaysFixedBend(song);
  for (int32_t n = 0; n <= E; ++n) {
    if (IsCheckPoint(n) && !CheckPoint(n, song, view, Running)) return;
    ApplyDueRecords(song, n, cursor, bank, p);
    if (fixedBend && n <= kBendLastTest) {
      float tension = GetTension(bank, kBendString);
      Bend(n, tension, SavedTension);
      SetTension(bank, kBendString, tension);
    }
    for (int32_t k = 1; k <= kStringCount; ++k) {
      if (p.PluckCount[k] > 0) {
        --p.PluckCount[k];
        PluckStep(bank, k, p.PluckPos[k], PluckFraction(k, p.PluckCount[k]),
                  PluckTarget(p.PluckAmp[k]));
      }
    }
    buffers.MonoBuf[n] = static_cast<float>(StepStrings(bank));
  }
}

}  // namespace zelvanor
