/*
 * Finds the records that sound later than their own sample. LateRecords replays the render loop's
 * order with ForEachAppliedRecord, then walks the records in stored order, keeping the one with
 * the latest sample so far. LateInWords turns each finding into a sentence for the composer.
 */
#include "perform/due_records.h"

#include <algorithm>

#include "score/text_score.h"

namespace zelvanor {

std::vector<LateRecord> LateRecords(const Song& song) {
  const size_t count = song.Events.size();
  std::vector<std::optional<int32_t>> appliedAt(count);
  ForEachAppliedRecord(song, [&](int32_t i, int32_t n) { appliedAt[i] = n; });
  std::vector<LateRecord> late;
  size_t latest = 0;  // the record with the latest sample so far
  for (size_t i = 0; i < count; ++i) {
    const int32_t sample = RecordSample(song, i);
    const int32_t latestSample = RecordSample(song, latest);
    if (appliedAt[i]) {
      // Records due before sample 0 all start there; only a later start counts.
      if (*appliedAt[i] > std::max(sample, 0)) {
        // With samples 0, 5000 and 3000 in stored order, record 2 applies together with record 1
        // at 5000 and is listed as {2, 3000, 1, 5000, 5000}.
        late.push_back({i, sample, latest, latestSample, *appliedAt[i]});
      }
    } else if (sample < latestSample) {
      late.push_back({i, sample, latest, latestSample, std::nullopt});
    } else {
      // Not held back by the record ahead of it, so it falls past the end that the last record
      // sets.
      const size_t last = count - 1;
      late.push_back({i, sample, last, RecordSample(song, last), std::nullopt});
    }
    if (sample >= latestSample) latest = i;
  }
  return late;
}

std::string LateInWords(const LateRecord& r, const std::string& afterName) {
  const std::string time = "tick " + SampleTimeText(r.sample);
  const std::string after = "tick " + SampleTimeText(r.afterSample) + " (" + afterName + ")";
  if (r.soundsAt) {
    return time + " comes after " + after + "; it sounds at tick " + SampleTimeText(*r.soundsAt);
  }
  if (r.sample < r.afterSample) {
    return time + " comes after " + after + ", which lies past the end; it is never played";
  }
  return time + " lies past the end, which the last record sets at " + after +
         " and half a second; it is never played";
}

}  // namespace zelvanor
