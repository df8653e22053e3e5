// zelvanor-score: the composer's tool for score files.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/score_input.h"
#include "notation/loudness.h"
#include "notation/midi_import.h"
#include "notation/midi_out.h"
#include "notation/moment.h"
#include "notation/roll.h"
#include "notation/score_file.h"
#include "notation/stats.h"
#include "notation/tab.h"
#include "notation/transpose.h"
#include "notation/warning_summary.h"
#include "os/exit_codes.h"
#include "os/files.h"
#include "os/stop_signals.h"
#include "perform/bend.h"
#include "perform/due_records.h"
#include "resources/score_text.h"
#include "resources/version.h"
#include "score/song.h"
#include "score/suggest.h"
#include "score/text_rewrite.h"
#include "score/text_score.h"
#include "score/validate.h"

namespace zelvanor {
namespace {

const char kUsage[] =
    "Usage: zelvanor-score COMMAND ARGS\n"
    "Reads and writes the score files that zelvanor performs.\n"
    "\n"
    "  compile SRC.txt OUT.bin [--round]\n"
    "                               compile a text score into score bytes; --round moves\n"
    "                               times between ticks to the nearest tick\n"
    "  decompile IN.bin             print score bytes as a text score\n"
    "  stats IN.bin                 print the figures of a score and what the player refuses\n"
    "  check IN.bin                 say whether zelvanor would play the score\n"
    "  roll IN.bin OUT.svg [--title TEXT]\n"
    "                               draw a score as a piano roll (SVG), titled TEXT\n"
    "                               (the file name of IN.bin by default)\n"
    "  piece [OUT.txt]              write the built-in piece as a text score to start\n"
    "                               from (to standard output without OUT.txt)\n"
    "  transpose N IN OUT           move every note by N semitones (-3 is down a minor\n"
    "                               third); a note that leaves its string moves to a free one\n"
    "  stretch X IN OUT             multiply every record's time by X (2 is half the\n"
    "                               tempo), to the nearest sample\n"
    "  at TIME IN                   what each string does at TIME: seconds (12.5), m:ss\n"
    "                               (1:05), a tick (t96) or a tick and samples (t96+1500)\n"
    "  midi IN OUT.mid              write a score as a MIDI file: a track per string,\n"
    "                               a MIDI tick a sample, bends on the pitch wheel\n"
    "  tab IN [OUT.txt]             write a score as guitar tablature (to standard\n"
    "                               output without OUT.txt); 5-h7 hammer-on, 7-p5\n"
    "                               pull-off, 5-/9 slide, 7b9 bend, 9-r7 release\n"
    "  parts IN.mid                 list the parts of a MIDI file: track, channel,\n"
    "                               instrument, notes, range and bars\n"
    "  import IN.mid [OUT.txt] [--channel LIST] [--track LIST] [--stretch X] [--let-ring]\n"
    "         [--pluck-point P] [--grid] [--strum MS] [--verbose]\n"
    "                               finger a MIDI file for the six strings and write it as\n"
    "                               a text score (to standard output without OUT.txt),\n"
    "                               each time at its sample, or its tick with --grid;\n"
    "                               --strum spreads chords MS ms a string (0 to 100);\n"
    "                               a LIST holds numbers or names: --track 1,Bass;\n"
    "                               a warning line for each kind of change, every\n"
    "                               one with --verbose\n"
    "  --help, --version\n"
    "\n"
    "A text score has one record a line ('#' starts a comment):\n"
    "  <tick> fret <string> <fret>     <tick> mute <string>\n"
    "  <tick> harmonic <string> <twelfths>\n"
    "  <tick> pluck <string> point <p> amp <a>\n"
    "  <tick> raw cmd <c> param <p>     <tick> bend <string> <cents>\n"
    "A time between ticks is the tick and the samples past it: 12+1500.\n"
    "Exit status: 0 done, 1 an output file could not be written, 2 bad usage, an\n"
    "input that cannot be read or compiled, or (check) a score zelvanor refuses.\n";

int Usage(const std::string& why) {
  PrintMessage("zelvanor-score: %s; try 'zelvanor-score --help'\n", why.c_str());
  return kExitBadInput;
}

// Standard output must really have taken the text (a full disk, a closed pipe).
int Print(const std::string_view text) {
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout)) {
    PrintMessage("zelvanor-score: cannot write to standard output\n");
    return kExitFailure;
  }
  return kExitOk;
}

