// zelvanor-score: the composer's tool for score files.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/exit_codes.h"
#include "app/files.h"
#include "app/score_input.h"
#include "resources/score_text.h"
#include "resources/version.h"
#include "score/bend.h"
#include "score/due_records.h"
#include "score/roll.h"
#include "score/score_file.h"
#include "score/song.h"
#include "score/stats.h"
#include "score/suggest.h"
#include "score/text_score.h"
#include "score/validate.h"

namespace zelvanor {
namespace {

const char kUsage[] =
    "Usage: zelvanor-score COMMAND ARGS\n"
    "Reads and writes the score files that zelvanor performs.\n"
    "\n"
    "  compile SRC.txt OUT.bin      compile a text score into score bytes\n"
    "  decompile IN.bin             print score bytes as a text score\n"
    "  stats IN.bin                 print the figures of a score and what the player refuses\n"
    "  check IN.bin                 say whether zelvanor would play the score\n"
    "  roll IN.bin OUT.svg [--title TEXT]\n"
    "                               draw a score as a piano roll (SVG), titled TEXT\n"
    "                               (the file name of IN.bin by default)\n"
    "  piece [OUT.txt]              write the built-in piece as a text score to start\n"
    "                               from (to standard output without OUT.txt)\n"
    "  --help, --version\n"
    "\n"
    "A text score has one record a line ('#' starts a comment):\n"
    "  <tick> fret <string> <fret>     <tick> mute <string>\n"
    "  <tick> harmonic <string> <twelfths>\n"
    "  <tick> pluck <string> point <p> amp <a>\n"
    "  <tick> raw cmd <c> param <p>\n"
    "Exit status: 0 done, 1 an output file could not be written, 2 bad usage, an\n"
    "input that cannot be read or compiled, or (check) a score zelvanor refuses.\n";

int Usage(const std::string& why) {
  std::fprintf(stderr, "zelvanor-score: %s; try 'zelvanor-score --help'\n", why.c_str());
  return kExitBadInput;
}

// Standard output must really have taken the text (a full disk, a closed pipe).
int Print(const std::string_view text) {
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
  const ScoreInput score = ReadScoreInput(src);
  const std::string& name = score.name;
  // Score bytes given as the source are most likely swapped file names:
  // compiling them would overwrite the text meant as the output.
  if (score.kind == InputKind::Bytes && !score.bytes.empty()) {
    std::fprintf(stderr,
                 "zelvanor-score: %s holds score bytes, not a text score; "
                 "'zelvanor-score decompile %s' gives its text\n",
                 name.c_str(), src.c_str());
    return kExitBadInput;
  }
  const std::vector<uint8_t>& bytes = score.bytes;
  // Anything the bytes can hold compiles, so that every score file has a
  // text form; what the player would refuse is only a warning here, named
  // by the line that holds it.
  if (score.lines.empty()) {
    std::fprintf(stderr,
                 "zelvanor-score: warning: %s: no records (only comments and blank lines); "
                 "zelvanor refuses a score without records\n",
                 name.c_str());
  }
  for (const SongProblem& p : ListSongProblems(bytes)) {
    if (!p.record) continue;
    std::fprintf(stderr, "zelvanor-score: warning: %s:%d: %s\n", name.c_str(),
                 score.lines[*p.record], p.rule.c_str());
  }
  // The player applies records in stored order, never before the one ahead:
  // a line out of time order moves its note, which the composer must know.
  Song song;
  LoadSong(song, bytes);
  for (const LateRecord& r : LateRecords(song)) {
    std::fprintf(stderr, "zelvanor-score: warning: %s:%d: %s\n", name.c_str(), score.lines[r.index],
                 LateInWords(r, "line " + std::to_string(score.lines[r.after])).c_str());
  }
  WriteFileSafely(out, {bytes});
  return kExitOk;
}

// The bend of string 4 changes the notes it covers; a score that plays
// string 4 then is told so, with the first such note.
void WarnAboutBend(const ScoreInput& score) {
  Song song;
  LoadSong(song, score.bytes);
  if (const auto bent = FirstBentNote(song)) {
    std::fprintf(stderr, "zelvanor-score: warning: %s (first at %s, tick %d)\n",
                 BendInWords().c_str(), RecordName(score, *bent).c_str(), song.Events[*bent].Time);
  }
}

// The player's own checks, with a one-line verdict; records named by line
// for a text score, by number for bytes.
int Check(const std::string& in) {
  const ScoreInput score = ReadScoreInput(in);
  const std::string& name = score.name;
  const std::vector<uint8_t>& bytes = score.bytes;
  if (score.kind != InputKind::Bytes && score.lines.empty()) CheckPlayable(score);
  const std::vector<SongProblem> problems = ListSongProblems(bytes);
  if (problems.empty()) {
    WarnAboutBend(score);
    Song song;
    LoadSong(song, bytes);
    char line[64];
    std::snprintf(line, sizeof line, " (%d records, %.2f s)\n", song.LastEvent + 1,
                  static_cast<double>(song.SongLength) / kSampleRate);
    return Print(name + ": zelvanor plays this score" + line);
  }
  std::string more;
  if (problems.size() > 1) {
    more = " (and " + std::to_string(problems.size() - 1) + " more: zelvanor-score stats " + in +
           " lists them)";
  }
  std::fprintf(stderr, "zelvanor-score: %s: zelvanor refuses this score: %s%s\n", name.c_str(),
               ProblemInWords(score, problems.front()).c_str(), more.c_str());
  return kExitBadInput;
}

int Roll(const std::string& in, const std::string& out, const std::optional<std::string>& title) {
  if (const auto problem = OutputRefusal(out, &in, false)) return Refuse(problem);
  const ScoreInput score = ReadScoreInput(in);
  const std::string name =
      IsStandardStream(in) ? InputName(in) : std::filesystem::path(in).filename().string();
  WarnAboutBend(score);
  WriteFileSafely(out, RollSvg(score.bytes, title.value_or(name)));
  return kExitOk;
}

int Piece(const std::vector<std::string>& files) {
  if (files.empty()) return Print(EmbeddedScoreText());
  WriteFileSafely(files[0], EmbeddedScoreText());
  return kExitOk;
}

struct Command {
  const char* name;
  size_t minFiles, maxFiles;
  const char* form;
};
constexpr Command kCommands[] = {
    {"compile", 2, 2, "compile SRC.txt OUT.bin"},
    {"decompile", 1, 1, "decompile IN.bin"},
    {"stats", 1, 1, "stats IN.bin"},
    {"check", 1, 1, "check IN.bin"},
    {"roll", 2, 2, "roll IN.bin OUT.svg [--title TEXT]"},
    {"piece", 0, 1, "piece [OUT.txt]"},
};

int Run(const std::vector<std::string>& args) {
  if (args.empty()) return Usage("no command given");
  const std::string& name = args[0];
  if (name == "--help" || name == "-h") return Print(kUsage);
  if (name == "--version") {
    return Print("zelvanor-score " ZELVANOR_VERSION " by " ZELVANOR_COMPANY "\n");
  }
  const Command* command = nullptr;
  for (const Command& c : kCommands) {
    if (name == c.name) command = &c;
  }
  if (!command) {
    std::string why = "unknown command '" + name + "'";
    if (const auto guess = ClosestWord(name, {"compile", "decompile", "stats", "check", "roll",
                                              "piece", "--help", "--version"})) {
      why += "; did you mean '" + std::string(*guess) + "'?";
    }
    return Usage(why);
  }
  // The files, and for roll its title.
  std::vector<std::string> files;
  std::optional<std::string> title;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (name == "roll" && (a == "--title" || a.starts_with("--title="))) {
      if (title) return Usage("roll: --title given twice");
      if (a != "--title") {
        title = a.substr(8);
      } else if (i + 1 < args.size()) {
        title = args[++i];
      } else {
        return Usage("roll: --title needs a text");
      }
    } else if (a.starts_with("--")) {
      return Usage(std::string(name) + ": unknown option '" + a + "'; zelvanor-score " +
                   command->form);
    } else if (a.empty()) {
      return Usage(std::string(name) + ": empty file name");
    } else {
      files.push_back(a);
    }
  }
  if (files.size() < command->minFiles || files.size() > command->maxFiles) {
    const size_t n = command->maxFiles;
    return Usage(name + " takes " + (command->minFiles < n ? "at most " : "") + std::to_string(n) +
                 (n == 1 ? " file" : " files") + ": zelvanor-score " + command->form);
  }
  if (name == "compile") return Compile(files[0], files[1]);
  if (name == "piece") return Piece(files);
  if (name == "roll") return Roll(files[0], files[1], title);
  if (name == "check") return Check(files[0]);
  const ScoreInput score = ReadScoreInput(files[0]);
  if (name == "decompile") return Print(DecompileScore(score.bytes));
  return Print(FormatStats(ComputeStats(score)));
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
