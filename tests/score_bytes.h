// Builds score bytes from records for tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "score/song.h"

namespace zelvanor::test {

struct Rec {
  int16_t time;
  uint8_t cmd;
  uint8_t param;
};

inline std::vector<uint8_t> ScoreBytes(std::initializer_list<Rec> recs) {
  std::vector<uint8_t> b;
  for (const Rec& r : recs) {
    const auto t = static_cast<uint16_t>(r.time);
    b.push_back(static_cast<uint8_t>(t & 0xFF));
    b.push_back(static_cast<uint8_t>(t >> 8));
    b.push_back(r.cmd);
    b.push_back(r.param);
  }
  return b;
}

inline uint8_t PluckParam(int point, int amplitude) {
  return static_cast<uint8_t>(point * 16 + amplitude);
}

}  // namespace zelvanor::test
