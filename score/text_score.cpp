#include "score/text_score.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <optional>

#include "score/held_strings.h"
#include "score/pitch.h"
#include "score/suggest.h"
#include "synth/strings.h"

namespace zelvanor {
namespace {

// Newline is absent because the text is already split on it; '\r' is included so that lines ending
// in CRLF lose their carriage return.
constexpr std::string_view kWhitespace = " \t\r\v\f";

// A blank or whitespace-only line gives no tokens, and the compiler skips it. The views point into
// `line`, so they are valid only while the text they came from is.
std::vector<std::string_view> Tokens(std::string_view line) {
  std::vector<std::string_view> tokens;
  size_t i = 0;
  while (true) {
    i = line.find_first_not_of(kWhitespace, i);
    if (i == std::string_view::npos) break;
    size_t end = line.find_first_of(kWhitespace, i);
    if (end == std::string_view::npos) end = line.size();
    tokens.push_back(line.substr(i, end - i));
    i = end;
  }
  return tokens;
}

// Quoted for a message, cut short so a binary file fed by mistake does not
// flood the terminal.
std::string Quote(std::string_view token) {
  std::string out = "'";
  // Only the first 24 bytes are shown. Control bytes and DEL become \xNN, so "2\x01" is quoted as
  // '2\x01' and the message stays on one line; bytes of 0x80 and above are copied unchanged.
  for (char c : token.substr(0, 24)) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", u);
      out += hex;
    } else {
      out += c;
    }
  }
  if (token.size() > 24) out += "...";
  return out + "'";
}

// from_chars takes no '+' sign, so one leading '+' is skipped here, but not when it is the whole
// token, which is then left to fail. Trailing characters, and numbers that overflow int64, give
// nullopt.
std::optional<int64_t> ParseInteger(std::string_view token) {
  int64_t value = 0;
  const char* first = token.data();
  const char* last = token.data() + token.size();
  if (token.size() > 1 && token[0] == '+') ++first;
  const auto [ptr, ec] = std::from_chars(first, last, value);
  if (ec != std::errc() || ptr != last) return std::nullopt;
  return value;
}

constexpr int64_t kStringMax = 7;  // the three string bits of Cmd

// Reads the tokens of one record line after its tick and kind; the first
// problem found is kept in `error`.
struct LineReader {
  // Borrowed from the caller, so the reader must not outlive the token vector.
  const std::vector<std::string_view>& tokens;
  // The index of the next unread token; ParseRecord starts it at 2, after the time and the kind.
  size_t next;
  // Only the first problem is kept: once it is set, Number, Named and End return at once, so later
  // fields cannot overwrite it.
  std::string error;

  bool Ok() const { return error.empty(); }

  // A number in lo..hi called `what`; `usage` shows the whole record's form,
  // `range` what the numbers are when one is out of range (else "lo to hi").
  int64_t Number(const char* what, int64_t lo, int64_t hi, const char* usage,
                 const char* range = nullptr) {
    // The 0 returned after an error is never used, because ParseRecord returns the error and the
    // caller discards the record.
    if (!Ok()) return 0;
    if (next >= tokens.size()) {
      error = std::string("missing ") + what + "; write " + usage;
      return 0;
    }
    const std::string_view token = tokens[next++];
    const auto value = ParseInteger(token);
    if (!value) {
      error = Quote(token) + " is not a " + what + "; write " + usage;
    } else if (*value < lo || *value > hi) {
      // With no `range` given, this reads "fret 256 is out of range 0 to 255". The bend's range
      // text starts with " cents", which gives "bend 2401 is out of range cents; ...".
      error = std::string(what) + " " + std::string(token) + " is out of range";
      error += range ? std::string(range)
                     : std::string(" ") + std::to_string(lo) + " to " + std::to_string(hi);
    }
    // An out-of-range value is still returned, but `error` is set, so it never reaches a record.
    return value.value_or(0);
  }

  // A string: 1 to 6 are the guitar's. 0 and 7 compile as well, so that
  // every score file has a text form, but the player refuses them (compile
  // warns), so a number past them is told the strings that play.
  int64_t String(const char* usage) {
    return Number("string", 0, kStringMax, usage,
                  "; strings are numbered 1 to 6 (0 and 7 compile only for score files that "
                  "hold them; zelvanor refuses them)");
  }

