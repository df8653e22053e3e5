/*
 * Checks Transpose and Stretch against hand-written scores. Each case builds a Song from records,
 * and optionally per-record fine timing, through Of, then runs the change. It compares the
 * result's records by time, command and parameter, its fine timing as text, and its errors and
 * warnings word for word. Where the exact records are left to the fingering, Sounds compares what
 * is heard instead: each pluck's tick, pitch and how long its string stays untouched, whichever
 * string plays it.
 */
#include "notation/transpose.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>
#include <vector>

#include "score/held_strings.h"

namespace zelvanor {
namespace {

using Recs = std::vector<SongEvent>;

// Cases that give no record a time between ticks pass an empty fine.
Song Of(const Recs& records, std::vector<RecordFine> fine = {}) {
  Song song;
  LoadSong(song, records, std::move(fine));
  return song;
}

// Only Time, Cmd and Param are compared, in order and at equal length, so an added or dropped
// record fails. Fine timing is compared separately through ShowFine.
bool Same(const Recs& a, const Recs& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].Time != b[i].Time || a[i].Cmd != b[i].Cmd || a[i].Param != b[i].Param) return false;
  }
  return true;
}

// One "time/cmd/param " group per record, so a failing case prints the records it got.
std::string Show(const Recs& r) {
  std::string out;
  for (const SongEvent& e : r) {
    out +=
        std::to_string(e.Time) + "/" + std::to_string(e.Cmd) + "/" + std::to_string(e.Param) + " ";
  }
  return out;
}

// Cents are printed only for bend entries, so a plain entry and a bend of 0 cents print
// differently ("0, " against "0 bend 0, "). Comparing these strings checks Offset, the Bend flag
// and the cents at once.
std::string ShowFine(const std::vector<RecordFine>& fine) {
  std::string out;
  for (const RecordFine& f : fine) {
    out += std::to_string(f.Offset) + (f.Bend ? " bend " + std::to_string(f.Cents) : "") + ", ";
  }
  return out;
}

// Each pluck's sound: its tick, the note it sounds and the tick its string
// next changes (a fret, a mute, a pluck), whatever the string.
std::multiset<std::tuple<int32_t, int32_t, int32_t>> Sounds(const Recs& r, int32_t semitones = 0) {
  std::multiset<std::tuple<int32_t, int32_t, int32_t>> out;
  HeldStrings held;
  // The record is applied before it is looked at, so Sounding sees every record up to and
  // including this pluck. That includes a fret stored just before it at the same tick.
  for (size_t i = 0; i < r.size(); ++i) {
    held.Apply(r[i]);
    const int32_t s = PluckedString(r[i]);
    // PluckedString gives 0 for a record that plucks nothing; such a record counts only through
    // held.
    if (!s) continue;
    // A pluck with nothing after it on its string sounds to 32767, the last tick.
    int32_t until = 32767;
    for (size_t j = i + 1; j < r.size(); ++j) {
      // A harmonic touch does not end the sound, so the search passes over it. The first other
      // record whose StringOf is this string ends it.
      if (StringOf(r[j].Cmd) == s && KindOf(r[j].Cmd) != CmdKind::Harmonic) {
        until = r[j].Time;
        break;
      }
    }
    // A pluck on a string that sounds nothing adds no entry. `semitones` shifts the input's
    // pitches so that an input can be compared with a transposed output.
    if (const auto note = held.Sounding(s)) out.insert({r[i].Time, *note + semitones, until});
  }
  return out;
}

