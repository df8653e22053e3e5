// zelvanor-bench-import: how long importing a MIDI file takes, fingering
// included, for a file as long as a score can be (tick 32767, about 37
// minutes), and for one with as many time signatures as notes. Not a test:
// figures to watch (docs/speed.md).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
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
  return ScoreToMidi(SongOf(RecordBytes(records)));
}

// A time signature before every note: an E minor chord every other score
// tick, its six notes struck one MIDI tick apart, each after a signature of
// its own (80 000 of each). Each note's bar and beat is found among them.
std::vector<uint8_t> SignaturesFile() {
  static const uint8_t kChord[6] = {40, 47, 52, 55, 59, 64};
  std::vector<uint8_t> track;
  const auto delta = [&](uint32_t ticks) {
    uint8_t groups[5];
    int n = 0;
    do groups[n++] = ticks & 0x7F;
    while (ticks >>= 7);
    while (n-- > 0) track.push_back(static_cast<uint8_t>(groups[n] | (n ? 0x80 : 0)));
  };
  const auto put = [&](uint32_t ticks, std::initializer_list<uint8_t> event) {
    delta(ticks);
    track.insert(track.end(), event);
  };
  // 147 ticks a quarter at 120 a minute: a score tick is 20 MIDI ticks.
  for (int32_t chord = 0; chord < 13334; ++chord) {
    for (int32_t i = 0; i < 6; ++i) {
      put(0, {0xFF, 0x58, 4, static_cast<uint8_t>(2 + i), 2, 24, 8});
      put(i == 0 ? 0 : 1, {0x90, kChord[i], 80});
    }
    put(35, {0x80, 40, 0});
    for (int32_t i = 1; i < 6; ++i) put(0, {0x80, kChord[i], 0});
  }
  put(0, {0xFF, 0x2F, 0});
  std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0,   0,   0,   6,   0,
                               0,   0,   1,   0,   147, 'M', 'T', 'r', 'k'};
  for (int shift = 24; shift >= 0; shift -= 8)
    file.push_back(static_cast<uint8_t>(track.size() >> shift));
  file.insert(file.end(), track.begin(), track.end());
  return file;
}

// The best of five imports of `file`, in seconds; the records made.
bool Time(const std::vector<uint8_t>& file, double& best, size_t& records) {
  best = 1e9;
  for (int run = 0; run < 5; ++run) {
    const auto start = std::chrono::steady_clock::now();
    const ImportedScore score = ImportMidi(file);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (score.error) {
      std::fprintf(stderr, "zelvanor-bench-import: %s\n", score.error->what.c_str());
      return false;
    }
    records = score.records.size();
    best = std::min(best, took.count());
  }
  return true;
}

}  // namespace

int main() {
  const std::vector<uint8_t> file = LongFile();
  double best = 0;
  size_t records = 0;
  if (!Time(file, best, records)) return EXIT_FAILURE;
  std::printf(
      "import of a %.1f-minute MIDI file (%zu bytes) to %zu records, fingering included: "
      "%.3f s (best of 5)\n",
      32767.0 * kSamplesPerTick / kSampleRate / 60, file.size(), records, best);
  const std::vector<uint8_t> signatures = SignaturesFile();
  if (!Time(signatures, best, records)) return EXIT_FAILURE;
  std::printf(
      "import of a file with a time signature before each of its 80004 notes: %.3f s "
      "(best of 5)\n",
      best);
  return EXIT_SUCCESS;
}
