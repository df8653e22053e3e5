#include "perform/due_records.h"

#include <algorithm>

namespace zelvanor {

std::vector<LateRecord> LateRecords(const Song& song) {
  const size_t count = song.Events.size();
  std::vector<std::optional<int32_t>> appliedAt(count);
  ForEachAppliedRecord(song, [&](int32_t i, int32_t n) { appliedAt[i] = n; });
  std::vector<LateRecord> late;
  size_t latest = 0;  // the record with the largest tick so far
  for (size_t i = 0; i < count; ++i) {
    const int32_t tick = song.Events[i].Time;
    const int32_t latestTick = song.Events[latest].Time;
    if (appliedAt[i]) {
      // Records due before sample 0 all start there; only a later start counts.
      const int32_t written = std::max(RecordSample(song, i), 0);
      if (*appliedAt[i] > written) {
        late.push_back({i, tick, latest, latestTick, *appliedAt[i] / kSamplesPerTick});
      }
    } else if (tick < latestTick) {
      late.push_back({i, tick, latest, latestTick, std::nullopt});
    } else {
      const size_t last = count - 1;
      late.push_back({i, tick, last, song.Events[last].Time, std::nullopt});
    }
    if (tick >= latestTick) latest = i;
  }
  return late;
}

std::string LateInWords(const LateRecord& r, const std::string& afterName) {
  const std::string tick = "tick " + std::to_string(r.tick);
  const std::string after = "tick " + std::to_string(r.afterTick) + " (" + afterName + ")";
  if (r.soundsAt) {
    return tick + " comes after " + after + "; it sounds at tick " + std::to_string(*r.soundsAt);
  }
  if (r.tick < r.afterTick) {
    return tick + " comes after " + after + ", which lies past the end; it is never played";
  }
  return tick + " lies past the end, which the last record sets at " + after +
         " and half a second; it is never played";
}

}  // namespace zelvanor
