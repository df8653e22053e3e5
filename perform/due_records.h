// When the render loop applies each record: in stored order, at the first
// sample at or after the record's sample (RecordSample), and never before the record stored
// ahead of it, so a record out of time order takes effect together with its
// predecessor. Records that would fall at or after the last sample are never
// applied. The loop and everything that describes what it will do (the
// figures, the piano roll) go through these two functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "score/song.h"

namespace zelvanor {

// Whether the record at `cursor` comes due at sample n, given that every
// record before it has been applied.
inline bool IsDue(const Song& song, int32_t cursor, int32_t n) {
  return cursor <= song.LastEvent && RecordSample(song, cursor) <= n;
}

// Calls visit(index, sample) for each record the render loop applies, in
// the order it applies them, with the sample at which it does.
template <typename Visit>
void ForEachAppliedRecord(const Song& song, Visit&& visit) {
  int32_t cursor = 0;
  // Samples where nothing comes due are skipped: the next one that matters
  // is the next record's sample.
  for (int32_t n = 0; n < song.SongLength; n = RecordSample(song, cursor)) {
    while (IsDue(song, cursor, n)) visit(cursor++, n);
    if (cursor > song.LastEvent) return;
  }
}

// A record that sounds later than its time says: a record stored ahead of
// it has a later sample and holds it back, or it comes due past the end
// that the last record sets and is never played. The byte format keeps this
// rule, which stored scores rely on; composers are told where it bites.
// Times are compared as samples (RecordSample), so a record between ticks
// is held back by one stored ahead of it later on the same tick.
struct LateRecord {
  size_t index = 0;
  int32_t sample = 0;  // where its time falls
  size_t after = 0;    // the record that holds it back (the last one, for the end)
  int32_t afterSample = 0;
  std::optional<int32_t> soundsAt;  // the sample it sounds at; none when never played
};

std::vector<LateRecord> LateRecords(const Song& song);

// "tick 192 comes after tick 193 (line 123); it sounds at tick 193", with
// `afterName` naming the record that holds it back ("line 123", "record 7");
// a time between ticks as the text writes it ("tick 12+1500").
std::string LateInWords(const LateRecord& r, const std::string& afterName);

}  // namespace zelvanor
