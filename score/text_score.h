// The readable text form of a score, one record a line, and its exact
// translation to and from the 4-byte records.
//
//   # comment (to the end of the line); blank lines are allowed
//   <tick> fret     <string> <fret>                 fret 0..255 (255 is written "mute")
//   <tick> mute     <string>
//   <tick> harmonic <string> <twelfths>             0 lifts the finger
//   <tick> pluck    <string> point <p> amp <a>      p and a 0..15
//   <tick> raw      cmd <c> param <p>               any record, byte for byte
//
// Ticks are -32768..32767 and strings 0..7: the text can say everything the
// bytes can, including records the player refuses, so that a decompiled file
// compiles back to the same bytes.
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
  std::vector<int> lines;  // the line of each record
  std::optional<TextScoreError> error;
};

// Never throws on any input (a fuzzer drives it) and never exits.
TextScore CompileTextScore(std::string_view text);

// One line of text for one record, without a comment.
std::string FormatRecord(const SongEvent& e);

// The whole score as text: one line per record, with the sounding note as a
// comment on each pluck; 1 to 3 trailing bytes are named in a comment.
std::string DecompileScore(std::span<const uint8_t> bytes);

// "E4", "C#3": the name of note number n (41 is A4 at 440 Hz, 12 is E2).
std::string NoteName(int32_t n);

// Whether a finger at `twelfths` of a string sounds a harmonic: the nodes
// of the 2nd, 3rd, 4th and 6th harmonics (2, 3, 4, 6, 8, 9 and 10). A touch
// at 1, 5, 7 or 11 twelfths only muffles the string, and 0 or 12 and beyond
// leave it alone.
bool IsHarmonicTouch(int32_t twelfths);

// The note a string sounds when plucked with `fret` held (a mute sounds like
// the open string) and a finger at `twelfths` of its length (0 for none).
int32_t SoundingNote(int32_t s, int32_t fret, int32_t twelfths);

}  // namespace zelvanor
