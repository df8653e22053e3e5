// Builds score bytes from records for tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "score/song.h"

namespace zelvanor::test {

using Rec = SongEvent;

inline std::vector<uint8_t> ScoreBytes(std::initializer_list<Rec> recs) {
  return RecordBytes({recs.begin(), recs.size()});
}

}  // namespace zelvanor::test
