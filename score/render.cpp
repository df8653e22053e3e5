#include "score/render.h"

#include "synth/step.h"

namespace zelvanor {
namespace {

// The fixed bend of string 4: dropped at kBendStart, then two glides back
// towards pitch. It is part of the performance, not of the score.
constexpr int32_t kBendString = 4;
constexpr int32_t kBendStart = 144000;
constexpr int32_t kBendLastTest = 270000;

struct PluckState {
  int32_t PluckCount[kStringCount + 1] = {};
  int32_t PluckPos[kStringCount + 1] = {0, 4, 4, 4, 4, 4, 4};
  float PluckAmp[kStringCount + 1] = {};
};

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
      p.PluckAmp[s] = static_cast<float>(PluckAmplitude(e.Param));
      p.PluckPos[s] = PluckPoint(e.Param);
      break;
    case CmdKind::None:
      break;
  }
}

void Bend(int32_t n, StringBank& bank, float& SavedTension) {
  if (n == kBendStart) {
    SavedTension = GetTension(bank, kBendString);
    SetTension(bank, kBendString, static_cast<float>(SavedTension * 0.85));
  } else if (160000 < n && n < 180000) {
    SetTension(bank, kBendString,
               static_cast<float>(((n - 160000) / 1800000.0 + 0.85) * SavedTension));
  } else if (200000 < n && n < 240000) {
    SetTension(bank, kBendString,
               static_cast<float>(((n - 200000) / 400000.0 + 0.9) * SavedTension));
  }
}

}  // namespace

void RenderSong(const Song& song, StringBank& bank, SongBuffers& buffers, ProgressView& view,
                const bool& Running) {
  buffers.MonoBuf.assign(song.SongLength, 0.0f);
  buffers.StereoBuf.assign(song.SongLength, StereoSample{0, 0});
  InitStrings(bank);
  PluckState p;
  float SavedTension = 0;
  int32_t cursor = 0;
  const int32_t E = song.SongLength - 1;
  for (int32_t n = 0; n <= E; ++n) {
    if ((n & kCheckPointMask) == 0) {
      view.HandleMessages();
      view.SetBarWidth(static_cast<float>(static_cast<double>(n) / song.SongLength *
                                          static_cast<double>(view.ClientWidth())));
      if (!Running) return;
    }
    while (cursor <= song.LastEvent && TickSample(song.Events[cursor]) <= n) {
      ApplyRecord(song.Events[cursor], bank, p);
      ++cursor;
    }
    if (n <= kBendLastTest) Bend(n, bank, SavedTension);
    for (int32_t k = 1; k <= kStringCount; ++k) {
      if (p.PluckCount[k] > 0) {
        --p.PluckCount[k];
        const int32_t L = PluckRampLength(k);
        PluckStep(bank, k, p.PluckPos[k],
                  static_cast<float>(static_cast<double>(L - p.PluckCount[k]) / L),
                  static_cast<float>(p.PluckAmp[k] * 0.2));
      }
    }
    buffers.MonoBuf[n] = static_cast<float>(StepStrings(bank));
  }
}

}  // namespace zelvanor
