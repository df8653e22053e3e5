// The live hand against the MIDI import: the same events give the same
// records at the same samples wherever the hand, seeing only the past,
// chooses the places the import chooses. A file of 22050 ticks a quarter
// and no tempo (120 beats a minute) puts tick t at sample t.
#include "live/live_hand.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "live/live_instrument.h"
#include "notation/midi_import.h"
#include "perform/performance.h"
#include "score/song.h"
#include "synth/strings.h"
#include "tests/allocations.h"
#include "tests/midi_bytes.h"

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

constexpr int kSampleTicks = 22050;  // a quarter's ticks that make a tick a sample

// A record at its sample, as text: "1500 fret 2 = 3", "1500 bend 1 -50".
std::string Text(int64_t sample, const LiveRecord& r) {
  const int32_t s = StringOf(r.record.Cmd);
  std::string what = r.fine.Bend ? "bend " + std::to_string(s) + " " + std::to_string(r.fine.Cents)
                     : r.record.Cmd == FretCmd(s)     ? "fret " + std::to_string(s) + " = "
                     : r.record.Cmd == HarmonicCmd(s) ? "touch " + std::to_string(s) + " = "
                     : r.record.Cmd == PluckCmd(s)    ? "pluck " + std::to_string(s) + " = "
                                                   : "cmd " + std::to_string(r.record.Cmd) + " = ";
  if (!r.fine.Bend) what += std::to_string(r.record.Param);
  return std::to_string(sample) + " " + what;
}

// The import's records of the events, at their samples.
std::vector<std::string> Imported(const std::vector<TimedEvent>& events, bool letRing = false) {
  ImportOptions options;
  options.letRing = letRing;
  const ImportedScore score = ImportMidi(Header(0, 1, kSampleTicks) + TrackAt(events), options);
  EXPECT_FALSE(score.error) << score.error->what;
  const Song song = SongOf(score);
  std::vector<std::string> out;
  for (size_t i = 0; i < score.records.size(); ++i) {
    LiveRecord r;
    r.record = score.records[i];
    if (!score.fine.empty()) r.fine = score.fine[i];
    out.push_back(Text(RecordSample(song, static_cast<size_t>(i)), r));
  }
  return out;
}

