// Builds MIDI files byte by byte for tests: a header chunk and track chunks.
#pragma once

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

}  // namespace zelvanor::test
