#include "score/text_score.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "tests/score_bytes.h"

namespace zelvanor {
namespace {

using test::ScoreBytes;

std::vector<uint8_t> Compiled(std::string_view text) {
  const TextScore score = CompileTextScore(text);
  // gtest evaluates the streamed message only when the expectation fails, so score.error is
  // dereferenced only when it holds a value.
  EXPECT_FALSE(score.error) << text << ": line " << score.error->line << ": "
                            << score.error->message;
  return RecordBytes(score.records);
}

TEST(CompileTextScore, EveryKindOfRecord) {
  // Each case pairs one line with its four bytes. The tick cases show it stored as two bytes, low
  // byte first: -1 gives FF FF and -32768 gives 00 80. A leading '+' on the tick is accepted.
  const struct {
    const char* text;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"0 fret 2 5", {0x00, 0x00, 0x02, 0x05}},
      {"0 pluck 2 point 3 amp 5", {0x00, 0x00, 0x12, 0x35}},
      {"168 harmonic 6 8", {0xA8, 0x00, 0x0E, 0x08}},
      {"12 mute 3", ScoreBytes({{12, 3, 255}})},
      {"12 fret 3 255", ScoreBytes({{12, 3, 255}})},
      {"-1 raw cmd 30 param 7", {0xFF, 0xFF, 30, 7}},
      {"-32768 fret 0 0", {0x00, 0x80, 0, 0}},
      {"32767 harmonic 7 255", {0xFF, 0x7F, 15, 255}},
      {"+5 pluck 7 point 15 amp 15", ScoreBytes({{5, 23, 0xFF}})},
      {"0 pluck 1 point 0 amp 0", ScoreBytes({{0, 17, 0}})},
      {"0 raw cmd 3 param 4", ScoreBytes({{0, 3, 4}})},
  };
  for (const auto& c : cases) EXPECT_EQ(Compiled(c.text), c.bytes) << c.text;
}

TEST(CompileTextScore, KeepsLineOrderAndSkipsCommentsAndBlankLines) {
  // Covers a byte order mark, CRLF endings, tabs, a whitespace-only line, a line holding just '#',
  // and a last line with no newline.
  const char* text =
      "\xEF\xBB\xBF# a comment after a byte order mark\r\n"
      "\n"
      "  10\tfret 1 0   # E4\r\n"
      "   \t \n"
      "5 mute 1\n"
      "#\n"
      "7 pluck 1 point 4 amp 2";  // no newline at the end
  const TextScore score = CompileTextScore(text);
  ASSERT_FALSE(score.error);
  // The records stay in line order (ticks 10, 5, 7) with no sorting.
  EXPECT_EQ(RecordBytes(score.records), ScoreBytes({{10, 1, 0}, {5, 1, 255}, {7, 17, 0x42}}));
  EXPECT_EQ(score.lines, (std::vector<int>{3, 5, 7}));
  EXPECT_TRUE(CompileTextScore("").records.empty());
  EXPECT_FALSE(CompileTextScore("").error);
}

TEST(CompileTextScore, NamesTheLineAndWhatIsWrong) {
  // Each message is matched as a substring, so a case gives only the part it checks.
  const struct {
    const char* text;
    int line;
    const char* message;
  } cases[] = {
      {"0 fret 2 5\n\nx fret 1 0", 3,
       "'x' is not a time; a record starts with a tick from -32768 to 32767"},
      {"32768 fret 1 0", 1,
       "'32768' is not a time; a record starts with a tick from -32768 to 32767"},
      {"99999999999999999999999 fret 1 0", 1, "is not a time"},
      {"5", 1, "a time alone is no record"},
      {"5+3000 fret 1 0", 1, "'5+3000' is not a time; the samples past the tick are 0 to 2999"},
      {"5+ fret 1 0", 1, "'5+' is not a time"},
      {"5+-1 fret 1 0", 1, "'5+-1' is not a time"},
      {"5++1 fret 1 0", 1, "'5++1' is not a time"},
      {"x+1 fret 1 0", 1, "'x+1' is not a time"},
      {"0 bend 3 2401", 1, "bend 2401 is out of range cents; a bend is -2400 to 2400 cents"},
      {"0 bend 3", 1, "missing bend; write '<tick> bend <string> <cents>'"},
      {"0 bned 3 100", 1, "unknown kind 'bned'; did you mean 'bend'?"},
      {"0 plcuk 1 point 1 amp 1", 1, "unknown kind 'plcuk'; did you mean 'pluck'?"},
      {"0 Harmonc 1 6", 1, "unknown kind 'Harmonc'; did you mean 'harmonic'?"},
      {"0 strum 1", 1, "unknown kind 'strum'; expected fret, mute, harmonic, pluck, bend or raw"},
      {"0 fret 8 1", 1, "string 8 is out of range; strings are numbered 1 to 6 (0 and 7 compile"},
      {"0 pluck -1 point 3 amp 5", 1, "string -1 is out of range; strings are numbered 1 to 6"},
      {"0 fret 1", 1, "missing fret; write '<tick> fret <string> <fret>', e.g. '0 fret 2 5'"},
      {"0 fret 1 256", 1, "fret 256 is out of range 0 to 255"},
      {"0 fret 1 -1", 1, "fret -1 is out of range 0 to 255"},
      {"0 fret 1 five", 1, "'five' is not a fret"},
      {"0 fret 1 5 6", 1, "unexpected '6' after the record"},
      {"0 mute", 1, "missing string"},
      {"0 harmonic 2 256", 1, "touch 256 is out of range 0 to 255"},
      {"0 pluck 1 amp 3 point 2", 1, "expected 'point' where 'amp' stands"},
      {"0 pluck 1 point 16 amp 3", 1, "point 16 is out of range 0 to 15"},
      {"0 pluck 1 point 1", 1, "missing 'amp'"},
      {"0 raw cmd 300 param 0", 1, "cmd 300 is out of range 0 to 255"},
      {"0 raw 30 0", 1, "expected 'cmd' where '30' stands"},
      {"0 fret 1 2\x01", 1, "'2\\x01' is not a fret"},
  };
  for (const auto& c : cases) {
    const TextScore score = CompileTextScore(c.text);
    ASSERT_TRUE(score.error) << c.text;
    EXPECT_EQ(score.error->line, c.line) << c.text;
    EXPECT_NE(score.error->message.find(c.message), std::string::npos)
        << c.text << " gave: " << score.error->message;
    // An error leaves no records behind, even when earlier lines were valid (the first case).
    EXPECT_TRUE(score.records.empty());
  }
}

// Times between ticks and bends: what the bytes cannot hold comes as the
// fine part of each record, and goes back to text as it came.
TEST(CompileTextScore, TimesBetweenTicksAndBends) {
  const TextScore score = CompileTextScore(
      "0 fret 3 7\n"
      "0+0 pluck 3 point 3 amp 5\n"
      "-1+2999 mute 2\n"
      "12+1500 bend 3 200\n"
      "+13+7 bend 3 -50\n"
      "14 bend 3 0\n");
  ASSERT_FALSE(score.error) << score.error->message;
  // A bend's bytes hold param 0 and tick 13 for "+13+7"; the cents and offsets live only in
  // score.fine.
  EXPECT_EQ(RecordBytes(score.records), ScoreBytes({{0, 3, 7},
                                                    {0, 19, PluckParam(3, 5)},
                                                    {-1, 2, 255},
                                                    {12, BendCmd(3), 0},
                                                    {13, BendCmd(3), 0},
                                                    {14, BendCmd(3), 0}}));
  // Six parts: the first fine record is at index 2, so the two plain records before it were
  // back-filled.
  ASSERT_EQ(score.fine.size(), 6u);
  const std::pair<int, int> offsetAndCents[] = {{0, 0},      {0, 0},   {2999, 0},
                                                {1500, 200}, {7, -50}, {0, 0}};
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(score.fine[i].Offset, offsetAndCents[i].first) << i;
    // "14 bend 3 0" is still a bend, although its cents are 0.
    EXPECT_EQ(score.fine[i].Bend, i >= 3) << i;
    EXPECT_EQ(score.fine[i].Cents, offsetAndCents[i].second) << i;
  }
  // Index 2, because "0+0" has an offset of 0 and needs no fine part.
  EXPECT_EQ(FirstFineRecord(score), 2u);
  std::string text;
  for (size_t i = 0; i < 6; ++i) text += FormatRecord(score.records[i], score.fine[i]) + "\n";
  const TextScore again = CompileTextScore(text);
  EXPECT_EQ(RecordBytes(again.records), RecordBytes(score.records));
  EXPECT_EQ(FormatRecord(score.records[3], score.fine[3]), "12+1500  bend      3  200");

