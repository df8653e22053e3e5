/*
 * Checks ReadMidiFile and MidiClock against hand-built byte images, put together with the Header
 * and Track helpers and joined with operator+. Most tests read a file, assert that it has no error
 * before looking further, and then compare its notes, warnings or clock answers with values worked
 * out by hand from the bytes. One test fills a MidiFile directly to exercise bar and beat counting
 * across many time signatures. The last test goes the other way: each malformed file must be
 * refused at a stated byte offset, with no notes kept.
 */
#include "notation/midi_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/midi_bytes.h"

namespace zelvanor {
namespace {

using test::Bytes;
using test::Header;
using test::Track;
using test::operator+;

TEST(MidiFile, FormatZeroWithRunningStatusAndMetaSkipped) {
  // Delta, event: C4 on, E4 on by running status, a text meta event and a
  // sysex between, both off by note-on velocity 0.
  const Bytes track = Track({0x00, 0x90, 60,   100,  0x00, 64,   90,           //
                             0x00, 0xFF, 0x01, 3,    'a',  'b',  'c',          //
                             0x00, 0xF0, 2,    0x7E, 0xF7,                     //
                             0x83, 0x60, 0x90, 60,   0,    0x00, 0x80, 64, 0,  // 480 ticks later
                             0x00, 0xFF, 0x2F, 0});
  // Format 0, one track, 480 ticks a quarter.
  const MidiFile f = ReadMidiFile(Header(0, 1, 480) + track);
  ASSERT_FALSE(f.error) << f.error->what;
  ASSERT_EQ(f.notes.size(), 2u);
  EXPECT_EQ(f.notes[0].key, 60);
  EXPECT_EQ(f.notes[0].velocity, 100);
  // The two-byte delta 0x83 0x60 is 3×128+96 = 480, and the note-on of velocity 0 there ends C4,
  // as a note-off would.
  EXPECT_EQ(f.notes[0].off, 480);
  EXPECT_EQ(f.notes[0].offset, 23u);  // 14-byte header, 8-byte chunk header, delta
  EXPECT_EQ(f.notes[1].key, 64);
  EXPECT_EQ(f.notes[1].velocity, 90);
  EXPECT_EQ(f.notes[1].channel, 1);
  // The text meta event and the sysex are read past without a warning.
  EXPECT_TRUE(f.warnings.empty());
}

TEST(MidiFile, TempoMapFromEveryTrackAndBarBeat) {
  // Track 1: 3/4 and 120 bpm, then 60 bpm after one bar (3 quarters).
  const Bytes conductor = Track({0x00, 0xFF, 0x58, 4,    3,    2,    24,   8,     //
                                 0x00, 0xFF, 0x51, 3,    0x07, 0xA1, 0x20,        // 500000
                                 0x8B, 0x20, 0xFF, 0x51, 3,    0x0F, 0x42, 0x40,  // 1440: 1000000
                                 0x00, 0xFF, 0x2F, 0});
  const Bytes melody = Track({0x8B, 0x20, 0x91, 67, 80,  // tick 1440, channel 2
                              0x83, 0x60, 0x81, 67, 0});
  const MidiFile f = ReadMidiFile(Header(1, 2, 480) + conductor + melody);
  ASSERT_FALSE(f.error) << f.error->what;
  ASSERT_EQ(f.notes.size(), 1u);
  EXPECT_EQ(f.notes[0].track, 2);
  EXPECT_EQ(f.notes[0].channel, 2);
  const MidiClock clock(f);
  // 1440 ticks at 500000 µs a quarter is 3 quarters of 0.5 s, or 1.5 s; the next 480 ticks run at
  // 1 s a quarter, so tick 1920 lands at 2.5 s.
  EXPECT_DOUBLE_EQ(clock.Seconds(1440), 1.5);
  EXPECT_DOUBLE_EQ(clock.Seconds(1920), 2.5);
  EXPECT_EQ(clock.BarBeat(0), "1:1");
  EXPECT_EQ(clock.BarBeat(1440), "2:1");
  // A 3/4 bar is 1440 ticks. Tick 2160 is 720 ticks, a quarter and a half, into bar 2, so it is
  // beat 2.5.
  EXPECT_EQ(clock.BarBeat(1920 + 240), "2:2.5");
  EXPECT_EQ(clock.BarBeat(1440 * 2 + 480), "3:2");
}

TEST(MidiFile, BarBeatAcrossManySignatures) {
  // 480 ticks a quarter: 3/4 from the start; 6/8 after two bars; 2/4 in the
  // middle of a 6/8 bar, which still counts; 5/4 and then 7/8 on one tick,
  // where the last holds.
  MidiFile f;
  f.ticksPerQuarter = 480;
  // 6/8 counts eighths of 240 ticks, so its bar is also 1440 ticks. The 2/4 at 5040 falls half way
  // through bar 4, which starts at 4320, and opens bar 5 there.
  f.signatures = {{0, 3, 4}, {2880, 6, 8}, {2880 + 1440 + 720, 2, 4}, {6000, 5, 4}, {6000, 7, 8}};
  const MidiClock clock(f);
  const struct {
    int64_t tick;
    const char* at;
  } cases[] = {
      {0, "1:1"},    {1440 + 480, "2:2"}, {2880, "3:1"},       {2880 + 1440, "4:1"}, {4800, "4:3"},
      {5040, "5:1"}, {5040 + 960, "6:1"}, {6000 + 240, "6:2"}, {6000 + 1680, "7:1"},
  };
  // For example, 4800 is 480 ticks, two eighths, into bar 4, so it is "4:3". Under the 7/8 that
  // wins at 6000, a bar is 1680 ticks, so 7680 opens bar 7.
  for (const auto& c : cases) EXPECT_EQ(clock.BarBeat(c.tick), c.at) << c.tick;
  // Before any signature, 4/4.
  MidiFile plain;
  plain.ticksPerQuarter = 96;
  plain.signatures = {{960, 3, 4}};
  // A 4/4 bar of 96 ticks a quarter is 384 ticks, so 480 is one quarter into bar 2.
  EXPECT_EQ(MidiClock(plain).BarBeat(96 * 5), "2:2");
  // The 3/4 at 960 arrives half way through bar 3 and opens bar 4 there; 288 ticks later, one 3/4
  // bar on, is bar 5.
  EXPECT_EQ(MidiClock(plain).BarBeat(960 + 288), "5:1");
}

TEST(MidiFile, OneKeyStruckAgainWhileItSounds) {
  // E4 struck again while it sounds: the first note ends there, and
  // note-offs pair with note-ons first in, first out, so the second note
  // keeps its own end. Ticks: 96 a quarter.
  using Span = std::pair<int64_t, int64_t>;
  const struct {
    const char* name;
    Bytes events;
    std::vector<Span> notes;  // on, off
  } cases[] = {
      {"beats 1-3 and 2-5",
       {0x00, 0x90, 64, 80, 0x60, 0x90, 64, 80, 0x60, 0x80, 64, 0, 0x81, 0x40, 0x80, 64, 0},
       {{0, 96}, {96, 384}}},
      {"note-offs as note-ons of velocity 0, by running status",
       {0x00, 0x90, 64, 80, 0x60, 64, 80, 0x60, 64, 0, 0x81, 0x40, 64, 0},
       {{0, 96}, {96, 384}}},
      {"three strikes",
       {0x00, 0x90, 64, 80, 0x60, 64, 80, 0x60, 64, 80, 0x10, 64, 0, 0x10, 64, 0, 0x60, 64, 0},
       {{0, 96}, {96, 192}, {192, 320}}},
      {"a short note inside a long one",
       {0x00, 0x90, 64, 80, 0x60, 64, 80, 0x10, 64, 0, 0x81, 0x40, 64, 0},
       {{0, 96}, {96, 304}}},
      {"one key on two channels: two voices",
       {0x00, 0x90, 64, 80, 0x60, 0x91, 64, 80, 0x60, 0x80, 64, 0, 0x81, 0x40, 0x81, 64, 0},
       {{0, 192}, {96, 384}}},
  };
  for (const auto& c : cases) {
    // Delta 0x81 0x40 is 192 ticks. In "three strikes" the offs at 208, 224 and 320 go to the
    // first, second and third note-ons in turn, and only the third of them sets an end.
    const MidiFile f = ReadMidiFile(Header(0, 1, 96) + Track(c.events));
    ASSERT_FALSE(f.error) << c.name << ": " << f.error->what;
    std::vector<Span> notes;
    for (const MidiNote& n : f.notes) notes.push_back({n.on, n.off});
    EXPECT_EQ(notes, c.notes) << c.name;
  }
}

TEST(MidiFile, SmpteDivision) {
  // 25 frames a second, 40 ticks a frame: 1000 ticks a second; tempo ignored.
  const Bytes track = Track({0x00, 0xFF, 0x51, 3, 0x0F, 0x42, 0x40,  //
                             0x87, 0x68, 0x90, 60, 64, 0x87, 0x68, 0x80, 60, 0});
  // The SMPTE division's high byte, 0xE7, is the frame rate negated (-25), and its low byte is the
  // ticks a frame (40). The tempo event in the track plays no part.
  const MidiFile f = ReadMidiFile(Header(0, 1, 0xE728) + track);
  ASSERT_FALSE(f.error) << f.error->what;
  const MidiClock clock(f);
  // The delta 0x87 0x68 is 7×128+104 = 1000 ticks, one second at 1000 ticks a second.
  EXPECT_DOUBLE_EQ(clock.Seconds(f.notes.at(0).on), 1.0);
  EXPECT_DOUBLE_EQ(clock.Seconds(f.notes.at(0).off), 2.0);
  EXPECT_EQ(clock.BarBeat(1000), "1.00s");
  // Exactly: 44.1 samples a tick, rounded half up; at 29.97 frames a
  // second (29), 10 ticks a frame, tick 2997 is 440999.559 samples.
  for (const auto& [tick, sample] : {std::pair{1, 44}, {15, 662}, {1000, 44100}})
    EXPECT_EQ(clock.Sample(tick), sample) << tick;
  const MidiFile drop = ReadMidiFile(Header(0, 1, 0xE30A) + track);
  ASSERT_FALSE(drop.error) << drop.error->what;
  // 2997 ticks at 300000/1001 ticks a second is 9.99999 s, or 440999.559 samples, which rounds to
  // 441000.
  EXPECT_EQ(MidiClock(drop).Sample(2997), 441000);
}

TEST(MidiFile, ChannelsAndTracksChosen) {
  const Bytes one =
      Track({0x00, 0x90, 60, 64, 0x00, 0x99, 36, 64, 0x10, 0x80, 60, 0, 0, 0x89, 36, 0});
  const Bytes two = Track({0x00, 0x92, 48, 64, 0x10, 0x82, 48, 0});
  const Bytes file = Header(1, 2, 96) + one + two;
  const struct {
    MidiChoice choice;
    std::vector<int32_t> keys;
    size_t warnings;
  } cases[] = {
      {{{}, {}}, {48, 60}, 1},  // channel 10 left out, once
      {{{10}, {}}, {36}, 0},   {{{3}, {}}, {48}, 0},         {{{}, {2}}, {48}, 0},
      {{{1}, {2}}, {}, 0},     {{{1, 10}, {}}, {36, 60}, 0}, {{{}, {1, 2}}, {48, 60}, 1},
  };
  // Notes come in on-tick then key order, so 48 from track 2 comes before 60. By default channel
  // 10 is dropped with a single warning; choosing tracks 1 and 2 keeps that default. Channel 1
  // with track 2 matches nothing and still gives no error.
  for (const auto& c : cases) {
    const MidiFile f = ReadMidiFile(file, c.choice);
    ASSERT_FALSE(f.error);
    std::vector<int32_t> keys;
    for (const MidiNote& n : f.notes) keys.push_back(n.key);
    EXPECT_EQ(keys, c.keys) << c.choice.channels.size() << " " << c.choice.tracks.size();
    EXPECT_EQ(f.warnings.size(), c.warnings);
  }
  // Choosing a track past the count read refuses the file, and the message names both numbers.
  EXPECT_EQ(ReadMidiFile(file, {{}, {1, 3}}).error->what, "there is no track 3; the file has 2");
}

TEST(MidiFile, BadFilesRefusedAtTheirByte) {
  const Bytes good = Track({0x00, 0x90, 60, 64, 0x10, 0x80, 60, 0});
  const struct {
    Bytes file;
    size_t offset;
    std::string what;
  } cases[] = {
      {Bytes{'M', 'T', 'h', 'd', 0, 0}, 6, "the header chunk is truncated"},
      {Header(0, 1, 96) + Bytes{'M', 'T', 'r', 'k', 0}, 14,
       "a chunk is truncated: 5 of its 8 header bytes are there"},
      {Header(0, 1, 96) + Bytes{'M', 'T', 'r', 'k', 0, 0, 0, 9, 0x00, 0x90}, 18,
       "the chunk's length 9 runs past the end of the file (2 bytes follow)"},
      {Header(0, 1, 96) + Track({0x00, 60, 64}), 23,
       "data byte 0x3C where a status byte belongs (running status with no status)"},
      {Header(0, 1, 96) + Track({0x00, 0xFF, 0x01, 0, 0x00, 60, 64}), 27,
       "data byte 0x3C where a status byte belongs (running status with no status)"},
      {Header(0, 1, 96) + Track({0x00, 0x90, 60, 64, 0x00, 0xFF, 0x01, 0, 0x10, 60, 0}), 31,
       "data byte 0x3C where a status byte belongs: running status ends at a meta event, so "
       "the channel message after it must give its status byte"},
      {Header(0, 1, 96) + Track({0x00, 0x90, 60, 64, 0x00, 0xF0, 1, 0xF7, 0x10, 60, 0}), 31,
       "data byte 0x3C where a status byte belongs: running status ends at a system-exclusive "
       "event, so the channel message after it must give its status byte"},
      {Header(0, 1, 96) + Track({0x81, 0x82, 0x83, 0x84, 0x05, 0x90, 60, 64}), 22,
       "a delta time is a variable-length number longer than 4 bytes"},
      {Header(0, 1, 96) + Track({0x00, 0x90, 60}), 25,
       "the track ends inside a channel message; the file is truncated or the track length is "
       "wrong"},
      {Header(2, 1, 96) + good, 8, "format 2 (independent songs) is not read; formats 0 and 1 are"},
      {Header(0, 1, 0) + good, 12, "a division of 0 ticks per quarter note"},
      {Header(0, 1, 96) + Track({0x00, 0xF3, 1}), 23,
       "status byte 0xF3 cannot stand in a MIDI file"},
  };
  // The header is 14 bytes and a track's events begin at 22, so a data byte straight after the
  // first delta sits at 23. Truncations are reported where the bytes run out, a bad chunk length
  // at its length field (18), an over-long delta at its first byte, and the format and the
  // division at their header fields (8 and 12).
  for (const auto& c : cases) {
    const MidiFile f = ReadMidiFile(c.file);
    ASSERT_TRUE(f.error) << c.what;
    EXPECT_EQ(f.error->offset, c.offset) << c.what;
    EXPECT_EQ(f.error->what, c.what);
    // A refused file keeps no notes, even a note-on read before the bad byte.
    EXPECT_TRUE(f.notes.empty());
  }
}

}  // namespace
}  // namespace zelvanor
