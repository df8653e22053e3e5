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

// What a record of a text score or a MIDI file's import may say beyond its
// four bytes: a time between two ticks, and the bend, a kind of record the
// bytes have no code for.
struct RecordFine {
  uint16_t Offset = 0;  // samples after the record's tick, 0 to kSamplesPerTick - 1
  bool Bend = false;    // a bend of string StringOf(Cmd) by Cents
  int16_t Cents = 0;    // from the pitch the string's fret gives; 0 releases the bend
};

// A bend record's Cmd: outside every code the bytes give an effect, so that
// whatever reads only the four bytes takes it for a record without one.
constexpr uint8_t kBendCmd = 32;
inline uint8_t BendCmd(int32_t s) { return static_cast<uint8_t>(kBendCmd + s); }

// The cents a bend may ask for, either way; the string model's stability
// limit may allow less upwards on a high fret.
constexpr int32_t kMaxBendCents = 2400;

struct Song {
  std::vector<SongEvent> Events;  // indexed 0..LastEvent
  int32_t LastEvent = -1;
  int32_t SongLength = 0;  // samples to render
  // One entry per record, or none: a score from bytes, or from a text whose
  // every record falls on a tick and bends nothing, has none, and plays
  // exactly as its bytes say.
  std::vector<RecordFine> Fine;
};

// Fills Events, LastEvent and SongLength from the score bytes; 1 to 3
// trailing bytes are ignored. Checks nothing: see ValidateSong.
void LoadSong(Song& song, std::span<const uint8_t> bytes);
// The same from records and, when any of them needs it, their fine parts
// (one per record, or none).
void LoadSong(Song& song, std::vector<SongEvent> records, std::vector<RecordFine> fine);
// LoadSong into a fresh Song.
Song SongOf(std::span<const uint8_t> bytes);

// Record i of the score bytes, as LoadSong reads it.
SongEvent RecordAt(std::span<const uint8_t> bytes, size_t i);

// The records as score bytes, 4 little-endian bytes each: what LoadSong reads.
std::vector<uint8_t> RecordBytes(std::span<const SongEvent> records);

// The sample at which a record's tick falls.
inline int32_t TickSample(const SongEvent& e) { return int32_t{e.Time} * kSamplesPerTick; }

// The tick in which sample n falls (the one at or before it, also before
// sample 0), and the samples past that tick: a record at sample n is
// written as that tick and that offset.
inline int32_t TickOfSample(int32_t n) {
  return n >= 0 ? n / kSamplesPerTick : -((kSamplesPerTick - 1 - n) / kSamplesPerTick);
}
inline int32_t OffsetOfSample(int32_t n) { return n - TickOfSample(n) * kSamplesPerTick; }

// The sample at which record i of the song falls: its tick, and for a fine
// record the samples past it. The one rule every reader of time goes by.
inline int32_t RecordSample(const Song& song, size_t i) {
  const int32_t tick = TickSample(song.Events[i]);
  return song.Fine.empty() ? tick : tick + song.Fine[i].Offset;
}

// Whether record i is a bend; the bytes alone never hold one.
inline bool IsBendRecord(const Song& song, size_t i) {
  return !song.Fine.empty() && song.Fine[i].Bend;
}

// Whether a record says more than its four bytes hold: a time between
// ticks, or a bend.
inline bool IsFine(const RecordFine& f) { return f.Offset != 0 || f.Bend; }

// Whether any of a score's records does.
bool NeedsFineTime(std::span<const RecordFine> fine);

}  // namespace zelvanor
