// What the hand holds on each string while a score's records are applied in
// order: the fret (or the mute) and the finger's touch. Every tool that says
// what a pluck sounds (decompile's comments, tablature, MIDI out) keeps it
// the same way.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "score/pitch.h"
#include "score/song.h"
#include "synth/strings.h"

namespace zelvanor {

struct HeldStrings {
  std::array<int32_t, kStringCount + 1> fret{}, touch{};  // by string, 1 to 6

  // Takes in a fret or touch record; any other record changes nothing.
  void Apply(const SongEvent& e) {
    const int32_t s = StringOf(e.Cmd);
    if (s < 1 || s > kStringCount) return;
    if (KindOf(e.Cmd) == CmdKind::Fret) fret[s] = e.Param;
    if (KindOf(e.Cmd) == CmdKind::Harmonic) touch[s] = e.Param;
  }

  // The note a pluck of string `s` sounds now; nothing for a dead note.
  std::optional<int32_t> Sounding(int32_t s) const { return SoundingNote(s, fret[s], touch[s]); }
};

// The string a pluck record plays, or 0 for any other record.
inline int32_t PluckedString(const SongEvent& e) {
  const int32_t s = StringOf(e.Cmd);
  return KindOf(e.Cmd) == CmdKind::Pluck && s >= 1 && s <= kStringCount ? s : 0;
}

}  // namespace zelvanor
