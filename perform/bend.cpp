/*
 * Plays the fixed bend of string 4 sample by sample and answers what the rest of the program asks
 * about it. Bend scales the Tension saved at kBendStart, PlaysFixedBend decides whether a score
 * lets the bend play, FirstBentNote replays the applied records to find the note it changes, and
 * BendInWords describes it for the composer.
 */
#include "perform/bend.h"

#include "perform/due_records.h"
#include "score/pitch.h"
#include "score/song.h"

namespace zelvanor {

void Bend(int32_t n, float& tension, float& SavedTension) {
  // Between kBendStart and 160000, and between 180000 and 200000, no branch runs and Tension keeps
  // its last value.
  if (n == kBendStart) {
    SavedTension = tension;
    tension = static_cast<float>(SavedTension * 0.85);
  } else if (160000 < n && n < 180000) {
    // The divisor is 1800000: this first glide rises only a little.
    tension = static_cast<float>(((n - 160000) / 1800000.0 + 0.85) * SavedTension);
  } else if (200000 < n && n < kBendEnd) {
    // The second glide's factor climbs from 0.9 towards 1.0; at sample 220000 it is 20000 / 400000
    // + 0.9 = 0.95.
    tension = static_cast<float>(((n - 200000) / 400000.0 + 0.9) * SavedTension);
  }
}

bool PlaysFixedBend(const Song& song) {
  for (size_t i = 0; i < song.Fine.size(); ++i) {
    if (song.Fine[i].Bend && StringOf(song.Events[i].Cmd) == kBendString) return false;
  }
  return true;
}

std::optional<size_t> FirstBentNote(const Song& song) {
  if (song.SongLength <= kBendStart || !PlaysFixedBend(song)) return std::nullopt;
  int32_t fret = 0;
  std::optional<size_t> ringing, bent;
  ForEachAppliedRecord(song, [&](int32_t i, int32_t n) {
    const SongEvent& e = song.Events[i];
    // Records of the bend's first sample apply before it.
    if (bent || n >= kBendEnd || StringOf(e.Cmd) != kBendString) return;
    // Any record inside the bend that finds a note ringing means that note was sounding when the
    // bend began.
    if (n > kBendStart && ringing) {
      bent = ringing;
      return;
    }
    if (KindOf(e.Cmd) == CmdKind::Fret) {
      fret = e.Param;
      if (IsDeadNote(fret)) ringing.reset();
    } else if (KindOf(e.Cmd) == CmdKind::Pluck) {
      ringing = IsDeadNote(fret) ? std::nullopt : std::optional<size_t>(i);
      if (n >= kBendStart && ringing) bent = ringing;
    }
  });
  // A note plucked before the bend with no later string-4 record before kBendEnd is still ringing
  // then.
  return bent ? bent : ringing;
}

std::string BendInWords() {
  return "string " + std::to_string(kBendString) + " is bent between ticks " +
         std::to_string(kBendStart / kSamplesPerTick) + " and " +
         std::to_string(kBendEnd / kSamplesPerTick) + " (samples " + std::to_string(kBendStart) +
         "-" + std::to_string(kBendEnd) +
         "), as in every performance; a note it holds then drops about 1.4 semitones and glides "
         "back to pitch";
}

}  // namespace zelvanor
