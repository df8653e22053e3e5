/*
 * Turns one channel's pitch wheel into bend records for one string, one note at a time. BendLimit
 * caps each bend asked to what the string holds on its fret. StringWheel keeps the bend last
 * written, a move held back and where the thinning window ends. Its calls must follow the music: a
 * pluck, then a flush of anything due before each move, as Note does for each wheel step while the
 * note sounds.
 */
#include "notation/wheel_bends.h"

#include <algorithm>
#include <cstdlib>

#include "score/song.h"
#include "synth/strings.h"

namespace zelvanor {

int32_t BendLimit::operator()(int32_t cents) {
  const float invLn2 = StoredInvLn2();
  // Downward bends are only stopped at -kMaxBendCents; only upward ones are checked for stability.
  int32_t c = std::max(cents, -kMaxBendCents);
  if (c > 0 && (c > kMaxBendCents || !BendIsStable(string_, fret_, c, invLn2))) {
    // The highest stable bend is computed at most once per limit, on the first bend that needs it.
    if (!most_) most_ = HighestStableBend(string_, fret_, kMaxBendCents, invLn2);
    c = std::min(c, *most_);
  }
  // Only a clamp further than any before is kept. After 300 was held to 200, a later 250 leaves
  // asked and held as they are.
  if (c != cents && (!clamped || std::abs(cents) > std::abs(asked))) {
    clamped = true;
    asked = cents;
    held = c;
  }
  return c;
}

BendRecord StringWheel::Write(int64_t sample, int32_t cents, bool beforeFret) {
  held_ = cents;
  return {sample, cents, beforeFret};
}

std::optional<BendRecord> StringWheel::Pluck(int64_t on, int32_t cents, int32_t fretBefore) {
  std::optional<BendRecord> out;
  if (cents != held_) {
    // The bend goes before the fret when it is zero or below, or stable on the fret held until
    // now.
    out = Write(on, cents, cents <= 0 || BendIsStable(string_, fretBefore, cents, StoredInvLn2()));
    windowEnd_ = on + window_;
  }
  // Any move held back is dropped: the note starts from the bend of its pluck.
  waiting_ = held_;
  return out;
}

BendRecord StringWheel::Flush(int64_t at) {
  const BendRecord r = Write(at, waiting_, false);
  // The next window runs on from this one's end, not from `at`.
  windowEnd_ += window_;
  return r;
}

std::optional<BendRecord> StringWheel::Move(int64_t t, int32_t cents) {
  waiting_ = cents;
  // With a window of 100: a move at 0 is written and the window ends at 100. Moves at 30 and 80
  // only replace waiting_. Before a step at 150, Due is 100, so the move from 80 is flushed at 100
  // and the window ends at 200.
  if (waiting_ == held_ || t < windowEnd_) return std::nullopt;
  windowEnd_ = t + window_;
  return Write(t, waiting_, false);
}

NoteBends StringWheel::Note(std::span<const WheelStep> wheel, int32_t on, int32_t off, int32_t next,
                            int32_t fret, int32_t fretBefore) {
  NoteBends out;
  BendLimit limit(string_, fret);
  // The wheel where the note is plucked, written with the pluck.
  auto step = std::upper_bound(wheel.begin(), wheel.end(), on,
                               [](int32_t t, const WheelStep& w) { return t < w.sample; });
  // upper_bound finds the first step after `on`, so the step before it is the wheel at the pluck;
  // 0 when the wheel has not moved yet. This needs `wheel` in sample order.
  if (const auto r = Pluck(on, limit(step == wheel.begin() ? 0 : (step - 1)->cents), fretBefore))
    out.records.push_back(*r);
  // Its moves while the note sounds.
  for (; step != wheel.end() && step->sample < off && step->sample <= last_; ++step) {
    // Move needs any move due at or before this step flushed first.
    if (Due() <= step->sample) out.records.push_back(Flush(Due()));
    if (const auto r = Move(step->sample, limit(step->cents))) out.records.push_back(*r);
  }
  // The last move waits for its window to end, unless the string's next
  // note comes first: that note's pluck sets its own bend.
  if (Due() < next) out.records.push_back(Flush(std::min(Due(), last_)));
  out.clamped = limit.clamped;
  out.asked = limit.asked;
  out.held = limit.held;
  return out;
}

}  // namespace zelvanor
