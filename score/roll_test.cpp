#include "score/roll.h"

#include <gtest/gtest.h>

#include "tests/score_bytes.h"

namespace zelvanor {
namespace {

using test::ScoreBytes;

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(RollSvg, DrawsNotesHarmonicsMutesAndTheBend) {
  const std::string svg = RollSvg(ScoreBytes({
                                      {0, 2, 5},
                                      {0, 18, PluckParam(3, 5)},  // E4
                                      {4, 2, 7},                  // slid to F#4, no pluck
                                      {8, 2, 255},                // muted
                                      {168, 14, 8},
                                      {168, 22, PluckParam(2, 6)},  // B3 harmonic
                                      {170, 15, 1},                 // string 7: not drawn
                                      {200, 1, 0},
                                  }),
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

TEST(RollSvg, ShortAndOddScores) {
  // Too short for the bend, a record before sample 0, and a single row.
  const std::string shortScore = RollSvg(ScoreBytes({{-5, 1, 0}, {-5, 17, PluckParam(1, 1)}}), "");
  EXPECT_EQ(Count(shortScore, "class=\"bend\""), 0u);
  EXPECT_EQ(Count(shortScore, ">1 E4</text>"), 1u);
  EXPECT_EQ(Count(shortScore, "class=\"pluck\""), 1u);
  // Nothing to play still gives a picture.
  EXPECT_NE(RollSvg(std::vector<uint8_t>{}, "empty").find("</svg>"), std::string::npos);
  // The longest possible score wraps into many rows.
  const std::string longScore = RollSvg(ScoreBytes({{32767, 1, 0}}), "long");
  EXPECT_EQ(Count(longScore, ">6 E2</text>"), 164u);
}

}  // namespace
}  // namespace zelvanor
