// Builds MIDI files byte by byte for tests: a header chunk and track chunks.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace zelvanor::test {

using Bytes = std::vector<uint8_t>;

inline Bytes operator+(Bytes a, const Bytes& b) {
  for (const uint8_t x : b) a.push_back(x);
  return a;
}

inline Bytes Header(int format, int tracks, int division) {
  return {'M',
          'T',
          'h',
          'd',
          0,
          0,
          0,
          6,
          0,
          static_cast<uint8_t>(format),
          0,
          static_cast<uint8_t>(tracks),
          static_cast<uint8_t>(division >> 8),
          static_cast<uint8_t>(division)};
}

// A track chunk around the given events (delta times included).
inline Bytes Track(const Bytes& events) {
  const uint32_t n = static_cast<uint32_t>(events.size());
  Bytes b = {'M', 'T', 'r', 'k'};
  for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<uint8_t>(n >> shift));
  return b + events;
}

inline Bytes Track(std::initializer_list<uint8_t> events) { return Track(Bytes(events)); }

// A delta time: a variable-length number, 7 bits a byte, the first byte
// the highest.
inline Bytes Delta(uint32_t ticks) {
  Bytes b = {static_cast<uint8_t>(ticks & 0x7F)};
  while (ticks >>= 7) b.insert(b.begin(), static_cast<uint8_t>(0x80 | (ticks & 0x7F)));
  return b;
}

// An event at a tick of its track: a channel message or a meta event.
struct TimedEvent {
  uint32_t tick = 0;
  Bytes bytes;
};

// A track chunk of the events in tick order (those on one tick as given),
// with an end of track after the last.
inline Bytes TrackAt(std::vector<TimedEvent> events) {
  std::stable_sort(events.begin(), events.end(),
                   [](const TimedEvent& a, const TimedEvent& b) { return a.tick < b.tick; });
  Bytes b;
  uint32_t at = 0;
  for (const TimedEvent& e : events) {
    b = b + Delta(e.tick - at) + e.bytes;
    at = e.tick;
  }
  return Track(b + Bytes{0, 0xFF, 0x2F, 0});
}

// A note of `key` on channel 1 to 16 from tick `on` to `off`, as two events.
inline void AddNote(std::vector<TimedEvent>& events, int channel, int key, uint32_t on,
                    uint32_t off, int velocity = 100) {
  const auto c = static_cast<uint8_t>(channel - 1);
  events.push_back({on,
                    {static_cast<uint8_t>(0x90 | c), static_cast<uint8_t>(key),
                     static_cast<uint8_t>(velocity)}});
  events.push_back({off, {static_cast<uint8_t>(0x80 | c), static_cast<uint8_t>(key), 0}});
}

// A tempo meta event: microseconds per quarter note.
inline Bytes Tempo(uint32_t micros) {
  return {0xFF,
          0x51,
          3,
          static_cast<uint8_t>(micros >> 16),
          static_cast<uint8_t>(micros >> 8),
          static_cast<uint8_t>(micros)};
}

// A controller change, and the pitch wheel (0 to 16383, 8192 at rest).
inline Bytes Control(int channel, int number, int value) {
  return {static_cast<uint8_t>(0xB0 | (channel - 1)), static_cast<uint8_t>(number),
          static_cast<uint8_t>(value)};
}
inline Bytes Wheel(int channel, int value) {
  return {static_cast<uint8_t>(0xE0 | (channel - 1)), static_cast<uint8_t>(value & 0x7F),
          static_cast<uint8_t>(value >> 7)};
}

}  // namespace zelvanor::test
