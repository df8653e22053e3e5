// When the render loop applies each record: in stored order, at the first
// sample at or after the record's tick, and never before the record stored
// ahead of it, so a record out of time order takes effect together with its
// predecessor. Records that would fall at or after the last sample are never
// applied. The loop and everything that describes what it will do (the
// figures, the piano roll) go through these two functions.
#pragma once

#include <cstdint>

#include "score/song.h"

namespace zelvanor {

// Whether the record at `cursor` comes due at sample n, given that every
// record before it has been applied.
inline bool IsDue(const Song& song, int32_t cursor, int32_t n) {
  return cursor <= song.LastEvent && TickSample(song.Events[cursor]) <= n;
}

// Calls visit(index, sample) for each record the render loop applies, in
// the order it applies them, with the sample at which it does.
template <typename Visit>
void ForEachAppliedRecord(const Song& song, Visit&& visit) {
  int32_t cursor = 0;
  // Samples where nothing comes due are skipped: the next one that matters
  // is the next record's tick.
  for (int32_t n = 0; n < song.SongLength; n = TickSample(song.Events[cursor])) {
    while (IsDue(song, cursor, n)) visit(cursor++, n);
    if (cursor > song.LastEvent) return;
  }
}

}  // namespace zelvanor
