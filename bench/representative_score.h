// A full-length score with the shape of the piece (788 ticks over 256
// distinct ticks, 577 records: frets and mutes, harmonic touches, plucks on
// every string), generated the same way every time, for benchmarking a
// full-length load whatever score is embedded.
#pragma once

#include <cstdint>
#include <vector>

namespace zelvanor {

std::vector<uint8_t> RepresentativeScore();

}  // namespace zelvanor
