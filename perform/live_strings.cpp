#include "perform/live_strings.h"

#include <algorithm>

namespace zelvanor {

LiveRecord LiveSongPreamble() {
  LiveRecord r;
  r.record = {0, BendCmd(kBendString), 0};
  r.fine.Bend = true;
  return r;
}

LiveStrings::LiveStrings(KernelIsa isa) : isa_(isa), pipe_(std::make_unique<StringPipe>()) {
  Reset();
}

LiveStrings::~LiveStrings() = default;

void LiveStrings::Reset() {
  // Set-up leaves the bridge and the touches as they were, which a bank made
  // fresh holds at 0; the strings' vectors keep their size, so only the
  // first set-up allocates.
  bank_.Bridge = 0;
  for (GuitarString& g : bank_.Strings) g.HarmonicPos = 0;
  InitStrings(bank_);
  plucks_ = PluckState{};
  mix_ = MixState{};
  rendered_ = 0;
  history_.fill({0, 0});
  PipeSetOutput(*pipe_, mono_.data());
}

void LiveStrings::RenderMono(int32_t count) {
  // Every run of samples is a block of its own, from sample 0 of the
  // scratch: the kernel only needs the samples relative to the block, and
  // a block split anywhere gives what the reference loop gives.
  StartBlock(*pipe_, bank_, plucks_, 0, count);
  RunPipe(isa_, *pipe_, 0, count + kMaxLag);
  FinishBlock(*pipe_, bank_, plucks_, 0);
}

void LiveStrings::Mix(int32_t count, StereoSample* out) {
  constexpr int64_t kMask = kHistory - 1;
  for (int32_t i = 0; i < count; ++i) {
    const int64_t n = rendered_ + i;
    const StereoSample frame =
        MixFrameAt(mono_[i], n, mix_, [&](int32_t d) { return history_[(n - d) & kMask]; });
    history_[n & kMask] = frame;
    out[i] = frame;
  }
  rendered_ += count;
}

void LiveStrings::Render(std::span<const LiveRecord> records, std::span<StereoSample> out) {
  const auto size = static_cast<int32_t>(std::min<size_t>(out.size(), INT32_MAX));
  size_t next = 0;
  for (int32_t at = 0; at < size;) {
    for (; next < records.size() && records[next].offset <= at; ++next)
      ApplyRecord(records[next].record, records[next].fine, bank_, plucks_);
    int32_t end = next < records.size() ? records[next].offset : size;
    end = std::min({end, size, at + kChunk});
    RenderMono(end - at);
    Mix(end - at, out.data() + at);
    at = end;
  }
}

}  // namespace zelvanor
