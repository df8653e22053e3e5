/*
 * Checks that LoadSong reads records and takes the length from the last stored record while
 * ignoring trailing bytes, that the command and parameter encoders invert the decoders, and that
 * ForEachAppliedRecord applies records in stored order within the rendered samples.
 */
#include "score/song.h"

#include <gtest/gtest.h>

#include <cstring>

#include "perform/due_records.h"
#include "tests/score_bytes.h"

namespace zelvanor {
namespace {

using test::ScoreBytes;

TEST(LoadSong, ReadsRecordsAndLengthFromTheLastRecord) {
  const struct {
    std::vector<uint8_t> bytes;
    // Each length is the last record's tick × 3000 + 22050: 788 gives 2386050, -32768 gives
    // -98281950.
    int32_t lastEvent, songLength;
  } cases[] = {
      {{0x00, 0x00, 0x02, 0x05}, 0, 22050},
      {ScoreBytes({{10, 1, 0}, {5, 1, 0}}), 1, 37050},
      {ScoreBytes({{20, 1, 0}, {5, 1, 0}}), 1, 37050},
      {ScoreBytes({{0, 1, 0}, {788, 1, 0}}), 1, 2386050},
      {ScoreBytes({{-1, 1, 0}}), 0, 19050},
      {ScoreBytes({{32767, 1, 0}}), 0, 98323050},
      {ScoreBytes({{-32768, 1, 0}}), 0, -98281950},
  };
  for (const auto& c : cases) {
    Song song;
    LoadSong(song, c.bytes);
    EXPECT_EQ(song.LastEvent, c.lastEvent);
    EXPECT_EQ(song.SongLength, c.songLength);
  }
}

TEST(LoadSong, KeepsFieldsExactlyAndIgnoresTrailingBytes) {
  // Record 0 is tick 0, Cmd 0x12 (pluck on string 2), Param 0x35; record 1 is tick 0x00A8 = 168,
  // Cmd 0x0E (harmonic on string 6), Param 8.
  std::vector<uint8_t> bytes = {0x00, 0x00, 0x12, 0x35, 0xA8, 0x00, 0x0E, 0x08};
  Song whole;
  LoadSong(whole, bytes);
  for (int extra = 1; extra <= 3; ++extra) {
    bytes.push_back(0xEE);
    Song song;
    LoadSong(song, bytes);
    ASSERT_EQ(song.LastEvent, 1);
    EXPECT_EQ(song.SongLength, whole.SongLength);
    // Only the first 8 bytes, the two whole records, are compared; the trailing bytes must add no
    // record.
    EXPECT_EQ(std::memcmp(song.Events.data(), whole.Events.data(), 8), 0);
  }
  EXPECT_EQ(whole.Events[0].Time, 0);
  EXPECT_EQ(whole.Events[0].Cmd, 18);
  EXPECT_EQ(PluckPoint(whole.Events[0].Param), 3);
  EXPECT_EQ(PluckAmplitude(whole.Events[0].Param), 5);
  EXPECT_EQ(whole.Events[1].Time, 168);
  EXPECT_EQ(KindOf(whole.Events[1].Cmd), CmdKind::Harmonic);
  EXPECT_EQ(StringOf(whole.Events[1].Cmd), 6);
  EXPECT_EQ(whole.SongLength, 168 * 3000 + 22050);

  Song ffff;
  // FF FF is read as signed, tick -1, which falls 3000 samples before sample 0.
  LoadSong(ffff, std::vector<uint8_t>{0xFF, 0xFF, 0x01, 0x00});
  EXPECT_EQ(ffff.Events[0].Time, -1);
  EXPECT_EQ(TickSample(ffff.Events[0]), -3000);
}

// The encoders are the decoders' inverse over every string and parameter.
TEST(SongEvent, EncodersInvertTheDecoders) {
  for (int32_t s = 0; s <= 7; ++s) {
    EXPECT_EQ(KindOf(FretCmd(s)), CmdKind::Fret);
    EXPECT_EQ(KindOf(HarmonicCmd(s)), CmdKind::Harmonic);
    EXPECT_EQ(KindOf(PluckCmd(s)), CmdKind::Pluck);
    for (uint8_t cmd : {FretCmd(s), HarmonicCmd(s), PluckCmd(s)}) EXPECT_EQ(StringOf(cmd), s);
  }
  EXPECT_EQ(KindOf(kNoEffectCmd), CmdKind::None);
  for (int32_t point = 0; point <= 15; ++point) {
    for (int32_t amp = 0; amp <= 15; ++amp) {
      EXPECT_EQ(PluckPoint(PluckParam(point, amp)), point);
      EXPECT_EQ(PluckAmplitude(PluckParam(point, amp)), amp);
    }
  }
  EXPECT_EQ(PluckParam(3, 5), 0x35);  // the point is the high nibble
}

// Records apply in stored order, none before sample 0 or before the record
// ahead of it, and none at or after the last sample.
TEST(ForEachAppliedRecord, AppliesInStoredOrderNeverEarlierThanThePrevious) {
  const struct {
    std::vector<uint8_t> bytes;
    // Each pair is a record index and the sample it applies at; records ticked before sample 0
    // apply at sample 0.
    std::vector<std::pair<int32_t, int32_t>> applied;  // record, sample
  } cases[] = {
      {ScoreBytes({{0, 1, 0}, {0, 17, 0x35}, {2, 1, 3}}), {{0, 0}, {1, 0}, {2, 6000}}},
      {ScoreBytes({{-5, 1, 0}, {-3, 1, 0}, {2, 1, 0}}), {{0, 0}, {1, 0}, {2, 6000}}},
      // Out of order: 5 goes with 10; 30 lies past the end that 6 sets, and
      // so does 6, stored behind it.
      {ScoreBytes({{10, 1, 0}, {5, 1, 0}, {30, 1, 0}, {6, 1, 0}}), {{0, 30000}, {1, 30000}}},
      {ScoreBytes({{-8, 1, 0}}), {}},  // SongLength -1950: nothing is rendered
      {{}, {}},
  };
  // The last stored record, tick 6, sets SongLength 6 × 3000 + 22050 = 40050, so tick 30 at sample
  // 90000 lies past it and the tick 6 stored behind it never applies; tick -8 gives 22050 - 24000
  // = -1950.
  for (const auto& c : cases) {
    Song song;
    LoadSong(song, c.bytes);
    std::vector<std::pair<int32_t, int32_t>> got;
    ForEachAppliedRecord(song, [&](int32_t i, int32_t n) { got.emplace_back(i, n); });
    EXPECT_EQ(got, c.applied) << c.bytes.size() << " bytes";
  }
}

}  // namespace
}  // namespace zelvanor
