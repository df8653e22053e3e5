#include "perform/sequencer.h"

#include "perform/due_records.h"

namespace zelvanor {
namespace {

void ApplyRecord(const Song& song, size_t i, StringBank& bank, PluckState& p) {
  const SongEvent& e = song.Events[i];
  const int32_t s = StringOf(e.Cmd);
  if (IsBendRecord(song, i)) {
    p.BendCents[s] = song.Fine[i].Cents;
    SetTension(bank, s, BentTension(s, bank.Strings[s].Fret, p.BendCents[s], bank.InvLn2));
    return;
  }
  switch (KindOf(e.Cmd)) {
    case CmdKind::Fret:
      SetFret(bank, s, e.Param);
      if (p.BendCents[s] != 0)
        SetTension(bank, s, BentTension(s, e.Param, p.BendCents[s], bank.InvLn2));
      break;
    case CmdKind::Harmonic:
      SetHarmonic(bank, s, e.Param);
      break;
    case CmdKind::Pluck:
      // Replaces any pluck still ramping on that string.
      p.PluckCount[s] = PluckRampLength(s);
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
  while (IsDue(song, cursor, n)) ApplyRecord(song, cursor++, bank, plucks);
}

float PluckFraction(int32_t s, int32_t count) {
  const int32_t L = PluckRampLength(s);
  return static_cast<float>(static_cast<double>(L - count) / L);
}

float PluckTarget(float amplitude) { return static_cast<float>(amplitude * 0.2); }

bool CheckPoint(int32_t n, const Song& song, ProgressView& view, const bool& Running) {
  view.HandleMessages();
  view.SetBarWidth(BarWidthAt(n, song.SongLength, view.ClientWidth()));
  view.ReachedSample(n);
  return Running;
}

float BarWidthAt(int32_t n, int32_t SongLength, float clientWidth) {
  return static_cast<float>(static_cast<double>(n) / SongLength * static_cast<double>(clientWidth));
}

}  // namespace zelvanor
