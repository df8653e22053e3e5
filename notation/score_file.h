// What an input is (score bytes, a text score, a MIDI file, or a file of
// another kind), told apart by content, and what it means as a score. Every
// command of both programs reads its input through ReadScore, so that one
// file means one thing to all of them.
//
// Text: content made only of text characters (printable ASCII, tab, line
// ends, vertical tab, form feed, and bytes of 0x80 and above for UTF-8).
// Read as score bytes, such text could hold no fret and no pluck record:
// those commands (0 to 7 and 16 to 23) are control characters that text
// never holds, and every tick it spelt would be 2313 or later (its high byte
// a text character). So a binary score that plays a note is never taken for
// text; only silent, bizarre ones could be, and none is in use.
//
// MIDI, and files given as a score by mistake (WAV, images, archives...):
// recognised by their headers, but only where the bytes are not a playable
// score, so no score is ever lost to them. The headers of WAV and MIDI files
// always hold a record that names string 0 (the length fields 16 0 0 0 and
// 0 0 0 6), so no real WAV or MIDI file is a playable score either.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "notation/headroom.h"
#include "notation/midi_import.h"
#include "score/song.h"

namespace zelvanor {

// A score that cannot be used: unreadable, or outside what can be played.
struct ScoreError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

enum class InputKind { Bytes, Text, Midi, Foreign };  // Foreign: a WAV file, an image...

InputKind RecogniseInput(std::span<const uint8_t> content);

// A score as read, before the player's checks.
struct ScoreInput {
  InputKind kind = InputKind::Bytes;
  std::string name;                   // the file as messages name it
  std::vector<uint8_t> bytes;         // the score bytes: as given, or compiled from the text
  std::vector<int> lines;             // a text score's line of each record; empty for bytes
  std::string text;                   // the text score as read, or a MIDI file's import as one
  std::vector<std::string> warnings;  // what a MIDI file's import changed or left out
  // How a MIDI file's import was made quieter, so as not to clip.
  std::optional<StrengthScaling> scaled;
  std::string parts;  // which parts of a MIDI file were taken; "" for others
  // What the records say beyond their bytes (times between ticks, bends):
  // one per record, or none. The bytes alone then play on the nearest tick
  // before, and without the bends.
  std::vector<RecordFine> fine;
};

// The score as the player renders it: the records and their fine parts.
Song SongOf(const ScoreInput& score);

// The score that `content` stands for. Throws ScoreError naming `name`: a
// text score's first error with its line ("x.txt:3: ..."), "NAME is a WAV
// file, not a score" (or a PNG image, and so on), or for MIDI what to do
// instead. Does not check what
// the player refuses: stats and check list that.
// A MIDI file is imported (notation/midi_import.h) with `midi`'s options and
// kept below full scale (notation/headroom.h); its refusal names the byte
// ("song.mid: byte 22: ...").
ScoreInput ReadScore(std::span<const uint8_t> content, const std::string& name,
                     const ImportOptions& midi = {});

// How messages name record `index` of the score: "line 124" for a text
// score, "record 108" (counted from 1) for score bytes.
std::string RecordName(const ScoreInput& score, size_t index);

struct SongProblem;

// A problem for a reader who has no use for bytes: "record 4 (tick 170):
// names string 7; ..." or "line 12 (tick 12+1500): ...", or the rule alone
// for the score as a whole.
std::string ProblemInWords(const ScoreInput& score, const SongProblem& p);

// The player's checks on a score as read; throws ScoreError naming the
// first problem: for bytes the record and rule, for text the line, and a
// text score without records.
void CheckPlayable(const ScoreInput& score);

// ReadScore, then CheckPlayable: the score the player renders. A MIDI file
// is imported with `midi`'s options.
// Throws ScoreError: for bytes the record and rule, for text the line, and
// a text score without records.
Song ScoreFromContent(std::span<const uint8_t> content, const std::string& name,
                      const ImportOptions& midi = {});

}  // namespace zelvanor
