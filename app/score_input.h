// A score named on the command line: a file, or standard input for "-",
// read through the one recogniser of notation/score_file.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "notation/score_file.h"

namespace zelvanor {

// The file's content as it stands. Throws ScoreError ("cannot read score
// FILE: ...").
std::vector<uint8_t> ReadScoreFile(const std::string& path);

// Reads the file and tells what it holds (ReadScore). Throws ScoreError
// ("cannot read score FILE: ...", or what ReadScore refuses).
ScoreInput ReadScoreInput(const std::string& path, const ImportOptions& midi = {});

// The score the player renders: read as above, then the player's checks
// (ScoreFromContent). Throws ScoreError.
Song LoadScoreFile(const std::string& path);

}  // namespace zelvanor
