/*
 * Replays a song's records in render order to find, at each sample where a pluck applies, the
 * range of frets the left hand must hold, and measures how far the hand moves between two such
 * moments. Records of one sample are gathered first and measured together when the next sample
 * begins.
 */
#include "notation/hand.h"

#include <algorithm>
#include <array>

#include "notation/fingering.h"
#include "perform/due_records.h"
#include "score/held_strings.h"
#include "score/pitch.h"
#include "score/song.h"
#include "synth/strings.h"

namespace zelvanor {

std::vector<HandMoment> HandMoments(std::span<const uint8_t> scoreBytes) {
  return HandMoments(SongOf(scoreBytes));
}

std::vector<HandMoment> HandMoments(const Song& song) {
  std::vector<HandMoment> out;
  if (song.LastEvent < 0) return out;
  HeldStrings held;
  // Indexed by string number, 1 to kStringCount; slot 0 is unused.
  std::array<bool, kStringCount + 1> ringing{};  // plucked and not damped since
  int32_t sample = -1;
  bool plucked = false;
  const auto measure = [&] {
    if (!plucked) return;
    int32_t lowest = 0, highest = 0;
    for (int32_t s = 1; s <= kStringCount; ++s) {
      const int32_t fret = held.fret[s];
      if (!ringing[s] || fret == 0 || IsHarmonicTouch(held.touch[s])) continue;
      // A lowest of 0 means no fret is held yet, so a moment with none comes out as position 0,
      // span 0.
      lowest = lowest == 0 ? fret : std::min(lowest, fret);
      highest = std::max(highest, fret);
    }
    out.push_back({sample / kSamplesPerTick, lowest, highest - lowest});
  };
  ForEachAppliedRecord(song, [&](int32_t i, int32_t n) {
    if (n != sample) {
      measure();
      sample = n;
      plucked = false;
    }
    const SongEvent& e = song.Events[static_cast<size_t>(i)];
    held.Apply(e);
    const int32_t s = StringOf(e.Cmd);
    if (s < 1 || s > kStringCount) return;
    if (KindOf(e.Cmd) == CmdKind::Fret && IsDeadNote(e.Param)) ringing[s] = false;
    if (PluckedString(e) != 0) {
      ringing[s] = !IsDeadNote(held.fret[s]);
      plucked = true;
    }
  });
  // The last sample's group has no later record to close it.
  measure();
  return out;
}

int32_t HandMove(const HandMoment& from, const HandMoment& to) {
  if (from.position == 0 || to.position == 0) return 0;
  // The index finger reaches every fret of a moment from any fret between
  // the highest minus the hand's span and the lowest.
  const int32_t fromLow = from.position + from.span - kHandSpan, fromHigh = from.position;
  const int32_t toLow = to.position + to.span - kHandSpan, toHigh = to.position;
  // With kHandSpan 4, from position 2 span 2 to position 7 span 3, the index finger may rest on 0
  // to 2, then 6 to 7, so the move is 6 - 2 = 4.
  return std::max({0, toLow - fromHigh, fromLow - toHigh});
}

}  // namespace zelvanor
