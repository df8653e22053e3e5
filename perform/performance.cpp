/*
 * Renders a song into a fresh bank and buffers with a view that shows nothing, then mixes the
 * whole mono buffer into stereo.
 */
#include "perform/performance.h"

#include "perform/mixdown.h"
#include "score/song.h"
#include "synth/strings.h"

namespace zelvanor {
namespace {

class QuietView final : public ProgressView {
 public:
  void HandleMessages() override {}
  float ClientWidth() override { return 0; }
  void SetBarWidth(float) override {}
};

}  // namespace

SongBuffers RenderAndMix(const Song& song) {
  StringBank bank;
  SongBuffers buffers;
  QuietView view;
  // Nothing here clears Running, and QuietView's HandleMessages runs no handlers.
  const bool Running = true;
  RenderSong(song, bank, buffers, view, Running);
  MixStereo(buffers.MonoBuf, buffers.StereoBuf);
  return buffers;
}

}  // namespace zelvanor
