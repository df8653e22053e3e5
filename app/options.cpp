#include "app/options.h"

namespace zelvanor {

const char kUsage[] =
    "Usage: zelvanor [--score FILE] [--export OUT.wav]\n"
    "Renders the piece on a simulated guitar and plays it.\n"
    "\n"
    "  --score FILE      perform the score in FILE instead of the built-in piece\n"
    "  --export OUT.wav  write the performance to OUT.wav instead of playing it\n"
    "  --help            show this help\n"
    "  --version         show the version\n"
    "\n"
    "Escape, closing the window or Ctrl-C stops the performance.\n"
    "Exit status: 0 done, 1 the system failed (file, memory, audio), 2 bad usage\n"
    "or a bad score, 130 stopped by a signal before anything was written.\n";

std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error) {
  Options o;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::optional<std::string>& into) {
      if (into) {
        error = a + " given twice";
        return false;
      }
      if (i + 1 >= args.size() || args[i + 1].empty()) {
        error = a + " needs a file name";
        return false;
      }
      into = args[++i];
      return true;
    };
    if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--version") {
      o.version = true;
    } else if (a == "--verbose") {
      o.verbose = true;
    } else if (a == "--score") {
      if (!value(o.scorePath)) return std::nullopt;
    } else if (a == "--export") {
      if (!value(o.exportPath)) return std::nullopt;
    } else {
      error = "unknown argument '" + a + "'";
      return std::nullopt;
    }
  }
  return o;
}

}  // namespace zelvanor
