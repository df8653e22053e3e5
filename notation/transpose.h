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
// fretted holds fret 0), with the frets that change its pitch while it
// rings before it is plucked again (a slide, a hammer-on, a pull-off). A
// note that leaves its string's range (below fret 0, or past the highest
// stable fret) moves with its plucks and its mute to another string that
// sounds its pitch, chosen as the MIDI import's fingering would choose it
// (notation/fingering.h): one with no record of another note while it
// sounds, untouched, and fretted or muted afresh after it; a string that
// still rings is taken, cutting its note short, with a warning. Where no
// string is free, the notes sounding around it are fingered afresh with it.
// A note no string sounds is moved by octaves first, with the import's
// warning. A note that moved away leaves a mute where it began, so that the
// note before it on that string ends as it did. Harmonic touches stay where
// they are, and sound the same partial of the new fret; a note under a
// touch does not move. A fret never plucked on a silent string that leaves
// its string becomes a mute. A pluck on a muted string stays a dead note.
// Records keep their order; a fret record is added where a string that held
// fret 0 unfretted now needs one. The time grows as n log n in the records.
Rearranged Transpose(std::span<const SongEvent> records, int32_t semitones);

// Every tick multiplied by `factor` (a tempo change), rounded to the
// nearest whole tick. An error for a tick that leaves -32768 to 32767; a
// warning for records on one string, on different ticks, that land on one.
// `name` names a record of the input in the warnings ("line 12").
Rearranged Stretch(std::span<const SongEvent> records, double factor,
                   const std::function<std::string(size_t)>& name);

}  // namespace zelvanor
