// Command-line options.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "notation/midi_parts.h"
#include "os/exit_codes.h"

namespace zelvanor {

struct Options {
  std::optional<std::string> scorePath;   // --score FILE|- instead of the built-in piece
  std::optional<std::string> exportPath;  // --export/-o OUT.wav|-: write the file, play nothing
  std::optional<std::string> from, to;    // --from/--to TIME: only that excerpt is written
  PartRequest parts;                      // --channel/--track LIST: a MIDI file's parts
  bool verbose = false;                   // --verbose: show the libraries' own messages
  bool help = false;
  bool version = false;
};

// Parses argv[1..]: long options as "--opt VALUE" or "--opt=VALUE", short ones
// as "-o VALUE" or "-oVALUE". A separate value that looks like an option
// ("--export --score") is refused; a lone "-" is a value. On a usage error
// returns nothing and sets `error` (one line).
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error);

// --from and --to as samples (ParseMoment); nothing, with `error` set, when
// either is no time.
struct Moments {
  std::optional<int32_t> from, to;
};
std::optional<Moments> ParseMoments(const Options& o, std::string& error);

extern const char kUsage[];

}  // namespace zelvanor
