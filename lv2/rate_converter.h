// The model's frames at the host's rate: 16-bit stereo at 44100 Hz in,
// float stereo at the host's rate out (full scale 1.0, so a frame's value is
// its 16-bit value / 32768), through a queue that keeps the delay constant.
//
// At 44100 Hz the frames pass unchanged and the delay is 0. At any other
// rate they go through libsamplerate's SRC_SINC_MEDIUM_QUALITY converter,
// chosen over libsoxr for the audio thread (measured with this machine's
// Debian packages, 44.1 to 48 kHz):
//  - src_process allocates nothing and takes no lock: every buffer is made
//    by src_new. soxr_process allocates as it goes (tens to hundreds of
//    times in the first second at small blocks, before it settles).
//  - It gives out each output frame as soon as the input it needs is in, so
//    it holds back a fixed amount: 50 to 51 frames at 48 kHz, 101 to 102 at
//    96 kHz. soxr works in blocks and its output comes in bursts (held back
//    from 160 to about 970 frames at 48 kHz), which would mean a constant
//    delay of some 20 ms; soxr_delay reports only what is queued at the time.
//  - Quality: 97 dB signal to noise (above the 16-bit source's 96) with 90 %
//    of the band passed (flat to 19.8 kHz at 44.1 kHz in). The best
//    converter passes 97 % but holds back three times as much and costs
//    three times the CPU (about 4 % of a core for a second of audio at
//    48 kHz, against 1.3 % here); the fastest passes only 80 %.
// libsamplerate does not report its delay; Setup measures it (HeldBack) by
// running silence through the converter, and the queue starts with enough
// silent frames that it never runs dry: that many frames are the latency.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "perform/stereo.h"

typedef struct SRC_STATE_tag SRC_STATE;

namespace zelvanor {

class RateConverter {
 public:
  // At most `maxPull` host frames are pulled at a time, each pull after at
  // most the model frames those host frames fall on (model_time.h) and one
  // more have been pushed.
  RateConverter(int64_t hostRate, int32_t maxPull);
  ~RateConverter();
  RateConverter(const RateConverter&) = delete;
  RateConverter& operator=(const RateConverter&) = delete;

  // False when the converter could not be made; Error says why.
  bool Ok() const { return error_.empty(); }
  const std::string& Error() const { return error_; }

  // The delay in host frames from a model frame's time to where it comes
  // out (0 at 44100 Hz).
  int32_t Latency() const { return latency_; }
  // Empty and silent, as made, the queue holding Latency() silent frames.
  void Reset();
  // Takes model frames in.
  void Push(std::span<const StereoSample> frames);
  // Gives the next left.size() host frames (left and right the same size).
  // Should the queue run dry, the rest is silence.
  void Pull(std::span<float> left, std::span<float> right);

 private:
  // Converts `count` interleaved model frames from in_ into the queue.
  void Convert(int32_t count);
  // The most output frames the converter owes for its input at any time.
  int32_t HeldBack();

  static constexpr int32_t kChunk = 1024;  // model frames converted at a time
  int64_t hostRate_;
  bool direct_;
  SRC_STATE* src_ = nullptr;
  int32_t latency_ = 0;
  std::string error_;
  std::vector<float> in_;     // one chunk of model frames, interleaved
  std::vector<float> queue_;  // host frames not pulled yet, interleaved
  int32_t queued_ = 0;
};

}  // namespace zelvanor