// The live hand's records of the same events, each sample's events given
// together in the file's order, and the hand called where it has a record due.
std::vector<std::string> Live(std::vector<TimedEvent> events, LiveSettings settings = {}) {
  std::stable_sort(events.begin(), events.end(),
                   [](const TimedEvent& a, const TimedEvent& b) { return a.tick < b.tick; });
  LiveHand hand(settings);
  LiveRecordsAt records;
  std::vector<std::string> out;
  std::vector<LiveEvent> at;
  for (size_t i = 0;;) {
    const int64_t t =
        std::min(i < events.size() ? int64_t{events[i].tick} : INT64_MAX, hand.NextDue());
    if (t == INT64_MAX) break;
    at.clear();
    for (; i < events.size() && events[i].tick == t; ++i) {
      if (const auto e = LiveEventOfMidi(events[i].bytes, 0)) at.push_back(*e);
    }
    hand.At(t, at, records);
    for (size_t k = 0; k < records.count; ++k) out.push_back(Text(t, records.records[k]));
  }
  return out;
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

TEST(LiveHand, ALoneNoteFromRestIsPlayedAsTheImportPlaysIt) {
  // Every key, from below the low E (moved up by octaves) to above the
  // frets (harmonics, or moved down), at a few velocities.
  for (int key = 0; key <= 127; ++key) {
    for (const int velocity : {1, 64, 100, 127}) {
      std::vector<TimedEvent> events;
      AddNote(events, 1, key, 0, 5000, velocity);
      ASSERT_EQ(Lines(Live(events)), Lines(Imported(events)))
          << "key " << key << ", velocity " << velocity;
    }
  }
}

// Where the last note ends (unless a note cuts it short first), a note
// with no length lasting the shortest a note lasts.
uint32_t LastOff(const std::vector<TimedEvent>& events) {
  uint32_t end = 0;
  for (const TimedEvent& e : events) {
    if ((e.bytes[0] & 0xF0) != 0x80) continue;
    uint32_t on = 0;
    for (const TimedEvent& o : events) {
      if ((o.bytes[0] & 0xF0) == 0x90 && o.bytes[1] == e.bytes[1] && o.tick <= e.tick) on = o.tick;
    }
    end = std::max(end, e.tick > on ? e.tick : on + kShortestNote);
  }
  return end;
}

// The events as text, a line each: "tick byte byte byte".
std::string Dump(const std::vector<TimedEvent>& events) {
  std::string out;
  for (const TimedEvent& e : events) {
    out += std::to_string(e.tick);
    for (const uint8_t b : e.bytes) {
      out += ' ';
      out += std::to_string(b);
    }
    out += "\n";
  }
  return out;
}

struct Scenario {
  const char* name;
  std::vector<TimedEvent> events;
  bool letRing = false;
};

std::vector<TimedEvent> Notes(std::vector<std::array<int, 3>> notes, int channel = 1) {
  std::vector<TimedEvent> events;
  for (const auto& [key, on, off] : notes)
    AddNote(events, channel, key, static_cast<uint32_t>(on), static_cast<uint32_t>(off));
  return events;
}

std::vector<TimedEvent> operator+(std::vector<TimedEvent> a, const std::vector<TimedEvent>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<TimedEvent> Pedal(int channel, uint32_t down, uint32_t up) {
  return {{down, Control(channel, 64, 127)}, {up, Control(channel, 64, 0)}};
}

// The wheel from `from` to `to` (0 to 16383) in `steps` moves `every` samples apart.
std::vector<TimedEvent> Sweep(uint32_t at, int from, int to, int steps, uint32_t every) {
  std::vector<TimedEvent> events;
  for (int i = 0; i <= steps; ++i)
    events.push_back(
        {at + static_cast<uint32_t>(i) * every, Wheel(1, from + (to - from) * i / steps)});
  return events;
}

TEST(LiveHand, PlaysWhatTheImportPlaysWhereItChoosesTheSamePlaces) {
  std::vector<TimedEvent> velocities;
  for (int v = 1; v <= 127; v += 14)
    AddNote(velocities, 1, 64, static_cast<uint32_t>(v) * 1000,
            static_cast<uint32_t>(v) * 1000 + 900, v);
  const std::vector<Scenario> scenarios = {
      {"a line", Notes({{60, 0, 5000},
                        {62, 5000, 10000},
                        {64, 10000, 15000},
                        {65, 15000, 20000},
                        {67, 20000, 25000},
                        {64, 25000, 30000},
                        {60, 30000, 40000}})},
      {"a line with rests", Notes({{57, 0, 3000}, {59, 6000, 9000}, {60, 12000, 15000}})},
      {"a chord struck together",
       Notes({{48, 0, 20000}, {52, 0, 20000}, {55, 0, 20000}, {60, 0, 20000}, {64, 0, 20000}})},
      {"six strings open", Notes({{40, 0, 9000},
                                  {45, 0, 9000},
                                  {50, 0, 9000},
                                  {55, 0, 9000},
                                  {59, 0, 9000},
                                  {64, 0, 9000}})},
      {"more notes than strings", Notes({{40, 0, 9000},
                                         {43, 0, 9000},
                                         {45, 0, 9000},
                                         {48, 0, 9000},
                                         {50, 0, 9000},
                                         {53, 0, 9000},
                                         {55, 0, 9000},
                                         {59, 0, 9000}})},
      {"a chord no hand holds",
       Notes({{41, 0, 9000}, {48, 0, 9000}, {63, 0, 9000}, {80, 0, 9000}})},
      {"the same string again after its note-off",
       Notes({{64, 0, 4000}, {64, 8000, 12000}, {65, 16000, 20000}})},
      {"a note-off and the next note on one sample", Notes({{64, 0, 4000}, {64, 4000, 8000}})},
      {"a strum joins its chord", Notes({{40, 0, 9000},
                                         {47, 220, 9000},
                                         {52, 440, 9000},
                                         {56, 660, 9000},
                                         {59, 880, 9000},
                                         {64, 1100, 9000}})},
      {"a strum over many samples", Notes({{48, 0, 9000}, {52, 1300, 9000}, {55, 2600, 9000}})},
      {"a seventh note starts a chord of its own", Notes({{40, 0, 9000},
                                                          {45, 0, 9000},
                                                          {50, 0, 9000},
                                                          {55, 0, 9000},
                                                          {59, 0, 9000},
                                                          {64, 0, 9000},
                                                          {69, 500, 9000}})},
      {"a note that ended keeps the next from joining",
       Notes({{48, 0, 400}, {52, 0, 9000}, {55, 600, 9000}})},
      {"the hand lets a held note go", Notes({{41, 0, 9000}, {81, 5000, 8000}})},
      {"a string struck again while it rings", Notes({{40, 0, 20000}, {41, 5000, 9000}})},
      {"a key struck again while it sounds", Notes({{60, 0, 9000}, {60, 3000, 12000}})},
      {"struck twice at once", Notes({{60, 0, 3000}, {60, 0, 9000}})},
      {"a note with no length", Notes({{60, 0, 0}, {64, 5000, 9000}})},
      {"notes below the low E", Notes({{28, 0, 5000}, {35, 6000, 9000}, {16, 10000, 12000}})},
      {"notes above the frets", Notes({{100, 0, 5000}, {110, 6000, 9000}, {127, 10000, 12000}})},
      {"velocities", velocities},
      {"the pedal holds notes and lifts",
       Notes({{60, 1000, 2000}, {64, 3000, 4000}, {67, 20000, 21000}}) + Pedal(1, 500, 10000)},
      {"pressed on the note-off: not held", Notes({{60, 0, 2000}}) + Pedal(1, 2000, 10000)},
      {"lifted on the note-off: not held", Notes({{60, 0, 2000}}) + Pedal(1, 500, 2000)},
      {"another channel's pedal", Notes({{60, 0, 2000}}) + Pedal(2, 500, 10000)},
      {"the pedal holds a chord",
       Notes({{48, 1000, 2000}, {52, 1000, 2000}, {55, 1000, 2000}}) + Pedal(1, 500, 10000)},
      {"the pedal holds a note with no length", Notes({{60, 1000, 1000}}) + Pedal(1, 500, 10000)},
      {"the pedal lifts before a note with no length ends",
       Notes({{60, 1000, 1000}}) + Pedal(1, 500, 2000)},
      {"the pedal until the string is needed",
       Notes({{64, 0, 2000}, {64, 5000, 6000}}) + Pedal(1, 500, 10000)},
      {"the wheel before the pluck", Notes({{60, 1000, 9000}}) + Sweep(0, 8192, 12000, 1, 100)},
      {"the wheel bends a held note",
       Notes({{60, 0, 20000}}) + Sweep(1000, 8192, 16383, 40, 10) + Sweep(9000, 16383, 0, 20, 500)},
      {"the wheel's last move waits for its window",
       Notes({{60, 0, 20000}}) + Sweep(1000, 8192, 9000, 3, 5)},
      {"the wheel waits past the note-off", Notes({{60, 0, 1012}}) + Sweep(1000, 8192, 9000, 3, 5)},
      {"the wheel's range", std::vector<TimedEvent>{{0, Control(1, 101, 0)},
                                                    {0, Control(1, 100, 0)},
                                                    {0, Control(1, 6, 12)},
                                                    {0, Control(1, 38, 50)}} +
                                Notes({{60, 100, 9000}}) + Sweep(1000, 8192, 12000, 2, 300)},
      {"a bend past what the string holds",
       std::vector<TimedEvent>{
           {0, Control(1, 101, 0)}, {0, Control(1, 100, 0)}, {0, Control(1, 6, 24)}} +
           Notes({{84, 0, 9000}}) + Sweep(1000, 8192, 16383, 1, 10)},
      {"a bend ahead of the string's next pluck",
       Notes({{60, 0, 2000}, {60, 2000, 9000}}) + Sweep(1990, 8192, 12000, 2, 5)},
      {"the wheel of another channel",
       Notes({{60, 0, 9000}}) + Notes({{64, 0, 9000}}, 2) + Sweep(1000, 8192, 12000, 1, 10)},
      {"let ring", Notes({{60, 0, 1000}, {64, 2000, 3000}, {60, 4000, 5000}, {67, 6000, 7000}}),
       true},
  };
  for (const Scenario& c : scenarios) {
    std::vector<TimedEvent> events = c.events;
    LiveSettings settings;
    settings.letRing = c.letRing;
    std::vector<std::string> want = Imported(events, c.letRing);
    // The import lets the strings ring until the last note ends; live,
    // until told.
    if (c.letRing) events.push_back({LastOff(events), Control(1, 123, 0)});
    EXPECT_EQ(Lines(Live(events, settings)), Lines(want)) << c.name;
  }
}

// One chord from rest has no future to choose for: whatever its notes,
// their ends, the pedal and the wheel, the live records are the import's.
TEST(LiveHand, AnyChordFromRestIsPlayedAsTheImportPlaysIt) {
  std::mt19937 rng(5);
  const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int round = 0; round < 300; ++round) {
    std::vector<TimedEvent> events;
    const int channels = pick(1, 2);
    if (pick(0, 3) == 0) {
      const int c = pick(1, channels);
      for (const auto& [number, value] :
           {std::pair{101, 0}, {100, 0}, {6, pick(0, 24)}, {38, pick(0, 99)}})
        events.push_back({0, Control(c, number, value)});
    }
    // A key struck on two channels at once is one note, which follows the
    // wheel of the one the import finds ending first: the live hand, not
    // knowing, follows the first struck. Here each key is struck once.
    std::vector<int> keys;
    for (int n = pick(1, 8); n > 0; --n) {
      const int key = pick(30, 100);
      if (std::find(keys.begin(), keys.end(), key) != keys.end()) continue;
      keys.push_back(key);
      const auto off = static_cast<uint32_t>(pick(0, 3) == 0 ? 0 : pick(1, 20000));
      AddNote(events, pick(1, channels), key, 0, off, pick(1, 127));
    }
    for (int n = pick(0, 3); n > 0; --n) {
      const auto down = static_cast<uint32_t>(pick(0, 15000));
      events = events + Pedal(pick(1, channels), down, down + static_cast<uint32_t>(pick(0, 9000)));
    }
    for (int n = pick(0, 3); n > 0; --n) {
      const int c = pick(1, channels);
      auto at = static_cast<uint32_t>(pick(0, 20000));
      for (int k = pick(1, 40); k > 0; --k, at += static_cast<uint32_t>(pick(1, 200)))
        events.push_back({at, Wheel(c, pick(0, 16383))});
    }
    ASSERT_EQ(Lines(Live(events)), Lines(Imported(events))) << "round " << round << "\n"
                                                            << Dump(events);
  }
}

// Each pluck's string and place, from the records' text: "sample string
// fret touch".
std::vector<std::string> PluckPlaces(const std::vector<std::string>& records) {
  std::array<std::string, kStringCount + 1> fret, touch;
  fret.fill("0");
  touch.fill("0");
  std::vector<std::string> out;
  for (const std::string& r : records) {
    char kind[8] = {};
    long sample = 0;
    int s = 0;
    char value[16] = {};
    if (std::sscanf(r.c_str(), "%ld %7s %d = %15s", &sample, kind, &s, value) < 3 || s < 1 ||
        s > kStringCount)
      continue;
    const std::string k = kind;
    if (k == "fret") fret[static_cast<size_t>(s)] = value;
    if (k == "touch") touch[static_cast<size_t>(s)] = value;
    if (k == "pluck")
      out.push_back(std::to_string(sample) + " " + std::to_string(s) + " " +
                    fret[static_cast<size_t>(s)] + " " + touch[static_cast<size_t>(s)]);
  }
  return out;
}

// Random music, chords and lines, pedal and wheel: wherever the live hand
// plucks every note where the import does, the records are the import's.
TEST(LiveHand, WhereThePlacesAgreeTheRecordsDo) {
  std::mt19937 rng(9);
  const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  int agreed = 0;
  for (int round = 0; round < 1000; ++round) {
    std::vector<TimedEvent> events;
    std::vector<int> keys;
    uint32_t at = 0;
    for (int n = pick(1, 12); n > 0; --n) {
      // Chords on one sample, or notes further apart than a strum: a note
      // joining a chord a little later lets go what the import lets go
      // where the chord began, which the live hand cannot.
      at += static_cast<uint32_t>(pick(0, 2) == 0 ? 0 : pick(kStruckTogether + 1, 9000));
      const int key = pick(35, 90);
      if (std::find(keys.begin(), keys.end(), key) != keys.end()) continue;
      keys.push_back(key);
      const auto length = static_cast<uint32_t>(pick(0, 4) == 0 ? 0 : pick(1, 12000));
      AddNote(events, pick(1, 2), key, at, at + length, pick(1, 127));
    }
    for (int c = 1; c <= 2; ++c) {
      if (pick(0, 1) == 0) {
        const auto down = static_cast<uint32_t>(pick(0, 20000));
        events = events + Pedal(c, down, down + static_cast<uint32_t>(pick(0, 20000)));
      }
      if (pick(0, 1) == 0) {
        auto t = static_cast<uint32_t>(pick(0, 30000));
        for (int k = pick(1, 40); k > 0; --k, t += static_cast<uint32_t>(pick(1, 300)))
          events.push_back({t, Wheel(c, pick(4000, 12000))});
      }
    }
    const bool letRing = pick(0, 4) == 0;
    std::vector<std::string> want = Imported(events, letRing);
    if (letRing) {
      // Where the import's last note ends, which the hand cannot know: the
      // strings left ringing are damped there, the import's last damping.
      long end = 0;
      for (const std::string& r : want) {
        if (r.ends_with("= 255")) end = std::max(end, std::stol(r));
      }
      events.push_back({static_cast<uint32_t>(end), Control(1, 123, 0)});
    }
    LiveSettings settings;
    settings.letRing = letRing;
    const std::vector<std::string> got = Live(events, settings);
    if (PluckPlaces(got) != PluckPlaces(want)) continue;
    ++agreed;
    ASSERT_EQ(Lines(got), Lines(want)) << "round " << round << "\n" << Dump(events);
  }
  // Most short pieces are played alike.
  EXPECT_GT(agreed, 400);
}

// Events at absolute samples, for the instrument.
struct Timed {
  int64_t sample;
  LiveEvent event;
};

// The events through the instrument in blocks of random sizes (1 to
// `most` frames), with its log of records at their samples.
std::vector<std::string> RunLogged(LiveInstrument& instrument, const std::vector<Timed>& events,
                                   int64_t length, int most, uint32_t seed,
                                   std::vector<StereoSample>* frames = nullptr) {
  std::vector<LiveInstrument::Logged> log;
  instrument.LogInto(&log);
  std::mt19937 rng(seed);
  std::vector<LiveEvent> block;
  std::vector<StereoSample> out;
  size_t next = 0;
  for (int64_t at = 0; at < length;) {
    const auto size = static_cast<int32_t>(
        std::min<int64_t>(length - at, std::uniform_int_distribution<int>(1, most)(rng)));
    block.clear();
    for (; next < events.size() && events[next].sample < at + size; ++next) {
      block.push_back(events[next].event);
      block.back().offset = static_cast<int32_t>(events[next].sample - at);
    }
    out.resize(static_cast<size_t>(size));
    instrument.Run(block, out);
    if (frames) frames->insert(frames->end(), out.begin(), out.end());
    at += size;
  }
  instrument.LogInto(nullptr);
  std::vector<std::string> lines;
  for (const LiveInstrument::Logged& l : log) lines.push_back(Text(l.sample, l.record));
  return lines;
}

std::vector<Timed> TimedOf(std::vector<TimedEvent> events) {
  std::stable_sort(events.begin(), events.end(),
                   [](const TimedEvent& a, const TimedEvent& b) { return a.tick < b.tick; });
  std::vector<Timed> out;
  for (const TimedEvent& e : events) {
    if (const auto live = LiveEventOfMidi(e.bytes, 0)) out.push_back({e.tick, *live});
  }
  return out;
}

// Through the instrument, in blocks of any size, the hand's records fall
// where the import puts them (the wheel's thinned moves too, which come due
// with no event), and the frames are those of the import's score played whole.
TEST(LiveHand, TheInstrumentPlaysTheImportsScore) {
  std::vector<TimedEvent> events =
      Notes(
          {{40, 0, 9000}, {47, 220, 9000}, {52, 440, 9000}, {56, 660, 20000}, {60, 12000, 20000}}) +
      Pedal(1, 100, 15000) + Sweep(12500, 8192, 12000, 30, 7);
  const std::vector<std::string> want = Imported(events);
  LiveInstrument instrument(BestKernel());
  for (const int most : {1, 64, 4096}) {
    instrument.Reset();
    EXPECT_EQ(Lines(RunLogged(instrument, TimedOf(events), 30000, most, 5)), Lines(want))
        << "blocks of up to " << most;
  }
  // The frames, against the import's score with the live preamble.
  instrument.Reset();
  std::vector<StereoSample> frames;
  RunLogged(instrument, TimedOf(events), 30000, 777, 6, &frames);
  ImportedScore score = ImportMidi(Header(0, 1, kSampleTicks) + TrackAt(events));
  if (score.fine.empty()) score.fine.resize(score.records.size());
  const LiveRecord preamble = LiveSongPreamble();
  score.records.insert(score.records.begin(), preamble.record);
  score.fine.insert(score.fine.begin(), preamble.fine);
  Song song = SongOf(score);
  song.SongLength = 30000;
  const std::vector<StereoSample> whole = RenderAndMix(song).StereoBuf;
  ASSERT_GE(whole.size(), frames.size());
  for (size_t n = 0; n < frames.size(); ++n) {
    ASSERT_TRUE(whole[n].L == frames[n].L && whole[n].R == frames[n].R) << "frame " << n;
  }
}

TEST(LiveHand, AllNotesOffDampsEveryStringAndTheHandKeepsItsPlace) {
  LiveHand hand;
  LiveRecordsAt out;
  const auto event = [](LiveKind kind, int key, int value = 0) {
    LiveEvent e;
    e.kind = kind;
    e.key = static_cast<uint8_t>(key);
    e.velocity = 100;
    e.value = value;
    return e;
  };
  const std::vector<LiveEvent> chord = {event(LiveKind::NoteOn, 69), event(LiveKind::NoteOn, 73),
                                        event(LiveKind::NoteOn, 76)};
  hand.At(0, chord, out);
  const std::vector<LiveEvent> pedal = {event(LiveKind::Pedal, 64, 127)};
  hand.At(100, pedal, out);
  const std::vector<LiveEvent> up = {event(LiveKind::NoteOff, 69)};
  hand.At(200, up, out);  // held by the pedal
  EXPECT_EQ(out.count, 0u);
  const std::vector<LiveEvent> off = {event(LiveKind::AllNotesOff, 123)};
  hand.At(300, off, out);
  std::vector<std::string> damped;
  for (size_t i = 0; i < out.count; ++i) damped.push_back(Text(300, out.records[i]));
  EXPECT_EQ(Lines(damped), "300 fret 1 = 255\n300 fret 2 = 255\n300 fret 3 = 255\n");
  // The keys are up: their note-offs do nothing. The hand is where the
  // chord left it, at the twelfth fret: A4 is played there (string 3, fret
  // 14), not on string 1 at fret 5 as from rest.
  const std::vector<LiveEvent> late = {event(LiveKind::NoteOff, 73), event(LiveKind::NoteOff, 76)};
  hand.At(400, late, out);
  EXPECT_EQ(out.count, 0u);
  EXPECT_EQ(hand.NextDue(), INT64_MAX);
  const std::vector<LiveEvent> a4 = {event(LiveKind::NoteOn, 69)};
  hand.At(500, a4, out);
  std::vector<std::string> again;
  for (size_t i = 0; i < out.count; ++i) again.push_back(Text(500, out.records[i]));
  EXPECT_EQ(Lines(again), "500 fret 3 = 14\n500 pluck 3 = 57\n");
  hand.Reset();
  hand.At(600, a4, out);
  ASSERT_EQ(out.count, 2u);
  EXPECT_EQ(Text(600, out.records[0]), "600 fret 1 = 5");
}

// Any stream of events at all: records stay within what the strings take,
// and the hand never allocates.
TEST(LiveHand, RandomStreamsGiveValidRecordsWithoutAllocating) {
  std::mt19937 rng(11);
  const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  std::vector<Timed> events;
  int64_t at = 0;
  for (int i = 0; i < 6000; ++i) {
    // Now and then a crowd of events on one sample.
    if (pick(0, 2) == 0) at += pick(1, 600);
    const int burst = pick(0, 200) == 0 ? 2000 : 1;
    for (int k = 0; k < burst; ++k) {
      LiveEvent e;
      e.kind = static_cast<LiveKind>(pick(0, 5));
      if (pick(0, 3) == 0) e.kind = LiveKind::NoteOn;
      e.channel = static_cast<uint8_t>(pick(0, 20) == 0 ? pick(0, 255) : pick(1, 3));
      e.key = static_cast<uint8_t>(pick(0, 30) == 0 ? pick(0, 255) : pick(20, 110));
      if (e.kind == LiveKind::Control)
        e.key = static_cast<uint8_t>(std::array{101, 100, 6, 38, 1, 128}[pick(0, 5)]);
      e.velocity = static_cast<uint8_t>(pick(0, 127));
      e.value = pick(0, 10) == 0 ? pick(INT32_MIN, INT32_MAX) : pick(-8192, 8191);
      if (e.kind == LiveKind::Control || e.kind == LiveKind::Pedal) e.value = pick(0, 127);
      events.push_back({at, e});
    }
  }
  const int64_t length = at + kSampleRate;
  LiveInstrument instrument(BestKernel());
  // Once through to see the records, then again counting allocations.
  std::vector<LiveInstrument::Logged> log;
  instrument.LogInto(&log);
  std::vector<LiveEvent> block;
  std::vector<StereoSample> out(4096);
  long allocated = 0;
  for (int pass = 0; pass < 2; ++pass) {
    instrument.Reset();
    instrument.LogInto(pass == 0 ? &log : nullptr);
    std::mt19937 sizes(3);
    block.reserve(events.size());
    size_t next = 0;
    for (int64_t from = 0; from < length;) {
      const auto size = static_cast<int32_t>(
          std::min<int64_t>(length - from, std::uniform_int_distribution<int>(1, 4096)(sizes)));
      block.clear();
      for (; next < events.size() && events[next].sample < from + size; ++next) {
        block.push_back(events[next].event);
        block.back().offset = static_cast<int32_t>(events[next].sample - from);
      }
      const std::span<StereoSample> frames(out.data(), static_cast<size_t>(size));
      if (pass == 0) {
        instrument.Run(block, frames);
      } else {
        allocated += test::AllocationsDuring([&] { instrument.Run(block, frames); });
      }
      from += size;
    }
  }
  EXPECT_EQ(allocated, 0);
  // Every record names a string, frets within reach or damps, and leaves
  // each string's fret and bend together stable once its sample's records apply.
  ASSERT_FALSE(log.empty());
  std::array<int32_t, kStringCount + 1> fret{}, bend{};
  size_t plucks = 0;
  const float invLn2 = StoredInvLn2();
  for (size_t i = 0; i < log.size(); ++i) {
    const SongEvent& r = log[i].record.record;
    const int32_t s = StringOf(r.Cmd);
    ASSERT_TRUE(s >= 1 && s <= kStringCount) << i;
    if (log[i].record.fine.Bend) {
      ASSERT_EQ(r.Cmd, BendCmd(s));
      bend[s] = log[i].record.fine.Cents;
      ASSERT_LE(std::abs(bend[s]), kMaxBendCents);
    } else if (r.Cmd == FretCmd(s)) {
      ASSERT_TRUE(r.Param == kMuteFret || r.Param <= MaxFret(s)) << int{r.Param};
      fret[s] = r.Param;
    } else if (r.Cmd == PluckCmd(s)) {
      ++plucks;
    } else {
      ASSERT_EQ(r.Cmd, HarmonicCmd(s));
    }
    if (i + 1 == log.size() || log[i + 1].sample != log[i].sample) {
      for (int32_t t = 1; t <= kStringCount; ++t) {
        ASSERT_TRUE(bend[t] <= 0 || BendIsStable(t, fret[t], bend[t], invLn2))
            << "string " << t << " fret " << fret[t] << " bent " << bend[t] << " at "
            << log[i].sample;
      }
    }
  }
  EXPECT_GT(plucks, 1000u);
}

}  // namespace
}  // namespace zelvanor