TEST(Transpose, MovesFretsAndNotesThatLeaveTheirString) {
  // All cases share one pluck parameter. In the first, fret 5 raised by 3 becomes 8 and nothing
  // else changes. In the moved-note cases the fret, pluck and later records change command
  // together, e.g. 5/10 and 21/pluck becoming 3/3 and 19/pluck when fret 10 would pass 12.
  const uint8_t pluck = PluckParam(3, 5);
  const struct {
    const char* what;
    Recs in;
    int32_t semitones;
    Recs out;
  } cases[] = {
      {"within the string; touches, mutes, dead notes and other records stay",
       {{0, 2, 5}, {0, 10, 6}, {0, 18, pluck}, {4, 2, 255}, {6, 18, pluck}, {8, 30, 1}},
       3,
       {{0, 2, 8}, {0, 10, 6}, {0, 18, pluck}, {4, 2, 255}, {6, 18, pluck}, {8, 30, 1}}},
      {"an unfretted string gets a fret record before its first pluck",
       {{0, 3, 255}, {2, 17, pluck}, {4, 1, 255}},
       2,
       {{0, 3, 255}, {2, 1, 2}, {2, 17, pluck}, {4, 1, 255}}},
      {"past string 5's highest fret 12: where the fingering puts C#3, string 3 at fret 3",
       {{0, 4, 255}, {0, 5, 10}, {0, 21, pluck}, {4, 5, 255}, {8, 4, 255}},
       3,
       {{0, 4, 255}, {0, 3, 3}, {0, 19, pluck}, {4, 3, 255}, {8, 4, 255}}},
      {"below fret 0: onto the next lower string",
       {{0, 5, 255}, {0, 4, 1}, {0, 20, pluck}, {4, 4, 255}, {6, 5, 255}},
       -2,
       {{0, 5, 255}, {0, 5, 4}, {0, 21, pluck}, {4, 5, 255}, {6, 5, 255}}},
      {"the note a moved one followed is muted where it moved away",
       {{0, 5, 3}, {0, 21, pluck}, {8, 5, 0}, {8, 21, pluck}, {16, 5, 255}},
       -1,
       {{0, 5, 2}, {0, 21, pluck}, {8, 5, 255}, {8, 6, 4}, {8, 22, pluck}, {16, 6, 255}}},
      {"a slide goes with the note it continues",
       {{0, 17, pluck}, {2, 1, 2}, {4, 1, 255}},
       -1,
       {{0, 2, 4}, {0, 18, pluck}, {2, 2, 6}, {4, 2, 255}}},
      {"below the low E string: an octave up, where its own string still sounds it",
       {{0, 22, pluck}, {4, 6, 255}},
       -1,
       {{0, 6, 11}, {0, 22, pluck}, {4, 6, 255}}},
      {"a fret never plucked on a silent string becomes a mute",
       {{0, 1, 1}, {4, 1, 255}},
       -2,
       {{0, 1, 255}, {4, 1, 255}}},
      {"a ringing string is taken when no other sounds the note",
       {{0, 6, 5}, {0, 22, pluck}, {2, 21, pluck}, {6, 5, 255}},
       -1,
       {{0, 6, 4}, {0, 22, pluck}, {2, 6, 4}, {2, 22, pluck}, {6, 6, 255}}},
  };
  for (const auto& c : cases) {
    // Of builds a fresh song for each case, so no case sees another's state.
    const Rearranged r = Transpose(Of(c.in), c.semitones);
    EXPECT_TRUE(r.errors.empty()) << c.what;
    // Show prints the records that came back when they differ from the expected ones.
    EXPECT_TRUE(Same(r.records, c.out)) << c.what << ": " << Show(r.records);
  }
}

// Sounds ignores which string plays each note, so any fingering passes if every pluck keeps its
// tick and the tick its string next changes, with its pitch one semitone lower.
TEST(Transpose, RefingersAPassageWhereTheNotesAroundAreInTheWay) {
  const uint8_t pluck = PluckParam(3, 5);
  // E4 on the open string 1 goes down to D#4, which strings 2 to 4 sound;
  // each plays a note of a chord at tick 5 that stays on its frets. The
  // passage is fingered afresh; every note sounds as before, a semitone down.
  const Recs in = {{0, 17, pluck}, {5, 2, 1},   {5, 18, pluck}, {5, 3, 2},
                   {5, 19, pluck}, {5, 4, 2},   {5, 20, pluck}, {8, 2, 255},
                   {8, 3, 255},    {8, 4, 255}, {10, 1, 255}};
  const Rearranged r = Transpose(Of(in), -1);
  // gtest builds the streamed message only when the check fails, so front() is reached only when
  // errors holds one.
  EXPECT_TRUE(r.errors.empty()) << r.errors.front().rule;
  EXPECT_EQ(Sounds(r.records), Sounds(in, -1)) << Show(r.records);
  // The refingered passage must also come without warnings.
  EXPECT_TRUE(r.warnings.empty());
}

