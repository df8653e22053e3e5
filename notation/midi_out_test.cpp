#include "notation/midi_out.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

#include "notation/fingering.h"
#include "notation/hand.h"
#include "notation/midi_file.h"
#include "notation/midi_import.h"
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
  const std::vector<uint8_t> midi = ScoreToMidi(SongOf(score));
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
  EXPECT_NEAR(clock.Seconds(int64_t{32767} * kSamplesPerTick), 32767 * tick, 1e-6);
}

TEST(MidiOut, EveryNoteOnEndsOnItsTick) {
  // Records of one string on one tick keep their order in the file: a note
  // plucked and damped on one tick is a note-on and then its note-off.
  const struct {
    const char* name;
    std::vector<uint8_t> score;
    std::vector<std::pair<int64_t, int64_t>> notes;  // MIDI ticks, which are samples
  } cases[] = {
      {"pluck, then mute",
       ScoreBytes({Rec{0, FretCmd(2), 5}, Rec{10, PluckCmd(2), PluckParam(3, 8)},
                   Rec{10, FretCmd(2), kMuteFret}, Rec{20, FretCmd(2), 5},
                   Rec{20, PluckCmd(2), PluckParam(3, 8)}}),
       {{30000, 30000}, {60000, 60000 + kTailSamples}}},
      {"pluck, then pluck again",
       ScoreBytes({Rec{10, PluckCmd(2), PluckParam(3, 8)}, Rec{10, PluckCmd(2), PluckParam(3, 4)},
                   Rec{20, FretCmd(2), kMuteFret}}),
       {{30000, 30000}, {30000, 60000}}},
  };
  for (const auto& c : cases) {
    const MidiFile f = ReadMidiFile(ScoreToMidi(SongOf(c.score)));
    ASSERT_FALSE(f.error) << c.name << ": " << f.error->what;
    std::vector<std::pair<int64_t, int64_t>> notes;
    for (const MidiNote& n : f.notes) notes.push_back({n.on, n.off});
    EXPECT_EQ(notes, c.notes) << c.name;
  }
}

// The channel messages of a file's tracks, as (track, tick, status, data)
// in file order: what a synthesiser would act on. The file is the writer's,
// whose every event has its status byte.
struct Message {
  int32_t track;
  int64_t tick;
  std::array<uint8_t, 3> bytes;
};

std::vector<Message> Messages(const std::vector<uint8_t>& file) {
  std::vector<Message> out;
  size_t at = 14;
  for (int32_t track = 1; at + 8 <= file.size(); ++track) {
    const size_t end = at + 8 +
                       (size_t{file[at + 4]} << 24 | size_t{file[at + 5]} << 16 |
                        size_t{file[at + 6]} << 8 | file[at + 7]);
    int64_t tick = 0;
    for (at += 8; at < end;) {
      int64_t delta = 0;
      do delta = delta << 7 | (file[at] & 0x7F);
      while (file[at++] & 0x80);
      tick += delta;
      const uint8_t status = file[at];
      if (status == 0xFF) {
        at += 3 + file[at + 2];  // meta events here are shorter than 128 bytes
      } else if ((status & 0xF0) == 0xC0) {
        out.push_back({track, tick, {status, file[at + 1], 0}});
        at += 2;
      } else {
        out.push_back({track, tick, {status, file[at + 1], file[at + 2]}});
        at += 3;
      }
    }
  }
  return out;
}

