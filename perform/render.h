// The render loop: applies the score to the string bank sample by sample.
#pragma once

#include <cstdint>
#include <vector>

#include "perform/stereo.h"
#include "score/song.h"
#include "synth/pipeline.h"
#include "synth/strings.h"

namespace zelvanor {

constexpr int32_t kCheckPointMask = 1023;  // a check point every 1024 samples

// What the render loop needs of the window at each check point.
class ProgressView {
 public:
  // Runs the handlers of every pending window message (they may clear Running).
  virtual void HandleMessages() = 0;
  virtual float ClientWidth() = 0;
  virtual void SetBarWidth(float width) = 0;
  // The check point at sample n has been reached: every sample before
  // n - kMaxLag (synth/pipeline.h) is final in MonoBuf. For a view that hands
  // the sound on while the render goes on.
  virtual void ReachedSample(int32_t /*n*/) {}

 protected:
  ~ProgressView() = default;
};

struct SongBuffers {
  std::vector<float> MonoBuf;
  std::vector<StereoSample> StereoBuf;
};

// Allocates both buffers (zeroed), sets up the strings and renders the song
// into MonoBuf on the kernel `isa` (which this CPU must run: ChooseKernel).
// Returns early, leaving the rest of MonoBuf at 0, when a check point finds
// Running false.
void RenderSongOn(KernelIsa isa, const Song& song, StringBank& bank, SongBuffers& buffers,
                  ProgressView& view, const bool& Running);
// RenderSongOn the best kernel this CPU runs, for callers that choose none.
void RenderSong(const Song& song, StringBank& bank, SongBuffers& buffers, ProgressView& view,
                const bool& Running);

// The pluck ramp of string s lasts this many samples.
constexpr int32_t PluckRampLength(int32_t s) { return 200 - 18 * s; }

}  // namespace zelvanor
