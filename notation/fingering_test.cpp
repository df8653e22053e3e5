#include "notation/fingering.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "score/pitch.h"
#include "synth/strings.h"

namespace zelvanor {
namespace {

// MIDI keys to the note numbers the strings count in.
int32_t Key(int32_t midi) { return midi - kMidiKeyOfNote0; }

std::vector<TimedNote> Chord(std::vector<int32_t> keys, int32_t on = 0, int32_t off = 10) {
  std::vector<TimedNote> out;
  for (const int32_t k : keys) out.push_back({on, off, Key(k), 8, on});
  return out;
}

std::vector<TimedNote> Melody(std::vector<int32_t> keys, int32_t each = 4) {
  std::vector<TimedNote> out;
  for (size_t i = 0; i < keys.size(); ++i) {
    const int32_t on = static_cast<int32_t>(i) * each;
    out.push_back({on, on + each, Key(keys[i]), 8, on});
  }
  return out;
}

// What every fingering keeps: the pitch, one note per string at a time, no
// unstable fret, and wherever something is struck, the fretted notes
// sounding there (struck then or still ringing) within the hand's span and
// under its fingers: the measure notation/hand.h takes of a score.
void ExpectPlayable(const Fingering& f) {
  std::map<int32_t, std::vector<const FingeredNote*>> byString;
  std::set<int32_t> struck;
  for (const FingeredNote& n : f.notes) {
    const Placement& p = n.at;
    EXPECT_EQ(SoundingNote(p.string, p.fret, p.touch), n.note.note);
    EXPECT_LE(p.fret, MaxFret(p.string));
    EXPECT_TRUE(FretIsStable(p.string, p.fret, StoredInvLn2()));
    byString[p.string].push_back(&n);
    struck.insert(n.note.on);
  }
  for (const auto& [s, notes] : byString) {
    for (size_t i = 1; i < notes.size(); ++i) {
      EXPECT_LE(notes[i - 1]->note.off, notes[i]->note.on) << "string " << s;
      EXPECT_LT(notes[i - 1]->note.on, notes[i]->note.on) << "string " << s;
    }
  }
  for (const int32_t tick : struck) {
    int32_t low = 99, high = 0;
    std::set<int32_t> frets;  // each needs a finger at least
    for (const FingeredNote& n : f.notes) {
      if (n.note.on > tick || n.note.off <= tick || n.at.fret == 0 || n.at.touch) continue;
      low = std::min(low, n.at.fret), high = std::max(high, n.at.fret);
      frets.insert(n.at.fret);
    }
    if (high) {
      EXPECT_LE(high - low, kHandSpan) << "tick " << tick;
    }
    EXPECT_LE(frets.size(), static_cast<size_t>(kFingers)) << "tick " << tick;
  }
}

using Places = std::vector<std::pair<int32_t, int32_t>>;  // string, fret, low note first

Places PlacesOf(const Fingering& f) {
  Places out;
  for (const FingeredNote& n : f.notes) out.push_back({n.at.string, n.at.fret});
  return out;
}

TEST(Fingering, ChordsInOpenPosition) {
  const struct {
    const char* name;
    std::vector<int32_t> keys;
    Places places;
  } cases[] = {
      {"E minor", {40, 47, 52, 55, 59, 64}, {{6, 0}, {5, 2}, {4, 2}, {3, 0}, {2, 0}, {1, 0}}},
      {"C major", {48, 52, 55, 60, 64}, {{5, 3}, {4, 2}, {3, 0}, {2, 1}, {1, 0}}},
      {"A major", {45, 52, 57, 61, 64}, {{5, 0}, {4, 2}, {3, 2}, {2, 2}, {1, 0}}},
      {"G major", {43, 47, 50, 55, 59, 67}, {{6, 3}, {5, 2}, {4, 0}, {3, 0}, {2, 0}, {1, 3}}},
  };
  for (const auto& c : cases) {
    const Fingering f = ChooseFingering(Chord(c.keys));
    ExpectPlayable(f);
    EXPECT_EQ(PlacesOf(f), c.places) << c.name;
    EXPECT_TRUE(f.warnings.empty()) << c.name;
  }
}

TEST(Fingering, ChordsTheHandCanAndCannotHold) {
  const struct {
    const char* name;
    std::vector<int32_t> keys;
    size_t kept, warnings;
  } cases[] = {
      // One finger barres fret 1 across strings 6, 2 and 1, over strings
      // fretted higher.
      {"F major barre", {41, 48, 53, 57, 60, 65}, 6, 0},
      // A chord over the whole span: frets 1, 5 and 2.
      {"F2 D3 E3, stretched", {41, 50, 52}, 3, 0},
      // Frets 8-6-4-5-7 are five fingers: a voice goes.
      {"C3 Eb3 Gb3 C4 Gb4", {48, 51, 54, 60, 66}, 4, 1},
      // Frets 1-0-1-2-3-4: no barre across the open A string, so fret 1
      // takes two fingers.
      {"F2 A2 D#3 A3 D4 G#4", {41, 45, 51, 57, 62, 68}, 5, 1},
  };
  for (const auto& c : cases) {
    const Fingering f = ChooseFingering(Chord(c.keys));
    ExpectPlayable(f);
    EXPECT_EQ(f.notes.size(), c.kept) << c.name;
    EXPECT_EQ(f.warnings.size(), c.warnings) << c.name;
    for (const FingeringWarning& w : f.warnings) {
      EXPECT_NE(w.what.find("cannot be held by one hand"), std::string::npos) << w.what;
    }
  }
}

TEST(Fingering, TheHandMovesAsLittleAsItMustToHoldAChord) {
  const struct {
    int32_t hand, low, high, to;
  } cases[] = {
      // The first chord: the hand as low as it can be.
      {0, 2, 3, 1},
      {0, 3, 5, 2},
      // A chord over the whole span: the first finger on its lowest fret.
      {0, 1, 5, 1},
      {1, 5, 9, 5},
      {9, 5, 9, 5},
      // Down, not at all, up.
      {7, 3, 5, 3},
      {2, 3, 5, 2},
      {1, 3, 5, 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HandFor(c.hand, c.low, c.high), c.to) << c.hand << " " << c.low << "-" << c.high;
  }
}

TEST(Fingering, TwoOctaveScaleStaysLowAndMovesLittle) {
  const std::vector<int32_t> scale = {48, 50, 52, 53, 55, 57, 59, 60, 62, 64, 65, 67, 69, 71, 72};
  const Fingering f = ChooseFingering(Melody(scale));
  ExpectPlayable(f);
  ASSERT_EQ(f.notes.size(), scale.size());
  // The first position, with open strings, up to A4; the hand moves up once
  // for the last notes at most.
  for (size_t i = 0; i < 12; ++i) EXPECT_LE(f.notes[i].at.fret, 3) << i;
  int moves = 0;
  for (size_t i = 1; i < f.notes.size(); ++i) {
    moves += std::abs(f.notes[i].at.fret - f.notes[i - 1].at.fret) > kHandSpan;
  }
  EXPECT_LE(moves, 1);
}

TEST(Fingering, HighMelodyStaysOnTheTopString) {
  // E5 F#5 G5 A5 G5 F#5 E5: above the twelfth fret.
  const Fingering f = ChooseFingering(Melody({76, 78, 79, 81, 79, 78, 76}));
  ExpectPlayable(f);
  for (const FingeredNote& n : f.notes) EXPECT_GE(n.at.fret, 12);
  EXPECT_TRUE(f.warnings.empty());
}

TEST(Fingering, OutOfRangeNotesMoveOrBecomeHarmonics) {
  const struct {
    int32_t key;
    int32_t played;  // key sounded
    bool harmonic;
    size_t warnings;
  } cases[] = {
      {28, 40, false, 1},  // E1: up an octave to the low string
      {83, 83, true, 0},   // B5: a harmonic (of string 1 or 2)
      {95, 95, true, 0},   // B6: two octaves and a fifth over the top E
      {93, 81, false, 1},  // A6 sounds on no string: down an octave to A5, fretted
  };
  for (const auto& c : cases) {
    const Fingering f = ChooseFingering(Chord({c.key}));
    ExpectPlayable(f);
    ASSERT_EQ(f.notes.size(), 1u);
    EXPECT_EQ(f.notes[0].note.note, Key(c.played)) << c.key;
    EXPECT_EQ(f.notes[0].at.touch != 0, c.harmonic) << c.key;
    EXPECT_EQ(f.warnings.size(), c.warnings) << c.key;
  }
}

TEST(Fingering, RingingBassKeepsItsString) {
  // A held A2 bass under a melody that could use string 5.
  std::vector<TimedNote> notes = {{0, 32, Key(45), 8, 0}};
  for (int32_t i = 0; i < 8; ++i) notes.push_back({i * 4, i * 4 + 4, Key(i % 2 ? 52 : 50), 8, i});
  const Fingering f = ChooseFingering(notes);
  ExpectPlayable(f);
  EXPECT_EQ(f.notes[0].at.string, 5);
  EXPECT_EQ(f.notes[0].note.off, 32);  // never cut
  EXPECT_TRUE(f.warnings.empty());
}

TEST(Fingering, NotesStillRingingAreFingeredAroundOrLetGo) {
  const struct {
    const char* name;
    bool letRing;
    std::vector<TimedNote> notes;
    Places places;
    std::vector<int32_t> offs;
    std::string warning;  // empty for none
  } cases[] = {
      // On string 1 at fret 4, G#4 would leave A4 six frets away on string 2.
      {"G#4 under a ringing A4: A4 fret 5, G#4 on the next string",
       false,
       {{0, 30, Key(69), 8, 0}, {4, 34, Key(68), 8, 4}},
       {{1, 5}, {2, 9}},
       {30, 34},
       ""},
      // D5 has no fret within four of the bass's.
      {"D5 over a ringing F2: the bass let go",
       false,
       {{0, 20, Key(41), 8, 0}, {4, 8, Key(74), 8, 4}},
       {{6, 1}, {1, 10}},
       {4, 8},
       "F2 on string 6 (fret 1) let go for D5: one hand cannot hold them together"},
      {"left ringing past its end, the same",
       true,
       {{0, 2, Key(41), 8, 0}, {4, 8, Key(74), 8, 4}},
       {{6, 1}, {1, 10}},
       {4, 8},
       "F2 left ringing on string 6 (fret 1) let go for D5: one hand cannot hold them together"},
      // Left ringing, each note sounds until its string is needed, or the end.
      {"left ringing, a melody on one string and a bass",
       true,
       {{0, 2, Key(40), 8, 0}, {0, 2, Key(64), 8, 0}, {4, 6, Key(65), 8, 4}},
       {{6, 0}, {1, 0}, {1, 1}},
       {6, 4, 6},
       ""},
  };
  for (const auto& c : cases) {
    const Fingering f = ChooseFingering(c.notes, c.letRing);
    ExpectPlayable(f);
    EXPECT_EQ(PlacesOf(f), c.places) << c.name;
    std::vector<int32_t> offs;
    for (const FingeredNote& n : f.notes) offs.push_back(n.note.off);
    EXPECT_EQ(offs, c.offs) << c.name;
    if (c.warning.empty()) {
      EXPECT_TRUE(f.warnings.empty()) << c.name << ": " << f.warnings[0].what;
    } else {
      ASSERT_EQ(f.warnings.size(), 1u) << c.name;
      EXPECT_EQ(f.warnings[0].what, c.warning) << c.name;
      EXPECT_EQ(f.warnings[0].source, 4) << c.name << ": where the hand lets go";
    }
  }
}

TEST(Fingering, CrowdedChordsAndCollisionsAreWarned) {
  // Seven notes at once, and a unison.
  Fingering f = ChooseFingering(Chord({40, 45, 50, 55, 59, 64, 69}));
  ExpectPlayable(f);
  EXPECT_EQ(f.notes.size(), 6u);
  EXPECT_EQ(f.warnings.size(), 1u);
  f = ChooseFingering(Chord({60, 60}));
  EXPECT_EQ(f.notes.size(), 1u);
  EXPECT_EQ(f.warnings.size(), 1u);
}

TEST(Fingering, RandomMusicIsAlwaysPlayable) {
  std::mt19937 rng(20);
  std::vector<TimedNote> notes;
  for (int32_t i = 0; i < 600; ++i) {
    const int32_t on = static_cast<int32_t>(rng() % 400);
    notes.push_back(
        {on, on + 1 + static_cast<int32_t>(rng() % 12), static_cast<int32_t>(rng() % 80), 8, on});
  }
  ExpectPlayable(ChooseFingering(notes));
  ExpectPlayable(ChooseFingering(notes, true));
}

}  // namespace
}  // namespace zelvanor
