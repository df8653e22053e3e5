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

// The first problem found, as one line without a file name ("record 3
// (bytes 00 00 07 05): ..."), or nothing when the score is playable.
// Records out of time order and commands of 24 and above are valid.
std::optional<std::string> ValidateSong(std::span<const uint8_t> bytes);

struct SongProblem {
  std::optional<size_t> record;  // the record at fault; none for the score as a whole
  std::string message;           // as ValidateSong words it
  std::string rule;              // the same without the record ("names string 7; ...")
};

// Every problem of the score, in record order; at most `limit` of them.
std::vector<SongProblem> ListSongProblems(std::span<const uint8_t> bytes, size_t limit = SIZE_MAX);

}  // namespace zelvanor
