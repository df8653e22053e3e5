/*
 * Drives a render sample by sample: StartRender zeroes buffers of SongLength samples and starts
 * the strings, ApplyDueRecords applies each record whose tick has come to the string bank and
 * pluck ramps, Bend reshapes one tension over a fixed window, and CheckPoint pumps the progress
 * view.
 */
#include "score/sequencer.h"

namespace zelvanor {
namespace {

constexpr int32_t kBendStart = 144000;

void ApplyRecord(const SongEvent& e, StringBank& bank, PluckState& p) {
  const int32_t s = StringOf(e.Cmd);
  switch (KindOf(e.Cmd)) {
    case CmdKind::Fret:
      SetFret(bank, s, e.Param);
      break;
    case CmdKind::Harmonic:
      SetHarmonic(bank, s, e.Param);
      break;
    case CmdKind::Pluck:
      // Replaces any pluck still ramping on that string.
      p.PluckCount[s] = PluckRampLength(s);
      // Param packs amplitude in the low nibble and point in the high one: 0x35 gives amplitude 5,
      // point 3.
      p.PluckAmp[s] = static_cast<float>(PluckAmplitude(e.Param));
      p.PluckPos[s] = PluckPoint(e.Param);
      break;
    case CmdKind::None:
      break;
  }
}

}  // namespace

void StartRender(const Song& song, StringBank& bank, SongBuffers& buffers) {
  buffers.MonoBuf.assign(song.SongLength, 0.0f);
  buffers.StereoBuf.assign(song.SongLength, StereoSample{0, 0});
  InitStrings(bank);
}

void ApplyDueRecords(const Song& song, int32_t n, int32_t& cursor, StringBank& bank,
                     PluckState& plucks) {
  // Stops at the first record not yet due, so a record stored after a later one waits for it:
  // ticks 10 then 5 both apply at sample 30000.
  while (cursor <= song.LastEvent && TickSample(song.Events[cursor]) <= n) {
    ApplyRecord(song.Events[cursor], bank, plucks);
    ++cursor;
  }
}

void Bend(int32_t n, float& tension, float& SavedTension) {
  // Dropped at kBendStart, then two glides back towards pitch.
  if (n == kBendStart) {
    SavedTension = tension;
    tension = static_cast<float>(SavedTension * 0.85);
  } else if (160000 < n && n < 180000) {
    // First glide: n = 170000 gives (10000 / 1800000 + 0.85), 0.8556 of the saved tension; from
    // 180000 to 200000 no branch runs and the tension stays as it was.
    tension = static_cast<float>(((n - 160000) / 1800000.0 + 0.85) * SavedTension);
  } else if (200000 < n && n < 240000) {
    tension = static_cast<float>(((n - 200000) / 400000.0 + 0.9) * SavedTension);
  }
}

bool BendActiveIn(int32_t first, int32_t end) { return first < 240000 && end > kBendStart; }

float PluckFraction(int32_t s, int32_t count) {
  const int32_t L = PluckRampLength(s);
  return static_cast<float>(static_cast<double>(L - count) / L);
}

float PluckTarget(float amplitude) { return static_cast<float>(amplitude * 0.2); }

bool CheckPoint(int32_t n, const Song& song, ProgressView& view, const bool& Running) {
  view.HandleMessages();
  view.SetBarWidth(BarWidthAt(n, song.SongLength, view.ClientWidth()));
  return Running;
}

float BarWidthAt(int32_t n, int32_t SongLength, float clientWidth) {
  return static_cast<float>(static_cast<double>(n) / SongLength * static_cast<double>(clientWidth));
}

}  // namespace zelvanor
