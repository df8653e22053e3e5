// zelvanor-bench-transpose: how the time of transpose grows with the score.
// A score of N notes and one of 2N, each transposed down a semitone so that
// every open-string note leaves its string and is placed afresh; a time
// that doubles with N (n log n), not one that quadruples, is what to watch.
// Not a test: a figure (docs/speed.md).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "notation/transpose.h"
#include "score/song.h"
#include "synth/strings.h"

namespace {

using namespace zelvanor;

// Arpeggios over the six strings, each note muted before the next chord:
// half of them open, which a semitone down moves to another string.
std::vector<SongEvent> Score(size_t notes) {
  std::vector<SongEvent> records;
  for (size_t n = 0; n < notes; ++n) {
    const auto tick = static_cast<int16_t>(n % 32000);
    const int32_t s = 1 + static_cast<int32_t>(n % 6);
    records.push_back({tick, FretCmd(s), static_cast<uint8_t>(n % 12 < 6 ? 0 : 3)});
    records.push_back({tick, PluckCmd(s), PluckParam(3, 6)});
    records.push_back({tick, FretCmd(s), static_cast<uint8_t>(kMuteFret)});
  }
  return records;
}

double Seconds(const std::vector<SongEvent>& records) {
  Song score;
  LoadSong(score, records, {});
  double best = 1e9;
  for (int run = 0; run < 3; ++run) {
    const auto start = std::chrono::steady_clock::now();
    const Rearranged r = Transpose(score, -1);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (!r.errors.empty()) {
      std::fprintf(stderr, "zelvanor-bench-transpose: %s\n", r.errors.front().rule.c_str());
      std::exit(EXIT_FAILURE);
    }
    best = std::min(best, took.count());
  }
  return best;
}

}  // namespace

int main() {
  const size_t notes = 60000;
  const double one = Seconds(Score(notes)), two = Seconds(Score(2 * notes));
  std::printf(
      "transpose -1 of %zu notes: %.3f s; of %zu: %.3f s (%.2f times as long; 2 is linear, 4 "
      "quadratic) (best of 3)\n",
      notes, one, 2 * notes, two, two / one);
  return EXIT_SUCCESS;
}