// A refusal of the file handling itself: one line, before anything is read.
int Refuse(const std::optional<std::string>& problem) {
  PrintMessage("zelvanor-score: %s\n", problem->c_str());
  return kExitBadInput;
}

// The file's own name, after the last separator (the path is UTF-8, which
// std::filesystem would read in the ANSI code page on Windows).
std::string FileName(const std::string& path) {
  const size_t sep = path.find_last_of(kPathSeparator == '/' ? "/" : "\\/:");
  return sep == std::string::npos ? path : path.substr(sep + 1);
}

// What a file name's extension says its content is, for the formats the
// commands write and those a name is likely to hold by mistake.
constexpr struct {
  std::string_view extension;
  std::string_view format;
} kExtensions[] = {
    {".bin", "score bytes"}, {".txt", "text"}, {".svg", "SVG"}, {".mid", "MIDI"},
    {".midi", "MIDI"},       {".wav", "WAV"},  {".png", "PNG"}, {".jpg", "JPEG"},
    {".jpeg", "JPEG"},       {".pdf", "PDF"},  {".mp3", "MP3"}, {".ogg", "Ogg"},
    {".flac", "FLAC"},
};

// A command writes its own format whatever the output is called; a name
// whose extension says another is warned about (and written all the same),
// as "roll x.png" would otherwise leave an SVG picture that no PNG viewer opens.
void WarnAboutExtension(const char* command, const std::string& out, std::string_view format) {
  const std::string base = FileName(out);
  const size_t dot = base.rfind('.');
  if (dot == std::string::npos || dot == 0) return;
  std::string extension = base.substr(dot);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const auto& [known, says] : kExtensions) {
    if (extension == known && says != format) {
      PrintMessage("zelvanor-score: warning: %s: the name says %.*s, but %s writes %.*s\n",
                   out.c_str(), static_cast<int>(says.size()), says.data(), command,
                   static_cast<int>(format.size()), format.data());
    }
  }
}

// Score bytes place records on ticks and hold no bends. A text score that
// says more is refused, naming its first such line, unless `round` asks to
// move its times to the nearest tick (each moved line is warned about);
// a bend is refused either way. Returns the records to write, or nothing.
std::optional<std::vector<uint8_t>> OnWholeTicks(const ScoreInput& score, bool round) {
  std::vector<uint8_t> bytes = score.bytes;
  const std::string& name = score.name;
  for (size_t i = 0; i < score.fine.size(); ++i) {
    const RecordFine& f = score.fine[i];
    const int line = i < score.lines.size() ? score.lines[i] : 0;
    const SongEvent e = RecordAt(bytes, i);
    if (f.Bend) {
      PrintMessage(
          "zelvanor-score: %s:%d: a bend, which score bytes cannot hold; play the text score "
          "itself (zelvanor --score %s)\n",
          name.c_str(), line, name.c_str());
      return std::nullopt;
    }
    if (f.Offset == 0) continue;
    const std::string time = TimeText(e.Time, f.Offset);
    const int32_t tick = e.Time + (f.Offset * 2 >= kSamplesPerTick ? 1 : 0);
    if (!round || tick > INT16_MAX) {
      PrintMessage(
          "zelvanor-score: %s:%d: time %s lies between ticks, which score bytes cannot hold; "
          "write a whole tick, compile with --round to move such times to the nearest tick, or "
          "play the text score itself (zelvanor --score %s)\n",
          name.c_str(), line, time.c_str(), name.c_str());
      return std::nullopt;
    }
    PrintMessage("zelvanor-score: warning: %s:%d: time %s moved to tick %d (--round)\n",
                 name.c_str(), line, time.c_str(), tick);
    const auto t = static_cast<uint16_t>(static_cast<int16_t>(tick));
    bytes[i * sizeof(SongEvent)] = static_cast<uint8_t>(t & 0xFF);
    bytes[i * sizeof(SongEvent) + 1] = static_cast<uint8_t>(t >> 8);
  }
  return bytes;
}

