#include "lv2/rate_converter.h"

#include <samplerate.h>

#include <algorithm>
#include <cstring>

#include "lv2/model_time.h"

namespace zelvanor {

namespace {

// A 16-bit sample at full scale 1.0: exact in a float.
float Scaled(int16_t v) { return static_cast<float>(v) / 32768.0f; }

}  // namespace

RateConverter::RateConverter(int64_t hostRate, int32_t maxPull)
    : hostRate_(hostRate), direct_(hostRate == kSampleRate) {
  int32_t capacity = maxPull + 2;
  if (!direct_) {
    int error = 0;
    src_ = src_new(SRC_SINC_MEDIUM_QUALITY, 2, &error);
    if (!src_) {
      error_ = std::string("the sample rate converter could not be made: ") + src_strerror(error);
      return;
    }
    in_.resize(2 * kChunk);
    queue_.resize(2 * kChunk);  // the measurement's output, for now
    // The queue must hold a pull's worth however the converter rounds: the
    // host frames a pull needs are at most one model frame's span (whole
    // host frames: ceil(rate / 44100)) past the input pushed for it.
    const auto span = static_cast<int32_t>((hostRate + kSampleRate - 1) / kSampleRate);
    latency_ = HeldBack() + span + 1;
    capacity = latency_ + maxPull + 2 * span + kChunk / 8;
  }
  queue_.resize(2 * static_cast<size_t>(capacity));
  Reset();
}

RateConverter::~RateConverter() {
  if (src_) src_delete(src_);
}

int32_t RateConverter::HeldBack() {
  // One model frame at a time: the converter gives out what it can after
  // each, so the shortfall against the host frames due covers every way the
  // input can come. It settles once the filter is full (under 300 frames
  // at 8 kHz, the slowest).
  src_reset(src_);
  float in[2] = {0, 0};
  int32_t held = 0;
  int64_t out = 0;
  for (int64_t fed = 1; fed <= 4 * kChunk; ++fed) {
    SRC_DATA data{};
    data.data_in = in;
    data.input_frames = 1;
    data.data_out = queue_.data();
    data.output_frames = static_cast<long>(queue_.size() / 2);
    data.src_ratio = static_cast<double>(hostRate_) / kSampleRate;
    if (src_process(src_, &data) != 0) return held;
    out += data.output_frames_gen;
    held = std::max(held, static_cast<int32_t>(fed * hostRate_ / kSampleRate - out));
  }
  return held;
}

void RateConverter::Reset() {
  if (src_) src_reset(src_);
  queued_ = latency_;
  std::fill(queue_.begin(), queue_.begin() + 2 * latency_, 0.0f);
}

void RateConverter::Push(std::span<const StereoSample> frames) {
  while (!frames.empty()) {
    const auto count = static_cast<int32_t>(std::min<size_t>(frames.size(), kChunk));
    if (direct_) {
      const int32_t room = static_cast<int32_t>(queue_.size() / 2) - queued_;
      const int32_t n = std::min(count, room);
      float* to = queue_.data() + 2 * queued_;
      for (int32_t i = 0; i < n; ++i) {
        to[2 * i] = Scaled(frames[i].L);
        to[2 * i + 1] = Scaled(frames[i].R);
      }
      queued_ += n;
    } else {
      for (int32_t i = 0; i < count; ++i) {
        in_[2 * i] = Scaled(frames[i].L);
        in_[2 * i + 1] = Scaled(frames[i].R);
      }
      Convert(count);
    }
    frames = frames.subspan(static_cast<size_t>(count));
  }
}

void RateConverter::Convert(int32_t count) {
  const float* in = in_.data();
  // The queue is sized never to fill; should it, the rest of the input is
  // dropped rather than the call spinning.
  while (count > 0) {
    SRC_DATA data{};
    data.data_in = in;
    data.input_frames = count;
    data.data_out = queue_.data() + 2 * queued_;
    data.output_frames = static_cast<long>(queue_.size() / 2) - queued_;
    data.src_ratio = static_cast<double>(hostRate_) / kSampleRate;
    if (data.output_frames <= 0 || src_process(src_, &data) != 0) return;
    queued_ += static_cast<int32_t>(data.output_frames_gen);
    if (data.input_frames_used == 0 && data.output_frames_gen == 0) return;
    in += 2 * data.input_frames_used;
    count -= static_cast<int32_t>(data.input_frames_used);
  }
}

void RateConverter::Pull(std::span<float> left, std::span<float> right) {
  const auto wanted = static_cast<int32_t>(left.size());
  const int32_t n = std::min(wanted, queued_);
  for (int32_t i = 0; i < n; ++i) {
    left[i] = queue_[2 * i];
    right[i] = queue_[2 * i + 1];
  }
  std::fill(left.begin() + n, left.end(), 0.0f);
  std::fill(right.begin() + n, right.end(), 0.0f);
  queued_ -= n;
  std::memmove(queue_.data(), queue_.data() + 2 * n, sizeof(float) * 2 * queued_);
}

}  // namespace zelvanor
