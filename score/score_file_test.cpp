#include "score/score_file.h"

#include <gtest/gtest.h>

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
TEST(RecogniseScore, ReadsEveryBinaryScoreOfTheTestsAsBytes) {
  EXPECT_EQ(RecogniseScore(EmbeddedScore()), ScoreForm::Bytes);
  const fs::path corpus = fs::path(ZELVANOR_SOURCE_DIR) / "fuzz" / "corpus" / "score";
  int files = 0;
  for (const auto& entry : fs::directory_iterator(corpus)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    if (bytes.empty()) continue;
    EXPECT_EQ(RecogniseScore(bytes), ScoreForm::Bytes) << entry.path();
    ++files;
  }
  EXPECT_GE(files, 10);
}

// The binary scores a text file could be taken for hold no fret and no
// pluck: every record of those commands has a control character for Cmd.
TEST(RecogniseScore, NoScoreThatPlaysANoteLooksLikeText) {
  for (int cmd = 0; cmd < 24; ++cmd) {
    if (KindOf(static_cast<uint8_t>(cmd)) == CmdKind::Harmonic) continue;
    const std::vector<uint8_t> one = ScoreBytes({Rec{0x2020, static_cast<uint8_t>(cmd), 0x35}});
    EXPECT_EQ(RecogniseScore(one), ScoreForm::Bytes) << cmd;
  }
}

TEST(RecogniseScore, TellsTextByItsCharacters) {
  using namespace std::literals;
  const struct {
    std::string_view content;
    ScoreForm form;
  } cases[] = {
      {"0 fret 2 5\n"sv, ScoreForm::Text},
      {"0 fret 2 5\r\n\t0 pluck 2 point 3 amp 5\f\v"sv, ScoreForm::Text},
      {"\xEF\xBB\xBF# caf\xC3\xA9\n0 mute 1\n"sv, ScoreForm::Text},  // BOM and UTF-8
      {"0 fret 2 5\0"sv, ScoreForm::Bytes},
      {"0 fret\x7F 2 5"sv, ScoreForm::Bytes},
      {"\x1B[0m"sv, ScoreForm::Bytes},
      {""sv, ScoreForm::Bytes},  // nothing: the bytes' "holds 0 bytes"
  };
  for (const auto& c : cases) EXPECT_EQ(RecogniseScore(Bytes(c.content)), c.form) << c.content;
}

TEST(ScoreFromContent, CompilesTextAndPassesBytesThrough) {
  const std::vector<uint8_t> bytes = ScoreBytes({{0, 2, 5}, {0, 18, 0x35}});
  EXPECT_EQ(ScoreFromContent(Bytes("0 fret 2 5\n0 pluck 2 point 3 amp 5\n"), "x"), bytes);
  EXPECT_EQ(ScoreFromContent(bytes, "x"), bytes);
  // One line: valid score bytes as well as valid text; text wins.
  EXPECT_EQ(ScoreFromContent(Bytes("0 raw cmd 30 param 0"), "x"), ScoreBytes({{0, 30, 0}}));
}

TEST(ScoreFromContent, SaysWhatIsWrongInTheFormItFound) {
  std::vector<uint8_t> wav = Bytes(std::string_view("RIFF\x2C\0\0\0WAVEfmt ", 16));
  wav.resize(44, 0);
  wav[16] = 16;
  const struct {
    std::vector<uint8_t> content;
    const char* error;
  } cases[] = {
      {wav, "x is a WAV file, not a score"},
      {Bytes("0 fret 2 5\n# fine\n0 plcuk 2 point 3 amp 5\n"), "x:3: unknown kind 'plcuk'"},
      {Bytes("# only a comment\n\n"), "x: the text score holds no records"},
      {Bytes("0 fret 2 5\n\n0 harmonic 7 3\n"), "x:3: names string 7; strings are numbered 1 to 6"},
      {Bytes("-5 mute 1\n"), "x:1: the last record's tick -5 gives 7050 samples"},
      {ScoreBytes({{0, 7, 5}}), "x: record 0 (bytes 00 00 07 05): names string 7"},
      {{}, "x: the score holds 0 bytes"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ErrorOf(c.content).rfind(c.error, 0), 0u) << ErrorOf(c.content);
  }
}

}  // namespace
}  // namespace zelvanor