TEST(Transpose, NamesWhatItChangesAndEachNoteItCannotPlace) {
  const uint8_t pluck = PluckParam(3, 5);
  // One semitone down from the lowest string's open pluck is below every string, so the note is
  // raised an octave to D#3 and the warning says so.
  const Rearranged low = Transpose(Of(Recs{{0, 22, pluck}, {4, 6, 255}}), -1);
  ASSERT_EQ(low.warnings.size(), 1u);
  EXPECT_EQ(low.warnings[0].rule, "D#2 lies below the low E string; played D#3");
  const Rearranged cut =
      Transpose(Of(Recs{{0, 6, 5}, {0, 22, pluck}, {2, 21, pluck}, {6, 5, 255}}), -1);
  ASSERT_EQ(cut.warnings.size(), 1u);
  // The index is the input's: the third record, the pluck at tick 2, takes the string that still
  // rings.
  EXPECT_EQ(cut.warnings[0].index, 2u);
  EXPECT_EQ(cut.warnings[0].rule,
            "G#2 moves to string 6, where it cuts short the G#2 that rings there from tick 0");
  // D#4 from the open string 1 needs string 2, 3 or 4, and each is touched
  // for a harmonic while it rings: no string is free, and nothing moves.
  const Recs blocked = {{0, 17, pluck}, {5, 2, 1},      {5, 10, 6},     {5, 18, pluck},
                        {5, 3, 2},      {5, 11, 6},     {5, 19, pluck}, {5, 4, 2},
                        {5, 12, 6},     {5, 20, pluck}, {10, 1, 255}};
  const Rearranged r = Transpose(Of(blocked), -1);
  ASSERT_EQ(r.errors.size(), 1u);
  // The error is reported at the first record, the pluck whose note cannot move.
  EXPECT_EQ(r.errors[0].index, 0u);
  EXPECT_EQ(r.errors[0].rule,
            "fret 0 on string 1 would become fret -1, outside the string's frets 0 to 17, and "
            "no other string is free for D#4 from tick 0 to 10");
  // A note under a harmonic touch keeps its string.
  const Rearranged touched =
      Transpose(Of(Recs{{0, 13, 6}, {0, 5, 0}, {0, 21, pluck}, {4, 5, 255}}), -1);
  ASSERT_EQ(touched.errors.size(), 1u);
  // Only the rule's phrase is matched, not the whole message.
  EXPECT_NE(touched.errors[0].rule.find("a note under a harmonic touch stays on its string"),
            std::string::npos);
}

TEST(Transpose, KeepsTimesAndBendsAndMovesBendsWithTheirNote) {
  const uint8_t pluck = PluckParam(3, 5);
  // Entries read as {Offset, Bend, Cents}. tick is a record exactly on its tick; bendBack is a
  // bend to 0 cents at offset 0.
  const RecordFine tick{}, bendBack{0, true, 0};
  const struct {
    const char* what;
    Recs in;
    std::vector<RecordFine> inFine;
    int32_t semitones;
    Recs out;
    std::vector<RecordFine> outFine;
  } cases[] = {
      {"on its string: times between ticks and bends stay",
       {{0, 2, 5}, {0, 18, pluck}, {2, 34, 0}, {3, 34, 0}, {4, 2, 255}},
       {{1500}, {1500}, {10, true, 200}, bendBack, tick},
       3,
       {{0, 2, 8}, {0, 18, pluck}, {2, 34, 0}, {3, 34, 0}, {4, 2, 255}},
       {{1500}, {1500}, {10, true, 200}, bendBack, tick}},
      {"a bend of string 7, which the player refuses, stays as it is",
       {{0, 2, 5}, {0, 18, pluck}, {1, 39, 0}, {2, 2, 255}},
       {tick, tick, {0, true, 100}, tick},
       1,
       {{0, 2, 6}, {0, 18, pluck}, {1, 39, 0}, {2, 2, 255}},
       {tick, tick, {0, true, 100}, tick}},
      {"a note that leaves its string takes its bends along",
       {{0, 4, 255}, {0, 5, 10}, {0, 21, pluck}, {2, 37, 0}, {3, 37, 0}, {4, 5, 255}, {8, 4, 255}},
       {tick, tick, tick, {500, true, 100}, bendBack, tick, tick},
       3,
       {{0, 4, 255}, {0, 3, 3}, {0, 19, pluck}, {2, 35, 0}, {3, 35, 0}, {4, 3, 255}, {8, 4, 255}},
       {tick, tick, tick, {500, true, 100}, bendBack, tick, tick}},
      {"a bend it never let go of: the next note on the string it left is bent again",
       {{0, 4, 255},
        {0, 5, 10},
        {0, 21, pluck},
        {2, 37, 0},
        {4, 5, 255},
        {8, 4, 255},
        {10, 5, 2},
        {10, 21, pluck},
        {12, 5, 255}},
       {tick, tick, tick, {0, true, 100}, tick, tick, {700}, {700}, tick},
       3,
       {{0, 4, 255},
        {0, 3, 3},
        {0, 19, pluck},
        {2, 35, 0},
        {4, 3, 255},
        {8, 4, 255},
        {10, 37, 0},
        {10, 5, 5},
        {10, 21, pluck},
        {12, 5, 255}},
       {tick, tick, tick, {0, true, 100}, tick, tick, {700, true, 100}, {700}, {700}, tick}},
  };
  for (const auto& c : cases) {
    // The input's offsets and bends are loaded with its records.
    const Rearranged r = Transpose(Of(c.in, c.inFine), c.semitones);
    EXPECT_TRUE(r.errors.empty()) << c.what;
    EXPECT_TRUE(Same(r.records, c.out)) << c.what << ": " << Show(r.records);
    // In the last case the output gains a bend of 100 cents at tick 10 offset 700. It stands
    // before the next note on the string the bent note left, so that note sounds bent as in the
    // input.
    EXPECT_EQ(ShowFine(r.fine), ShowFine(c.outFine)) << c.what;
  }
  // Past what the string model keeps stable when bent, though its fret is not.
  const Rearranged unstable =
      Transpose(Of(Recs{{0, 1, 15}, {0, 17, pluck}, {1, 33, 0}, {2, 1, 255}},
                   {tick, tick, {0, true, 200}, tick}),
                1);
  ASSERT_EQ(unstable.errors.size(), 1u);
  EXPECT_EQ(unstable.errors[0].rule,
            "fret 15 on string 1 would become fret 16, where its bend up by 200 cents would not "
            "stay stable, and no other string bends G#5 so far");
}

