#include "notation/score_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "resources/score.h"
#include "tests/score_bytes.h"

namespace zelvanor {
namespace {

namespace fs = std::filesystem;
using test::Rec;
using test::ScoreBytes;

std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

std::string ErrorOf(std::span<const uint8_t> content) {
  try {
    ScoreFromContent(content, "x");
  } catch (const ScoreError& e) {
    return e.what();
  }
  return "";
}

// Every score file the tests keep, and the piece, is read as score bytes,
// whether the player takes it or not.
TEST(RecogniseInput, ReadsEveryBinaryScoreOfTheTestsAsBytes) {
  EXPECT_EQ(RecogniseInput(EmbeddedScore()), InputKind::Bytes);
  const fs::path corpus = fs::path(ZELVANOR_SOURCE_DIR) / "fuzz" / "corpus" / "score";
  int files = 0;
  for (const auto& entry : fs::directory_iterator(corpus)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    if (bytes.empty()) continue;
    EXPECT_EQ(RecogniseInput(bytes), InputKind::Bytes) << entry.path();
    ++files;
  }
  EXPECT_GE(files, 10);
}

// The binary scores a text file could be taken for hold no fret and no
// pluck: every record of those commands has a control character for Cmd.
TEST(RecogniseInput, NoScoreThatPlaysANoteLooksLikeText) {
  for (int cmd = 0; cmd < 24; ++cmd) {
    if (KindOf(static_cast<uint8_t>(cmd)) == CmdKind::Harmonic) continue;
    const std::vector<uint8_t> one = ScoreBytes({Rec{0x2020, static_cast<uint8_t>(cmd), 0x35}});
    EXPECT_EQ(RecogniseInput(one), InputKind::Bytes) << cmd;
  }
}

TEST(RecogniseInput, TellsTextByItsCharacters) {
  using namespace std::literals;
  const struct {
    std::string_view content;
    InputKind kind;
  } cases[] = {
      {"0 fret 2 5\n"sv, InputKind::Text},
      {"0 fret 2 5\r\n\t0 pluck 2 point 3 amp 5\f\v"sv, InputKind::Text},
      {"\xEF\xBB\xBF# caf\xC3\xA9\n0 mute 1\n"sv, InputKind::Text},  // BOM and UTF-8
      {"0 fret 2 5\0"sv, InputKind::Bytes},
      {"0 fret\x7F 2 5"sv, InputKind::Bytes},
      {"\x1B[0m"sv, InputKind::Bytes},
      {""sv, InputKind::Bytes},  // nothing: the bytes' "holds 0 bytes"
  };
  for (const auto& c : cases) EXPECT_EQ(RecogniseInput(Bytes(c.content)), c.kind) << c.content;
}

std::vector<uint8_t> Wav() {
  std::vector<uint8_t> wav(44, 0);
  const std::string_view head("RIFF\x2C\0\0\0WAVEfmt ", 16);
  std::copy(head.begin(), head.end(), wav.begin());
  wav[16] = 16;
  return wav;
}

std::vector<uint8_t> Midi() {
  return Bytes(std::string_view("MThd\0\0\0\x06\0\0\0\x01\x01\xE0MTrk\0\0\0\x04\0\xFF\x2F\0", 26));
}

// Foreign files by their headers; a score that happens to start like one
// (only bizarre, silent ones can) is still played as the score it is.
TEST(RecogniseInput, TellsWavAndMidiOnlyWhereTheBytesAreNoScore) {
  EXPECT_EQ(RecogniseInput(Wav()), InputKind::Foreign);
  EXPECT_EQ(RecogniseInput(Midi()), InputKind::Midi);
  std::vector<uint8_t> playable = Bytes(std::string_view("MThd\x01\x02\x30\x00", 8));
  playable.insert(playable.end(), {0, 0, 30, 0});
  EXPECT_EQ(RecogniseInput(playable), InputKind::Bytes);
  EXPECT_EQ(RecordBytes(ScoreFromContent(playable, "x").Events), playable);
}

// Every command reads through ReadScore: what each input means, and the
// line of each record of a text score for the messages.
TEST(ReadScore, GivesBytesAndLinesForEveryForm) {
  const ScoreInput text = ReadScore(Bytes("# a\n0 fret 2 5\n\n0 pluck 2 point 3 amp 5\n"), "t");
  EXPECT_EQ(text.kind, InputKind::Text);
  EXPECT_EQ(text.bytes, ScoreBytes({{0, 2, 5}, {0, 18, 0x35}}));
  EXPECT_EQ(text.lines, (std::vector<int>{2, 4}));
  EXPECT_EQ(RecordName(text, 1), "line 4");
  // Bytes the player refuses are still read, for stats and check to list.
  const ScoreInput bytes = ReadScore(ScoreBytes({{0, 7, 5}, {0, 1, 0}}), "b");
  EXPECT_EQ(bytes.kind, InputKind::Bytes);
  EXPECT_TRUE(bytes.lines.empty());
  EXPECT_EQ(RecordName(bytes, 1), "record 2");
  const auto error = [](const std::vector<uint8_t>& content) {
    try {
      ReadScore(content, "f");
    } catch (const ScoreError& e) {
      return std::string(e.what());
    }
    return std::string();
  };
  EXPECT_EQ(error(Wav()), "f is a WAV file, not a score");
  // A PNG's third record names string 0 (00 00 00 0D, its header's length).
  EXPECT_EQ(error(Bytes(std::string_view("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR", 16))),
            "f is a PNG image, not a score");
  EXPECT_EQ(error(Midi()), "f is a MIDI file with no notes to play");
  EXPECT_EQ(error(Bytes("0 fret 2 x\n")).rfind("f:1: ", 0), 0u);
}

TEST(ScoreFromContent, CompilesTextAndPassesBytesThrough) {
  const std::vector<uint8_t> bytes = ScoreBytes({{0, 2, 5}, {0, 18, 0x35}});
  EXPECT_EQ(
      RecordBytes(ScoreFromContent(Bytes("0 fret 2 5\n0 pluck 2 point 3 amp 5\n"), "x").Events),
      bytes);
  EXPECT_EQ(RecordBytes(ScoreFromContent(bytes, "x").Events), bytes);
  // One line: valid score bytes as well as valid text; text wins.
  EXPECT_EQ(RecordBytes(ScoreFromContent(Bytes("0 raw cmd 30 param 0"), "x").Events),
            ScoreBytes({{0, 30, 0}}));
}

TEST(ScoreFromContent, SaysWhatIsWrongInTheFormItFound) {
  const struct {
    std::vector<uint8_t> content;
    const char* error;
  } cases[] = {
      {Wav(), "x is a WAV file, not a score"},
      {Midi(), "x is a MIDI file with no notes to play"},
      {Bytes("0 fret 2 5\n# fine\n0 plcuk 2 point 3 amp 5\n"), "x:3: unknown kind 'plcuk'"},
      {Bytes("# only a comment\n\n"), "x: the text score holds no records"},
      {Bytes("0 fret 2 5\n\n0 harmonic 7 3\n"), "x:3: names string 7; strings are numbered 1 to 6"},
      {Bytes("-5 mute 1\n"), "x:1: the last record's tick -5 gives 7050 samples"},
      {ScoreBytes({{0, 7, 5}}), "x: record 1 (bytes 00 00 07 05): names string 7"},
      {{}, "x: the score holds 0 bytes"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ErrorOf(c.content).rfind(c.error, 0), 0u) << ErrorOf(c.content);
  }
}

}  // namespace
}  // namespace zelvanor
