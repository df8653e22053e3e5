#include "score/song.h"

#include <bit>
#include <cstring>

namespace zelvanor {

void LoadSong(Song& song, std::span<const uint8_t> bytes) {
  const size_t count = bytes.size() / sizeof(SongEvent);
  song.LastEvent = static_cast<int32_t>(count) - 1;
  song.Events.assign(count, SongEvent{});
  if (count > 0) std::memcpy(song.Events.data(), bytes.data(), count * sizeof(SongEvent));
  // The records are little-endian in the bytes; nothing to convert on the
  // little-endian machines this runs on.
  static_assert(std::endian::native == std::endian::little);
  song.SongLength = count > 0 ? TickSample(song.Events[song.LastEvent]) + kTailSamples : 0;
}

}  // namespace zelvanor