  // Decompiled with its fine parts, the score reads as it was written.
  const TextScore back = CompileTextScore(DecompileScore(RecordBytes(score.records), score.fine));
  EXPECT_EQ(back.fine.size(), 6u);
  EXPECT_EQ(back.fine[3].Offset, 1500);
  EXPECT_EQ(back.fine[4].Cents, -50);

  // All on ticks, even when written with an offset of 0: no fine parts, as bytes.
  const TextScore plain = CompileTextScore("0+0 fret 3 7\n1 pluck 3 point 3 amp 5\n");
  EXPECT_TRUE(plain.fine.empty());
  EXPECT_FALSE(FirstFineRecord(plain));

  // The first record between ticks, or bending, keeps its fine part too.
  const struct {
    const char* first;
    int offset, cents;
    bool bend;
  } firsts[] = {{"0+55 fret 2 3\n", 55, 0, false}, {"0 bend 2 100\n", 0, 100, true}};
  for (const auto& c : firsts) {
    const TextScore early = CompileTextScore(std::string(c.first) + "1 pluck 2 point 3 amp 5\n");
    ASSERT_EQ(early.fine.size(), 2u) << c.first;
    EXPECT_EQ(early.fine[0].Offset, c.offset) << c.first;
    EXPECT_EQ(early.fine[0].Bend, c.bend) << c.first;
    EXPECT_EQ(early.fine[0].Cents, c.cents) << c.first;
    // Offset is unsigned and Bend is a bool, so their sum is 0 only when both are 0.
    EXPECT_EQ(early.fine[1].Offset + early.fine[1].Bend, 0) << c.first;
  }
}

