/*
 * Turns the program's arguments into an Options value by matching each one against three tables:
 * value options, repeatable list options and flags, bound to Options members through member
 * pointers. Each argument is first split into a name and an optional attached value, then tried
 * against every table. One that matches none is refused, with a suggestion where one can be made.
 * ParseMoments later reads the --from and --to texts as sample positions, separately from the
 * parse.
 */
#include "app/options.h"

#include <string_view>
#include <tuple>
#include <vector>

#include "notation/moment.h"
#include "score/suggest.h"

namespace zelvanor {

// Nothing derives this text from the tables below, so a new option must be described here as well.
const char kUsage[] =
    "Usage: zelvanor [--score FILE] [--export FILE] [--from TIME] [--to TIME] [--verbose]\n"
    "                [--channel LIST] [--track LIST]\n"
    "Renders the piece on a simulated guitar and plays it.\n"
    "\n"
    "  --score FILE        perform the score in FILE instead of the built-in piece:\n"
    "                      score bytes, the text form that zelvanor-score compiles,\n"
    "                      or a MIDI file, fingered for the six strings\n"
    "  -o, --export FILE   write the performance to FILE as a WAV file instead of\n"
    "                      playing it; a device or a pipe is written as it stands\n"
    "      --from TIME     play or export only from TIME, and\n"
    "      --to TIME       up to TIME: seconds (12.5), m:ss (1:05) or a tick (t96);\n"
    "                      the excerpt is the same samples as in the whole piece\n"
    "      --channel LIST  of a MIDI file, play only these channels, and\n"
    "      --track LIST    these tracks: numbers or names, separated by commas\n"
    "                      (--track 1,Bass); zelvanor-score parts lists them\n"
    "      --verbose       show the audio and window libraries' own messages, and\n"
    "                      the parts and changes of a MIDI file's import\n"
    "  -h, --help          show this help\n"
    "  -V, --version       show the version\n"
    "\n"
    "FILE may be - for standard input or output (zelvanor -o - | aplay); options\n"
    "also take the form --score=FILE.\n"
    "\n"
    "Escape, closing the window or Ctrl-C stops the performance.\n"
    "Exit status: 0 done, 1 the system failed (file, memory, audio), 2 bad usage\n"
    "or a bad score, 130 stopped by a signal before anything was written.\n"
    "\n"
    "Environment: SDL_AUDIODRIVER picks the sound driver (e.g. pulseaudio, alsa);\n"
    "ZELVANOR_VERBOSE=1 is the same as --verbose; ZELVANOR_KERNEL=portable|avx2|avx512\n"
    "forces a render kernel.\n"
    "Score files are written, read and drawn with zelvanor-score (zelvanor-score --help).\n";

namespace {

// A row for an option that takes one value. `into` is the member that receives it, and a second
// occurrence is refused.
struct ValueOption {
  std::string_view name;  // the long form, which messages use
  char shortName;         // 0 for none
  std::optional<std::string> Options::*into;
};

constexpr ValueOption kValueOptions[] = {
    {"--score", 0, &Options::scorePath},
    {"--export", 'o', &Options::exportPath},
    {"--from", 0, &Options::from},
    {"--to", 0, &Options::to},
};

// Options that may be given again, each time adding to a list.
constexpr std::string_view kListOptions[] = {"--channel", "--track"};

// A row for an on/off option. `into` is set to true, and giving the option again is allowed.
struct FlagOption {
  std::string_view name;
  char shortName;
  bool Options::*into;
};

constexpr FlagOption kFlagOptions[] = {
    {"--help", 'h', &Options::help},
    {"--version", 'V', &Options::version},
    {"--verbose", 0, &Options::verbose},
};

// A lone "-" is not treated as an option, so it can stand as a value.
bool LooksLikeOption(const std::string& a) { return a.size() > 1 && a[0] == '-'; }

// What an argument the program does not know most likely meant: a long
// option misspelt ("--scor"), or a score file named without --score.
std::string UnknownArgument(const std::string& a, const Options& o) {
  std::string why = "unknown argument '" + a + "'";
  if (a.starts_with("--")) {
    std::vector<std::string_view> names;
    for (const ValueOption& v : kValueOptions) names.push_back(v.name);
    for (const FlagOption& f : kFlagOptions) names.push_back(f.name);
    for (const std::string_view l : kListOptions) names.push_back(l);
    // Only the part before any '=' is compared, so "--scores=a" is matched as "--scores" and can
    // suggest "--score".
    const std::string_view name = std::string_view(a).substr(0, a.find('='));
    if (const auto guess = ClosestWord(name, names)) {
      why += "; did you mean '" + std::string(*guess) + "'?";
    }
  } else if (!a.starts_with("-") && !o.scorePath) {
    why += "; did you mean '--score " + a + "'?";
  }
  return why;
}

}  // namespace

std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error) {
  Options o;
  auto fail = [&](std::string why) {
    error = std::move(why);
    return std::nullopt;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Split "--opt=value" and "-ovalue"; `attached` is the value if given so.
    std::string_view name = a;
    std::optional<std::string> attached;
    // Only long options split at '=', and at the first one, so "--score=a=b" gives the value
    // "a=b".
    if (a.starts_with("--")) {
      if (const size_t eq = a.find('='); eq != std::string::npos) {
        name = std::string_view(a).substr(0, eq);
        attached = a.substr(eq + 1);
      }
    } else if (a.size() > 2 && a[0] == '-') {
      name = std::string_view(a).substr(0, 2);
      attached = a.substr(2);
    }
    // A short letter matches only a two-character name such as "-o"; a long name must match
    // exactly.
    auto matches = [&](std::string_view longName, char shortName) {
      return name == longName ||
             (shortName && name.size() == 2 && name[0] == '-' && name[1] == shortName);
    };
    bool known = false;
    // List options match only their long name and may repeat: each occurrence appends to o.parts
    // through AddPartList, whose message is returned as it stands.
    for (const std::string_view list : kListOptions) {
      if (name != list) continue;
      std::string value;
      if (attached) {
        value = *attached;
      } else if (i + 1 < args.size() && !LooksLikeOption(args[i + 1])) {
        value = args[++i];
      } else {
        return fail(std::string(list) + " needs " + (list == "--channel" ? "channels" : "tracks") +
                    ", by number or name");
      }
      if (auto why = AddPartList(list == "--channel", value, o.parts)) return fail(std::move(*why));
      known = true;
    }
    // One argument is tried against every table, and `known` records whether any of them matched.
    for (const FlagOption& f : kFlagOptions) {
      if (!matches(f.name, f.shortName)) continue;
      if (attached) return fail(std::string(f.name) + " takes no value");
      o.*f.into = true;
      known = true;
    }
    for (const ValueOption& v : kValueOptions) {
      if (!matches(v.name, v.shortName)) continue;
      const std::string optionName(v.name);
      // Whether the value is a time or a file name only changes the wording of messages; both are
      // stored as text.
      const bool time = v.into == &Options::from || v.into == &Options::to;
      const std::string what = time ? "a time" : "a file name";
      // A repeated value option is refused rather than letting the last one win.
      if (o.*v.into) return fail(optionName + " given twice");
      std::string value;
      if (attached) {
        value = *attached;  // written together with the option: taken as it stands
      } else if (i + 1 < args.size()) {
        value = args[++i];
        // A separate value that starts with '-' (other than "-" alone) is refused, with a hint for
        // a file whose name really begins with a dash.
        if (LooksLikeOption(value)) {
          return fail(optionName + " needs " + what + ", not the option '" + value + "'" +
                      (time ? "" : " (a file of that name: ./" + value + ")"));
        }
      }
      // Catches both a value missing at the end of the arguments and an empty one, as in
      // "--export=" or "--export" "".
      if (value.empty()) return fail(optionName + " needs " + what);
      o.*v.into = std::move(value);
      known = true;
    }
    if (!known) return fail(UnknownArgument(a, o));
  }
  return o;
}

// Each time text that was given goes through ParseMoment, and an option left out stays empty in
// the result. The first text that is no time stops the work with a message naming its option.
std::optional<Moments> ParseMoments(const Options& o, std::string& error) {
  Moments m;
  for (const auto& [text, into, name] :
       {std::tuple{&o.from, &m.from, "--from"}, std::tuple{&o.to, &m.to, "--to"}}) {
    if (!*text) continue;
    *into = ParseMoment(**text);
    if (!*into) {
      error = std::string(name) + ": '" + **text +
              "' is no time; give seconds (12.5), m:ss (1:05) or a tick (t96)";
      return std::nullopt;
    }
  }
  return m;
}

}  // namespace zelvanor