TEST(MidiOut, EveryRecordAtItsSampleAndBendsOnTheWheel) {
  // String 3 bends 150 cents and back, within the wheel's standard range
  // of 2 semitones once set; string 1 bends 700 cents down and up, past
  // it, so its range is 7. The fret record between keeps the bend, as the
  // wheel does; the wheel waits for the next bend.
  const std::vector<SongEvent> records = {
      {0, FretCmd(3), 5},         {0, PluckCmd(3), PluckParam(3, 8)},
      {1, BendCmd(3), 0},         {2, FretCmd(3), 7},
      {3, BendCmd(3), 0},         {4, PluckCmd(1), PluckParam(3, 15)},
      {5, BendCmd(1), 0},         {6, BendCmd(1), 0},
      {7, FretCmd(1), kMuteFret},
  };
  const std::vector<RecordFine> fine = {{1500, false, 0}, {1501, false, 0}, {2999, true, 150},
                                        {1, false, 0},    {0, true, 0},     {10, false, 0},
                                        {0, true, -700},  {0, true, 700},   {2000, false, 0}};
  Song song;
  LoadSong(song, records, fine);
  const std::vector<uint8_t> file = ScoreToMidi(song);
  const MidiFile f = ReadMidiFile(file);
  ASSERT_FALSE(f.error) << f.error->what;
  EXPECT_EQ(f.ticksPerQuarter, kMidiTicksPerQuarter);
  // C4 on string 3 from sample 1501 until its fret changes; E4 on string 1
  // until its mute.
  ASSERT_EQ(f.notes.size(), 2u);
  EXPECT_EQ(std::tie(f.notes[0].channel, f.notes[0].key, f.notes[0].on, f.notes[0].off),
            std::tuple(3, 60, int64_t{1501}, int64_t{6001}));
  EXPECT_EQ(std::tie(f.notes[1].channel, f.notes[1].key, f.notes[1].on, f.notes[1].off),
            std::tuple(1, 64, int64_t{12010}, int64_t{23000}));
  // One sample is one MIDI tick: the clock agrees.
  EXPECT_NEAR(MidiClock(f).Seconds(6001), 6001.0 / kSampleRate, 1e-12);
  std::vector<std::tuple<int32_t, int64_t, int32_t, int32_t, int32_t>> wheel;  // and RPN
  for (const Message& m : Messages(file)) {
    if ((m.bytes[0] & 0xF0) == 0xE0) {
      wheel.push_back({m.track, m.tick, m.bytes[0], m.bytes[1] | m.bytes[2] << 7, 0});
    } else if ((m.bytes[0] & 0xF0) == 0xB0) {
      wheel.push_back({m.track, m.tick, m.bytes[0], m.bytes[1], m.bytes[2]});
    }
  }
  // Track 1 is the tempo's; string s is track s + 1, channel s (status low
  // bits s - 1). At its start, registered parameter 0 (101 0, 100 0), the
  // range in semitones and cents (6, 38), then the null parameter (101 127,
  // 100 127).
  using Wheel = decltype(wheel);
  const auto range = [](int32_t track, int32_t semitones) {
    const int32_t cc = 0xB0 + track - 2;
    return Wheel{{track, 0, cc, 101, 0}, {track, 0, cc, 100, 0},   {track, 0, cc, 6, semitones},
                 {track, 0, cc, 38, 0},  {track, 0, cc, 101, 127}, {track, 0, cc, 100, 127}};
  };
  Wheel expected;
  const auto add = [&](const Wheel& w) { expected.insert(expected.end(), w.begin(), w.end()); };
  add(range(2, 7));
  // -700 and +700 cents of 7 semitones: the bottom and the top.
  add({{2, 15000, 0xE0, 0, 0}, {2, 18000, 0xE0, 16383, 0}});
  add(range(4, 2));
  // 150 cents of 2 semitones: 3/4 of the way up; then none.
  add({{4, 5999, 0xE2, 8192 + 6144, 0}, {4, 9000, 0xE2, 8192, 0}});
  EXPECT_EQ(wheel, expected);
  // A reader that rounds to the nearest cent gets every bend back.
  for (const int32_t semitones : {2, 7, 24}) {
    for (int32_t cents = -100 * semitones; cents <= 100 * semitones; ++cents) {
      const int32_t v = WheelValue(cents, semitones);
      ASSERT_EQ(std::lround((v - 8192) * 100.0 * semitones / 8192), cents)
          << semitones << " " << cents;
    }
  }
  EXPECT_EQ(WheelRange(150), 2);
  EXPECT_EQ(WheelRange(201), 3);
  EXPECT_EQ(WheelRange(-2400), 24);
}

// `midi` then `import` of a score: a score the player takes, with every
// pluck back at its tick with its pitch and strength, fingered for one
// hand. Counts in `kept` the plucks back on their own string.
ImportedScore ExpectItComesBack(std::span<const uint8_t> score, size_t& kept) {
  ImportedScore back = ImportMidi(ScoreToMidi(SongOf(score)));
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

}  // namespace
}  // namespace zelvanor
