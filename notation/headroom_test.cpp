#include "notation/headroom.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "notation/midi_out.h"
#include "score/song.h"

namespace zelvanor {
namespace {

// Amplitudes are whole numbers: the scale rounds to the nearest, half up,
// keeps every pluck a pluck, and leaves amplitude 0 (a damping) alone.
TEST(ScaleAmplitude, RoundsToTheNearestAndKeepsEveryPluck) {
  const struct {
    int32_t amplitude;
    StrengthScale scale;
    int32_t want;
  } cases[] = {
      {10, {10, 6}, 6}, {5, {10, 6}, 3}, {6, {10, 6}, 4},  // 3.6
      {5, {10, 9}, 5},                                     // 4.5, half up
      {1, {15, 5}, 1},  {2, {15, 5}, 1}, {0, {15, 5}, 0},  // never below 1; 0 stays
      {15, {15, 5}, 5}, {7, {8, 8}, 7},  {7, {1, 1}, 7},   // no scale
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ScaleAmplitude(c.amplitude, c.scale), c.want)
        << c.amplitude << " by " << c.scale.to << "/" << c.scale.from;
  }
}

// Frets of strings 1 to 6; -1 is a string not played.
constexpr int32_t kEMajor[7] = {-1, 0, 0, 1, 2, 2, 0};
constexpr int32_t kAMajor[7] = {-1, 0, 2, 2, 2, 0, -1};
constexpr int32_t kHighE[7] = {-1, 0, -1, -1, -1, -1, -1};

// A chord plucked at `tick` at one amplitude, damped 20 ticks later, added
// to `records` in time order.
void AddChord(std::vector<SongEvent>& records, int16_t tick, const int32_t (&frets)[7],
              int32_t amplitude) {
  for (int32_t s = 1; s <= 6; ++s) {
    if (frets[s] < 0) continue;
    records.push_back({tick, FretCmd(s), static_cast<uint8_t>(frets[s])});
    records.push_back({tick, PluckCmd(s), PluckParam(3, amplitude)});
  }
  for (int32_t s = 1; s <= 6; ++s) {
    if (frets[s] >= 0) records.push_back({static_cast<int16_t>(tick + 20), FretCmd(s), 255});
  }
}

// The records as a MIDI file, as a notation program would write them.
std::vector<uint8_t> MidiOf(const std::vector<SongEvent>& records) {
  return ScoreToMidi(SongOf(RecordBytes(records)));
}

std::set<int32_t> Amplitudes(const ImportedScore& s) {
  std::set<int32_t> used;
  for (const SongEvent& e : s.records) {
    if (KindOf(e.Cmd) == CmdKind::Pluck) used.insert(PluckAmplitude(e.Param));
  }
  return used;
}

// Six strings at amplitude 15 (velocity 127) reach 2.9 times full scale:
// the import is scaled to the largest strength that stays below it, which
// the next one up does not.
TEST(ImportWithHeadroom, ScalesALoudImportUntilNothingClips) {
  std::vector<SongEvent> chord;
  AddChord(chord, 0, kEMajor, 15);
  const std::vector<uint8_t> file = MidiOf(chord);
  const FittedImport fitted = ImportWithHeadroom(file, {});
  ASSERT_FALSE(fitted.score.error) << fitted.score.error->what;
  ASSERT_TRUE(fitted.scaled);
  const StrengthScaling& s = *fitted.scaled;
  EXPECT_EQ(s.scale.from, 15);
  EXPECT_EQ(s.scale.to, 5);
  EXPECT_EQ(s.amplitudes, std::vector<int32_t>{15});
  EXPECT_EQ(s.before.clipped, 5265u);
  EXPECT_GT(s.before.level, 2.9);
  EXPECT_EQ(s.after.clipped, 0u);
  EXPECT_EQ(Amplitudes(fitted.score), std::set<int32_t>{5});
  EXPECT_NE(fitted.score.text.find("pluck     1  point 3  amp 5 "), std::string::npos)
      << fitted.score.text;
  // What the player renders is what was measured.
  EXPECT_EQ(MeasureLoudness(SongOf(RecordBytes(fitted.score.records))).clipped, 0u);

  ImportOptions louder;
  louder.strength = {15, 6};
  EXPECT_GT(MeasureLoudness(SongOf(RecordBytes(ImportMidi(file, louder).records))).clipped, 0u);

  EXPECT_EQ(ScalingInWords(s),
            "pluck strengths scaled by 5/15 (amplitudes 15 became 5) so that no sample reaches "
            "full scale: unscaled, 5265 samples clipped and the loudest moment was 293 % of full "
            "scale at 0.00 s (sample 35, tick 0+35); now it is 97 % of full scale at 0.00 s "
            "(sample 35, tick 0+35)");
}

// Music that stays below full scale is imported as it is: the same text as
// ImportMidi's.
TEST(ImportWithHeadroom, LeavesAnImportThatDoesNotClip) {
  std::vector<SongEvent> chord;
  AddChord(chord, 0, kEMajor, 5);
  const std::vector<uint8_t> file = MidiOf(chord);
  const FittedImport fitted = ImportWithHeadroom(file, {});
  EXPECT_FALSE(fitted.scaled);
  const ImportedScore plain = ImportMidi(file);
  EXPECT_EQ(fitted.score.text, plain.text);
  EXPECT_EQ(Amplitudes(fitted.score), std::set<int32_t>{5});
}

// The quieter amplitudes round to the nearest, and can round up enough to
// leave the first guess too loud: an A chord at 11 and a single note at 15
// reach 1.84 times full scale, so 15 would become 8, but the chord's 11
// would become 5.87, rounded to 6, and five strings at 6 clip. The next
// scale down, 7/15, makes it 5.
TEST(ImportWithHeadroom, TriesTheNextScaleDownWhenRoundingLeavesItTooLoud) {
  std::vector<SongEvent> records;
  AddChord(records, 0, kAMajor, 11);
  AddChord(records, 30, kHighE, 15);
  const FittedImport fitted = ImportWithHeadroom(MidiOf(records), {});
  ASSERT_TRUE(fitted.scaled);
  EXPECT_GT(fitted.scaled->before.level, 15 / 9.0);
  EXPECT_LT(fitted.scaled->before.level, 15 / 8.0);
  EXPECT_EQ(fitted.scaled->scale.to, 7);
  EXPECT_EQ(Amplitudes(fitted.score), (std::set<int32_t>{5, 7}));
  EXPECT_EQ(fitted.scaled->after.clipped, 0u);
}

}  // namespace
}  // namespace zelvanor
