#include "notation/midi_out.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

#include "notation/fingering.h"
#include "notation/hand.h"
#include "notation/midi_file.h"
#include "notation/midi_import.h"
#include "notation/tab.h"
#include "perform/due_records.h"
#include "resources/score.h"
#include "score/pitch.h"
#include "score/song.h"
#include "score/validate.h"
#include "synth/strings.h"
#include "tests/score_bytes.h"

namespace zelvanor {
namespace {

using test::Rec;
using test::ScoreBytes;

// What a score sounds: each pluck's tick, pitch and amplitude, with the
// string that plays it; dead notes and silent plucks left out.
struct Sound {
  int32_t tick, note, amplitude, string;
  bool operator<(const Sound& o) const {
    return std::tie(tick, note, amplitude) < std::tie(o.tick, o.note, o.amplitude);
  }
};

std::vector<Sound> SoundsOf(std::span<const uint8_t> bytes) {
  Song song;
  LoadSong(song, bytes);
  std::array<int32_t, kStringCount + 1> fret{}, touch{};
  std::vector<Sound> out;
  ForEachAppliedRecord(song, [&](int32_t i, int32_t n) {
    const SongEvent& e = song.Events[static_cast<size_t>(i)];
    const int32_t s = StringOf(e.Cmd);
    if (KindOf(e.Cmd) == CmdKind::Fret) fret[s] = e.Param;
    if (KindOf(e.Cmd) == CmdKind::Harmonic) touch[s] = e.Param;
    const std::optional<int32_t> note = SoundingNote(s, fret[s], touch[s]);
    if (KindOf(e.Cmd) == CmdKind::Pluck && note && PluckAmplitude(e.Param) > 0) {
      out.push_back({n / kSamplesPerTick, *note, PluckAmplitude(e.Param), s});
    }
  });
  std::stable_sort(out.begin(), out.end());
  return out;
}

TEST(MidiOut, EveryAmplitudeSurvivesTheVelocity) {
  for (int32_t a = 1; a <= 15; ++a) EXPECT_EQ(AmplitudeOfVelocity(VelocityOfAmplitude(a)), a);
  EXPECT_EQ(AmplitudeOfVelocity(127), 15);
  EXPECT_EQ(AmplitudeOfVelocity(1), 1);
}

TEST(MidiOut, TracksPerStringNotesEndAtMuteFretOrPluck) {
  const std::vector<uint8_t> score = ScoreBytes({
      Rec{0, FretCmd(2), 5},  // E4 on string 2
      Rec{0, PluckCmd(2), PluckParam(3, 15)},
      Rec{4, FretCmd(2), 7},  // a fret change ends it
      Rec{6, PluckCmd(2), PluckParam(3, 1)},
      Rec{8, PluckCmd(2), PluckParam(3, 8)},  // a pluck ends the one before
      Rec{10, FretCmd(2), kMuteFret},
      Rec{12, PluckCmd(2), PluckParam(3, 8)},  // a dead note: left out
      Rec{12, HarmonicCmd(6), 6},
      Rec{12, PluckCmd(6), PluckParam(3, 4)},  // E3, the octave harmonic
      Rec{20, kNoEffectCmd, 0},
  });
  const std::vector<uint8_t> midi = ScoreToMidi(score);
  const MidiFile f = ReadMidiFile(midi);
  ASSERT_FALSE(f.error) << f.error->what;
  EXPECT_EQ(f.format, 1);
  EXPECT_EQ(f.tracks, 7);
  const MidiClock clock(f);
  const struct {
    int32_t channel, key, velocity;
    double on, off;  // seconds
  } expected[] = {
      {2, 64, 127, 0, 4},
      {2, 66, 33, 6, 8},
      {2, 66, 93, 8, 10},
      {6, 52, 66, 12, 20 + 7.35},
  };
  ASSERT_EQ(f.notes.size(), std::size(expected));
  const double tick = kSamplesPerTick / static_cast<double>(kSampleRate);
  for (size_t i = 0; i < f.notes.size(); ++i) {
    const MidiNote& n = f.notes[i];
    EXPECT_EQ(n.channel, expected[i].channel) << i;
    EXPECT_EQ(n.track, expected[i].channel + 1) << i;
    EXPECT_EQ(n.key, expected[i].key) << i;
    EXPECT_EQ(n.velocity, expected[i].velocity) << i;
    EXPECT_NEAR(clock.Seconds(n.on), expected[i].on * tick, 1e-9) << i;
    EXPECT_NEAR(clock.Seconds(n.off), expected[i].off * tick, 1e-9) << i;
  }
  // The score's last tick keeps its time to the microsecond.
  EXPECT_NEAR(clock.Seconds(32767 * 20), 32767 * tick, 1e-6);
}

TEST(MidiOut, EveryNoteOnEndsOnItsTick) {
  // Records of one string on one tick keep their order in the file: a note
  // plucked and damped on one tick is a note-on and then its note-off.
  const struct {
    const char* name;
    std::vector<uint8_t> score;
    std::vector<std::pair<int64_t, int64_t>> notes;  // MIDI ticks
  } cases[] = {
      {"pluck, then mute",
       ScoreBytes({Rec{0, FretCmd(2), 5}, Rec{10, PluckCmd(2), PluckParam(3, 8)},
                   Rec{10, FretCmd(2), kMuteFret}, Rec{20, FretCmd(2), 5},
                   Rec{20, PluckCmd(2), PluckParam(3, 8)}}),
       {{200, 200}, {400, 547}}},
      {"pluck, then pluck again",
       ScoreBytes({Rec{10, PluckCmd(2), PluckParam(3, 8)}, Rec{10, PluckCmd(2), PluckParam(3, 4)},
                   Rec{20, FretCmd(2), kMuteFret}}),
       {{200, 200}, {200, 400}}},
  };
  for (const auto& c : cases) {
    const MidiFile f = ReadMidiFile(ScoreToMidi(c.score));
    ASSERT_FALSE(f.error) << c.name << ": " << f.error->what;
    std::vector<std::pair<int64_t, int64_t>> notes;
    for (const MidiNote& n : f.notes) notes.push_back({n.on, n.off});
    EXPECT_EQ(notes, c.notes) << c.name;
  }
}

// `midi` then `import` of a score: a score the player takes, with every
// pluck back at its tick with its pitch and strength, fingered for one
// hand. Counts in `kept` the plucks back on their own string.
ImportedScore ExpectItComesBack(std::span<const uint8_t> score, size_t& kept) {
  ImportedScore back = ImportMidi(ScoreToMidi(score));
  if (back.error) {
    ADD_FAILURE() << back.error->what;
    return back;
  }
  const std::vector<uint8_t> bytes = RecordBytes(back.records);
  EXPECT_EQ(ValidateSong(bytes), std::nullopt);
  const std::vector<Sound> before = SoundsOf(score), after = SoundsOf(bytes);
  EXPECT_EQ(after.size(), before.size());
  // Wherever it plucks, one hand holds what rings there.
  for (const HandMoment& m : HandMoments(bytes)) EXPECT_LE(m.span, kHandSpan) << "tick " << m.tick;
  kept = 0;
  for (size_t i = 0; i < std::min(before.size(), after.size()); ++i) {
    EXPECT_EQ(after[i].tick, before[i].tick) << i;
    EXPECT_EQ(after[i].note, before[i].note) << i;
    EXPECT_EQ(after[i].amplitude, before[i].amplitude) << i;
    kept += after[i].string == before[i].string;
  }
  return back;
}

TEST(MidiOut, ThePieceComesBackWithTheSameNotesAtTheSameTicks) {
  const std::span<const uint8_t> piece = EmbeddedScore();
  size_t kept = 0;
  ExpectItComesBack(piece, kept);
  const size_t plucks = SoundsOf(piece).size();
  std::printf("strings kept on the way out and back: %zu of %zu plucks (%.0f%%)\n", kept, plucks,
              100.0 * static_cast<double>(kept) / static_cast<double>(plucks));
}

TEST(MidiOut, AScoreToItsLastTickComesBack) {
  // Notes ring past tick 32767 into the score's tail: cut there, and the
  // one on the last tick rings with the score's end, as it did.
  const std::vector<uint8_t> score = ScoreBytes({
      Rec{32700, FretCmd(6), 3},
      Rec{32700, PluckCmd(6), PluckParam(3, 8)},
      Rec{32765, PluckCmd(1), PluckParam(3, 8)},
      Rec{32767, FretCmd(2), 1},
      Rec{32767, PluckCmd(2), PluckParam(3, 8)},
  });
  size_t kept = 0;
  const ImportedScore back = ExpectItComesBack(score, kept);
  ASSERT_FALSE(back.records.empty());
  EXPECT_EQ(back.records.back().Time, 32767);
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
  EXPECT_EQ(ScoreToTab(score),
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
  const std::string tab = ScoreToTab(RecordBytes(recs));
  size_t lines = 0, at = 0;
  for (size_t end; (end = tab.find('\n', at)) != std::string::npos; at = end + 1, ++lines) {
    EXPECT_LE(end - at, static_cast<size_t>(kTabWidth));
  }
  EXPECT_EQ(tab.rfind("tick 0\n", 0), 0u);
  EXPECT_NE(tab.find("\ntick 50\n"), std::string::npos) << tab;
}

}  // namespace
}  // namespace zelvanor
