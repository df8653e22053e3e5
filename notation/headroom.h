// An import that stays below full scale. MIDI velocities map to pluck
// strengths for one note at a time (notation/midi_import.h), but the strings
// add up: six strings plucked together at amplitude 6 already clip. So the
// import is rendered, and when it clips, every strength is scaled by one
// factor, which keeps the music's dynamics, and rendered again until no
// sample reaches full scale.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "notation/loudness.h"
#include "notation/midi_import.h"

namespace zelvanor {

// What the import changed, to be told.
struct StrengthScaling {
  StrengthScale scale;
  std::vector<int32_t> amplitudes;  // those the unscaled import uses, ascending
  Loudness before, after;           // the import unscaled, and as scaled
};

struct FittedImport {
  ImportedScore score;                    // as scaled; an error as ImportMidi gives it
  std::optional<StrengthScaling> scaled;  // none when nothing clipped
};

// ImportMidi with `options`, scaled as above when it clips: the largest
// scale of the form to/from (the loudest amplitude `from` made `to`) whose
// import renders with no sample at full scale. Exact: each candidate is
// rendered as the player renders it, so the score returned plays unclipped
// (down to a scale that makes the loudest amplitude 1, which six strings
// cannot clip). Sets options.strength itself.
FittedImport ImportWithHeadroom(std::span<const uint8_t> content, const ImportOptions& options);

// "pluck strengths scaled by 6/10 (amplitudes 5 6 10 became 3 4 6) so that
// no sample reaches full scale: unscaled, 46 samples clipped and the
// loudest moment was 125 % of full scale at ...; now it is 93 %".
std::string ScalingInWords(const StrengthScaling& s);

}  // namespace zelvanor
