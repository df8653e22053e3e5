// Builds MIDI files byte by byte for tests: a header chunk and track chunks.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace zelvanor::test {

using Bytes = std::vector<uint8_t>;

inline Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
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
inline Bytes Track(std::initializer_list<uint8_t> events) {
  const uint32_t n = static_cast<uint32_t>(events.size());
  Bytes b = {'M',
             'T',
             'r',
             'k',
             static_cast<uint8_t>(n >> 24),
             static_cast<uint8_t>(n >> 16),
             static_cast<uint8_t>(n >> 8),
             static_cast<uint8_t>(n)};
  b.insert(b.end(), events.begin(), events.end());
  return b;
}

}  // namespace zelvanor::test