// A sample's time reads as the text writes it, the offset never negative.
TEST(SampleTimeText, TheTickAtOrBeforeAndTheSamplesPast) {
  // Each tick spans 3000 samples: -13500 is -5 * 3000 + 1500, -1 is one sample short of tick 0,
  // and -32768 * 3000 still fits in int32.
  const std::pair<int32_t, const char*> cases[] = {
      {0, "0"},         {37500, "12+1500"},       {36000, "12"},
      {2999, "0+2999"}, {-13500, "-5+1500"},      {-15000, "-5"},
      {-1, "-1+2999"},  {-32768 * 3000, "-32768"}};
  for (const auto& [sample, text] : cases) EXPECT_EQ(SampleTimeText(sample), text) << sample;
}

// compile(decompile(bytes)) gives back the bytes, whatever they hold.
void ExpectRoundTrip(const std::vector<uint8_t>& bytes) {
  const std::string text = DecompileScore(bytes);
  const TextScore back = CompileTextScore(text);
  ASSERT_FALSE(back.error) << "line " << back.error->line << ": " << back.error->message;
  const size_t whole = bytes.size() / 4 * 4;
  EXPECT_EQ(RecordBytes(back.records), std::vector<uint8_t>(bytes.begin(), bytes.begin() + whole));
}

TEST(DecompileScore, RoundTripsTrickyFiles) {
  // Empty input, a single stray byte, ticks out of order, both int16 bounds, strings outside 1 to
  // 6, commands with no kind, and a record followed by three trailing bytes.
  const std::vector<uint8_t> files[] = {
      {},
      {0x01},
      ScoreBytes({{0, 2, 5}, {0, 18, PluckParam(3, 5)}, {168, 14, 8}}),
      ScoreBytes({{20, 1, 0}, {5, 1, 0}, {-1, 1, 0}}),  // out of order, negative
      ScoreBytes({{-32768, 0, 0}, {32767, 7, 255}}),
      ScoreBytes({{0, 8, 13}, {0, 15, 255}, {0, 16, 0}, {0, 23, 0xF0}}),  // beyond the limits
      ScoreBytes({{0, 24, 0}, {1, 0xFF, 0xFF}, {2, 100, 7}}),             // no-effect commands
      {0x00, 0x00, 0x02, 0x05, 0xAA, 0xBB, 0xCC},                         // trailing bytes
  };
  for (const auto& bytes : files) ExpectRoundTrip(bytes);
}

