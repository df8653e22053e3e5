// A score named on the command line: a file, or standard input for "-".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "score/score_file.h"

namespace zelvanor {

// The file's bytes as they are; throws ScoreError ("cannot read score FILE:
// ...") naming the file and the cause.
std::vector<uint8_t> ReadScoreFile(const std::string& path);

// Reads the file and gives the bytes the player reads: score bytes checked,
// a text score compiled and checked (ScoreFromContent). Throws ScoreError.
std::vector<uint8_t> LoadScoreFile(const std::string& path);

}  // namespace zelvanor
