// Moving a score by semitones, and in time: what composers ask for first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "score/song.h"

namespace zelvanor {

// A record the change cannot be made for, and why.
struct RecordTrouble {
  size_t index = 0;  // in the input
  std::string rule;
};

struct Rearranged {
  std::vector<SongEvent> records;
  std::vector<std::optional<size_t>> from;  // each record's index in the input; none if added
  std::vector<RecordTrouble> errors;        // when any, nothing is to be written
  std::vector<RecordTrouble> warnings;      // the change is made, but the composer should know
};

// Every fret moved by `semitones`. A note is a fret held on a string and
// the plucks, touches and the mute that follow it there (a string not yet
// fretted holds fret 0). A note that leaves its string's range (below fret
// 0, or past the highest stable fret) moves with its plucks and its mute to
// another string that sounds its pitch and is free for its whole span:
// silent (never plucked, or muted) when it starts, with no record until it
// ends, and fretted afresh after it. Harmonic touches stay where they are,
// and sound the same partial of the new fret; a note under a touch does not
// move. A pluck on a muted string stays a dead note. Records keep their
// order; a fret record is added where a string that held fret 0 unfretted
// now needs one.
Rearranged Transpose(std::span<const SongEvent> records, int32_t semitones);

// Every tick multiplied by `factor` (a tempo change), rounded to the
// nearest whole tick. An error for a tick that leaves -32768 to 32767; a
// warning for records on one string, on different ticks, that land on one.
// `name` names a record of the input in the warnings ("line 12").
Rearranged Stretch(std::span<const SongEvent> records, double factor,
                   const std::function<std::string(size_t)>& name);

}  // namespace zelvanor
