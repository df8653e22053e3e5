// The strings played as the music comes: records arrive with each block of
// frames, at samples inside it, and the block is rendered and mixed at once.
// The same records placed at the same samples of a whole score give the
// same frames from the whole-score render, bit for bit, whatever the block
// sizes: the blocks run the same kernel between records, and the mixdown
// carries its echo from block to block.
//
// The fixed bend of string 4 belongs to the piece, at its own place in the
// piece's time; a live instrument has no such time, so it is never played
// here. Its equivalent score bends string 4 by 0 cents at its start, which
// turns the fixed bend off and changes nothing else (LiveSongPreamble).
//
// Nothing here allocates, locks or waits once the object is made: Render is
// safe to call from an audio thread.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "perform/mixdown.h"
#include "perform/sequencer.h"
#include "perform/stereo.h"
#include "score/song.h"
#include "synth/pipeline.h"
#include "synth/strings.h"

namespace zelvanor {

// One record of a live block: its four bytes (Time unused) and its fine
// part (Offset unused), applied before the block's sample `offset`.
struct LiveRecord {
  int32_t offset = 0;
  SongEvent record{0, 0, 0};
  RecordFine fine;
};

// The record every live performance's equivalent score starts with: a bend
// of 0 cents on string 4 at sample 0, so that the whole-score render plays
// no fixed bend either.
LiveRecord LiveSongPreamble();

class LiveStrings {
 public:
  explicit LiveStrings(KernelIsa isa);
  ~LiveStrings();
  LiveStrings(const LiveStrings&) = delete;
  LiveStrings& operator=(const LiveStrings&) = delete;

  // Renders the next out.size() frames. `records` are in the order they
  // apply, their offsets rising and below out.size(); records at one offset
  // apply in the order given, as a score's stored order does.
  void Render(std::span<const LiveRecord> records, std::span<StereoSample> out);
  // Frames rendered since the start (or the last Reset).
  int64_t Rendered() const { return rendered_; }
  // Back to silence, as made. Allocates nothing either.
  void Reset();

 private:
  // Renders `count` samples with no record among them into mono_[0, count).
  void RenderMono(int32_t count);
  // Mixes mono_[0, count) into out, frame by frame, through the echo's history.
  void Mix(int32_t count, StereoSample* out);

  // The longest run of samples rendered at once, and the echo's history.
  static constexpr int32_t kChunk = 1024;
  static constexpr int32_t kHistory = 8192;  // a power of two past kEchoStart
  static_assert(kHistory > kEchoStart);

  KernelIsa isa_;
  std::unique_ptr<StringPipe> pipe_;
  StringBank bank_;
  PluckState plucks_;
  MixState mix_;
  int64_t rendered_ = 0;
  std::array<float, kChunk> mono_{};
  std::array<StereoSample, kHistory> history_{};
};

}  // namespace zelvanor
