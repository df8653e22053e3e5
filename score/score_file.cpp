#include "score/score_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "score/validate.h"

namespace zelvanor {

std::vector<uint8_t> ReadScoreFile(const std::string& path) {
  auto fail = [&](const std::string& why) {
    return ScoreError("cannot read score " + path + ": " + why);
  };
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) throw fail("it is a directory");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw fail(std::strerror(errno));
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  if (in.bad()) throw fail(std::strerror(errno));
  return bytes;
}

std::vector<uint8_t> LoadScoreFile(const std::string& path) {
  std::vector<uint8_t> bytes = ReadScoreFile(path);
  if (auto problem = ValidateSong(bytes)) throw ScoreError(path + ": " + *problem);
  return bytes;
}

}  // namespace zelvanor
