// Reading a score from a file given by the user.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace zelvanor {

// A score that cannot be used: unreadable, or outside what can be played.
struct ScoreError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The file's bytes; throws ScoreError naming the file and the cause.
std::vector<uint8_t> ReadScoreFile(const std::string& path);

// Reads and validates; throws ScoreError ("FILE: record 3 (...): ...").
std::vector<uint8_t> LoadScoreFile(const std::string& path);

}  // namespace zelvanor
