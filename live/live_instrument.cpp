#include "live/live_instrument.h"

#include <algorithm>

namespace zelvanor {

LiveInstrument::LiveInstrument(KernelIsa isa, LiveSettings settings)
    : hand_(settings), strings_(isa) {}

void LiveInstrument::Reset() {
  hand_.Reset();
  strings_.Reset();
}

void LiveInstrument::Run(std::span<const LiveEvent> events, std::span<StereoSample> out) {
  const auto size = static_cast<int32_t>(std::min<size_t>(out.size(), INT32_MAX));
  if (size == 0) return;
  // The block runs from one sample where something happens to the next:
  // an event comes, or the hand has a record waiting for its time.
  LiveRecordsAt records;
  size_t next = 0;
  // Where event i is taken, no earlier than `from`: late or out-of-order
  // events at once, those past the block at its last frame.
  const auto offsetOf = [&](size_t i, int32_t from) {
    return std::max(from, std::min(events[i].offset, size - 1));
  };
  for (int32_t at = 0; at < size;) {
    const int64_t base = strings_.Rendered() - at;  // the absolute sample of frame 0
    size_t last = next;
    while (last < events.size() && offsetOf(last, at) == at) ++last;
    records.count = 0;
    if (last > next || hand_.NextDue() <= base + at) {
      hand_.At(base + at, events.subspan(next, last - next), records);
      next = last;
    }
    for (size_t i = 0; i < records.count; ++i) {
      records.records[i].offset = 0;
      if (log_) log_->push_back({base + at, records.records[i]});
    }
    int32_t until = next < events.size() ? offsetOf(next, at + 1) : size;
    const int64_t due = hand_.NextDue() - base;
    if (due < until) until = static_cast<int32_t>(std::max<int64_t>(due, at + 1));
    strings_.Render({records.records.data(), records.count},
                    out.subspan(static_cast<size_t>(at), static_cast<size_t>(until - at)));
    at = until;
  }
}

}  // namespace zelvanor
