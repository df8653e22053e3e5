// The live instrument against the player's export: the same events, played
// live in blocks of any size, give the frames `zelvanor --score FILE.mid
// --export` writes for a MIDI file that holds them.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "live/live_instrument.h"
#include "notation/score_file.h"
#include "perform/bend.h"
#include "perform/performance.h"
#include "tests/midi_bytes.h"

namespace zelvanor {
namespace {

// A player's performance, as a MIDI file holds it: at 22050 ticks a quarter
// and 120 beats a minute, MIDI tick t falls on sample t.
struct Played {
  int32_t sample;
  test::Bytes message;
};

test::Bytes MidiFileOf(const std::vector<Played>& played) {
  std::vector<test::TimedEvent> events;
  for (const Played& p : played) events.push_back({static_cast<uint32_t>(p.sample), p.message});
  using test::operator+;
  return test::Header(0, 1, 22050) + test::TrackAt(events);
}

test::Bytes On(int key, int velocity) {
  return {0x90, static_cast<uint8_t>(key), static_cast<uint8_t>(velocity)};
}
test::Bytes Off(int key) { return {0x80, static_cast<uint8_t>(key), 0}; }

// Performances whose every note the live hand places where the import,
// seeing the whole, does: lone notes, a chord from rest, the pedal, the wheel.
std::vector<std::pair<const char*, std::vector<Played>>> Performances() {
  return {
      {"a lone note", {{1234, On(64, 90)}, {30000, Off(64)}}},
      {"a chord struck at once, then a bass note",
       {{500, On(48, 80)},
        {500, On(52, 80)},
        {500, On(55, 80)},
        {500, On(60, 80)},
        {40000, Off(48)},
        {40000, Off(52)},
        {40000, Off(55)},
        {40000, Off(60)},
        {50001, On(40, 100)},
        {90000, Off(40)}}},
      {"the pedal holds a note past its note-off",
       {{100, test::Control(1, 64, 127)},
        {2000, On(57, 70)},
        {20000, Off(57)},
        {60000, test::Control(1, 64, 0)}}},
      {"the wheel bends a held note",
       {{3000, On(59, 85)},
        {10000, test::Wheel(1, 8192 + 2048)},
        {10050, test::Wheel(1, 8192 + 4096)},
        {10300, test::Wheel(1, 8192 + 8191)},
        {30000, test::Wheel(1, 8192)},
        {60000, Off(59)}}},
  };
}

TEST(LiveInstrument, PlaysWhatTheExportOfTheSameEventsWrites) {
  for (const auto& [name, played] : Performances()) {
    SCOPED_TRACE(name);
    const ScoreInput input = ReadScore(MidiFileOf(played), "live.mid");
    ASSERT_FALSE(input.scaled);  // the export keeps the velocities' strengths
    const Song song = SongOf(input);
    ASSERT_LT(song.SongLength,
              kBendStart);  // the fixed bend, which live never plays, is not reached
    const std::vector<StereoSample> want = RenderAndMix(song).StereoBuf;
    for (const int32_t block : {1, 64, 1000, 4096}) {
      LiveInstrument instrument(BestKernel());
      std::vector<StereoSample> got(want.size());
      size_t next = 0;
      for (int32_t at = 0; at < song.SongLength; at += block) {
        const int32_t size = std::min(block, song.SongLength - at);
        std::vector<LiveEvent> events;
        for (; next < played.size() && played[next].sample < at + size; ++next) {
          const auto e = LiveEventOfMidi(played[next].message, played[next].sample - at);
          ASSERT_TRUE(e);
          events.push_back(*e);
        }
        instrument.Run(events, std::span(got).subspan(size_t(at), size_t(size)));
      }
      for (size_t n = 0; n < want.size(); ++n) {
        ASSERT_TRUE(got[n].L == want[n].L && got[n].R == want[n].R)
            << "blocks of " << block << ": frame " << n << " is " << got[n].L << "," << got[n].R
            << ", the export's " << want[n].L << "," << want[n].R;
      }
    }
  }
}

}  // namespace
}  // namespace zelvanor