int Compile(const std::string& src, const std::string& out, bool round) {
  if (const auto problem = OutputRefusal(out, &src, true)) return Refuse(problem);
  const ScoreInput score = ReadScoreInput(src);
  const std::string& name = score.name;
  // Score bytes given as the source are most likely swapped file names:
  // compiling them would overwrite the text meant as the output.
  if (score.kind == InputKind::Bytes && !score.bytes.empty()) {
    PrintMessage(
        "zelvanor-score: %s holds score bytes, not a text score; "
        "'zelvanor-score decompile %s' gives its text\n",
        name.c_str(), src.c_str());
    return kExitBadInput;
  }
  const std::optional<std::vector<uint8_t>> onTicks = OnWholeTicks(score, round);
  if (!onTicks) return kExitBadInput;
  const std::vector<uint8_t>& bytes = *onTicks;
  // Anything the bytes can hold compiles, so that every score file has a
  // text form; what the player would refuse is only a warning here, named
  // by the line that holds it.
  if (score.lines.empty()) {
    PrintMessage(
        "zelvanor-score: warning: %s: no records (only comments and blank lines); "
        "zelvanor refuses a score without records\n",
        name.c_str());
  }
  for (const SongProblem& p : ListSongProblems(bytes)) {
    if (!p.record) continue;
    PrintMessage("zelvanor-score: warning: %s:%d: %s\n", name.c_str(), score.lines[*p.record],
                 p.rule.c_str());
  }
  // The player applies records in stored order, never before the one ahead:
  // a line out of time order moves its note, which the composer must know.
  Song song;
  LoadSong(song, bytes);
  for (const LateRecord& r : LateRecords(song)) {
    PrintMessage("zelvanor-score: warning: %s:%d: %s\n", name.c_str(), score.lines[r.index],
                 LateInWords(r, "line " + std::to_string(score.lines[r.after])).c_str());
  }
  WarnAboutExtension("compile", out, "score bytes");
  WriteFileSafely(out, {bytes});
  return kExitOk;
}

// The bend of string 4 changes the notes it covers; a score that plays
// string 4 then is told so, with the first such note.
void WarnAboutBend(const ScoreInput& score) {
  const Song song = SongOf(score);
  if (const auto bent = FirstBentNote(song)) {
    PrintMessage("zelvanor-score: warning: %s (first at %s, tick %s)\n", BendInWords().c_str(),
                 RecordName(score, *bent).c_str(),
                 SampleTimeText(RecordSample(song, *bent)).c_str());
  }
}

std::string Where(const ScoreInput& score, size_t index);

