/*
 * Reads a named score's bytes, turning any system error from the read into a ScoreError that names
 * the input, then passes them to ReadScore or to the player's checks in ScoreFromContent.
 */
#include "app/score_input.h"

#include <system_error>

#include "os/files.h"

namespace zelvanor {

std::vector<uint8_t> ReadScoreFile(const std::string& path) {
  try {
    return ReadWholeFile(path);
  } catch (const std::system_error& e) {
    // A directory gets its own plain reason; any other error code is described by the system's own
    // message for it.
    const std::string why =
        e.code() == std::errc::is_a_directory ? "it is a directory" : e.code().message();
    throw ScoreError("cannot read score " + InputName(path) + ": " + why);
  }
}

ScoreInput ReadScoreInput(const std::string& path, const ImportOptions& midi) {
  return ReadScore(ReadScoreFile(path), InputName(path), midi);
}

Song LoadScoreFile(const std::string& path) {
  return ScoreFromContent(ReadScoreFile(path), InputName(path));
}

}  // namespace zelvanor
