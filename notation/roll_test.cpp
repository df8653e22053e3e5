#include "notation/roll.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <optional>
#include <regex>

#include "notation/score_file.h"
#include "resources/score.h"
#include "score/song.h"
#include "tests/score_bytes.h"
#include "tests/score_text.h"

namespace zelvanor {
namespace {

using test::Rec;
using test::ScoreBytes;

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(RollSvg, DrawsNotesHarmonicsMutesAndTheBend) {
  const std::string svg = RollSvg(SongOf(ScoreBytes({
                                      {0, 2, 5},
                                      {0, 18, PluckParam(3, 5)},  // E4
                                      {4, 2, 7},                  // slid to F#4, no pluck
                                      {8, 2, 255},                // muted
                                      {168, 14, 8},
                                      {168, 22, PluckParam(2, 6)},  // B3 harmonic
                                      {170, 15, 1},                 // string 7: not drawn
                                      {200, 1, 0},
                                  })),
                                  "a<b&c");
  EXPECT_EQ(svg.rfind("<svg ", 0), 0u);
  EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
  EXPECT_NE(svg.find(">a&lt;b&amp;c</text>"), std::string::npos);
  EXPECT_NE(svg.find(">E4</text>"), std::string::npos);
  EXPECT_NE(svg.find(">F#4</text>"), std::string::npos);
  EXPECT_NE(svg.find(">B3\u25C7</text>"), std::string::npos);
  EXPECT_NE(svg.find(">8/12</text>"), std::string::npos);
  EXPECT_EQ(Count(svg, "class=\"mute\""), 1u);
  EXPECT_EQ(Count(svg, "class=\"pluck\""), 2u);  // the slide starts no new pluck
  EXPECT_EQ(Count(svg, "class=\"bend\""), 1u);
  EXPECT_EQ(Count(svg, "<text"), Count(svg, "</text>"));
  // 622050 samples are 207.35 ticks: two rows of 200.
  EXPECT_EQ(Count(svg, ">1 E4</text>"), 2u);
}

// Fret 2 on string 3, pluck, mute, pluck again: the second pluck is a dead
// note, drawn with no name (not the open string's G3), and it ends when the
// string is fretted again.
TEST(RollSvg, DrawsAPluckOnAMutedStringAsADeadNote) {
  const std::string svg = RollSvg(SongOf(ScoreBytes({
                                      {0, 3, 2},
                                      {0, 19, PluckParam(3, 5)},  // A3
                                      {4, 3, 255},
                                      {6, 19, PluckParam(3, 5)},  // dead
                                      {12, 3, 2},
                                      {20, 1, 0},
                                  })),
                                  "");
  EXPECT_EQ(Count(svg, ">A3</text>"), 1u);
  EXPECT_EQ(Count(svg, ">G3</text>"), 0u);
  EXPECT_EQ(Count(svg, "class=\"dead\""), 1u);
  EXPECT_EQ(Count(svg, "class=\"deadx\""), 1u);
  EXPECT_EQ(Count(svg, "class=\"pluck\""), 1u);
}

TEST(RollSvg, ShortAndOddScores) {
  // Too short for the bend, a record before sample 0, and a single row.
  const std::string shortScore =
      RollSvg(SongOf(ScoreBytes({{-5, 1, 0}, {-5, 17, PluckParam(1, 1)}})), "");
  EXPECT_EQ(Count(shortScore, "class=\"bend\""), 0u);
  EXPECT_EQ(Count(shortScore, ">1 E4</text>"), 1u);
  EXPECT_EQ(Count(shortScore, "class=\"pluck\""), 1u);
  // Nothing to play still gives a picture.
  EXPECT_NE(RollSvg(Song{}, "empty").find("</svg>"), std::string::npos);
  // The longest possible score wraps into many rows.
  const std::string longScore = RollSvg(SongOf(ScoreBytes({{32767, 1, 0}})), "long");
  EXPECT_EQ(Count(longScore, ">6 E2</text>"), 164u);
}

struct Text {
  std::string text;
  double x0, y0, x1, y1;
};

// Every <text> of the picture with the box it covers, from its position,
// its class's font size and anchor in the style sheet, and a width of 0.55
// em a character (0.8 for the harmonic sign): about what common sans-serif
// fonts give note names and numbers.
std::vector<Text> Texts(const std::string& svg) {
  std::map<std::string, std::pair<double, std::string>> styles;
  const std::regex rule(R"(\.([a-z0-9]+)\{font-size:([0-9.]+)px;(text-anchor:([a-z]+))?)");
  for (std::sregex_iterator it(svg.begin(), svg.end(), rule), end; it != end; ++it) {
    styles[(*it)[1]] = {std::stod((*it)[2]), (*it)[4]};
  }
  std::vector<Text> texts;
  const std::regex text(
      R"re(<text x="([-0-9.]+)" y="([-0-9.]+)" class="([a-z0-9]+)">([^<]*)</text>)re");
  for (std::sregex_iterator it(svg.begin(), svg.end(), text), end; it != end; ++it) {
    const auto [size, anchor] = styles.at((*it)[3]);
    const std::string body = (*it)[4];
    double em = 0;
    for (unsigned char c : body) em += c >= 0xC0 ? 0.8 : c >= 0x80 ? 0 : 0.55;
    const double w = em * size, x = std::stod((*it)[1]), y = std::stod((*it)[2]);
    const double x0 = anchor == "end" ? x - w : anchor == "middle" ? x - w / 2 : x;
    texts.push_back({body, x0, y - 0.7 * size, x0 + w, y + 0.2 * size});
  }
  return texts;
}

void ExpectNoOverlap(const std::string& svg, const std::string& what) {
  const std::vector<Text> texts = Texts(svg);
  EXPECT_EQ(texts.size(), Count(svg, "<text")) << what;
  for (size_t i = 0; i < texts.size(); ++i) {
    for (size_t j = i + 1; j < texts.size(); ++j) {
      const Text &a = texts[i], &b = texts[j];
      EXPECT_FALSE(a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1)
          << what << ": '" << a.text << "' at " << a.x0 << "," << a.y0 << " overlaps '" << b.text
          << "' at " << b.x0 << "," << b.y0;
    }
  }
}

TEST(RollSvg, LabelsNeverOverlap) {
  ExpectNoOverlap(RollSvg(SongOf(EmbeddedScore()), "The piece"), "the piece");
  // Runs of one-tick notes on strings 1 and 4, over a harmonic touch and
  // the bend: labels are staggered, and left out where that is not enough.
  std::vector<Rec> run;
  for (int16_t t = 39; t < 89; ++t) {
    if (t == 44) run.push_back({t, HarmonicCmd(4), 8});
    run.push_back({t, FretCmd(1), static_cast<uint8_t>(t % 13)});
    run.push_back({t, PluckCmd(1), PluckParam(3, 5)});
    run.push_back({t, FretCmd(4), static_cast<uint8_t>(t % 5)});
    run.push_back({t, PluckCmd(4), PluckParam(3, 5)});
  }
  const std::string svg = RollSvg(SongOf(RecordBytes(run)), "fast");
  ExpectNoOverlap(svg, "fast");
  EXPECT_EQ(Count(svg, "class=\"pluck\""), 100u);
  const size_t names = Count(svg, "class=\"name\">") + Count(svg, "class=\"hname\">");
  EXPECT_GT(names, 20u);
  EXPECT_LT(names, 100u);
}

// The page draws a score in one row and puts its playhead and its clicks
// where RollTimeAxis says a sample lies: a pluck's mark must be there.
TEST(RollSvg, OneRowPutsEverySampleWhereTheTimeAxisSays) {
  const auto bytes =
      ScoreBytes({{0, 18, PluckParam(3, 5)}, {450, 20, PluckParam(4, 6)}, {600, 1, 0}});
  const Song song = SongOf(bytes);
  const RollLayout layout = OneRowLayout(song.SongLength, 2.0);
  const std::string svg = RollSvg(song, "t", layout);
  const RollAxis axis = RollTimeAxis(layout);
  EXPECT_EQ(Count(svg, "class=\"pluck\""), 2u);
  char mark[64];
  std::snprintf(mark, sizeof mark, "<line x1=\"%.1f\"",
                axis.left + 450.0 * kSamplesPerTick * axis.pxPerSample);
  const size_t at = svg.find(mark);
  ASSERT_NE(at, std::string::npos) << mark;
  EXPECT_NE(svg.substr(at, svg.find('\n', at) - at).find("class=\"pluck\""), std::string::npos);
  EXPECT_EQ(Count(svg, ">1 E4</text>"), 1u);  // one row: each lane labelled once
}

// The y of the note bar drawn from x, in a roll of one row.
std::optional<double> BarYAt(const std::string& svg, double x) {
  char head[48];
  std::snprintf(head, sizeof head, "%.1f", x);
  const std::regex bar(R"re(<rect x="([-0-9.]+)" y="([-0-9.]+)"[^>]* class="note")re");
  for (std::sregex_iterator it(svg.begin(), svg.end(), bar), end; it != end; ++it) {
    if ((*it)[1] == head) return std::stod((*it)[2]);
  }
  return std::nullopt;
}

// Notes at their samples, and a bend drawn as a step to the bent pitch: at
// the height of the fret that sounds it, named in cents. A score that bends
// string 4 itself has no fixed bend to shade.
TEST(RollSvg, DrawsNotesAtTheirSamplesAndBendsAtTheirPitch) {
  const Song song = SongOf(test::TextInput(test::kFineScore));
  const RollLayout layout = OneRowLayout(song.SongLength, 2.0);
  const RollAxis axis = RollTimeAxis(layout);
  const auto x = [&](int32_t sample) { return axis.left + sample * axis.pxPerSample; };
  const std::string svg = RollSvg(song, "fine", layout);
  char pluck[48];
  std::snprintf(pluck, sizeof pluck, "<line x1=\"%.1f\"", x(12750));  // line 5, at 4+750
  const size_t at = svg.find(pluck);
  ASSERT_NE(at, std::string::npos) << pluck;
  EXPECT_NE(svg.substr(at, svg.find('\n', at) - at).find("class=\"pluck\""), std::string::npos);

  // E4 bent +200 from 2+1500 sits where fret 7 (F#4) does; back at E4 from tick 8.
  const std::string fret7 = RollSvg(
      SongOf(test::TextInput("0 fret 2 7\n0 pluck 2 point 3 amp 5\n50 mute 2\n")), "", layout);
  const std::string fret5 = RollSvg(
      SongOf(test::TextInput("0 fret 2 5\n0 pluck 2 point 3 amp 5\n50 mute 2\n")), "", layout);
  ASSERT_TRUE(BarYAt(fret7, x(0)) && BarYAt(fret5, x(0)));
  EXPECT_EQ(BarYAt(svg, x(0)), BarYAt(fret5, x(0)));
  EXPECT_EQ(BarYAt(svg, x(7500)), BarYAt(fret7, x(0)));
  EXPECT_EQ(BarYAt(svg, x(20000)), BarYAt(fret7, x(0)));  // plucked again, still bent
  EXPECT_EQ(BarYAt(svg, x(24000)), BarYAt(fret5, x(0)));
  EXPECT_EQ(Count(svg, "class=\"bendstep\""), 3u);     // up, down, and string 4's
  EXPECT_EQ(Count(svg, ">E4 +200\u00A2</text>"), 2u);  // the step, and plucked again
  EXPECT_EQ(Count(svg, ">E3 -100\u00A2</text>"), 1u);
  EXPECT_EQ(Count(svg, "class=\"bend\""), 0u);
  EXPECT_EQ(Count(RollSvg(SongOf(test::TextInput("4 fret 4 2\n4 pluck 4 point 3 amp 5\n50 mute "
                                                 "2\n")),
                          ""),
                  "class=\"bend\""),
            1u);

  // A pluck and a change of pitch on one sample: one note, plucked, at the new pitch.
  const std::string together =
      RollSvg(SongOf(test::TextInput(
                  "0 fret 2 5\n0 pluck 2 point 3 amp 5\n0 bend 2 200\n2 pluck 3 point 3 amp 5\n"
                  "2 fret 3 2\n50 mute 2\n")),
              "", layout);
  EXPECT_EQ(Count(together, "class=\"pluck\""), 2u);
  EXPECT_EQ(Count(together, "class=\"bendstep\""), 0u);
  EXPECT_EQ(BarYAt(together, x(0)), BarYAt(fret7, x(0)));
  EXPECT_NE(together.find(">A3</text>"), std::string::npos);  // string 3 fretted at 2 as plucked
}

}  // namespace
}  // namespace zelvanor
