#include "notation/wheel_bends.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "score/song.h"
#include "synth/strings.h"

namespace zelvanor {

NoteBends StringWheel::Note(std::span<const WheelStep> wheel, int32_t on, int32_t off, int32_t next,
                            int32_t fret, int32_t fretBefore) {
  NoteBends out;
  const float invLn2 = StoredInvLn2();
  std::optional<int32_t> most;  // the highest stable bend on the fret, once needed
  const auto limit = [&](int32_t cents) {
    int32_t c = std::max(cents, -kMaxBendCents);
    if (c > 0 && (c > kMaxBendCents || !BendIsStable(string_, fret, c, invLn2))) {
      if (!most) most = HighestStableBend(string_, fret, kMaxBendCents, invLn2);
      c = std::min(c, *most);
    }
    if (c != cents && (!out.clamped || std::abs(cents) > std::abs(out.asked))) {
      out.clamped = true;
      out.asked = cents;
      out.held = c;
    }
    return c;
  };
  const auto write = [&](int32_t sample, int32_t cents, bool beforeFret) {
    out.records.push_back({sample, cents, beforeFret});
    held_ = cents;
  };

  // The wheel where the note is plucked, written with the pluck: before
  // the fret where the fret the string holds takes it, else after it (one
  // of the two always does, as the string held its bend stably).
  auto step = std::upper_bound(wheel.begin(), wheel.end(), on,
                               [](int32_t t, const WheelStep& w) { return t < w.sample; });
  const int32_t start = limit(step == wheel.begin() ? 0 : (step - 1)->cents);
  if (start != held_) {
    write(on, start, start <= 0 || BendIsStable(string_, fretBefore, start, invLn2));
    windowEnd_ = on + window_;
  }
  // Its moves while the note sounds; the bend waiting for its window to
  // end is `waiting`, when it differs from the one the string holds.
  int32_t waiting = held_;
  for (; step != wheel.end() && step->sample < off && step->sample <= last_; ++step) {
    const int32_t t = step->sample;
    if (waiting != held_ && t >= windowEnd_) {
      write(windowEnd_, waiting, false);
      windowEnd_ += window_;
    }
    waiting = limit(step->cents);
    if (waiting != held_ && t >= windowEnd_) {
      write(t, waiting, false);
      windowEnd_ = t + window_;
    }
  }
  // The last move waits for its window to end, unless the string's next
  // note comes first: that note's pluck sets its own bend.
  if (waiting != held_ && windowEnd_ < next) {
    write(std::min(windowEnd_, last_), waiting, false);
    windowEnd_ += window_;
  }
  return out;
}

}  // namespace zelvanor