// The player's own checks, with a one-line verdict; records named by line
// for a text score, by number for bytes.
int Check(const std::string& in) {
  const ScoreInput score = ReadScoreInput(in);
  const std::string& name = score.name;
  const std::vector<uint8_t>& bytes = score.bytes;
  if (score.kind != InputKind::Bytes && score.lines.empty()) CheckPlayable(score);
  const std::vector<SongProblem> problems = ListSongProblems(bytes, SIZE_MAX, score.fine);
  if (problems.empty()) {
    const Song song = SongOf(score);
    // The player applies records in stored order, never before the one
    // ahead: a record out of time order moves its note, which the composer
    // must know (a text score between ticks is never compiled, where
    // compile would say it).
    for (const LateRecord& r : LateRecords(song)) {
      PrintMessage("zelvanor-score: warning: %s: %s\n", Where(score, r.index).c_str(),
                   LateInWords(r, RecordName(score, r.after)).c_str());
    }
    WarnAboutBend(score);
    // Clipping does not stop the player, so the verdict stands: a warning.
    if (const Loudness loudness = MeasureLoudness(song); loudness.clipped > 0) {
      PrintMessage("zelvanor-score: warning: %s: %s\n", name.c_str(),
                   ClippingInWords(score, loudness).c_str());
    }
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
  PrintMessage("zelvanor-score: %s: zelvanor refuses this score: %s%s\n", name.c_str(),
               ProblemInWords(score, problems.front()).c_str(), more.c_str());
  return kExitBadInput;
}

int Roll(const std::string& in, const std::string& out, const std::optional<std::string>& title) {
  if (const auto problem = OutputRefusal(out, &in, false)) return Refuse(problem);
  const ScoreInput score = ReadScoreInput(in);
  const std::string name = IsStandardStream(in) ? InputName(in) : FileName(in);
  WarnAboutBend(score);
  WarnAboutExtension("roll", out, "SVG");
  WriteFileSafely(out, RollSvg(SongOf(score), title.value_or(name)));
  return kExitOk;
}

// Where a record stands, for messages: "piece.txt:12" or "piece.bin: record 4".
std::string Where(const ScoreInput& score, size_t index) {
  if (index < score.lines.size()) return score.name + ":" + std::to_string(score.lines[index]);
  return score.name + ": " + RecordName(score, index);
}

// Writes a rearranged score in the form it was read in (bytes as bytes; a
// text score, or a MIDI file's import, as its text with the comments kept),
// or nothing when any record could not be placed: each is named, and the
// exit status is 2. Score bytes whose records now fall between ticks
// become a text score, as the bytes cannot hold such times, with a warning.
int WriteRearranged(const char* command, const ScoreInput& score, const Rearranged& result,
                    const std::string& out) {
  for (const RecordTrouble& w : result.warnings) {
    std::fprintf(stderr, "zelvanor-score: warning: %s: %s\n", Where(score, w.index).c_str(),
                 w.rule.c_str());
  }
  for (const RecordTrouble& e : result.errors) {
    std::fprintf(stderr, "zelvanor-score: %s: %s\n", Where(score, e.index).c_str(), e.rule.c_str());
  }
  if (!result.errors.empty()) {
    std::fprintf(stderr, "zelvanor-score: nothing written\n");
    return kExitBadInput;
  }
  if (score.kind == InputKind::Bytes && result.fine.empty()) {
    WarnAboutExtension(command, out, "score bytes");
    WriteFileSafely(out, {RecordBytes(result.records)});
    return kExitOk;
  }
  if (score.kind == InputKind::Bytes) {
    const auto between = std::count_if(result.fine.begin(), result.fine.end(),
                                       [](const RecordFine& f) { return f.Offset != 0; });
    PrintMessage(
        "zelvanor-score: warning: %s: %s of the records fall between ticks, which score bytes "
        "cannot hold; written as a text score, which zelvanor plays as it is (compile --round "
        "moves them to the nearest ticks)\n",
        OutputName(out).c_str(), std::to_string(between).c_str());
    WriteFileSafely(out, RewriteTextScore(DecompileScore(score.bytes), result.records, result.fine,
                                          result.from));
    return kExitOk;
  }
  WarnAboutExtension(command, out, "text");
  WriteFileSafely(out, RewriteTextScore(score.text, result.records, result.fine, result.from));
  return kExitOk;
}

int Transpose(const std::string& amount, const std::string& in, const std::string& out) {
  int32_t semitones = 0;
  // "+3" is up, as "-3" is down.
  const char* first = amount.data() + (amount.size() > 1 && amount[0] == '+' && amount[1] != '-');
  const char* last = amount.data() + amount.size();
  const auto [end, ec] = std::from_chars(first, last, semitones);
  if (ec != std::errc() || end != last || semitones < -127 || semitones > 127) {
    return Usage("transpose: '" + amount + "' is no number of semitones (-127 to 127)");
  }
  if (const auto problem = OutputRefusal(out, &in, true)) return Refuse(problem);
  const ScoreInput score = ReadScoreInput(in);
  return WriteRearranged("transpose", score, Transpose(SongOf(score), semitones), out);
}

int Stretch(const std::string& amount, const std::string& in, const std::string& out) {
  double factor = 0;
  const auto [end, ec] = std::from_chars(amount.data(), amount.data() + amount.size(), factor);
  if (ec != std::errc() || end != amount.data() + amount.size() || !(factor > 0) ||
      !std::isfinite(factor)) {
    return Usage("stretch: '" + amount +
                 "' is no factor; give a number above 0 (2 is half the tempo)");
  }
  if (const auto problem = OutputRefusal(out, &in, true)) return Refuse(problem);
  const ScoreInput score = ReadScoreInput(in);
  const auto name = [&](size_t i) { return RecordName(score, i); };
  return WriteRearranged("stretch", score, Stretch(SongOf(score), factor, name), out);
}

int At(const std::string& moment, const std::string& in) {
  const std::optional<int32_t> sample = ParseMoment(moment);
  if (!sample) {
    return Usage("at: '" + moment +
                 "' is no moment; give seconds (12.5), m:ss (1:05), a tick (t96) or a tick and "
                 "the samples past it (t96+1500)");
  }
  return Print(DescribeMoment(ReadScoreInput(in), *sample));
}

int Piece(const std::vector<std::string>& files) {
  if (files.empty()) return Print(EmbeddedScoreText());
  WarnAboutExtension("piece", files[0], "text");
  WriteFileSafely(files[0], EmbeddedScoreText());
  return kExitOk;
}

// The import's options, as given on the command line.
struct ImportFlags {
  ImportOptions options;
  bool verbose = false;  // every warning, not a line for each kind
  std::vector<std::string> seen;
};

// Reads the value of an import option; a message for Usage when it is bad.
std::optional<std::string> ImportOption(const std::string& flag, const std::string& value,
                                        ImportOptions& o) {
  const auto number = [&](double low, double high, bool whole) -> std::optional<double> {
    char* end = nullptr;
    const double v = std::strtod(value.c_str(), &end);
    if (value.empty() || *end || !(v >= low && v <= high) || (whole && v != static_cast<int>(v))) {
      return std::nullopt;
    }
    return v;
  };
  if (flag == "--channel" || flag == "--track") {
    return AddPartList(flag == "--channel", value, o.parts);
  } else if (flag == "--strum") {
    const auto v = number(0, kMaxStrumMs, false);
    if (!v) {
      return "--strum takes milliseconds per string from 0 to 100 (e.g. 15), not '" + value + "'";
    }
    o.strumMs = *v;
  } else if (flag == "--stretch") {
    const auto v = number(0.01, 100, false);
    if (!v)
      return "--stretch takes a factor from 0.01 to 100 (2 is half speed), not '" + value + "'";
    o.stretch = *v;
  } else {
    const auto v = number(1, 15, true);
    if (!v) return "--pluck-point takes a point from 1 to 15, not '" + value + "'";
    o.pluckPoint = static_cast<int32_t>(*v);
  }
  return std::nullopt;
}

int Import(const std::vector<std::string>& files, const ImportOptions& options, bool verbose) {
  const std::string& in = files[0];
  if (files.size() > 1) {
    if (const auto problem = OutputRefusal(files[1], &in, false)) return Refuse(problem);
  }
  // Told by its content before anything else is made of it: a text file is
  // not compiled as a text score, whose complaints would say nothing here.
  const std::vector<uint8_t> content = ReadScoreFile(in);
  if (RecogniseInput(content) != InputKind::Midi) {
    std::fprintf(stderr,
                 "zelvanor-score: %s is not a MIDI file (it does not begin with MThd); "
                 "zelvanor-score import reads MIDI files\n",
                 InputName(in).c_str());
    return kExitBadInput;
  }
  const ScoreInput score = ReadScore(content, InputName(in), options);
  PrintMessage("zelvanor-score: %s: %s\n", score.name.c_str(), score.parts.c_str());
  for (const std::string& w : verbose ? score.warnings : SummariseWarnings(score.warnings)) {
    std::fprintf(stderr, "zelvanor-score: warning: %s: %s\n", score.name.c_str(), w.c_str());
  }
  if (score.scaled) {
    std::fprintf(stderr, "zelvanor-score: %s: %s\n", score.name.c_str(),
                 ScalingInWords(*score.scaled).c_str());
  }
  if (files.size() == 1) return Print(score.text);
  WarnAboutExtension("import", files[1], "text");
  WriteFileSafely(files[1], score.text);
  return kExitOk;
}

int Parts(const std::string& in) {
  const std::vector<uint8_t> content = ReadScoreFile(in);
  if (RecogniseInput(content) != InputKind::Midi) {
    PrintMessage(
        "zelvanor-score: %s is not a MIDI file (it does not begin with MThd); "
        "zelvanor-score parts reads MIDI files\n",
        InputName(in).c_str());
    return kExitBadInput;
  }
  const MidiFile file = ReadMidiFile(content, EveryChannel());
  if (file.error) {
    PrintMessage("zelvanor-score: %s is a MIDI file that cannot be read: byte %s: %s\n",
                 InputName(in).c_str(), std::to_string(file.error->offset).c_str(),
                 file.error->what.c_str());
    return kExitBadInput;
  }
  const std::vector<MidiPart> parts = ListParts(file);
  if (parts.empty()) {
    PrintMessage("zelvanor-score: %s is a MIDI file with no notes\n", InputName(in).c_str());
    return kExitBadInput;
  }
  return Print(FormatParts(file, parts));
}

// The score of any input as the player renders it: score bytes, a text
// score (times between ticks and bends too), a MIDI file.
Song ScoreOf(const std::string& in) { return SongOf(ReadScoreInput(in)); }

int Midi(const std::string& in, const std::string& out) {
  if (const auto problem = OutputRefusal(out, &in, true)) return Refuse(problem);
  const std::vector<uint8_t> midi = ScoreToMidi(ScoreOf(in));
  WarnAboutExtension("midi", out, "MIDI");
  WriteFileSafely(out, {midi});
  return kExitOk;
}

int Tab(const std::vector<std::string>& files) {
  if (files.size() > 1) {
    if (const auto problem = OutputRefusal(files[1], &files[0], false)) return Refuse(problem);
  }
  const std::string tab = ScoreToTab(ScoreOf(files[0]));
  if (files.size() == 1) return Print(tab);
  WarnAboutExtension("tab", files[1], "text");
  WriteFileSafely(files[1], tab);
  return kExitOk;
}

// Each command: how many operands it takes, what they are in words (for
// the usage message), and its form.
struct Command {
  const char* name;
  size_t minOperands, maxOperands;
  const char* operands;
  const char* form;
};
constexpr Command kCommands[] = {
    {"compile", 2, 2, "2 files", "compile SRC.txt OUT.bin [--round]"},
    {"decompile", 1, 1, "1 file", "decompile IN.bin"},
    {"stats", 1, 1, "1 file", "stats IN.bin"},
    {"check", 1, 1, "1 file", "check IN.bin"},
    {"roll", 2, 2, "2 files", "roll IN.bin OUT.svg [--title TEXT]"},
    {"piece", 0, 1, "at most 1 file", "piece [OUT.txt]"},
    {"transpose", 3, 3, "a number of semitones and 2 files", "transpose N IN OUT"},
    {"stretch", 3, 3, "a factor and 2 files", "stretch X IN OUT"},
    {"at", 2, 2, "a time and a file", "at TIME IN"},
    {"midi", 2, 2, "2 files", "midi IN OUT.mid"},
    {"tab", 1, 2, "1 or 2 files", "tab IN [OUT.txt]"},
    {"import", 1, 2, "1 or 2 files",
     "import IN.mid [OUT.txt] [--channel LIST] [--track LIST] [--stretch X] [--let-ring] "
     "[--pluck-point P] [--grid] [--strum MS] [--verbose]"},
    {"parts", 1, 1, "1 file", "parts IN.mid"},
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
    // Every command of the table, so a new one is suggested too.
    std::vector<std::string_view> words;
    for (const Command& c : kCommands) words.push_back(c.name);
    words.insert(words.end(), {"--help", "--version"});
    if (const auto guess = ClosestWord(name, words)) {
      why += "; did you mean '" + std::string(*guess) + "'?";
    }
    return Usage(why);
  }
  // The files, and for roll its title.
  std::vector<std::string> files;
  std::optional<std::string> title;
  ImportFlags import;
  bool round = false;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (name == "compile" && a == "--round") {
      if (round) return Usage("compile: --round given twice");
      round = true;
      continue;
    }
    const std::string flag = a.substr(0, a.find('='));
    if (name == "import" && (flag == "--channel" || flag == "--track" || flag == "--stretch" ||
                             flag == "--pluck-point" || flag == "--strum" || a == "--let-ring" ||
                             a == "--grid" || a == "--verbose")) {
      // A list may be given in pieces: --track 1 --track Bass.
      const bool list = flag == "--channel" || flag == "--track";
      if (!list && std::find(import.seen.begin(), import.seen.end(), flag) != import.seen.end()) {
        return Usage("import: " + flag + " given twice");
      }
      import.seen.push_back(flag);
      if (a == "--let-ring" || a == "--grid" || a == "--verbose") {
        (a == "--verbose" ? import.verbose
         : a == "--grid"  ? import.options.grid
                          : import.options.letRing) = true;
        continue;
      }
      std::string value;
      if (flag != a) {
        value = a.substr(flag.size() + 1);
      } else if (i + 1 < args.size()) {
        value = args[++i];
      } else {
        return Usage("import: " + flag + " needs a value");
      }
      if (const auto why = ImportOption(flag, value, import.options))
        return Usage("import: " + *why);
    } else if (name == "roll" && (a == "--title" || a.starts_with("--title="))) {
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
  if (files.size() < command->minOperands || files.size() > command->maxOperands) {
    return Usage(name + " takes " + command->operands + ": zelvanor-score " + command->form);
  }
  if (import.options.grid && import.options.strumMs > 0) {
    return Usage(
        "import: --strum places plucks between ticks, and --grid keeps every time on a tick; "
        "give one of them");
  }
  if (name == "compile") return Compile(files[0], files[1], round);
  if (name == "piece") return Piece(files);
  if (name == "import") return Import(files, import.options, import.verbose);
  if (name == "parts") return Parts(files[0]);
  if (name == "midi") return Midi(files[0], files[1]);
  if (name == "tab") return Tab(files);
  if (name == "roll") return Roll(files[0], files[1], title);
  if (name == "check") return Check(files[0]);
  if (name == "transpose") return Transpose(files[0], files[1], files[2]);
  if (name == "stretch") return Stretch(files[0], files[1], files[2]);
  if (name == "at") return At(files[0], files[1]);
  const ScoreInput score = ReadScoreInput(files[0]);
  if (name == "decompile") return Print(DecompileScore(score.bytes, score.fine));
  return Print(FormatStats(ComputeStats(score)));
}

}  // namespace
}  // namespace zelvanor

int main(int argc, char** argv) {
  using namespace zelvanor;
  // Nothing takes long enough to wind down: a stop request ends the tool at
  // once, and removes the output's sibling file if one is being written.
  SetStopMode("zelvanor-score", true);
  InstallStopSignals();
  try {
    return Run(ProgramArguments(argc, argv));
  } catch (const ScoreError& e) {
    PrintMessage("zelvanor-score: %s\n", e.what());
    return kExitBadInput;
  } catch (const std::bad_alloc&) {
    // check, stats and the import render the score to measure it.
    PrintMessage("zelvanor-score: not enough memory to render the score\n");
    return kExitFailure;
  } catch (const std::exception& e) {
    PrintMessage("zelvanor-score: %s\n", e.what());
    return kExitFailure;
  }
}
