#include "notation/midi_import.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "notation/fingering.h"
#include "notation/hand.h"
#include "notation/midi_file.h"
#include "perform/due_records.h"
#include "score/pitch.h"
#include "score/song.h"
#include "score/text_score.h"
#include "score/validate.h"
#include "synth/strings.h"
#include "tests/midi_bytes.h"

namespace zelvanor {
namespace {

std::vector<uint8_t> Fixture(const std::string& name) {
  std::ifstream in(std::string(ZELVANOR_SOURCE_DIR) + "/tests/midi/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Files made by abc2midi and lilypond: every note of the file is plucked at
// its tick with its pitch (or an octave away where the import warned),
// read back from the text the import wrote, through the score's own decoder.
TEST(ImportMidi, RealFilesSoundEveryNoteAtItsTick) {
  for (const char* name : {"scarborough.mid", "amazing-grace.mid", "ode-to-joy.mid"}) {
    const std::vector<uint8_t> file = Fixture(name);
    ASSERT_FALSE(file.empty()) << name;
    const ImportedScore score = ImportMidi(file);
    ASSERT_FALSE(score.error) << name << ": " << score.error->what;
    const TextScore text = CompileTextScore(score.text);
    ASSERT_FALSE(text.error) << name;
    const std::vector<uint8_t> bytes = RecordBytes(text.records);
    EXPECT_EQ(bytes, RecordBytes(score.records));
    EXPECT_EQ(ValidateSong(bytes), std::nullopt) << name;

    // What the score plays, tick and pitch class; and what the file asks.
    Song song;
    LoadSong(song, bytes);
    std::array<int32_t, kStringCount + 1> fret{}, touch{};
    std::set<std::pair<int32_t, int32_t>> played, exact;
    std::map<int32_t, int32_t> plucksAt;
    ForEachAppliedRecord(song, [&](int32_t i, int32_t n) {
      const SongEvent& e = song.Events[static_cast<size_t>(i)];
      const int32_t s = StringOf(e.Cmd);
      if (KindOf(e.Cmd) == CmdKind::Fret) fret[s] = e.Param;
      if (KindOf(e.Cmd) == CmdKind::Harmonic) touch[s] = e.Param;
      if (KindOf(e.Cmd) != CmdKind::Pluck) return;
      const std::optional<int32_t> note = SoundingNote(s, fret[s], touch[s]);
      ASSERT_TRUE(note) << name << ": a dead note";
      const int32_t tick = n / kSamplesPerTick;
      exact.insert({tick, *note + kMidiKeyOfNote0});
      played.insert({tick, (*note + kMidiKeyOfNote0) % 12});
      EXPECT_LE(++plucksAt[tick], kStringCount);
    });
    const MidiFile midi = ReadMidiFile(file);
    const MidiClock clock(midi);
    size_t same = 0;
    for (const MidiNote& m : midi.notes) {
      const int32_t tick = static_cast<int32_t>(std::nearbyint(clock.Seconds(m.on) * 14.7));
      // A chord note the hand could not hold is left out, with a warning.
      const bool found = played.count({tick, m.key % 12}) > 0;
      if (!found) {
        EXPECT_FALSE(score.warnings.empty()) << name << " key " << m.key << " at " << tick;
      }
      same += exact.count({tick, m.key}) > 0;
    }
    // Octave moves are the exception.
    EXPECT_GE(same * 10, midi.notes.size() * 8) << name;
  }
}

TEST(ImportMidi, RealFilesFitOneHandWhereverSomethingIsPlucked) {
  // The fretted notes struck and still ringing, with the strings left
  // ringing or not, within the hand's span (notation/hand.h).
  for (const char* name : {"scarborough.mid", "amazing-grace.mid", "ode-to-joy.mid"}) {
    for (const bool letRing : {false, true}) {
      ImportOptions options;
      options.letRing = letRing;
      const ImportedScore score = ImportMidi(Fixture(name), options);
      ASSERT_FALSE(score.error) << name;
      for (const HandMoment& m : HandMoments(RecordBytes(score.records))) {
        EXPECT_LE(m.span, kHandSpan)
            << name << (letRing ? " left ringing" : "") << ", tick " << m.tick;
      }
    }
  }
}

TEST(ImportMidi, LimitsStretchAndLetRing) {
  using test::Header;
  using test::Track;
  using test::operator+;
  // One C4, a quarter note long at 120 a minute, after 1000 quarter notes
  // (500 s, tick 7350).
  const test::Bytes file = Header(0, 1, 1) + Track({0x87, 0x68, 0x90, 60, 127, 0x01, 0x80, 60, 0});
  ImportOptions options;
  ImportedScore s = ImportMidi(file, options);
  ASSERT_FALSE(s.error);
  ASSERT_EQ(s.records.size(), 3u);  // fret, pluck, mute
  EXPECT_EQ(s.records[1].Time, 7350);
  EXPECT_EQ(s.records[1].Param, PluckParam(kDefaultPluckPoint, 15));
  EXPECT_EQ(s.records[2].Time, 7357);
  EXPECT_EQ(s.records[2].Param, kMuteFret);
  options.stretch = 4.5;  // past tick 32767
  s = ImportMidi(file, options);
  ASSERT_TRUE(s.error);
  EXPECT_EQ(s.error->offset, 24u);
  EXPECT_EQ(s.error->what,
            "the note at 251:1 falls at score tick 33075, past the score's last tick 32767 "
            "(about 37 minutes); a smaller --stretch may fit it");
  options.stretch = 0.5;
  options.letRing = true;
  options.pluckPoint = 7;
  s = ImportMidi(file, options);
  ASSERT_FALSE(s.error);
  EXPECT_EQ(s.records[1].Time, 3675);
  EXPECT_EQ(s.records[1].Param, PluckParam(7, 15));
}

TEST(ImportMidi, NotesAtTheScoresEndEndWithIt) {
  using test::Delta;
  using test::Header;
  using test::Track;
  using test::operator+;
  // 147 ticks a quarter at 120 a minute: score tick t is MIDI tick 20 t.
  const auto note = [](int32_t on, int32_t off) {
    return Header(0, 1, 147) +
           Track(Delta(static_cast<uint32_t>(on)) + test::Bytes{0x90, 60, 100} +
                 Delta(static_cast<uint32_t>(off - on)) + test::Bytes{0x80, 60, 0});
  };
  const struct {
    const char* name;
    int32_t on, off;  // MIDI ticks
    int32_t pluck;
    std::optional<int32_t> mute;
    size_t warnings;
  } cases[] = {
      {"a short note on the last tick rings with the score's end", 655340, 655345, 32767, {}, 0},
      {"a long note on the last tick too, cut", 655340, 700000, 32767, {}, 1},
      {"a note into the tail is damped on the last tick", 655300, 655480, 32765, 32767, 1},
      {"a note to the last tick keeps its end", 655000, 655340, 32750, 32767, 0},
  };
  for (const auto& c : cases) {
    const ImportedScore s = ImportMidi(note(c.on, c.off));
    ASSERT_FALSE(s.error) << c.name << ": " << s.error->what;
    EXPECT_EQ(ValidateSong(RecordBytes(s.records)), std::nullopt) << c.name;
    std::optional<int32_t> pluck, mute;
    for (const SongEvent& e : s.records) {
      if (KindOf(e.Cmd) == CmdKind::Pluck) pluck = e.Time;
      if (KindOf(e.Cmd) == CmdKind::Fret && e.Param == kMuteFret) mute = e.Time;
    }
    EXPECT_EQ(pluck, c.pluck) << c.name;
    EXPECT_EQ(mute, c.mute) << c.name;
    ASSERT_EQ(s.warnings.size(), c.warnings) << c.name;
    for (const std::string& w : s.warnings) {
      EXPECT_NE(w.find(": C4 sounds past the score's last tick 32767; cut there"),
                std::string::npos)
          << w;
    }
  }
  // Struck past the last tick: refused, at the note-on's bar.
  const ImportedScore late = ImportMidi(note(655360, 655400));
  ASSERT_TRUE(late.error);
  EXPECT_EQ(late.error->offset, 25u);
  EXPECT_EQ(late.error->what,
            "the note at 1115:3.23 falls at score tick 32768, past the score's "
            "last tick 32767 (about 37 minutes)");
}

}  // namespace
}  // namespace zelvanor
