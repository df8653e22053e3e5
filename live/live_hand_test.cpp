// The live hand against the MIDI import: the same events give the same
// records at the same samples wherever the hand, seeing only the past,
// chooses the places the import chooses. A file of 22050 ticks a quarter
// and no tempo (120 beats a minute) puts tick t at sample t.
#include "live/live_hand.h"

#include <gtest/gtest.h>

#include <algorithm>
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
    if (c.letRing) {
      // The import lets the strings ring until the last note ends; live,
      // until told.
      uint32_t end = 0;
      for (const TimedEvent& e : events) end = std::max(end, e.tick);
      events.push_back({end, Control(1, 123, 0)});
    }
    if (getenv("SHOW")) printf("== %s\n%s", c.name, Lines(want).c_str());
    EXPECT_EQ(Lines(Live(events, settings)), Lines(want)) << c.name;
  }
}

}  // namespace
}  // namespace zelvanor
