// The readable text form of a score, one record a line, and its exact
// translation to and from the 4-byte records.
//
//   # comment (to the end of the line); blank lines are allowed
//   <tick> fret     <string> <fret>                 fret 0..255 (255 is written "mute")
//   <tick> mute     <string>
//   <tick> harmonic <string> <twelfths>             0 lifts the finger
//   <tick> pluck    <string> point <p> amp <a>      p and a 0..15
//   <tick> raw      cmd <c> param <p>               any record, byte for byte
//   <tick> bend     <string> <cents>                -2400..2400, 0 releases
//
// Ticks are -32768..32767 and strings 0..7: the text can say everything the
// bytes can, including records the player refuses, so that a decompiled file
// compiles back to the same bytes.
//
// A time between two ticks is the tick and the samples past it, both whole:
// "12+1500" falls at sample 12 * 3000 + 1500, half way to tick 13, and is
// still read as tick 12. The offset is 0 to 2999. Such times and bends are
// more than the 4-byte records hold: the player and every tool take them,
// but score bytes cannot (FineLine).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "score/song.h"

namespace zelvanor {

struct TextScoreError {
  int line = 0;  // 1-based
  std::string message;
};

// Either the records, in the order of their lines, or the first error.
struct TextScore {
  std::vector<SongEvent> records;
  std::vector<int> lines;        // the line of each record
  std::vector<RecordFine> fine;  // one per record, or none when no record needs it
  std::optional<TextScoreError> error;
};

// The index of the first record the 4-byte records cannot hold (a time
// between ticks, or a bend), if any.
std::optional<size_t> FirstFineRecord(const TextScore& score);

// "12+1500", or "12" for a time on its tick.
std::string TimeText(int32_t tick, int32_t offset);
// The same for a sample: the tick at or before it and the samples past it
// ("-5+1500" for sample -13500), so that a time a tool reports reads as the
// text score writes it.
std::string SampleTimeText(int32_t sample);

// Never throws on any input (a fuzzer drives it) and never exits.
TextScore CompileTextScore(std::string_view text);

// One line of text for one record, without a comment.
std::string FormatRecord(const SongEvent& e, const RecordFine& fine = {});

// The whole score as text: one line per record, with the sounding note as a
// comment on each pluck; 1 to 3 trailing bytes are named in a comment.
// `fine`, when it holds one part per record, gives each line its time
// between ticks or its bend.
std::string DecompileScore(std::span<const uint8_t> bytes, std::span<const RecordFine> fine = {});

}  // namespace zelvanor
