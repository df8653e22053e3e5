// The LV2 plugin through a host of our own (tests/lv2_host.h) that loads the
// bundle from the build tree as hosts do: at 44100 Hz it plays exactly what
// the program exports for the same MIDI file, at other rates the same
// pitch with its onset where the reported latency says, its run allocates
// nothing, and no input at all breaks it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "tests/allocations.h"
#include "tests/lv2_host.h"
#include "tests/midi_bytes.h"
#include "tests/support.h"

namespace zelvanor::test {
namespace {

constexpr char kUri[] = ZELVANOR_LV2_URI;
constexpr int kA3 = 57;

std::vector<uint8_t> On(int key, int velocity = 100) {
  return {0x90, static_cast<uint8_t>(key), static_cast<uint8_t>(velocity)};
}
std::vector<uint8_t> Off(int key) { return {0x80, static_cast<uint8_t>(key), 0}; }

class Lv2Plugin : public ::testing::Test {
 protected:
  void SetUp() override { env_.Set("LV2_PATH", ZELVANOR_LV2_PATH); }

  // The plugin at `rate`, after `settings` (symbol, value) are set, run
  // `frames` frames in blocks of `block` with `events`.
  struct Output {
    std::vector<float> left, right;
    float latency = -1;
  };
  static Output Play(double rate, int64_t frames, int64_t block, std::vector<HostEvent> events,
                     std::vector<std::pair<std::string, float>> settings = {}) {
    Output out;
    Lv2Host host(kUri, rate);
    EXPECT_TRUE(host.Ok()) << host.Error();
    if (!host.Ok()) return out;
    for (const auto& [symbol, value] : settings) EXPECT_TRUE(host.Set(symbol, value)) << symbol;
    RunInBlocks(host, frames, block, events, out.left, out.right);
    out.latency = host.Latency();
    return out;
  }

