/*
 * Builds a Song from the 4-byte score records, either copied straight from the bytes or taken as
 * records already made with their fine parts, and derives LastEvent and SongLength; it also writes
 * records back as bytes.
 */
#include "score/song.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace zelvanor {

void LoadSong(Song& song, std::span<const uint8_t> bytes) {
  // Integer division drops 1 to 3 trailing bytes; no bytes give LastEvent -1 and SongLength 0.
  const size_t count = bytes.size() / sizeof(SongEvent);
  song.LastEvent = static_cast<int32_t>(count) - 1;
  song.Events.assign(count, SongEvent{});
  if (count > 0) std::memcpy(song.Events.data(), bytes.data(), count * sizeof(SongEvent));
  // The records are little-endian in the bytes; nothing to convert on the
  // little-endian machines this runs on.
  static_assert(std::endian::native == std::endian::little);
  // The last stored record sets the length, not the latest tick: ticks 10 then 5 give 5 × 3000 +
  // 22050 = 37050, and a negative tick can make it negative.
  song.SongLength = count > 0 ? TickSample(song.Events[song.LastEvent]) + kTailSamples : 0;
}

void LoadSong(Song& song, std::vector<SongEvent> records, std::vector<RecordFine> fine) {
  song.Events = std::move(records);
  song.Fine = std::move(fine);
  if (!song.Fine.empty() && song.Fine.size() != song.Events.size())
    throw std::logic_error("LoadSong: the fine parts and the records differ in number");
  song.LastEvent = static_cast<int32_t>(song.Events.size()) - 1;
  song.SongLength = song.Events.empty() ? 0 : RecordSample(song, song.LastEvent) + kTailSamples;
}

Song SongOf(std::span<const uint8_t> bytes) {
  Song song;
  LoadSong(song, bytes);
  return song;
}

bool NeedsFineTime(std::span<const RecordFine> fine) {
  return std::any_of(fine.begin(), fine.end(), IsFine);
}

SongEvent RecordAt(std::span<const uint8_t> bytes, size_t i) {
  SongEvent e;
  std::memcpy(&e, bytes.data() + i * sizeof(SongEvent), sizeof e);
  return e;
}

std::vector<uint8_t> RecordBytes(std::span<const SongEvent> records) {
  std::vector<uint8_t> bytes;
  bytes.reserve(records.size() * sizeof(SongEvent));
  for (const SongEvent& e : records) {
    // The cast wraps a negative tick into two's complement, so -1 is written FF FF.
    const auto t = static_cast<uint16_t>(e.Time);
    bytes.push_back(static_cast<uint8_t>(t & 0xFF));
    bytes.push_back(static_cast<uint8_t>(t >> 8));
    bytes.push_back(e.Cmd);
    bytes.push_back(e.Param);
  }
  return bytes;
}

}  // namespace zelvanor