TEST(Stretch, ScalesSamplesAndSaysWhereNotesMeet) {
  const auto name = [](size_t i) { return "record " + std::to_string(i + 1); };
  // A tick is 3000 samples in these cases: half of tick -3 is -1.5, stored as tick -2 plus 1500.
  // Doubled, tick 3 plus 2000 becomes 7 plus 1000, and tick 1 plus 1500 lands exactly on tick 3.
  const RecordFine tick{};
  const struct {
    const char* what;
    Recs in;
    std::vector<RecordFine> inFine;
    double factor;
    Recs out;
    std::vector<RecordFine> outFine;  // none: every record on a tick
  } cases[] = {
      {"ticks that land on ticks stay plain",
       {{0, 1, 0}, {4, 17, 0x35}, {10, 1, 255}},
       {},
       1.5,
       {{0, 1, 0}, {6, 17, 0x35}, {15, 1, 255}},
       {}},
      {"half a tick falls between two, also before tick 0",
       {{-3, 1, 0}, {10, 17, 0x35}, {11, 1, 255}, {12, 2, 0}},
       {},
       0.5,
       {{-2, 1, 0}, {5, 17, 0x35}, {5, 1, 255}, {6, 2, 0}},
       {{1500}, tick, {1500}, tick}},
      {"times between ticks scale by sample, and may land on one; bends keep their cents",
       {{1, 2, 5}, {2, 34, 0}, {3, 18, 0x35}},
       {{1500}, {0, true, -150}, {2000}},
       2,
       {{3, 2, 5}, {4, 34, 0}, {7, 18, 0x35}},
       {tick, {0, true, -150}, {1000}}},
      {"to the nearest sample, ties to even",
       {{0, 1, 0}, {0, 1, 0}},
       {{1}, {3}},
       0.5,
       {{0, 1, 0}, {0, 1, 0}},
       {tick, {2}}},
  };
  for (const auto& c : cases) {
    const Rearranged r = Stretch(Of(c.in, c.inFine), c.factor, name);
    // These cases must bring neither errors nor warnings.
    EXPECT_TRUE(r.errors.empty() && r.warnings.empty()) << c.what;
    EXPECT_TRUE(Same(r.records, c.out)) << c.what << ": " << Show(r.records);
    EXPECT_EQ(ShowFine(r.fine), ShowFine(c.outFine)) << c.what;
  }
  // At factor 0.0001, tick 10 becomes 3 samples and tick 11 becomes 3.3, rounded to 3, so both
  // land on tick 0 plus 3. The warning names the later record by its tick and the earlier one
  // through name(0), "record 1".
  const Rearranged met = Stretch(Of(Recs{{10, 17, 0x35}, {11, 1, 255}}), 0.0001, name);
  ASSERT_EQ(met.warnings.size(), 1u);
  EXPECT_EQ(met.warnings[0].rule,
            "tick 11 and tick 10 (record 1) on string 1 both land on tick 0+3; they now take "
            "effect together, in stored order");
  const Rearranged far =
      Stretch(Of(Recs{{0, 1, 0}, {16384, 1, 0}, {-16385, 1, 0}, {16384, 1, 0}, {16383, 1, 0}},
                 {tick, tick, tick, {1000}, {2999}}),
              2, name);
  ASSERT_EQ(far.errors.size(), 3u);
  ASSERT_EQ(far.records.size(), 2u);
  EXPECT_EQ(far.records[1].Time, 32767);
  EXPECT_EQ(far.fine[1].Offset, 2998);
  EXPECT_EQ(far.errors[0].rule, "tick 16384 would become tick 32768, past the last tick 32767");
  EXPECT_EQ(far.errors[1].rule,
            "tick -16385 would become tick -32770, before the first tick -32768");
  EXPECT_EQ(far.errors[2].rule,
            "tick 16384+1000 would become tick 32768+2000, past the last tick 32767");
}

}  // namespace
}  // namespace zelvanor
