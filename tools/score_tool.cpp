// zelvanor-score: the composer's tool for score files.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/files.h"
#include "app/score_input.h"
#include "resources/version.h"
#include "score/roll.h"
#include "score/stats.h"
#include "score/text_score.h"
#include "score/validate.h"

namespace zelvanor {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;   // an output could not be written
constexpr int kExitBadInput = 2;  // bad usage, or an input that cannot be read or compiled

const char kUsage[] =
    "Usage: zelvanor-score COMMAND ARGS\n"
    "Reads and writes the score files that zelvanor performs.\n"
    "\n"
    "  compile SRC.txt OUT.bin   compile a text score into score bytes\n"
    "  decompile IN.bin          print score bytes as a text score\n"
    "  stats IN.bin              print the figures of a score and what the player refuses\n"
    "  roll IN.bin OUT.svg       draw a score as a piano roll (SVG)\n"
    "  --help, --version\n"
    "A file named - is standard input or output.\n"
    "\n"
    "A text score has one record a line ('#' starts a comment):\n"
    "  <tick> fret <string> <fret>     <tick> mute <string>\n"
    "  <tick> harmonic <string> <twelfths>\n"
    "  <tick> pluck <string> point <p> amp <a>\n"
    "  <tick> raw cmd <c> param <p>\n"
    "Exit status: 0 done, 1 an output file could not be written, 2 bad usage or an\n"
    "input that cannot be read or compiled.\n";

int Usage(const std::string& why) {
  std::fprintf(stderr, "zelvanor-score: %s\nTry 'zelvanor-score --help'.\n", why.c_str());
  return kExitBadInput;
}

// Standard output must really have taken the text (a full disk, a closed pipe).
int Print(const std::string& text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout)) {
    std::fputs("zelvanor-score: cannot write to standard output\n", stderr);
    return kExitFailure;
  }
  return kExitOk;
}

// A refusal of the file handling itself: one line, before anything is read.
int Refuse(const std::optional<std::string>& problem) {
  std::fprintf(stderr, "zelvanor-score: %s\n", problem->c_str());
  return kExitBadInput;
}

int Compile(const std::string& src, const std::string& out) {
  if (const auto problem = OutputRefusal(out, &src, true)) return Refuse(problem);
  const std::vector<uint8_t> raw = ReadScoreFile(src);
  const TextScore score = CompileTextScore({reinterpret_cast<const char*>(raw.data()), raw.size()});
  const std::string name = InputName(src);
  if (score.error) {
    std::fprintf(stderr, "zelvanor-score: %s:%d: %s\n", name.c_str(), score.error->line,
                 score.error->message.c_str());
    return kExitBadInput;
  }
  const std::vector<uint8_t> bytes = RecordBytes(score.records);
  // Anything the bytes can hold compiles, so that every score file has a
  // text form; what the player would refuse is only a warning here.
  for (const SongProblem& p : ListSongProblems(bytes)) {
    if (p.record) {
      std::fprintf(stderr, "zelvanor-score: warning: %s:%d: %s\n", name.c_str(),
                   score.lines[*p.record], p.message.c_str());
    } else {
      std::fprintf(stderr, "zelvanor-score: warning: %s: %s\n", name.c_str(), p.message.c_str());
    }
  }
  WriteFileSafely(out, {bytes});
  return kExitOk;
}

int Run(const std::vector<std::string>& args) {
  if (args.empty()) return Usage("no command given");
  const std::string& command = args[0];
  if (command == "--help" || command == "-h") return Print(kUsage);
  if (command == "--version") {
    return Print("zelvanor-score " ZELVANOR_VERSION " by " ZELVANOR_COMPANY "\n");
  }
  const struct {
    const char* name;
    size_t operands;
    const char* form;
  } kCommands[] = {{"compile", 2, "compile SRC.txt OUT.bin"},
                   {"decompile", 1, "decompile IN.bin"},
                   {"stats", 1, "stats IN.bin"},
                   {"roll", 2, "roll IN.bin OUT.svg"}};
  for (const auto& c : kCommands) {
    if (command != c.name) continue;
    if (args.size() != c.operands + 1) {
      return Usage(std::string(c.name) + " takes " + std::to_string(c.operands) +
                   (c.operands == 1 ? " file" : " files") + ": zelvanor-score " + c.form);
    }
    for (size_t i = 1; i < args.size(); ++i) {
      if (args[i].empty()) return Usage(std::string(c.name) + ": empty file name");
    }
    if (command == "compile") return Compile(args[1], args[2]);
    if (command == "roll") {
      if (const auto problem = OutputRefusal(args[2], &args[1], false)) return Refuse(problem);
    }
    const std::vector<uint8_t> bytes = ReadScoreFile(args[1]);
    if (command == "decompile") return Print(DecompileScore(bytes));
    if (command == "stats") return Print(FormatStats(ComputeStats(bytes)));
    const std::string title = IsStandardStream(args[1])
                                  ? InputName(args[1])
                                  : std::filesystem::path(args[1]).filename().string();
    WriteFileSafely(args[2], RollSvg(bytes, title));
    return kExitOk;
  }
  return Usage("unknown command '" + command + "'");
}

}  // namespace
}  // namespace zelvanor

int main(int argc, char** argv) {
  using namespace zelvanor;
  try {
    return Run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const ScoreError& e) {
    std::fprintf(stderr, "zelvanor-score: %s\n", e.what());
    return kExitBadInput;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zelvanor-score: %s\n", e.what());
    return kExitFailure;
  }
}
