// Moving a score by semitones, and in time: what composers ask for first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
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
  std::vector<RecordFine> fine;         // one per record, or none when every record is on a tick
  std::vector<RecordTrouble> errors;    // when any, nothing is to be written
  std::vector<RecordTrouble> warnings;  // the change is made, but the composer should know
};

// Every fret moved by `semitones`; times, between ticks or not, stay. A
// note is a fret held on a string and the plucks, touches, bends and the
// mute that follow it there (a string not yet fretted holds fret 0), with
// the frets that change its pitch while it rings before it is plucked again
// (a slide, a hammer-on, a pull-off). Bends are cents from the fret's
// pitch, so they stay as they are. A note that leaves its string's range
// (below fret 0, past the highest stable fret, or where a bend it holds
// would no longer stay stable) moves with its plucks, bends and mute to
// another string that sounds its pitch, chosen as the MIDI import's
// fingering would choose it (notation/fingering.h): one with no record of
// another note while it sounds, untouched, and fretted or muted afresh
// after it; a string that still rings is taken, cutting its note short,
// with a warning. Where no string is free, the notes sounding around it are
// fingered afresh with it. A note no string sounds is moved by octaves
// first, with the import's warning. A note that moved away leaves a mute
// where it began, so that the note before it on that string ends as it
// did. Harmonic touches stay where they are, and sound the same partial of
// the new fret; a note under a touch does not move. A fret never plucked on
// a silent string that leaves its string becomes a mute. A pluck on a muted
// string stays a dead note. Records keep their order; a fret record is
// added where a string that held fret 0 unfretted now needs one, and a bend
// record where a moved note leaves a string, or finds one, holding another
// bend than the input's notes there had. The time grows as n log n in the
// records.
Rearranged Transpose(const Song& song, int32_t semitones);

// Every record's sample multiplied by `factor` (a tempo change), rounded
// to the nearest sample: a record that lands on a tick stays on it, one
// that does not falls between two (12+1500). Bends keep their cents. An
// error for a time that leaves ticks -32768 to 32767; a warning for
// records on one string, at different samples, that land on one. `name`
// names a record of the input in the warnings ("line 12").
Rearranged Stretch(const Song& song, double factor, const std::function<std::string(size_t)>& name);

}  // namespace zelvanor