  // A parameter given by name: "<name> <number>".
  int64_t Named(const char* name, int64_t lo, int64_t hi, const char* usage) {
    if (!Ok()) return 0;
    // The name must stand exactly where expected, so "amp 3 point 2" fails on 'amp'. The number's
    // messages then use the name, as in "point 16 is out of range 0 to 15".
    if (next >= tokens.size() || tokens[next] != name) {
      error = next >= tokens.size() ? std::string("missing '") + name + "'; write " + usage
                                    : "expected '" + std::string(name) + "' where " +
                                          Quote(tokens[next]) + " stands; write " + usage;
      return 0;
    }
    ++next;
    return Number(name, lo, hi, usage);
  }

  void End() {
    // Any token left after the last field makes the whole line an error, so "0 fret 1 5 6" fails
    // on '6'.
    if (Ok() && next < tokens.size()) {
      error = "unexpected " + Quote(tokens[next]) + " after the record";
    }
  }
};

// The bounds of int16, because the tick is stored as an int16_t in SongEvent::Time.
constexpr int64_t kTickMin = INT16_MIN, kTickMax = INT16_MAX;

// Parses one non-empty line into a record, or sets `error`.
SongEvent ParseRecord(const std::vector<std::string_view>& tokens, RecordFine& fine,
                      std::string& error) {
  // Value-initialized, so the record returned alongside an error holds zeros.
  SongEvent e{};
  // "12" or "12+1500": the '+' that parts them is not the tick's sign.
  std::string_view tickText = tokens[0], offsetText;
  // The search starts at index 1 so that a sign on the tick is not taken for the separator:
  // "+13+7" splits into tick "+13" and offset "7".
  if (const size_t plus = tickText.find('+', 1); plus != std::string_view::npos) {
    offsetText = tickText.substr(plus + 1);
    tickText = tickText.substr(0, plus);
  }
  const auto tick = ParseInteger(tickText);
  // Huge numbers fail inside ParseInteger, and ticks past the int16 bounds fail here; both give
  // the same message.
  if (!tick || *tick < kTickMin || *tick > kTickMax) {
    error = Quote(tokens[0]) +
            " is not a time; a record starts with a tick from -32768 to 32767, or a tick and "
            "the samples past it (e.g. '12+1500')";
    return e;
  }
  e.Time = static_cast<int16_t>(*tick);
  // The check looks at the whole token again, not at whether offsetText is empty, so that "5+" (a
  // '+' with nothing after it) is still rejected.
  if (tokens[0].find('+', 1) != std::string_view::npos) {
    // The offset must start with a digit. ParseInteger would accept "+1" and "-1", so without this
    // test "5++1" and "5+-1" would compile.
    const auto offset = offsetText.empty() || offsetText[0] == '+' || offsetText[0] == '-'
                            ? std::nullopt
                            : ParseInteger(offsetText);
    // The offset is below kSamplesPerTick (3000 samples), so "5+3000" is refused; that time is
    // written as tick 6.
    if (!offset || *offset < 0 || *offset >= kSamplesPerTick) {
      error = Quote(tokens[0]) + " is not a time; the samples past the tick are 0 to " +
              std::to_string(kSamplesPerTick - 1) + ", as in '12+1500'";
      return e;
    }
    fine.Offset = static_cast<uint16_t>(*offset);
  }
  if (tokens.size() < 2) {
    error =
        "a time alone is no record; write the kind after it (fret, mute, harmonic, pluck, bend, "
        "raw)";
    return e;
  }
  const std::string_view kind = tokens[1];
  LineReader r{tokens, 2, {}};
  if (kind == "fret") {
    const char* usage = "'<tick> fret <string> <fret>', e.g. '0 fret 2 5'";
    const auto s = r.String(usage);
    const auto f = r.Number("fret", 0, 255, usage);
    e.Cmd = FretCmd(static_cast<int32_t>(s));
    e.Param = static_cast<uint8_t>(f);
  } else if (kind == "mute") {
    const auto s = r.String("'<tick> mute <string>', e.g. '12 mute 3'");
    e.Cmd = FretCmd(static_cast<int32_t>(s));
    // A mute is a fret record whose parameter is kMuteFret, so "mute 3" and "fret 3 255" give the
    // same bytes, and FormatRecord writes both as mute.
    e.Param = kMuteFret;
  } else if (kind == "harmonic") {
    const char* usage = "'<tick> harmonic <string> <twelfths>', e.g. '168 harmonic 6 8'";
    const auto s = r.String(usage);
    // The harmonic's number is called "touch" in its messages.
    const auto h = r.Number("touch", 0, 255, usage);
    e.Cmd = HarmonicCmd(static_cast<int32_t>(s));
    e.Param = static_cast<uint8_t>(h);
  } else if (kind == "pluck") {
    const char* usage = "'<tick> pluck <string> point <p> amp <a>', e.g. '0 pluck 2 point 3 amp 5'";
    const auto s = r.String(usage);
    const auto p = r.Named("point", 0, 15, usage);
    const auto a = r.Named("amp", 0, 15, usage);
    e.Cmd = PluckCmd(static_cast<int32_t>(s));
    e.Param = PluckParam(static_cast<int32_t>(p), static_cast<int32_t>(a));
  } else if (kind == "bend") {
    const char* usage = "'<tick> bend <string> <cents>', e.g. '24+750 bend 3 200'";
    const auto st = r.String(usage);
    const auto c = r.Number("bend", -kMaxBendCents, kMaxBendCents, usage,
                            " cents; a bend is -2400 to 2400 cents, two octaves either way");
    // The cents have no room in the 4-byte record, whose Param stays 0. They go only into `fine`,
    // and fine.Bend marks the record as a bend.
    e.Cmd = BendCmd(static_cast<int32_t>(st));
    fine.Bend = true;
    fine.Cents = static_cast<int16_t>(c);
  } else if (kind == "raw") {
    // Raw sets the cmd and param bytes directly, with no string or kind, so any byte pair has a
    // text form, including commands with no known kind.
    const char* usage = "'<tick> raw cmd <c> param <p>', e.g. '0 raw cmd 30 param 0'";
    const auto c = r.Named("cmd", 0, 255, usage);
    const auto p = r.Named("param", 0, 255, usage);
    e.Cmd = static_cast<uint8_t>(c);
    e.Param = static_cast<uint8_t>(p);
  } else {
    error = "unknown kind " + Quote(kind);
    // When ClosestWord finds a near match, it is offered, even across a difference in case
    // ("Harmonc" gives 'harmonic'); otherwise every kind is listed.
    if (const auto guess =
            ClosestWord(kind, {"fret", "mute", "harmonic", "pluck", "bend", "raw"})) {
      error += "; did you mean '" + std::string(*guess) + "'?";
    } else {
      error += "; expected fret, mute, harmonic, pluck, bend or raw";
    }
    return e;
  }
  // Checked last, so a missing or bad field is reported before any extra tokens; error stays empty
  // when the line is whole.
  r.End();
  error = r.error;
  return e;
}

}  // namespace

