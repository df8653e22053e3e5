// The score: a flat sequence of 4-byte records, and what the loader derives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace zelvanor {

constexpr int32_t kSamplesPerTick = 3000;
constexpr int32_t kTailSamples = 22050;
constexpr int32_t kSampleRate = 44100;

// Byte for byte the stored layout: Time (signed 16-bit, little-endian), Cmd, Param.
#pragma pack(push, 1)
struct SongEvent {
  int16_t Time;
  uint8_t Cmd;
  uint8_t Param;
};
#pragma pack(pop)
static_assert(sizeof(SongEvent) == 4, "records are copied straight from the score bytes");

enum class CmdKind { Fret, Harmonic, Pluck, None };

// The first Cmd of each kind; the string number takes the low three bits.
constexpr uint8_t kFretCmd = 0, kHarmonicCmd = 8, kPluckCmd = 16, kNoEffectCmd = 24;

// Decoding.
inline CmdKind KindOf(uint8_t cmd) {
  if (cmd < kHarmonicCmd) return CmdKind::Fret;
  if (cmd < kPluckCmd) return CmdKind::Harmonic;
  if (cmd < kNoEffectCmd) return CmdKind::Pluck;
  return CmdKind::None;
}
inline int32_t StringOf(uint8_t cmd) { return cmd & 7; }
inline int32_t PluckAmplitude(uint8_t param) { return param & 15; }
inline int32_t PluckPoint(uint8_t param) { return param / 16; }

// Encoding, the inverse of the above: strings 0 to 7, point and amplitude 0 to 15.
inline uint8_t FretCmd(int32_t s) { return static_cast<uint8_t>(kFretCmd + s); }
inline uint8_t HarmonicCmd(int32_t s) { return static_cast<uint8_t>(kHarmonicCmd + s); }
inline uint8_t PluckCmd(int32_t s) { return static_cast<uint8_t>(kPluckCmd + s); }
inline uint8_t PluckParam(int32_t point, int32_t amplitude) {
  return static_cast<uint8_t>(point * 16 + amplitude);
}

struct Song {
  std::vector<SongEvent> Events;  // indexed 0..LastEvent
  int32_t LastEvent = -1;
  int32_t SongLength = 0;  // samples to render
};

// Fills Events, LastEvent and SongLength from the score bytes; 1 to 3
// trailing bytes are ignored. Checks nothing: see ValidateSong.
void LoadSong(Song& song, std::span<const uint8_t> bytes);

// Record i of the score bytes, as LoadSong reads it.
SongEvent RecordAt(std::span<const uint8_t> bytes, size_t i);

// The records as score bytes, 4 little-endian bytes each: what LoadSong reads.
std::vector<uint8_t> RecordBytes(std::span<const SongEvent> records);

// The sample at which a record's tick falls.
inline int32_t TickSample(const SongEvent& e) { return int32_t{e.Time} * kSamplesPerTick; }

}  // namespace zelvanor
