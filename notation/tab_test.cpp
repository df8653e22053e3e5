#include "notation/tab.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "score/pitch.h"
#include "score/song.h"
#include "score/text_score.h"
#include "tests/score_bytes.h"

namespace zelvanor {
namespace {

using test::Rec;
using test::ScoreBytes;

Song SongOfText(const char* text) {
  const TextScore t = CompileTextScore(text);
  EXPECT_FALSE(t.error) << t.error->message;
  Song song;
  LoadSong(song, t.records, t.fine);
  return song;
}

TEST(Tab, SixLinesFretsHarmonicsAndDeadNotes) {
  const std::vector<uint8_t> score = ScoreBytes({
      Rec{0, FretCmd(2), 5},
      Rec{0, PluckCmd(2), PluckParam(3, 5)},
      Rec{0, PluckCmd(6), PluckParam(3, 5)},
      Rec{2, HarmonicCmd(6), 8},
      Rec{2, PluckCmd(6), PluckParam(3, 5)},
      Rec{3, FretCmd(1), 12},
      Rec{3, PluckCmd(1), PluckParam(3, 5)},
      Rec{8, FretCmd(4), kMuteFret},
      Rec{8, PluckCmd(4), PluckParam(3, 5)},
      // A fretted harmonic: the touch at half of what fret 2 leaves sounds
      // over fret 14, and the fret held shows before it.
      Rec{9, FretCmd(5), 2},
      Rec{9, HarmonicCmd(5), 6},
      Rec{9, PluckCmd(5), PluckParam(3, 5)},
  });
  EXPECT_EQ(ScoreToTab(SongOf(score)),
            "tick 0\n"
            "e|--------12------------|\n"
            "B|-5--------------------|\n"
            "G|----------------------|\n"
            "D|--------------x-------|\n"
            "A|----------------2<14>-|\n"
            "E|-0--<7>---------------|\n"
            "\n");
  EXPECT_EQ(HarmonicFret(6), 12);
  EXPECT_EQ(HarmonicFret(9), 5);
  EXPECT_EQ(HarmonicFret(3), 5);
  EXPECT_EQ(HarmonicFret(10), 3);
}

TEST(Tab, LinesWrapAt80ColumnsWithTheirTick) {
  std::vector<Rec> recs;
  for (int16_t t = 0; t < 200; t += 2) recs.push_back({t, PluckCmd(1), PluckParam(3, 5)});
  const std::string tab = ScoreToTab(SongOf(RecordBytes(recs)));
  size_t lines = 0, at = 0;
  for (size_t end; (end = tab.find('\n', at)) != std::string::npos; at = end + 1, ++lines) {
    EXPECT_LE(end - at, static_cast<size_t>(kTabWidth));
  }
  EXPECT_EQ(tab.rfind("tick 0\n", 0), 0u);
  EXPECT_NE(tab.find("\ntick 50\n"), std::string::npos) << tab;
}

TEST(Tab, SlursBendsAndTimesBetweenTicks) {
  // Each change of a ringing string without a pluck is written where it
  // happens; a bend on a silent string shows in the pluck that sounds it.
  const Song song = SongOfText(
      "0+1000 fret 3 7\n0+1000 pluck 3 point 3 amp 5\n"
      "0+1000 bend 3 200\n"  // picked and bent at once
      "2 bend 3 100\n"       // let down half way
      "2+1500 bend 3 0\n"    // and released
      "3 fret 2 5\n3 pluck 2 point 3 amp 5\n"
      "4 fret 2 7\n"   // up 2: a hammer-on
      "5 fret 2 5\n"   // down 2: a pull-off
      "6 fret 2 9\n"   // up 4: a slide
      "7 fret 2 3\n"   // down 6: a slide
      "8 fret 2 0\n"   // down to the open string: a pull-off
      "9 bend 2 50\n"  // a quarter tone up, from the open string
      "9 fret 2 12\n"  // up 12 from the open string: a hammer-on, still bent
      "10 mute 2\n"
      "10 bend 4 -100\n"  // on a silent string: nothing yet, then plucked down a fret
      "11 fret 4 2\n11 pluck 4 point 3 amp 5\n"
      "12 mute 4\n12 fret 4 3\n"  // a muted string is not slurred
      "13 bend 4 0\n");           // silent again: nothing
  EXPECT_EQ(ScoreToTab(song),
            "tick 0+1000\n"
            "e|----------------------------------------------|\n"
            "B|-----------5-h7-p5-/9-\\3-p0-b0.5h12b12.5------|\n"
            "G|-7b9-r8-r7------------------------------------|\n"
            "D|------------------------------------------2b1-|\n"
            "A|----------------------------------------------|\n"
            "E|----------------------------------------------|\n"
            "\n");
}

}  // namespace
}  // namespace zelvanor
