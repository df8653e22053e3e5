#include "notation/midi_import.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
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
#include "score/held_strings.h"
#include "score/pitch.h"
#include "score/song.h"
#include "score/text_score.h"
#include "score/validate.h"
#include "synth/strings.h"
#include "tests/midi_bytes.h"
#include "tests/support.h"

namespace zelvanor {
namespace {

using test::AddNote;
using test::Bytes;
using test::Control;
using test::Header;
using test::operator+;
using test::TimedEvent;
using test::TrackAt;
using test::Wheel;

std::vector<uint8_t> Fixture(const std::string& name) {
  std::ifstream in(std::string(ZELVANOR_SOURCE_DIR) + "/tests/midi/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// One track of the events in a format 0 file, `division` ticks a quarter.
Bytes FileOf(int division, std::vector<TimedEvent> events) {
  return Header(0, 1, division) + TrackAt(std::move(events));
}

// The text the import wrote holds its records and their fine parts, in
// time order, and the player takes them.
void ExpectTextIsTheScore(const ImportedScore& s, const std::string& name) {
  const TextScore text = CompileTextScore(s.text);
  ASSERT_FALSE(text.error) << name << ": " << text.error->message;
  EXPECT_EQ(RecordBytes(text.records), RecordBytes(s.records)) << name;
  ASSERT_EQ(text.fine.size(), s.fine.size()) << name;
  for (size_t i = 0; i < s.fine.size(); ++i) {
    EXPECT_EQ(text.fine[i].Offset, s.fine[i].Offset) << name << " record " << i;
    EXPECT_EQ(text.fine[i].Bend, s.fine[i].Bend) << name << " record " << i;
    EXPECT_EQ(text.fine[i].Cents, s.fine[i].Cents) << name << " record " << i;
  }
  const Song song = SongOf(s);
  for (size_t i = 1; i < song.Events.size(); ++i)
    EXPECT_LE(RecordSample(song, i - 1), RecordSample(song, i)) << name << " record " << i;
  const std::vector<SongProblem> problems = ListSongProblems(RecordBytes(s.records), 1, s.fine);
  EXPECT_TRUE(problems.empty()) << name << ": " << problems.front().message;
}

// What the score does, as the player applies it: each pluck with the note
// it sounds and where its string next stops (a mute, another fret or
// pluck; the song's length for none), and each bend.
struct Pluck {
  int32_t sample, string, note, end;
};
struct Bent {
  int32_t sample, string, cents;
};
struct Played {
  std::vector<Pluck> plucks;
  std::vector<Bent> bends;
};

Played Play(const Song& song) {
  Played out;
  HeldStrings held;
  std::array<std::optional<size_t>, kStringCount + 1> sounding;  // its pluck
  ForEachAppliedRecord(song, [&](int32_t i, int32_t n) {
    const SongEvent& e = song.Events[static_cast<size_t>(i)];
    const int32_t s = StringOf(e.Cmd);
    if (IsBendRecord(song, static_cast<size_t>(i))) {
      out.bends.push_back({n, s, song.Fine[static_cast<size_t>(i)].Cents});
      return;
    }
    if (s < 1 || s > kStringCount || KindOf(e.Cmd) == CmdKind::None) return;
    if (KindOf(e.Cmd) != CmdKind::Harmonic && sounding[s]) {
      out.plucks[*sounding[s]].end = n;
      sounding[s].reset();
    }
    held.Apply(e);
    if (PluckedString(e)) {
      sounding[s] = out.plucks.size();
      out.plucks.push_back({n, s, held.Sounding(s).value_or(-1), song.SongLength});
    }
  });
  return out;
}

// A MIDI tick's time in samples as an exact fraction, through the tempo
// map one tempo after another: microseconds times ticksPerQuarter, each
// tick at its own tempo, then 441/10000 samples a microsecond.
struct Fraction {
  int64_t num, den;
};
Fraction ExactSample(const MidiFile& f, int64_t tick) {
  int64_t micros = 0, at = 0;  // times ticksPerQuarter
  int32_t tempo = 500000;
  for (const MidiTempo& t : f.tempos) {
    if (t.tick >= tick) break;
    micros += (t.tick - at) * tempo;
    at = t.tick;
    tempo = t.microsPerQuarter;
  }
  micros += (tick - at) * tempo;
  return {micros * 441, int64_t{f.ticksPerQuarter} * 10000};
}
// Its nearest sample, half up.
int32_t Nearest(Fraction x) { return static_cast<int32_t>((2 * x.num + x.den) / (2 * x.den)); }

// Every note-on and note-off at the sample nearest its time through every
// tempo change, played as slow as asked: never more than half a sample
// off, and, where stretch is 1, exactly the nearest.
TEST(ImportMidi, PlacesEveryNoteAtItsNearestSampleThroughTempoChanges) {
  // 437 ticks a quarter and tempos that divide nothing evenly; two tempos
  // on one tick (the last holds); a note on each side of each change, and
  // some more than five minutes in.
  std::vector<TimedEvent> events = {
      {0, test::Tempo(500000)},    {1000, test::Tempo(432101)}, {2500, test::Tempo(1234567)},
      {4000, test::Tempo(600000)}, {4000, test::Tempo(700001)}, {100000, test::Tempo(250000)},
  };
  const std::vector<uint32_t> ons = {0,    333,  999,  1001,  2499,   2501,
                                     3999, 4000, 4321, 99999, 100000, 400000};
  for (size_t i = 0; i < ons.size(); ++i) {
    const uint32_t off = i + 1 < ons.size() ? std::min(ons[i] + 77, ons[i + 1]) : ons[i] + 77;
    AddNote(events, 1, 60 + static_cast<int>(i), ons[i], off);
  }
  const Bytes file = FileOf(437, events);
  const MidiFile midi = ReadMidiFile(file);
  ASSERT_FALSE(midi.error);
  for (const double stretch : {1.0, 1.5, 0.37}) {
    ImportOptions options;
    options.stretch = stretch;
    const ImportedScore s = ImportMidi(file, options);
    ASSERT_FALSE(s.error) << s.error->what;
    ExpectTextIsTheScore(s, "stretch " + std::to_string(stretch));
    const Played played = Play(SongOf(s));
    ASSERT_EQ(played.plucks.size(), midi.notes.size());
    for (size_t i = 0; i < midi.notes.size(); ++i) {
      const MidiNote& m = midi.notes[i];
      const Pluck& p = played.plucks[i];
      EXPECT_EQ(p.note, m.key - kMidiKeyOfNote0);
      for (const auto& [tick, sample] : {std::pair{m.on, p.sample}, {m.off, p.end}}) {
        const Fraction x = ExactSample(midi, tick);
        if (stretch == 1) {
          EXPECT_EQ(sample, Nearest(x)) << "tick " << tick;
        } else {
          const long double exact = static_cast<long double>(x.num) / x.den * stretch;
          EXPECT_LE(std::fabs(sample - exact), 0.5L + 1e-6L) << "tick " << tick << " x" << stretch;
        }
      }
    }
  }
}

// Files made by abc2midi and lilypond: every note of the file is plucked
// where it falls, at its nearest sample or on the grid its nearest tick,
// with its pitch (or an octave away where the import warned). Wherever
// something is plucked, one hand holds what rings there (notation/hand.h),
// with the strings left ringing or not.
TEST(ImportMidi, RealFilesSoundEveryNoteWhereItFalls) {
  for (const char* name : {"scarborough.mid", "amazing-grace.mid", "ode-to-joy.mid"}) {
    const std::vector<uint8_t> file = Fixture(name);
    ASSERT_FALSE(file.empty()) << name;
    const MidiFile midi = ReadMidiFile(file);
    const MidiClock clock(midi);
    for (const bool grid : {false, true}) {
      const std::string what = std::string(name) + (grid ? " on the grid" : "");
      ImportOptions options;
      options.grid = grid;
      const ImportedScore score = ImportMidi(file, options);
      ASSERT_FALSE(score.error) << what << ": " << score.error->what;
      ExpectTextIsTheScore(score, what);
      EXPECT_EQ(score.fine.empty(), grid) << what;

      std::set<std::pair<int32_t, int32_t>> played, exact;  // sample and pitch class, or key
      std::map<int32_t, int32_t> plucksAt;
      for (const Pluck& p : Play(SongOf(score)).plucks) {
        ASSERT_GE(p.note, 0) << what << ": a dead note";
        exact.insert({p.sample, p.note + kMidiKeyOfNote0});
        played.insert({p.sample, (p.note + kMidiKeyOfNote0) % 12});
        EXPECT_LE(++plucksAt[p.sample], kStringCount) << what;
      }
      size_t same = 0;
      for (const MidiNote& m : midi.notes) {
        const int32_t at =
            grid ? static_cast<int32_t>(std::nearbyint(clock.Seconds(m.on) * 14.7)) * 3000
                 : Nearest(ExactSample(midi, m.on));
        // A chord note the hand could not hold is left out, with a warning.
        if (!played.count({at, m.key % 12})) {
          EXPECT_FALSE(score.warnings.empty()) << what << " key " << m.key << " at " << at;
        }
        same += exact.count({at, m.key}) > 0;
      }
      // Octave moves are the exception.
      EXPECT_GE(same * 10, midi.notes.size() * 8) << what;

      for (const bool letRing : {false, true}) {
        options.letRing = letRing;
        for (const HandMoment& m : HandMoments(SongOf(ImportMidi(file, options)))) {
          EXPECT_LE(m.span, kHandSpan)
              << what << (letRing ? " left ringing" : "") << ", tick " << m.tick;
        }
      }
    }
  }
}

TEST(ImportMidi, LimitsStretchAndLetRing) {
  // One C4, a quarter note long at 120 a minute, after 1000 quarter notes
  // (500 s, tick 7350); it ends at 500.5 s, 1050 samples past tick 7357.
  const Bytes file = Header(0, 1, 1) + test::Track({0x87, 0x68, 0x90, 60, 127, 0x01, 0x80, 60, 0});
  ImportOptions options;
  for (const bool grid : {false, true}) {
    options.grid = grid;
    const ImportedScore s = ImportMidi(file, options);
    ASSERT_FALSE(s.error);
    ASSERT_EQ(s.records.size(), 3u);  // fret, pluck, mute
    EXPECT_EQ(s.records[1].Time, 7350);
    EXPECT_EQ(s.records[1].Param, PluckParam(kDefaultPluckPoint, 15));
    EXPECT_EQ(s.records[2].Time, 7357);
    EXPECT_EQ(s.records[2].Param, kMuteFret);
    EXPECT_EQ(RecordSample(SongOf(s), 2), grid ? 7357 * 3000 : 7357 * 3000 + 1050);
  }
  options.stretch = 4.5;  // past tick 32767
  ImportedScore s = ImportMidi(file, options);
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
  // 147 ticks a quarter at 120 a minute: score tick t is MIDI tick 20 t,
  // and a MIDI tick 150 samples.
  const auto note = [](uint32_t on, uint32_t off) {
    std::vector<TimedEvent> events;
    AddNote(events, 1, 60, on, off);
    return FileOf(147, events);
  };
  constexpr int32_t kLast = 32767 * 3000;
  const struct {
    const char* name;
    bool grid;
    uint32_t on, off;  // MIDI ticks
    int32_t pluck;     // samples
    std::optional<int32_t> mute;
    size_t warnings;
  } cases[] = {
      {"a short note on the last tick rings with the score's end",
       true,
       655340,
       655345,
       kLast,
       {},
       0},
      {"a short note on the last tick ends where it ends", false, 655340, 655345, kLast,
       kLast + 750, 0},
      {"a long note on the last tick, cut, rings", true, 655340, 700000, kLast, {}, 1},
      {"a long note on the last tick, cut on its last sample", false, 655340, 700000, kLast,
       kLast + 2999, 1},
      {"a note into the tail is damped on the last tick", true, 655300, 655480, kLast - 6000, kLast,
       1},
      {"a note into the tail is damped on the last sample", false, 655300, 655480, kLast - 6000,
       kLast + 2999, 1},
      {"a note to the last tick keeps its end", true, 655000, 655340, kLast - 51000, kLast, 0},
      {"a note to the last tick keeps its end", false, 655000, 655340, kLast - 51000, kLast, 0},
      {"struck near the end of the last tick", false, 655359, 655360, kLast + 2850, kLast + 2999,
       0},
  };
  for (const auto& c : cases) {
    ImportOptions options;
    options.grid = c.grid;
    const ImportedScore s = ImportMidi(note(c.on, c.off), options);
    ASSERT_FALSE(s.error) << c.name << ": " << s.error->what;
    ExpectTextIsTheScore(s, c.name);
    const Played played = Play(SongOf(s));
    ASSERT_EQ(played.plucks.size(), 1u) << c.name;
    EXPECT_EQ(played.plucks[0].sample, c.pluck) << c.name;
    const Song song = SongOf(s);
    EXPECT_EQ(played.plucks[0].end, c.mute.value_or(song.SongLength)) << c.name;
    ASSERT_EQ(s.warnings.size(), c.warnings) << c.name;
    for (const std::string& w : s.warnings) {
      EXPECT_NE(w.find(": C4 sounds past the score's last tick 32767; cut there"),
                std::string::npos)
          << w;
    }
  }
  // Struck past the last tick: refused, at the note-on's bar; on the grid
  // also a note that rounds to the tick after it.
  for (const auto& [on, grid, at] : {std::tuple{655360u, false, "32768"},
                                     {655360u, true, "32768"},
                                     {655361u, false, "32768+150"},
                                     {655359u, true, "32768"}}) {
    ImportOptions options;
    options.grid = grid;
    const ImportedScore late = ImportMidi(note(on, on + 40), options);
    ASSERT_TRUE(late.error) << on;
    EXPECT_EQ(late.error->offset, 25u);
    EXPECT_NE(late.error->what.find(std::string("falls at score tick ") + at +
                                    ", past the score's last tick 32767 (about 37 minutes)"),
              std::string::npos)
        << late.error->what;
  }
}

// Notes struck together a little apart are one chord; a quick run, whose
// notes end before the next begins, is not.
TEST(ImportMidi, NotesStruckTogetherAreOneChord) {
  // 150 samples a MIDI tick.
  const struct {
    const char* name;
    std::vector<std::tuple<int, int, uint32_t, uint32_t>> notes;  // channel, key, on, off
    size_t plucks;
    size_t strings;  // different strings plucked; 0 for any
    const char* warning;
  } cases[] = {
      {"an E chord spread 10 ms a string",
       {{1, 40, 0, 300},
        {1, 47, 3, 300},
        {1, 52, 6, 300},
        {1, 56, 9, 300},
        {1, 59, 12, 300},
        {1, 64, 15, 300}},
       6,
       6,
       nullptr},
      {"two parts strike one note 5 ms apart",
       {{1, 60, 0, 100}, {2, 60, 1, 100}},
       1,
       1,
       "C4 struck twice at once; played once"},
      {"a run, 20 ms a note",
       {{1, 60, 0, 5}, {1, 62, 6, 11}, {1, 60, 12, 17}, {1, 62, 18, 23}},
       4,
       0,
       nullptr},
  };
  for (const auto& c : cases) {
    std::vector<TimedEvent> events;
    for (const auto& [channel, key, on, off] : c.notes) AddNote(events, channel, key, on, off);
    const ImportedScore s = ImportMidi(FileOf(147, events));
    ASSERT_FALSE(s.error) << c.name;
    ExpectTextIsTheScore(s, c.name);
    const Played played = Play(SongOf(s));
    EXPECT_EQ(played.plucks.size(), c.plucks) << c.name;
    std::set<int32_t> strings;
    for (const Pluck& p : played.plucks) strings.insert(p.string);
    if (c.strings) {
      EXPECT_EQ(strings.size(), c.strings) << c.name;
    }
    if (c.warning) {
      ASSERT_EQ(s.warnings.size(), 1u) << c.name;
      EXPECT_NE(s.warnings[0].find(c.warning), std::string::npos) << s.warnings[0];
    } else {
      EXPECT_TRUE(s.warnings.empty()) << c.name << ": " << s.warnings.front();
    }
    // Each note where the file strikes it, 150 samples a tick.
    for (size_t i = 0; i < played.plucks.size() && c.plucks == c.notes.size(); ++i)
      EXPECT_EQ(played.plucks[i].sample, static_cast<int32_t>(std::get<2>(c.notes[i])) * 150);
  }
  // A note-on and note-off on one sample: played 68 ms long, and said.
  std::vector<TimedEvent> events;
  AddNote(events, 1, 60, 10, 10);
  for (const bool grid : {false, true}) {
    ImportOptions options;
    options.grid = grid;
    const ImportedScore s = ImportMidi(FileOf(147, events), options);
    const Played played = Play(SongOf(s));
    ASSERT_EQ(played.plucks.size(), 1u);
    EXPECT_EQ(played.plucks[0].end - played.plucks[0].sample, 3000);
    EXPECT_EQ(s.warnings, grid ? std::vector<std::string>{}
                               : std::vector<std::string>{
                                     "1:1.07: C4 has no length (its note-on and note-off fall on "
                                     "one sample); played 68 ms long"});
  }
}

// --strum: each chord struck as one, of three notes or more, spread over
// its strings, down from the low string on the beat and up from the high
// one off it; quicker where the chord is too short for it. A chord the file
// spreads keeps its own spread, and two notes are no strum.
TEST(ImportMidi, StrumsChordsStruckAsOne) {
  // 96 ticks a quarter at 120 a minute: tick 96 is 22050 samples.
  std::vector<TimedEvent> events;
  const auto chord = [&](std::vector<int> keys, uint32_t on, uint32_t off, uint32_t apart = 0) {
    for (size_t i = 0; i < keys.size(); ++i)
      AddNote(events, 1, keys[i], on + static_cast<uint32_t>(i) * apart, off);
  };
  chord({40, 47, 52, 56, 59, 64}, 0, 96);     // E major on beat 1
  chord({40, 47, 52, 56, 59, 64}, 144, 192);  // the same half a beat later
  chord({45, 48, 52}, 192, 196);              // A minor on beat 3, 21 ms long
  chord({52, 55}, 288, 300);                  // two notes
  chord({48, 52, 55}, 384, 480, 1);           // C major, spread 5 ms a string by the file
  ImportOptions options;
  options.strumMs = 20;  // 882 samples
  const ImportedScore s = ImportMidi(FileOf(96, events), options);
  ASSERT_FALSE(s.error);
  ExpectTextIsTheScore(s, "strum");
  EXPECT_TRUE(s.warnings.empty()) << s.warnings.front();
  const struct {
    std::vector<int32_t> at;  // the plucks' samples
    int direction;            // -1 down (strings 6 to 1), 1 up, 0 any
  } chords[] = {
      {{0, 882, 1764, 2646, 3528, 4410}, -1},
      {{33075, 33957, 34839, 35721, 36603, 37485}, 1},
      {{44100, 44559, 45018}, -1},  // 919 samples long: (919 - 1) / 2 apart
      {{66150, 66150}, 0},
      {{88200, 88430, 88659}, 0},  // where the file strikes them, 229.6875 a tick
  };
  const std::vector<Pluck> plucks = Play(SongOf(s)).plucks;
  size_t i = 0;
  for (const auto& c : chords) {
    ASSERT_LE(i + c.at.size(), plucks.size());
    for (size_t k = 0; k < c.at.size(); ++k) {
      const Pluck& p = plucks[i + k];
      EXPECT_EQ(p.sample, c.at[k]) << c.at[0] << " " << k;
      if (k > 0 && c.direction != 0) {
        EXPECT_EQ(p.string - plucks[i + k - 1].string > 0 ? 1 : -1, c.direction) << c.at[0];
      }
    }
    i += c.at.size();
  }
  EXPECT_EQ(i, plucks.size());
}

// While the sustain pedal is down, a note-off does not damp the string: the
// pedal's lift does, or the next note that needs the string.
TEST(ImportMidi, TheSustainPedalHoldsNotesUntilItLifts) {
  // 147 ticks a quarter: 150 samples a tick.
  const auto pedal = [](int channel, uint32_t down, std::optional<uint32_t> up) {
    std::vector<TimedEvent> e = {{down, Control(channel, 64, 127)}};
    if (up) e.push_back({*up, Control(channel, 64, 0)});
    return e;
  };
  const struct {
    const char* name;
    std::vector<TimedEvent> pedal;
    std::vector<std::tuple<int, uint32_t, uint32_t>> more;  // key, on, off on channel 1
    int32_t end;  // where the first note, C4 or G5 from 0 to tick 100, stops
  } cases[] = {
      {"held until the pedal lifts", pedal(1, 50, 300), {}, 45000},
      {"pressed on the note-off: not held", pedal(1, 100, 300), {}, 15000},
      {"lifted on the note-off: not held", pedal(1, 50, 100), {}, 15000},
      {"never lifted: until the last note ends", pedal(1, 50, {}), {{64, 200, 600}}, 90000},
      {"another channel's pedal", pedal(2, 50, 300), {}, 15000},
      // G5 and A5 lie on the high E string alone.
      {"until its string is needed", pedal(1, 50, 1000), {{81, 400, 500}}, 60000},
  };
  for (const auto& c : cases) {
    std::vector<TimedEvent> events = c.pedal;
    AddNote(events, 1, c.more.empty() || std::get<0>(c.more[0]) != 81 ? 60 : 79, 0, 100);
    for (const auto& [key, on, off] : c.more) AddNote(events, 1, key, on, off);
    const ImportedScore s = ImportMidi(FileOf(147, events));
    ASSERT_FALSE(s.error) << c.name;
    ExpectTextIsTheScore(s, c.name);
    const std::vector<Pluck> plucks = Play(SongOf(s)).plucks;
    ASSERT_EQ(plucks.size(), 1 + c.more.size()) << c.name;
    EXPECT_EQ(plucks[0].end, c.end) << c.name;
  }
  std::vector<TimedEvent> events = pedal(1, 50, 300);
  AddNote(events, 1, 60, 0, 100);
  EXPECT_NE(ImportMidi(FileOf(147, events)).text.find("# C4 ends as the pedal lifts"),
            std::string::npos);
}

// Bend records on the strings that sound a channel's notes, of the cents
// its wheel asks through the range registered parameter 0 sets; a bent note
// sounds as the fret that many semitones up does, and another channel's
// note is not bent.
TEST(ImportMidi, ThePitchWheelBendsItsChannelsStrings) {
  const struct {
    const char* name;
    std::vector<std::pair<int, int>> range;  // controllers set before the wheel moves
    int wheel;
    int32_t cents;
  } cases[] = {
      {"default range, all the way up", {}, 16383, 200},
      {"default range, all the way down", {}, 0, -200},
      {"12 semitones, half way up", {{101, 0}, {100, 0}, {6, 12}}, 12288, 600},
      {"1 semitone 50 cents, all the way up", {{101, 0}, {100, 0}, {6, 1}, {38, 50}}, 16383, 150},
      {"another parameter chosen", {{101, 0}, {100, 1}, {6, 12}}, 16383, 200},
  };
  for (const auto& c : cases) {
    // C4 on channel 1 from tick 0 to 300, its wheel moved at 0 and back at
    // 100; G3 on channel 2 all along. 150 samples a tick.
    std::vector<TimedEvent> events;
    for (const auto& [number, value] : c.range) events.push_back({0, Control(1, number, value)});
    events.push_back({0, Wheel(1, c.wheel)});
    events.push_back({100, Wheel(1, 8192)});
    AddNote(events, 1, 60, 0, 300);
    AddNote(events, 2, 55, 0, 300);
    const ImportedScore s = ImportMidi(FileOf(147, events));
    ASSERT_FALSE(s.error) << c.name;
    ExpectTextIsTheScore(s, c.name);
    const Song song = SongOf(s);
    const Played played = Play(song);
    ASSERT_EQ(played.plucks.size(), 2u);
    const bool first = played.plucks[0].note == 60 - kMidiKeyOfNote0;
    const Pluck& c4 = played.plucks[first ? 0 : 1];
    const std::vector<Bent> want = {{0, c4.string, c.cents}, {15000, c4.string, 0}};
    ASSERT_EQ(played.bends.size(), want.size()) << c.name;
    for (size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(played.bends[i].sample, want[i].sample) << c.name;
      EXPECT_EQ(played.bends[i].string, want[i].string) << c.name;
      EXPECT_EQ(played.bends[i].cents, want[i].cents) << c.name;
    }
    // Heard: the bent C4 against its string at the fret the bend's
    // semitones up, plucked alike, both measured before the wheel returns.
    HeldStrings held;
    for (const SongEvent& e : song.Events) {
      if (PluckedString(e) == c4.string) break;
      held.Apply(e);
    }
    const int32_t fret = held.fret[c4.string] + c.cents / 100;
    if (c.cents % 100 != 0 || fret < 0) continue;
    const auto render = [](const Song& sung) {
      StringBank bank;
      SongBuffers buffers;
      bool running = true;
      test::HeadlessView view;
      RenderSong(sung, bank, buffers, view, running);
      return test::Period(buffers.MonoBuf, 2000);
    };
    const std::vector<uint8_t> alone = RecordBytes(std::vector<SongEvent>{
        {0, FretCmd(c4.string), static_cast<uint8_t>(fret)},
        {0, PluckCmd(c4.string), PluckParam(kDefaultPluckPoint, AmplitudeOfVelocity(100))},
        {5, FretCmd(c4.string), kMuteFret}});
    std::vector<SongEvent> bentAlone;  // the bent C4 without G3
    std::vector<RecordFine> fine;
    for (size_t i = 0; i < song.Events.size(); ++i) {
      if (StringOf(song.Events[i].Cmd) != c4.string) continue;
      bentAlone.push_back(song.Events[i]);
      fine.push_back(song.Fine[i]);
    }
    Song bent;
    LoadSong(bent, bentAlone, fine);
    const double cents = 1200 * std::log2(render(SongOf(alone)) / render(bent));
    std::printf("%s: bent C4 sounds %+.2f cents from fret %d\n", c.name, cents, fret);
    EXPECT_NEAR(cents, 0, 2) << c.name;
  }
}

// Dense wheel data is thinned to a record every 2 ms at most, each the
// last move of its window, and the string comes to rest where the wheel
// does; a bend past what the string holds stably is held there, with a
// warning for each note.
TEST(ImportMidi, DenseWheelDataIsThinnedAndHeldWhereTheStringIsStable) {
  // 960 ticks a quarter at 120 a minute: 22.97 samples a tick. C4 for one
  // second, the wheel up to the top and back, a move every 2 ticks (1 ms).
  std::vector<TimedEvent> events;
  for (uint32_t t = 10; t <= 410; t += 2) {
    const int up = static_cast<int>(t <= 210 ? t - 10 : 410 - t);
    events.push_back({t, Wheel(1, 8192 + std::min(8191, up * 8192 / 200))});
  }
  AddNote(events, 1, 60, 0, 1920);
  const ImportedScore s = ImportMidi(FileOf(960, events));
  ASSERT_FALSE(s.error);
  ExpectTextIsTheScore(s, "a ramp");
  const std::vector<Bent> bends = Play(SongOf(s)).bends;
  ASSERT_GE(bends.size(), 2u);
  // Up to the top and down again, no two records within a window.
  const auto top = std::max_element(bends.begin(), bends.end(),
                                    [](const Bent& a, const Bent& b) { return a.cents < b.cents; });
  EXPECT_GE(top->cents, 195);  // the top itself may fall in a window that ends lower
  for (size_t i = 1; i < bends.size(); ++i) {
    EXPECT_GE(bends[i].sample - bends[i - 1].sample, kWheelWindow) << i;
    EXPECT_EQ(bends[i].cents > bends[i - 1].cents, bends.begin() + static_cast<ptrdiff_t>(i) <= top)
        << i;
  }
  // 400 ticks of moves are 9188 samples: some 100 windows.
  EXPECT_LE(bends.size(), 9188u / kWheelWindow + 3);
  EXPECT_GE(bends.size(), 9188u / kWheelWindow / 2);
  EXPECT_EQ(bends.back().cents, 0);
  EXPECT_LE(bends.back().sample, std::lround(410 * 22.96875) + kWheelWindow);

  // G5 and A5 lie on the high E string alone, at frets 15 and 17: two
  // octaves up is past what it holds, asked again and again.
  std::vector<TimedEvent> high = {
      {0, Control(1, 101, 0)}, {0, Control(1, 100, 0)}, {0, Control(1, 6, 24)}};
  for (uint32_t t = 0; t < 1900; t += 100) high.push_back({t, Wheel(1, 16383 - t)});
  AddNote(high, 1, 79, 0, 960);
  AddNote(high, 1, 81, 960, 1920);
  const ImportedScore held = ImportMidi(FileOf(960, high));
  ASSERT_FALSE(held.error);
  ExpectTextIsTheScore(held, "bent past what the string holds");
  const float invLn2 = StoredInvLn2();
  for (const Bent& b : Play(SongOf(held)).bends) {
    EXPECT_EQ(b.string, 1);
    EXPECT_LE(b.cents, HighestStableBend(1, b.sample < 22050 ? 15 : 17, 2400, invLn2));
  }
  ASSERT_EQ(held.warnings.size(), 2u);
  EXPECT_EQ(held.warnings[0],
            "1:1: G5 bent +2400 cents, past what string 1 holds stably at fret "
            "15; held at " +
                SignedCents(HighestStableBend(1, 15, 2400, invLn2)) + " cents");
}

}  // namespace
}  // namespace zelvanor
