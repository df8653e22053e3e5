// Command-line options.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zelvanor {

// Exit codes, documented in the README.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;        // the system failed: I/O, memory, audio, display
constexpr int kExitBadInput = 2;       // bad usage or a bad score
constexpr int kExitInterrupted = 130;  // stopped by a signal before anything was written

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
