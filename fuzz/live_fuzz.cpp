// Fuzz target over the live instrument, as a host drives it: any MIDI bytes
// at any frames, in blocks of any size, never crash, and every record the
// strings are given is one they can play (a string 1 to 6, a fret the hand
// reaches or a mute, a bend the string holds stably).
//
// The input: one byte of settings (pluck point, let ring), then blocks, each
// a size (2 bytes, little-endian, 0 to 65535 frames) and an event count (1
// byte), then per event its frame (2 bytes) and its message (a length byte,
// 0 to 3, and that many bytes, whatever they are).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "live/live_instrument.h"
#include "notation/fingering.h"
#include "synth/strings.h"

namespace {

using namespace zelvanor;

[[noreturn]] void Fail(const char* what, int64_t sample) {
  std::fprintf(stderr, "live fuzz: %s (sample %lld)\n", what, static_cast<long long>(sample));
  std::abort();
}

// Frames rendered per input at most, so that every input stays quick.
constexpr int64_t kMostFrames = 4 * kSampleRate;

struct Reader {
  std::span<const uint8_t> data;
  size_t at = 0;
  bool More() const { return at < data.size(); }
  uint32_t Byte() { return at < data.size() ? data[at++] : 0; }
  uint32_t Word() { return Byte() | Byte() << 8; }
};

void CheckRecord(const LiveInstrument::Logged& l, std::array<int32_t, kStringCount + 1>& fret) {
  const SongEvent& e = l.record.record;
  const int32_t s = StringOf(e.Cmd);
  if (s < 1 || s > kStringCount) Fail("a record names no string", l.sample);
  if (l.record.fine.Bend) {
    if (!BendIsStable(s, fret[s], l.record.fine.Cents, StoredInvLn2()))
      Fail("a bend the string cannot hold stably", l.sample);
    return;
  }
  switch (KindOf(e.Cmd)) {
    case CmdKind::Fret:
      if (e.Param != kMuteFret && e.Param > MaxFret(s)) Fail("a fret past the hand", l.sample);
      fret[s] = e.Param;
      break;
    case CmdKind::Harmonic:
      if (e.Param > 12) Fail("a touch off the string", l.sample);
      break;
    case CmdKind::Pluck:
      if (PluckAmplitude(e.Param) < 1) Fail("a pluck without strength", l.sample);
      break;
    case CmdKind::None:
      Fail("a record that does nothing", l.sample);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static LiveInstrument instrument(BestKernel());
  static std::vector<StereoSample> out(65536);
  static std::vector<LiveInstrument::Logged> log;
  Reader in{{data, size}};
  const uint32_t settings = in.Byte();
  instrument.Reset();
  instrument.Settings({static_cast<int32_t>(settings % 15 + 1), (settings & 0x80) != 0});
  log.clear();
  instrument.LogInto(&log);
  std::vector<LiveEvent> events;
  int64_t frames = 0;
  while (in.More() && frames < kMostFrames) {
    const uint32_t frameCount = in.Word();
    const uint32_t count = in.Byte();
    events.clear();
    for (uint32_t i = 0; i < count && in.More(); ++i) {
      const auto offset = static_cast<int32_t>(in.Word());
      uint8_t message[3] = {};
      const uint32_t length = in.Byte() % 4;
      for (uint32_t k = 0; k < length; ++k) message[k] = static_cast<uint8_t>(in.Byte());
      if (const auto e = LiveEventOfMidi({message, length}, offset)) events.push_back(*e);
    }
    instrument.Run(events, std::span(out).first(frameCount));
    frames += frameCount;
  }
  std::array<int32_t, kStringCount + 1> fret{};
  for (const LiveInstrument::Logged& l : log) CheckRecord(l, fret);
  instrument.LogInto(nullptr);
  return 0;
}