TextScore CompileTextScore(std::string_view text) {
  TextScore out;
  // Some editors start a UTF-8 file with a byte order mark.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  int lineNumber = 0;
  size_t start = 0;
  // The `<=` reads a last line that has no newline. When the text ends in '\n' it reads one more,
  // empty line, which is skipped; empty text therefore gives no records and no error.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    // Blank and comment lines are counted too, so `lines` and error numbers are lines of the file.
    ++lineNumber;
    start = end + 1;
    // A '#' anywhere ends the line's content; there is no escape for it inside a token.
    if (const size_t hash = line.find('#'); hash != std::string_view::npos) {
      line = line.substr(0, hash);
    }
    const auto tokens = Tokens(line);
    if (tokens.empty()) continue;
    std::string error;
    RecordFine fine;
    const SongEvent e = ParseRecord(tokens, fine, error);
    if (!error.empty()) {
      // All three vectors are cleared, so a caller gets either records or an error, never both.
      out.records.clear();
      out.lines.clear();
      out.fine.clear();
      out.error = TextScoreError{lineNumber, error};
      return out;
    }
    // The first record that needs a fine part gives every record one.
    const bool isFine = IsFine(fine);
    // Example: two plain records, then one at "3+10". At the third, fine grows to two default
    // parts and its own part is pushed, giving 3. Every later record, plain or not, adds a part.
    // So fine is either empty or as long as records.
    if (isFine && out.fine.empty()) out.fine.resize(out.records.size());
    if (isFine || !out.fine.empty()) out.fine.push_back(fine);
    out.records.push_back(e);
    out.lines.push_back(lineNumber);
  }
  return out;
}

// Because plain records are back-filled with default parts, the first fine record can sit past
// index 0; an empty fine gives nullopt.
std::optional<size_t> FirstFineRecord(const TextScore& score) {
  for (size_t i = 0; i < score.fine.size(); ++i) {
    if (IsFine(score.fine[i])) return i;
  }
  return std::nullopt;
}

