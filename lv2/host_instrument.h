// The live instrument (live/live_instrument.h) as a host drives it: at the
// host's sample rate, a block of any length at a time, MIDI messages at
// frames of the block, and an output level. The strings run at 44100 Hz;
// each message is played at the model's sample its frame falls on
// (model_time.h), and the frames are converted to the host's rate
// (rate_converter.h) with a constant delay, Latency().
//
// Made once (it allocates everything then); Begin, Midi and End allocate
// nothing, lock nothing and wait on nothing, so they may run on the audio
// thread.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "live/live_instrument.h"
#include "lv2/rate_converter.h"

namespace zelvanor {

class HostInstrument {
 public:
  // The rates the converter is asked to reach: what audio hardware runs at,
  // with room either side.
  static constexpr int64_t kMinRate = 8000, kMaxRate = 768000;
  // The output level's range in dB, as zelvanor.ttl declares it.
  static constexpr double kMinLevelDb = -40, kMaxLevelDb = 12;

  // The instrument at `hostRate` frames a second, or null with the reason
  // in `why`.
  static std::unique_ptr<HostInstrument> Make(double hostRate, std::string& why);

  int32_t Latency() const { return converter_.Latency(); }
  // Silent and at rest, from frame 0.
  void Reset();
  void Settings(LiveSettings settings) { instrument_.Settings(settings); }
  // The output level in dB (kept to the range; not a number counts as 0),
  // glided to over 5 ms from what it was. At 0 dB the output is the model's
  // 16-bit frames / 32768 exactly.
  void Level(double db);

  // One block: `frames` frames into left and right (either may be null, to
  // run without output), with the messages given by Midi in between, in
  // order, and End to finish it.
  void Begin(int64_t frames, float* left, float* right);
  // A whole MIDI message (status byte first) at `frame` of the block. Frames
  // before an earlier message's are taken at that message's; frames past
  // the block, at its end (the next block's first sample). Messages the
  // strings do not answer, or malformed ones, are ignored.
  void Midi(int64_t frame, std::span<const uint8_t> message);
  void End();

 private:
  HostInstrument(int64_t hostRate);
  // Writes the block's frames up to `frame`.
  void RenderTo(int64_t frame);
  // Renders the model up to (not including) sample `until`, the events
  // waiting at the first sample, into the converter.
  void RenderModel(int64_t until);

  // Host frames rendered at a time, and events kept for one model sample
  // (the hand answers at most LiveRecordsAt::kCapacity records a sample;
  // messages past these are dropped).
  static constexpr int32_t kHostChunk = 512;
  static constexpr int32_t kModelChunk = 1024;
  static constexpr size_t kWaiting = 256;

  int64_t hostRate_;
  LiveInstrument instrument_;
  RateConverter converter_;
  // The model's samples rendered, and the host frames written, since Reset.
  int64_t rendered_ = 0;
  int64_t written_ = 0;
  // Events for model sample rendered_, in the order they came.
  std::array<LiveEvent, kWaiting> waiting_{};
  size_t waitingCount_ = 0;
  std::array<StereoSample, kModelChunk> frames_{};
  // The block being run: its first frame's number, its length, how far it
  // is written, its last message's frame.
  int64_t blockStart_ = 0;
  int64_t blockFrames_ = 0;
  int64_t blockDone_ = 0;
  int64_t lastMessage_ = 0;
  float* left_ = nullptr;
  float* right_ = nullptr;
  std::array<float, kHostChunk> scratchLeft_{}, scratchRight_{};
  // The gain (linear), its target and its step a frame while it glides.
  double gain_ = 1.0, target_ = 1.0, step_ = 0.0;
};

}  // namespace zelvanor
