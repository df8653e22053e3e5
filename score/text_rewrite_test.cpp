/*
 * Checks RewriteTextScore on whole texts, comparing each result byte for byte: an unchanged score
 * comes back as it was, changed records are written in FormatRecord's columns with their comments
 * kept, note names in comments follow the new pitches, and added records get their own lines.
 */
#include "score/text_rewrite.h"

#include <gtest/gtest.h>

#include <vector>

namespace zelvanor {
namespace {

using From = std::vector<std::optional<size_t>>;

TEST(RewriteTextScore, KeepsCommentsAndLinesAroundChangedRecords) {
  // PluckParam(3, 5) is 0x35: point 3, amplitude 5.
  const uint8_t pluck = PluckParam(3, 5);
  const struct {
    const char* what;
    const char* text;
    std::vector<SongEvent> records;
    // Empty when no record has a time between ticks or a bend; otherwise one entry per record.
    std::vector<RecordFine> fine;
    // For each new record, the index of the text record it replaces, or nullopt for an added one,
    // which goes before the next replacing record's line or at the end.
    From from;
    // In the second case the shorter rewritten fret line is padded out to the comment's old
    // column; fret 5 to 7 on string 2 turns E4 into F#4 in both comments, while E45 and B3 stay.
    const char* out;
  } cases[] = {
      {"unchanged: every byte kept, a byte order mark, CRLF and no last newline too",
       "\xEF\xBB\xBF# head\r\n0 fret 2 5   # held\r\n\r\n0 pluck 2 point 3 amp 5",
       {{0, 2, 5}, {0, 18, pluck}},
       {},
       {0, 1},
       "\xEF\xBB\xBF# head\r\n0 fret 2 5   # held\r\n\r\n0 pluck 2 point 3 amp 5"},
      {"a changed record is written afresh, its comment where it stood; the note its "
       "pluck names follows the fret, and a name that is not the note stays",
       "# Em\n0 fret 2 5               # E4 held\n0 pluck 2 point 3 amp 5  # E4, melody, not E45 "
       "or B3\n",
       {{0, 2, 7}, {0, 18, pluck}},
       {},
       {0, 1},
       "# Em\n     0  fret      2  7   # F#4 held\n0 pluck 2 point 3 amp 5  # F#4, melody, not E45 "
       "or B3\n"},
      {"a record moved to another string and a tick stretched; the import's comments",
       "10 fret 1 3\n10 pluck 1 point 3 amp 10    # 1:2 G4\n15 mute 1    # G4 ends\n",
       {{20, 2, 8}, {20, 18, PluckParam(3, 10)}, {30, 2, 255}},
       {},
       {0, 1, 2},
       "    20  fret      2  8\n    20  pluck     2  point 3  amp 10  # 1:2 G4\n    30  mute      "
       "2  # G4 ends\n"},
      {"a slide names the note it reaches; the mute the note it ends",
       "0 pluck 1 point 3 amp 5 # E4\n1 fret 1 2 # slide from E4 to F#4\n2 mute 1 # F#4 ends\n",
       {{0, 17, pluck}, {1, 1, 4}, {2, 1, 255}},
       {},
       {0, 1, 2},
       "0 pluck 1 point 3 amp 5 # E4\n     1  fret      1  4  # slide from E4 to G#4\n2 mute 1 # "
       "G#4 ends\n"},
      {"added records go just before the next record's line, after its comments",
       "# a bar\n2 pluck 1 point 3 amp 5  # E4\n# the end\n",
       {{2, 1, 2}, {2, 17, pluck}, {4, 1, 255}},
       {},
       {std::nullopt, 0, std::nullopt},
       "# a bar\n     2  fret      1  2\n2 pluck 1 point 3 amp 5  # F#4\n# the end\n     4  mute   "
       "   "
       "1\n"},
      {"times between ticks and bends: a line whose time or cents change is written "
       "afresh; a record that lands on a tick loses its offset",
       "0+1500 fret 2 5  # E4\n1 pluck 2 point 3 amp 5\n1+10 bend 2 200  # up to F#4\n"
       "2 bend 2 0\n",
       {{1, 2, 5}, {2, 18, pluck}, {2, 34, 0}, {4, 34, 0}},
       {{0, false, 0}, {1500, false, 0}, {20, true, 200}, {0, true, 0}},
       {0, 1, 2, 3},
       "     1  fret      2  5  # E4\n2+1500  pluck     2  point 3  amp 5\n"
       "  2+20  bend      2  200  # up to F#4\n     4  bend      2  0\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RewriteTextScore(c.text, c.records, c.fine, c.from), c.out) << c.what;
  }
}

}  // namespace
}  // namespace zelvanor
