/*
 * Drives the live instrument from a host, one block at a time. Begin stores the block's length and
 * output pointers. Each Midi call first writes the block's host frames up to the message's frame,
 * then queues the event. End writes the rest. RenderTo pulls host frames from the converter in
 * pieces of at most kHostChunk. Before each pull, RenderModel runs the model up to the sample that
 * the pulled frames reach, so the converter has input for them. The queued events go into the
 * first model run after they arrive.
 */
#include "lv2/host_instrument.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "lv2/model_time.h"
#include "synth/pipeline.h"

namespace zelvanor {

std::unique_ptr<HostInstrument> HostInstrument::Make(double hostRate, std::string& why) {
  if (!(hostRate >= kMinRate && hostRate <= kMaxRate)) {
    char rate[32];
    std::snprintf(rate, sizeof rate, "%g", hostRate);
    why = std::string("the host's sample rate, ") + rate + " Hz, is outside the " +
          std::to_string(kMinRate) + " to " + std::to_string(kMaxRate) +
          " Hz the instrument plays at";
    return nullptr;
  }
  // Rounds the rate to whole frames, so 44100.4 becomes 44100; ModelSampleOf needs an integer
  // rate.
  std::unique_ptr<HostInstrument> made(new HostInstrument(std::llround(hostRate)));
  if (!made->converter_.Ok()) {
    why = made->converter_.Error();
    return nullptr;
  }
  return made;
}

HostInstrument::HostInstrument(int64_t hostRate)
    : hostRate_(hostRate), instrument_(BestKernel()), converter_(hostRate, kHostChunk) {
  // Fills the converter's queue with its latency of silence and starts the gain at its target.
  Reset();
}

void HostInstrument::Reset() {
  instrument_.Reset();
  converter_.Reset();
  rendered_ = 0;
  written_ = 0;
  waitingCount_ = 0;
  // A reset jumps straight to the current level instead of gliding to it.
  gain_ = target_;
  step_ = 0;
}

void HostInstrument::Level(double db) {
  db = std::isnan(db) ? 0.0 : std::clamp(db, kMinLevelDb, kMaxLevelDb);
  const double target = std::pow(10.0, db / 20.0);
  // The plugin calls Level on every block, so an unchanged level must return here; recomputing
  // would disturb a glide already under way.
  if (target == target_) return;
  target_ = target;
  // So that a level moved by hand or automation does not click.
  step_ = (target_ - gain_) / std::max<double>(1.0, static_cast<double>(hostRate_ / 200));
}

void HostInstrument::Begin(int64_t frames, float* left, float* right) {
  blockFrames_ = std::max<int64_t>(frames, 0);
  blockDone_ = 0;
  lastMessage_ = 0;
  left_ = left;
  right_ = right;
}

void HostInstrument::Midi(int64_t frame, std::span<const uint8_t> message) {
  // Keeps messages in order and inside the block, so RenderTo never goes back or past the end.
  frame = std::clamp(frame, lastMessage_, blockFrames_);
  lastMessage_ = frame;
  RenderTo(frame);
  // The event's sample is the next one to render: ModelSampleOf(written_).
  const std::optional<LiveEvent> event = LiveEventOfMidi(message, 0);
  // Once kWaiting events are queued for one sample, later ones are dropped.
  if (event && waitingCount_ < kWaiting) waiting_[waitingCount_++] = *event;
}

void HostInstrument::End() { RenderTo(blockFrames_); }

void HostInstrument::RenderTo(int64_t frame) {
  while (blockDone_ < frame) {
    const auto count = static_cast<int32_t>(std::min<int64_t>(frame - blockDone_, kHostChunk));
    // At 48000 Hz with written_ 0 and count 512, this renders model samples 0 to 469 (512 × 44100
    // / 48000 = 470.4).
    RenderModel(ModelSampleOf(written_ + count, hostRate_));
    // With no output port, the frames still have to be pulled to keep time; they go to scratch
    // buffers, which hold a whole piece.
    float* left = left_ ? left_ + blockDone_ : scratchLeft_.data();
    float* right = right_ ? right_ + blockDone_ : scratchRight_.data();
    converter_.Pull({left, static_cast<size_t>(count)}, {right, static_cast<size_t>(count)});
    for (int32_t i = 0; i < count; ++i) {
      if (gain_ != target_) {
        gain_ += step_;
        // Stops at the target once a step reaches or passes it; a zero step snaps to it at once.
        if (step_ == 0 || (step_ > 0) == (gain_ >= target_)) gain_ = target_;
      }
      left[i] = static_cast<float>(left[i] * gain_);
      right[i] = static_cast<float>(right[i] * gain_);
    }
    written_ += count;
    blockDone_ += count;
  }
}

void HostInstrument::RenderModel(int64_t until) {
  while (rendered_ < until) {
    const auto count = static_cast<size_t>(std::min<int64_t>(until - rendered_, kModelChunk));
    // The waiting events all go in at offset 0 of this run, which is model sample rendered_; only
    // the first run of a loop receives them.
    instrument_.Run({waiting_.data(), waitingCount_}, {frames_.data(), count});
    waitingCount_ = 0;
    converter_.Push({frames_.data(), count});
    rendered_ += static_cast<int64_t>(count);
  }
}

}  // namespace zelvanor
