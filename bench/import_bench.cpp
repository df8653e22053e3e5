// zelvanor-bench-import: how long importing a MIDI file takes, fingering
// included, for a file as long as a score can be (tick 32767, about 37
// minutes). Not a test: a figure to watch (docs/speed.md).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "notation/midi_import.h"
#include "notation/midi_out.h"
#include "score/song.h"

namespace {

using namespace zelvanor;

// Fingerstyle over four chords, the whole length: a bass on each beat, an
// arpeggio between, a melody note on top every other tick, a full chord
// every bar. Made as a score and written out as MIDI, as a user's file would
// come from a notation program.
std::vector<uint8_t> LongFile() {
  static const int32_t kChords[4][6] = {{0, 0, 0, 2, 2, 0},     // E minor
                                        {0, 1, 0, 2, 3, 255},   // C
                                        {0, 1, 2, 2, 0, 255},   // A minor
                                        {2, 0, 2, 1, 2, 255}};  // B7
  static const int32_t kMelody[8] = {0, 3, 5, 7, 8, 7, 5, 3};
  std::vector<SongEvent> records;
  for (int32_t tick = 0; tick <= 32760; tick += 2) {
    const int32_t bar = tick / 24, chord = bar % 4;
    const auto pluck = [&](int32_t s, int32_t fret) {
      if (fret == 255) return;
      records.push_back({static_cast<int16_t>(tick), FretCmd(s), static_cast<uint8_t>(fret)});
      records.push_back({static_cast<int16_t>(tick), PluckCmd(s), PluckParam(3, 6)});
    };
    if (tick % 24 == 0) {
      for (int32_t s = 1; s <= 6; ++s) pluck(s, kChords[chord][s - 1]);
      continue;
    }
    if (tick % 8 == 0)
      pluck(kChords[chord][5] == 255 ? 5 : 6, kChords[chord][kChords[chord][5] == 255 ? 4 : 5]);
    if (tick % 4 == 2) pluck(3 + (tick / 4) % 2, kChords[chord][2 + (tick / 4) % 2]);
    if (tick % 4 == 0) pluck(1, kMelody[(tick / 4 + bar) % 8]);
  }
  return ScoreToMidi(RecordBytes(records));
}

}  // namespace

int main() {
  const std::vector<uint8_t> file = LongFile();
  double best = 1e9;
  size_t records = 0;
  for (int run = 0; run < 5; ++run) {
    const auto start = std::chrono::steady_clock::now();
    const ImportedScore score = ImportMidi(file);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (score.error) {
      std::fprintf(stderr, "zelvanor-bench-import: %s\n", score.error->what.c_str());
      return EXIT_FAILURE;
    }
    records = score.records.size();
    best = std::min(best, took.count());
  }
  std::printf(
      "import of a %.1f-minute MIDI file (%zu bytes) to %zu records, fingering included: "
      "%.3f s (best of 5)\n",
      32767.0 * kSamplesPerTick / kSampleRate / 60, file.size(), records, best);
  return EXIT_SUCCESS;
}