// Every one of the 65536 cmd and param pairs, each with a random tick. The fixed seed 7 makes the
// file the same on every run.
TEST(DecompileScore, RoundTripsEveryCommandAndParameter) {
  std::vector<uint8_t> bytes;
  std::mt19937 rng(7);
  for (int cmd = 0; cmd < 256; ++cmd) {
    for (int param = 0; param < 256; ++param) {
      const auto time = static_cast<int16_t>(rng());
      const auto t = static_cast<uint16_t>(time);
      // Tick low byte, tick high byte, cmd, param: the record layout the other tests show.
      bytes.insert(bytes.end(), {static_cast<uint8_t>(t & 0xFF), static_cast<uint8_t>(t >> 8),
                                 static_cast<uint8_t>(cmd), static_cast<uint8_t>(param)});
    }
  }
  ExpectRoundTrip(bytes);
}

TEST(DecompileScore, WritesReadableLinesWithTheSoundingNote) {
  const std::string text = DecompileScore(ScoreBytes({{0, 2, 5},
                                                      {0, 18, PluckParam(3, 5)},
                                                      {168, 14, 8},
                                                      {168, 22, PluckParam(2, 6)},
                                                      {170, 14, 1},
                                                      {170, 22, PluckParam(2, 6)},
                                                      {200, 3, 255},
                                                      {201, 30, 4}}));
  // Pinned exactly: the time right-aligned in six columns, and each note comment starting at
  // column 40.
  EXPECT_EQ(text,
            "# 8 records. Each line: tick, kind, string, parameters.\n"
            "     0  fret      2  5\n"
            "     0  pluck     2  point 3  amp 5     # E4\n"
            "   168  harmonic  6  8\n"
            "   168  pluck     6  point 2  amp 6     # B3 harmonic\n"
            "   170  harmonic  6  1\n"
            "   170  pluck     6  point 2  amp 6     # E2 muffled\n"
            "   200  mute      3\n"
            "   201  raw       cmd 30  param 4\n");
  // Six bytes are one record plus two trailing bytes, named in upper-case hex.
  EXPECT_NE(DecompileScore(std::vector<uint8_t>{0, 0, 2, 5, 0xAB, 0x0C})
                .find("# 2 trailing bytes ignored: AB 0C\n"),
            std::string::npos);
}

// The fixed seed 11 makes the 2000 rounds the same on every run.
TEST(CompileTextScore, AnyBytesGiveRecordsOrALineNumberedError) {
  // Mangled copies of a valid score and plain noise: the compiler must never
  // crash, and an error always names a line of the input.
  const std::string valid = DecompileScore(ScoreBytes(
      {{0, 2, 5}, {0, 18, PluckParam(3, 5)}, {168, 14, 8}, {200, 3, 255}, {201, 30, 4}}));
  std::mt19937 rng(11);
  for (int round = 0; round < 2000; ++round) {
    std::string text = valid;
    // One to eight edits, each inserting, deleting or replacing a random byte at a random place.
    const int edits = 1 + static_cast<int>(rng() % 8);
    for (int k = 0; k < edits; ++k) {
      const size_t at = rng() % (text.size() + 1);
      switch (rng() % 3) {
        case 0:
          text.insert(at, 1, static_cast<char>(rng()));
          break;
        case 1:
          if (at < text.size()) text.erase(at, 1);
          break;
        default:
          if (at < text.size()) text[at] = static_cast<char>(rng());
          break;
      }
    }
    // Every fourth round throws the score away for up to 63 random bytes.
    if (round % 4 == 0) {
      text.resize(rng() % 64);
      for (char& c : text) c = static_cast<char>(rng());
    }
    const TextScore score = CompileTextScore(text);
    // The compiler reads one more, empty line after a final newline, so the newline count plus one
    // bounds any error's line.
    const int lines = 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    if (score.error) {
      EXPECT_GE(score.error->line, 1);
      EXPECT_LE(score.error->line, lines);
      EXPECT_FALSE(score.error->message.empty());
    } else {
      EXPECT_EQ(score.records.size(), score.lines.size());
    }
  }
}

}  // namespace
}  // namespace zelvanor