  ScopedEnv env_;
};

// The period (in samples) of the left channel over 8192 samples from `first`.
double PeriodAt(const std::vector<float>& left, int64_t first) {
  return Period(left, static_cast<int32_t>(first));
}

double Cents(double ratio) { return 1200.0 * std::log2(ratio); }

// The first frame from `from` where the left channel reaches a tenth of its
// largest magnitude in the `span` frames after `from`.
int64_t Onset(const std::vector<float>& left, int64_t from, int64_t span) {
  float peak = 0;
  for (int64_t i = from; i < from + span; ++i) peak = std::max(peak, std::abs(left[i]));
  for (int64_t i = from; i < from + span; ++i)
    if (std::abs(left[i]) >= 0.1f * peak) return i;
  return -1;
}

double Rms(const std::vector<float>& x, int64_t from, int64_t to) {
  double sum = 0;
  for (int64_t i = from; i < to; ++i) sum += double{x[i]} * x[i];
  return std::sqrt(sum / static_cast<double>(to - from));
}

TEST_F(Lv2Plugin, At44100PlaysTheFramesTheProgramExportsInEveryBlockSize) {
  // A MIDI file at 22050 ticks a quarter and no tempo puts tick t at sample t.
  const uint32_t on = 1234, off = on + 30000;
  std::vector<TimedEvent> track;
  AddNote(track, 1, kA3, on, off);
  ScratchDir dir;
  const fs::path mid = dir.path() / "note.mid", wav = dir.path() / "note.wav";
  const Bytes file = Header(0, 1, 22050) + TrackAt(track);
  std::ofstream(mid, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  const std::string command = std::string("\"") + ZELVANOR_EXE + "\" --score \"" + mid.string() +
                              "\" --export \"" + wav.string() + "\"";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const std::vector<uint8_t> bytes = ReadFileBytes(wav);
  ASSERT_GT(bytes.size(), 44u);
  const auto frames = static_cast<int64_t>((bytes.size() - 44) / 4);
  ASSERT_EQ(frames, off + 22050);  // the export runs half a second past the last record
  std::vector<int16_t> expected(static_cast<size_t>(2 * frames));
  std::memcpy(expected.data(), bytes.data() + 44, bytes.size() - 44);
  ASSERT_TRUE(std::any_of(expected.begin(), expected.end(), [](int16_t v) { return v != 0; }));

  const std::vector<HostEvent> events = {{on, On(kA3)}, {off, Off(kA3)}};
  for (const int64_t block : {1, 64, 1000, 4096}) {
    const Output out = Play(44100, frames, block, events);
    ASSERT_EQ(static_cast<int64_t>(out.left.size()), frames);
    EXPECT_EQ(out.latency, 0);
    int64_t differ = 0, first = -1;
    for (int64_t i = 0; i < frames; ++i) {
      if (out.left[i] * 32768.0f != expected[2 * i] ||
          out.right[i] * 32768.0f != expected[2 * i + 1]) {
        if (first < 0) first = i;
        ++differ;
      }
    }
    EXPECT_EQ(differ, 0) << "blocks of " << block << ": first at frame " << first;
  }
}

TEST_F(Lv2Plugin, LevelScalesTheOutputAfterAShortGlide) {
  const std::vector<HostEvent> events = {{100, On(kA3)}};
  const Output full = Play(44100, 20000, 512, events);
  const Output quiet = Play(44100, 20000, 512, events, {{"level", -6.0f}});
  const double gain = std::pow(10.0, -6.0 / 20.0);
  ASSERT_EQ(full.left.size(), quiet.left.size());
  double loudest = 0;
  for (size_t i = 1000; i < full.left.size(); ++i) {
    EXPECT_EQ(quiet.left[i], static_cast<float>(full.left[i] * gain)) << i;
    loudest = std::max(loudest, std::abs(double{full.left[i]}));
  }
  EXPECT_GT(loudest, 0.01);
}

TEST_F(Lv2Plugin, At48000TheNoteHasItsPitchAndItsOnsetWhereTheLatencySays) {
  // Frame 12800 at 48 kHz is sample 11760 at 44.1 kHz exactly.
  const int64_t frame = 12800, sample = 11760;
  const Output model = Play(44100, 44100, 256, {{sample, On(kA3)}});
  const Output host = Play(48000, 48000, 256, {{frame, On(kA3)}});
  ASSERT_GT(host.latency, 0);
  EXPECT_LT(host.latency, 200);  // about a millisecond at 48 kHz
  const auto latency = static_cast<int64_t>(host.latency);

  const double modelPeriod = PeriodAt(model.left, sample + 4410);
  const double hostPeriod = PeriodAt(host.left, frame + latency + 4800);
  EXPECT_NEAR(Cents((48000.0 / hostPeriod) / (44100.0 / modelPeriod)), 0.0, 5.0)
      << modelPeriod << " and " << hostPeriod << " samples";

  const int64_t modelOnset = Onset(model.left, sample - 100, 4410);
  const int64_t hostOnset = Onset(host.left, frame - 100, 4800);
  ASSERT_GE(modelOnset, sample);
  const double expected = static_cast<double>(modelOnset) * 48000.0 / 44100.0 + host.latency;
  EXPECT_NEAR(static_cast<double>(hostOnset), expected, 3.0);
}

TEST_F(Lv2Plugin, AtEveryRateTheOnsetLandsWhereTheReportedLatencySays) {
  // A note at frame 4000 comes out `latency` frames later (a frame or two
  // sooner: the frame falls inside its model sample); so does one at frame
  // 0 after the host deactivates and activates the plugin again.
  const int64_t modelOnset = Onset(Play(44100, 44100 / 2, 1000, {{0, On(kA3)}}).left, 0, 4410);
  for (const double rate : {22050.0, 32000.0, 88200.0, 96000.0, 192000.0}) {
    Lv2Host host(kUri, rate);
    ASSERT_TRUE(host.Ok()) << host.Error();
    const double ratio = rate / 44100.0;
    const auto length = static_cast<int64_t>(rate) / 2;
    for (const int64_t frame : {4000, 0}) {
      std::vector<float> left, right;
      RunInBlocks(host, length, 1000, std::vector<HostEvent>{{frame, On(kA3)}}, left, right);
      const auto latency = static_cast<int64_t>(host.Latency());
      EXPECT_GT(latency, 0) << rate;
      const int64_t onset = Onset(left, frame, static_cast<int64_t>(rate) / 10 + latency);
      EXPECT_NEAR(static_cast<double>(onset),
                  static_cast<double>(frame + latency) + static_cast<double>(modelOnset) * ratio,
                  2.0 + ratio)
          << rate << " Hz, frame " << frame;
      host.Restart();
    }
  }
}

TEST_F(Lv2Plugin, ThePitchWheelBendsTheNote) {
  // Half the wheel's throw up, with the range at its 2 semitones: a bend of
  // 100 cents, which the string sounds as about 89 (its pitch does not
  // follow the tension exactly; the export of the same MIDI file sounds the
  // same).
  const int64_t bend = 22050;
  const Output out =
      Play(44100, 44100, 128, {{0, On(kA3)}, {bend, {0xE0, 0x00, 0x60}}});  // 8192 + 4096
  const double before = PeriodAt(out.left, 4410);
  const double after = PeriodAt(out.left, bend + 4410);
  EXPECT_NEAR(Cents(before / after), 100.0, 15.0) << before << " then " << after;
}

TEST_F(Lv2Plugin, TheSustainPedalHoldsANoteOffUntilItLifts) {
  // A note-off mutes its string, which then takes a while to fall quiet: a
  // quarter of a second after the note-off, or after the pedal lifts, it is
  // at about a third of a held one (as in the export of the same MIDI).
  const int64_t second = 44100;
  const std::vector<HostEvent> pedal = {{0, On(kA3)},
                                        {second / 10, {0xB0, 64, 127}},
                                        {second / 4, Off(kA3)},
                                        {second, {0xB0, 64, 0}}};
  const Output held = Play(44100, 2 * second, 256, pedal);
  const Output damped = Play(44100, 2 * second, 256, {{0, On(kA3)}, {second / 4, Off(kA3)}});
  const double ringing = Rms(held.left, second / 2, 3 * second / 4);
  EXPECT_GT(ringing, 0.001);
  EXPECT_LT(Rms(damped.left, second / 2, 3 * second / 4), ringing / 2);
  EXPECT_LT(Rms(held.left, 3 * second / 2, 7 * second / 4), ringing / 2);
}

TEST_F(Lv2Plugin, AMessagePastItsBlockPlaysAtTheNextBlocksFirstFrame) {
  // Blocks of 1000: a note-on at frame 1500 of the first block is a note-on
  // at frame 1000; one at frame -5 of the third is at its frame 0 (2000).
  Lv2Host late(kUri, 44100), onTime(kUri, 44100);
  ASSERT_TRUE(late.Ok() && onTime.Ok()) << late.Error();
  std::vector<float> a, b, ignored;
  late.Run(1000, std::vector<HostEvent>{{1500, On(kA3)}}, &a, &ignored);
  onTime.Run(1000, {}, &b, &ignored);
  late.Run(1000, {}, &a, &ignored);
  onTime.Run(1000, std::vector<HostEvent>{{0, On(kA3)}}, &b, &ignored);
  late.Run(4000, std::vector<HostEvent>{{-5, On(kA3 + 7)}}, &a, &ignored);
  onTime.Run(4000, std::vector<HostEvent>{{0, On(kA3 + 7)}}, &b, &ignored);
  EXPECT_EQ(a, b);
  EXPECT_TRUE(std::any_of(a.begin(), a.end(), [](float v) { return v != 0; }));
}

TEST_F(Lv2Plugin, RefusesARateItCannotPlayAt) {
  Lv2Host host(kUri, 1000);
  EXPECT_FALSE(host.Ok());
}

// The plugin's run allocates nothing, at the model's rate and through the
// converter, in blocks of any size and with any events. (The counter
// replaces this program's operator new, which the plugin's calls reach;
// libsamplerate, in C, allocates only when the converter is made.)
TEST_F(Lv2Plugin, RunAllocatesNothing) {
  std::mt19937 random(7);
  for (const double rate : {44100.0, 48000.0, 96000.0}) {
    Lv2Host host(kUri, rate);
    ASSERT_TRUE(host.Ok()) << host.Error();
    std::vector<uint64_t> empty = host.Sequence({});
    host.RunSequence(100000, empty, nullptr, nullptr);  // the host's buffers at their largest
    for (const uint32_t frames : {0u, 1u, 64u, 1000u, 4096u, 100000u, 17u}) {
      // Notes, a chord, the wheel, the pedal, all notes off, garbage, and
      // events past the block.
      std::vector<HostEvent> events;
      for (int i = 0; i < 40; ++i) {
        const auto frame = static_cast<int64_t>(random() % (frames + 10));
        const auto key = static_cast<uint8_t>(40 + random() % 40);
        const uint8_t kinds[][3] = {{0x90, key, 100}, {0x80, key, 0},    {0xE0, 0, 0x50},
                                    {0xB0, 64, 127},  {0xB0, 64, 0},     {0xB0, 123, 0},
                                    {0x91, key, 60},  {0xF8, 0x90, key}, {0x90, 0x90, 0x90}};
        const auto& kind = kinds[random() % std::size(kinds)];
        events.push_back({frame, {kind[0], kind[1], kind[2]}});
      }
      std::sort(events.begin(), events.end(),
                [](const HostEvent& a, const HostEvent& b) { return a.frame < b.frame; });
      host.Set("pluck_point", static_cast<float>(1 + random() % 15));
      host.Set("let_ring", static_cast<float>(random() % 2));
      host.Set("level", static_cast<float>(random() % 20) - 10.0f);
      std::vector<uint64_t> sequence = host.Sequence(events);
      EXPECT_EQ(AllocationsDuring([&] { host.RunSequence(frames, sequence, nullptr, nullptr); }), 0)
          << rate << " Hz, " << frames << " frames";
    }
  }
}

// Random bytes as MIDI (any status or none, any length, running-status
// garbage), other atoms among them, events at any frame including far past
// the block, damaged sequences, absurd settings and block sizes: every run
// returns with finite output within the level's range, and the plugin
// still plays afterwards.
TEST_F(Lv2Plugin, NoInputBreaksIt) {
  std::mt19937 random(20260);
  auto below = [&](uint32_t n) { return static_cast<uint32_t>(random() % n); };
  for (const double rate : {44100.0, 48000.0, 8000.0, 192000.0}) {
    Lv2Host host(kUri, rate);
    ASSERT_TRUE(host.Ok()) << host.Error();
    const uint32_t sizes[] = {0, 1, 2, 7, 64, 1000, 4096, 65536, 100000};
    for (int round = 0; round < 60; ++round) {
      const uint32_t frames = below(4) == 0 ? sizes[below(9)] : below(3000);
      std::vector<HostEvent> events(below(40));
      for (HostEvent& e : events) {
        switch (below(6)) {
          case 0:
            e.frame = std::numeric_limits<int64_t>::min() + below(3);
            break;
          case 1:
            e.frame = std::numeric_limits<int64_t>::max() - below(3);
            break;
          default:
            e.frame = static_cast<int64_t>(below(frames + 200)) - 100;
        }
        e.bytes.resize(below(8));
        for (uint8_t& b : e.bytes) b = static_cast<uint8_t>(random());
        if (!e.bytes.empty() && below(2)) e.bytes[0] |= 0x80;  // a status byte
        e.midi = below(10) != 0;
      }
      const float controls[] = {std::numeric_limits<float>::quiet_NaN(),
                                std::numeric_limits<float>::infinity(),
                                -1e30f,
                                0,
                                1,
                                3,
                                15,
                                99};
      host.Set("pluck_point", controls[below(8)]);
      host.Set("let_ring", controls[below(8)]);
      host.Set("level", below(4) ? 0.0f : controls[below(8)]);
      std::vector<uint64_t> sequence = host.Sequence(events);
      // Sizes that disagree: the first event's larger than the sequence, the
      // sequence's shorter than its header or cutting its last event short.
      auto* words = reinterpret_cast<uint32_t*>(sequence.data());
      switch (events.empty() ? 0 : below(8)) {
        case 1:
          words[6] = 0xFFFFFFF0u + below(16);
          break;
        case 2:
          words[0] = below(8);
          break;
        case 3:
          words[0] -= 4;
          break;
      }
      std::vector<float> left, right;
      host.RunSequence(frames, sequence, &left, &right);
      ASSERT_EQ(left.size(), frames);
      for (size_t i = 0; i < frames; ++i) {
        ASSERT_TRUE(std::isfinite(left[i]) && std::isfinite(right[i])) << rate << " " << i;
        ASSERT_LE(std::max(std::abs(left[i]), std::abs(right[i])), 4.5f) << rate << " " << i;
      }
    }
    // Still an instrument: all notes off, then a note sounds.
    host.Set("level", 0);
    host.Set("let_ring", 0);
    std::vector<float> left, right;
    host.Run(4096, std::vector<HostEvent>{{0, {0xB0, 123, 0}}, {0, {0xB0, 64, 0}}}, &left, &right);
    left.clear();
    host.Run(static_cast<uint32_t>(rate / 2), std::vector<HostEvent>{{0, On(kA3)}}, &left, &right);
    EXPECT_GT(Rms(left, 0, static_cast<int64_t>(left.size())), 0.001) << rate;
  }
}

}  // namespace
}  // namespace zelvanor::test
