#include "notation/midi_out.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

#include "notation/midi_import.h"
#include "perform/due_records.h"
#include "score/held_strings.h"
#include "score/pitch.h"
#include "score/song.h"
#include "synth/strings.h"

namespace zelvanor {
namespace {

// A string's events are kept in the order the player applies its records,
// which is time order: on one tick a pluck's note-on and a mute's note-off
// follow each other as the records do, so no note-on is left without its
// note-off.
struct Event {
  int64_t tick;
  std::array<uint8_t, 3> bytes;
};

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void PutNumber(std::vector<uint8_t>& out, uint32_t v) {
  uint8_t groups[5];
  int n = 0;
  do {
    groups[n++] = v & 0x7F;
    v >>= 7;
  } while (v);
  while (n-- > 0) out.push_back(static_cast<uint8_t>(groups[n] | (n ? 0x80 : 0)));
}

void PutChunk(std::vector<uint8_t>& out, const char* tag, const std::vector<uint8_t>& data) {
  out.insert(out.end(), tag, tag + 4);
  Put32(out, static_cast<uint32_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
}

void PutMeta(std::vector<uint8_t>& track, uint8_t type, const std::string& data) {
  track.push_back(0);
  track.push_back(0xFF);
  track.push_back(type);
  PutNumber(track, static_cast<uint32_t>(data.size()));
  track.insert(track.end(), data.begin(), data.end());
}

void EndTrack(std::vector<uint8_t>& track) {
  const std::array<uint8_t, 4> end = {0, 0xFF, 0x2F, 0};
  track.insert(track.end(), end.begin(), end.end());
}

// A control change: 3 bytes on the channel.
std::array<uint8_t, 3> Control(uint8_t channel, uint8_t controller, uint8_t value) {
  return {static_cast<uint8_t>(0xB0 | channel), controller, value};
}

}  // namespace

int32_t WheelRange(int32_t largestCents) {
  return std::clamp((std::abs(largestCents) + 99) / 100, 2, kMaxBendCents / 100);
}

int32_t WheelValue(int32_t cents, int32_t range) {
  const double steps = std::nearbyint(cents * 8192.0 / (100.0 * range));
  return std::clamp(8192 + static_cast<int32_t>(steps), 0, 16383);
}

std::vector<uint8_t> ScoreToMidi(const Song& song) {
  std::array<std::vector<Event>, kStringCount + 1> events;
  HeldStrings held;
  std::array<std::optional<uint8_t>, kStringCount + 1> sounding;
  const auto stop = [&](int32_t s, int64_t tick) {
    if (!sounding[s]) return;
    const uint8_t channel = static_cast<uint8_t>(s - 1);
    events[s].push_back({tick, {static_cast<uint8_t>(0x80 | channel), *sounding[s], 0}});
    sounding[s].reset();
  };
  // Each string's largest bend sets its wheel's range.
  std::array<std::optional<int32_t>, kStringCount + 1> largest;
  for (size_t i = 0; i < song.Events.size(); ++i) {
    const int32_t s = StringOf(song.Events[i].Cmd);
    if (!IsBendRecord(song, i) || s < 1 || s > kStringCount) continue;
    largest[s] = std::max(largest[s].value_or(0), std::abs(int32_t{song.Fine[i].Cents}));
  }
  if (song.LastEvent >= 0) {
    // One MIDI tick is one sample.
    ForEachAppliedRecord(song, [&](int32_t i, int64_t tick) {
      const auto index = static_cast<size_t>(i);
      const SongEvent& e = song.Events[index];
      const int32_t s = StringOf(e.Cmd);
      if (s < 1 || s > kStringCount) return;
      const auto channel = static_cast<uint8_t>(s - 1);
      if (IsBendRecord(song, index)) {
        const int32_t v = WheelValue(song.Fine[index].Cents, WheelRange(*largest[s]));
        events[s].push_back({tick,
                             {static_cast<uint8_t>(0xE0 | channel), static_cast<uint8_t>(v & 0x7F),
                              static_cast<uint8_t>(v >> 7)}});
        return;
      }
      // A new fret ends the note; so does a pluck, which may start another.
      const CmdKind kind = KindOf(e.Cmd);
      if ((kind == CmdKind::Fret && e.Param != held.fret[s]) || kind == CmdKind::Pluck) {
        stop(s, tick);
      }
      held.Apply(e);
      if (kind != CmdKind::Pluck) return;
      const int32_t amplitude = PluckAmplitude(e.Param);
      const std::optional<int32_t> note = held.Sounding(s);
      if (!note || amplitude == 0) return;  // a dead note or a silent pluck
      const int32_t key = *note + kMidiKeyOfNote0;
      if (key < 0 || key > 127) return;
      sounding[s] = static_cast<uint8_t>(key);
      events[s].push_back({tick,
                           {static_cast<uint8_t>(0x90 | channel), *sounding[s],
                            static_cast<uint8_t>(VelocityOfAmplitude(amplitude))}});
    });
  }
  const int64_t end = std::max<int64_t>(song.SongLength, 0);
  for (int32_t s = 1; s <= kStringCount; ++s) stop(s, end);

  std::vector<uint8_t> file;
  Put32(file, 0x4D546864);  // MThd
  Put32(file, 6);
  Put32(file, 1 << 16 | (kStringCount + 1));  // type 1, the tracks
  file.push_back(static_cast<uint8_t>(kMidiTicksPerQuarter >> 8));
  file.push_back(static_cast<uint8_t>(kMidiTicksPerQuarter & 0xFF));
  std::vector<uint8_t> tempo;
  PutMeta(tempo, 0x03, "Zelvanor score");
  const uint32_t us = kMidiMicrosPerQuarter;
  PutMeta(
      tempo, 0x51,
      std::string{static_cast<char>(us >> 16), static_cast<char>(us >> 8), static_cast<char>(us)});
  EndTrack(tempo);
  PutChunk(file, "MTrk", tempo);
  static const char* const kNames = "eBGDAE";
  for (int32_t s = 1; s <= kStringCount; ++s) {
    std::vector<uint8_t> track;
    const auto channel = static_cast<uint8_t>(s - 1);
    PutMeta(track, 0x03, "String " + std::to_string(s) + " (" + kNames[s - 1] + ")");
    // Acoustic guitar (steel), for synthesisers that play the file.
    track.insert(track.end(), {0, static_cast<uint8_t>(0xC0 | channel), 25});
    if (largest[s]) {
      // The wheel's range: registered parameter 0 set through data entry
      // (semitones, then cents), then the null parameter, so that no later
      // data entry changes it.
      const auto range = static_cast<uint8_t>(WheelRange(*largest[s]));
      for (const auto& c :
           {Control(channel, 101, 0), Control(channel, 100, 0), Control(channel, 6, range),
            Control(channel, 38, 0), Control(channel, 101, 127), Control(channel, 100, 127)}) {
        track.push_back(0);
        track.insert(track.end(), c.begin(), c.end());
      }
    }
    int64_t at = 0;
    for (const Event& e : events[s]) {
      PutNumber(track, static_cast<uint32_t>(e.tick - at));
      at = e.tick;
      track.insert(track.end(), e.bytes.begin(), e.bytes.end());
    }
    EndTrack(track);
    PutChunk(file, "MTrk", track);
  }
  return file;
}

}  // namespace zelvanor
