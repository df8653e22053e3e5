// Command-line options.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/exit_codes.h"

namespace zelvanor {

struct Options {
  std::optional<std::string> scorePath;   // --score FILE instead of the built-in piece
  std::optional<std::string> exportPath;  // --export OUT.wav: write the file, play nothing
  bool help = false;
  bool version = false;
  bool verbose = false;  // --verbose: let the sound and display libraries' own messages through
};

// Parses argv[1..]; on a usage error returns nothing and sets `error`.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error);

extern const char kUsage[];

}  // namespace zelvanor
