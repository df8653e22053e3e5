/*
 * Applies the score's records to the string bank and a shared PluckState, and brackets each block
 * of samples that the pipe runs. StartRender zeroes both output buffers and sets up the strings.
 * ApplyDueRecords then moves a cursor through the song's events and hands each due record to
 * ApplyRecord. StartBlock passes the bank and every running pluck ramp to the pipe. FinishBlock
 * stores the strings back and counts those ramps down by the samples the pipe completed.
 * CheckPoint drives the progress bar between blocks.
 */
#include "perform/sequencer.h"

#include <algorithm>
#include <array>

#include "perform/due_records.h"

namespace zelvanor {

void ApplyRecord(const SongEvent& e, const RecordFine& fine, StringBank& bank, PluckState& p) {
  const int32_t s = StringOf(e.Cmd);
  // A bend record skips the switch entirely: it only sets the held bend and retunes the string at
  // the fret it already has.
  if (fine.Bend) {
    p.BendCents[s] = fine.Cents;
    SetTension(bank, s, BentTension(s, bank.Strings[s].Fret, p.BendCents[s], bank.InvLn2));
    return;
  }
  switch (KindOf(e.Cmd)) {
    case CmdKind::Fret:
      SetFret(bank, s, e.Param);
      // A held bend outlives the fret change, so the tension is recomputed for the new fret.
      // Otherwise the new note would sound unbent.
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

void StartRender(const Song& song, StringBank& bank, SongBuffers& buffers) {
  buffers.MonoBuf.assign(song.SongLength, 0.0f);
  buffers.StereoBuf.assign(song.SongLength, StereoSample{0, 0});
  InitStrings(bank);
}

void ApplyDueRecords(const Song& song, int32_t n, int32_t& cursor, StringBank& bank,
                     PluckState& plucks) {
  for (; IsDue(song, cursor, n); ++cursor)
    ApplyRecord(song.Events[cursor], song.Fine.empty() ? RecordFine{} : song.Fine[cursor], bank,
                plucks);
}

void StartBlock(StringPipe& pipe, const StringBank& bank, const PluckState& plucks, int32_t n,
                int32_t end) {
  PipeLoad(pipe, bank);
  std::array<PipePluck, kStringCount> ramps;
  int count = 0;
  // Strings are numbered from 1, and index 0 of the state arrays is unused. Only ramps still
  // counting are packed into ramps, in string order.
  for (int32_t s = 1; s <= kStringCount; ++s) {
    if (plucks.PluckCount[s] <= 0) continue;
    PipePluck q = MakePipePluck(s, plucks.PluckPos[s]);
    q.First = n;
    q.End = n + plucks.PluckCount[s];
    q.Count = plucks.PluckCount[s];
    q.RampLength = PluckRampLength(s);
    q.Target = PluckTarget(plucks.PluckAmp[s]);
    ramps[count++] = q;
  }
  PipeSetBlock(pipe, n, end, ramps.data(), count);
}

void FinishBlock(const StringPipe& pipe, StringBank& bank, PluckState& plucks, int32_t n) {
  PipeStore(pipe, bank);
  // Ramps shorter than the block clamp at zero. For example, a count of 300 with done 1024 gives
  // 0, and a count of 2000 gives 976.
  const int32_t done = PipeEnd(pipe) - n;
  for (int32_t s = 1; s <= kStringCount; ++s)
    plucks.PluckCount[s] = std::max(0, plucks.PluckCount[s] - done);
}

float PluckFraction(int32_t s, int32_t count) {
  const int32_t L = PluckRampLength(s);
  // This is the share of the ramp already passed. For example, L 1000 and count 750 give 0.25, and
  // count 0 gives 1.
  return static_cast<float>(static_cast<double>(L - count) / L);
}

float PluckTarget(float amplitude) { return static_cast<float>(amplitude * 0.2); }

bool CheckPoint(int32_t n, const Song& song, ProgressView& view, const bool& Running) {
  view.HandleMessages();
  view.SetBarWidth(BarWidthAt(n, song.SongLength, view.ClientWidth()));
  view.ReachedSample(n);
  // Running is read through its reference after the messages are handled, so a change made while
  // handling them is returned.
  return Running;
}

float BarWidthAt(int32_t n, int32_t SongLength, float clientWidth) {
  // The work is done in double. For example, n 22050 of 44100 in a 400-wide client area gives a
  // bar 200 wide.
  return static_cast<float>(static_cast<double>(n) / SongLength * static_cast<double>(clientWidth));
}

}  // namespace zelvanor
