// How loud a performance is: the score rendered and mixed exactly as the
// player does it, and its frames measured. The mixdown clamps every sample
// to full scale (perform/mixdown.h); a sample held there has clipped, and is
// heard as a crackle. The mixdown itself stays as it is: scores that clip
// are told so (check, stats), and an import scales its strengths
// (notation/headroom.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace zelvanor {

struct ScoreInput;
struct Song;

struct Loudness {
  size_t clipped = 0;                   // samples at full scale, left and right counted apart
  std::optional<int32_t> firstClipped;  // the frame of the first
  int32_t loudest = 0;                  // the first frame where the level is highest
  // The level there, 1 being full scale: above 1 where the mixdown clamped,
  // the level it would have had unclamped.
  double level = 0;
};

// Renders and mixes `song`, a score the player plays (ValidateSong passes),
// and measures its frames. Renders the whole score: as long as a render.
Loudness MeasureLoudness(const Song& song);

// "103 % of full scale at 0.05 s (sample 2205, tick 0.7)": the level of the
// loudest moment, and where; "silent" when no sample differs from 0.
std::string LevelInWords(const Loudness& l);

// "103 % of full scale at 0.05 s (sample 2205, tick 0.7), after the pluck of
// line 12 (tick 0)": the loudest moment, with the last pluck applied by then
// as `score` names it, at its time (a time between ticks as "tick 0+1500").
// The score is the one measured: its records and their fine parts.
std::string LoudestInWords(const ScoreInput& score, const Loudness& l);

// For check: "98 samples at full scale, the first at ...; the loudest moment
// is ...; lower the pluck amplitudes". Only for a score that clips.
std::string ClippingInWords(const ScoreInput& score, const Loudness& l);

}  // namespace zelvanor
