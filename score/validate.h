// Checks that a score stays inside what the renderer can play safely.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zelvanor {

constexpr int32_t kMinSongLength = 8000;  // the mixdown's dry stage covers this many frames

// Records are numbered for people from 1, in every message of both programs.
constexpr size_t RecordNumber(size_t index) { return index + 1; }

// The first problem found, as one line without a file name ("record 3
// (bytes 00 00 07 05): ..."), or nothing when the score is playable.
// Records out of time order and commands of 24 and above are valid.
std::optional<std::string> ValidateSong(std::span<const uint8_t> bytes);

struct SongProblem {
  std::optional<size_t> record;  // the record at fault; none for the score as a whole
  int32_t tick = 0;              // that record's tick
  std::string rule;              // the problem in words: "names string 7; strings are ..."
  std::string message;           // as ValidateSong words it: "record 3 (bytes ...): " + rule
};

struct RecordFine;

// Every problem of the score, in record order; at most `limit` of them.
// `fine` holds what a text score says beyond the bytes (one per record, or
// none): its bends are checked against the string model's limit as frets
// are, in the order they come, and its times set the length.
std::vector<SongProblem> ListSongProblems(std::span<const uint8_t> bytes, size_t limit = SIZE_MAX,
                                          std::span<const RecordFine> fine = {});

}  // namespace zelvanor