std::string TimeText(int32_t tick, int32_t offset) {
  // An offset of 0 prints the tick alone, so "0+0" comes back as "0". Negative ticks print as
  // "-5+1500".
  return offset == 0 ? std::to_string(tick) : std::to_string(tick) + "+" + std::to_string(offset);
}

std::string SampleTimeText(int32_t sample) {
  return TimeText(TickOfSample(sample), OffsetOfSample(sample));
}

std::string FormatRecord(const SongEvent& e, const RecordFine& fine) {
  // The time is right-aligned in six columns. A longer time such as "12+1500" widens the line, and
  // snprintf cuts anything past 79 characters.
  char line[80];
  const int s = StringOf(e.Cmd);
  const std::string time = TimeText(e.Time, fine.Offset);
  const char* t = time.c_str();
  // This is tested before the command's kind, because the bend's cents exist only in `fine`.
  if (fine.Bend) {
    std::snprintf(line, sizeof line, "%6s  bend      %d  %d", t, s, fine.Cents);
    return line;
  }
  switch (KindOf(e.Cmd)) {
    case CmdKind::Fret:
      // A fret of kMuteFret is written as mute, which compiles back to the same byte.
      if (e.Param == kMuteFret) {
        std::snprintf(line, sizeof line, "%6s  mute      %d", t, s);
      } else {
        std::snprintf(line, sizeof line, "%6s  fret      %d  %d", t, s, e.Param);
      }
      break;
    case CmdKind::Harmonic:
      std::snprintf(line, sizeof line, "%6s  harmonic  %d  %d", t, s, e.Param);
      break;
    case CmdKind::Pluck:
      std::snprintf(line, sizeof line, "%6s  pluck     %d  point %d  amp %d", t, s,
                    PluckPoint(e.Param), PluckAmplitude(e.Param));
      break;
    case CmdKind::None:
      // The whole cmd byte is printed, not the string taken from it, so every command with no kind
      // compiles back to the same byte.
      std::snprintf(line, sizeof line, "%6s  raw       cmd %d  param %d", t, e.Cmd, e.Param);
      break;
  }
  return line;
}

std::string DecompileScore(std::span<const uint8_t> bytes, std::span<const RecordFine> fine) {
  Song song;
  LoadSong(song, bytes);
  // `fine` is used only when it holds one part per record. Otherwise it is dropped, and every line
  // is written on its tick, with no bend.
  if (fine.size() != song.Events.size()) fine = {};
  // Begins with '#', so compiling the output skips this header line.
  std::string out = "# " + std::to_string(song.Events.size()) +
                    " records. Each line: tick, kind, string, parameters.\n";
  HeldStrings held;
  for (size_t i = 0; i < song.Events.size(); ++i) {
    const SongEvent& e = song.Events[i];
    std::string line = FormatRecord(e, fine.empty() ? RecordFine{} : fine[i]);
    // Applied before Sounding, so a pluck hears every fret, mute and touch from earlier records in
    // file order, including those at the same tick.
    held.Apply(e);
    // Only records for which PluckedString gives a nonzero string get a note comment.
    if (const int32_t s = PluckedString(e)) {
      // A long time between ticks may reach the comments' column.
      line.resize(std::max<size_t>(40, line.size() + 1), ' ');
      const std::optional<int32_t> note = held.Sounding(s);
      if (!note) {
        line += "# dead note (muted string)";
      } else {
        line += "# " + NoteName(*note);
        // A harmonic touch is named "harmonic"; any other touch on the string is named "muffled".
        // In the test, touch 8 on string 6 gives "B3 harmonic" and touch 1 gives "E2 muffled".
        if (IsHarmonicTouch(held.touch[s])) {
          line += " harmonic";
        } else if (IsTouchOnString(held.touch[s])) {
          line += " muffled";
        }
      }
    }
    out += line + "\n";
  }
  // LoadSong reads only whole records. The 1 to 3 bytes left over are shown in a comment, so they
  // are visible but compiling drops them; 6 bytes give one record and "AB 0C".
  const size_t trailing = bytes.size() % sizeof(SongEvent);
  if (trailing > 0) {
    out += "# " + std::to_string(trailing) + " trailing byte" + (trailing > 1 ? "s" : "") +
           " ignored:";
    for (size_t i = bytes.size() - trailing; i < bytes.size(); ++i) {
      // Four bytes hold exactly the space, two hex digits and the terminating NUL.
      char hex[4];
      std::snprintf(hex, sizeof hex, " %02X", bytes[i]);
      out += hex;
    }
    out += "\n";
  }
  return out;
}

}  // namespace zelvanor
