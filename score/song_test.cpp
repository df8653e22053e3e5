#include "score/song.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/score_bytes.h"

namespace zelvanor {
namespace {

using test::ScoreBytes;

TEST(LoadSong, ReadsRecordsAndLengthFromTheLastRecord) {
  const struct {
    std::vector<uint8_t> bytes;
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
  std::vector<uint8_t> bytes = {0x00, 0x00, 0x12, 0x35, 0xA8, 0x00, 0x0E, 0x08};
  Song whole;
  LoadSong(whole, bytes);
  for (int extra = 1; extra <= 3; ++extra) {
    bytes.push_back(0xEE);
    Song song;
    LoadSong(song, bytes);
    ASSERT_EQ(song.LastEvent, 1);
    EXPECT_EQ(song.SongLength, whole.SongLength);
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
  LoadSong(ffff, std::vector<uint8_t>{0xFF, 0xFF, 0x01, 0x00});
  EXPECT_EQ(ffff.Events[0].Time, -1);
  EXPECT_EQ(TickSample(ffff.Events[0]), -3000);
}

}  // namespace
}  // namespace zelvanor
