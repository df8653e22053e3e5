#include "score/text_rewrite.h"

#include <vector>

#include "score/held_strings.h"
#include "score/pitch.h"
#include "score/text_score.h"

namespace zelvanor {
namespace {

// The notes a record's string sounds just before and just after it, in the
// order the records are applied; none off the strings and for a dead note.
struct NotesAround {
  std::optional<int32_t> before, after;
};

std::vector<NotesAround> AroundEach(std::span<const SongEvent> records) {
  std::vector<NotesAround> out(records.size());
  HeldStrings held;
  for (size_t i = 0; i < records.size(); ++i) {
    const int32_t s = StringOf(records[i].Cmd);
    const bool onString = KindOf(records[i].Cmd) != CmdKind::None && s >= 1 && s <= kStringCount;
    if (onString) out[i].before = held.Sounding(s);
    held.Apply(records[i]);
    if (onString) out[i].after = held.Sounding(s);
  }
  return out;
}

bool IsWordChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '#';
}

// The comment with each note name that `was` names renamed to what `now`
// names in its place; names are read whole, so "E4" in "E45" is left alone.
std::string Renamed(std::string_view comment, const NotesAround& was, const NotesAround& now) {
  const auto rename = [](const std::optional<int32_t>& a, const std::optional<int32_t>& b) {
    return a && b && *a != *b ? std::optional(std::pair(NoteName(*a), NoteName(*b))) : std::nullopt;
  };
  const auto first = rename(was.before, now.before), second = rename(was.after, now.after);
  std::string out;
  size_t i = 0;
  while (i < comment.size()) {
    size_t end = i + 1;
    const bool starts =
        comment[i] >= 'A' && comment[i] <= 'G' && (i == 0 || !IsWordChar(comment[i - 1]));
    if (starts) {
      while (end < comment.size() && IsWordChar(comment[end])) ++end;
      const std::string_view word = comment.substr(i, end - i);
      if (first && word == first->first) {
        out += first->second;
      } else if (second && word == second->first) {
        out += second->second;
      } else {
        out += word;
      }
    } else {
      out += comment[i];
    }
    i = end;
  }
  return out;
}

// A record with its fine part, one or the other of a score that may have none.
struct Written {
  SongEvent e;
  RecordFine fine;
  bool operator==(const Written& o) const {
    return e.Time == o.e.Time && e.Cmd == o.e.Cmd && e.Param == o.e.Param &&
           fine.Offset == o.fine.Offset && fine.Bend == o.fine.Bend && fine.Cents == o.fine.Cents;
  }
};

Written Nth(std::span<const SongEvent> records, std::span<const RecordFine> fine, size_t i) {
  return {records[i], fine.empty() ? RecordFine{} : fine[i]};
}

// A record's line written again: the record as FormatRecord writes it when
// it changed, the comment where it stood.
std::string Rewritten(std::string_view line, const Written& was, const Written& now,
                      const NotesAround& wasAround, const NotesAround& nowAround) {
  const bool cr = line.ends_with('\r');
  if (cr) line.remove_suffix(1);
  const size_t hash = line.find('#');
  const std::string_view body = line.substr(0, hash == std::string_view::npos ? line.size() : hash);
  std::string comment;
  if (hash != std::string_view::npos) comment = Renamed(line.substr(hash), wasAround, nowAround);
  const bool same = was == now;
  std::string out = same ? std::string(body) : FormatRecord(now.e, now.fine);
  if (hash != std::string_view::npos) {
    if (!same) out.resize(std::max(hash, out.size() + 2), ' ');
    out += comment;
  }
  return cr ? out + '\r' : out;
}

}  // namespace

std::string RewriteTextScore(std::string_view text, std::span<const SongEvent> records,
                             std::span<const RecordFine> fine,
                             std::span<const std::optional<size_t>> from) {
  std::string out;
  if (text.starts_with("\xEF\xBB\xBF")) {
    out = text.substr(0, 3);
    text.remove_prefix(3);
  }
  const TextScore old = CompileTextScore(text);
  const std::vector<NotesAround> wasAround = AroundEach(old.records);
  const std::vector<NotesAround> nowAround = AroundEach(records);
  // The records to write at each line of the text: atLine[k] holds those,
  // added ones first, that go where line k + 1 stands.
  std::vector<std::vector<size_t>> atLine;
  std::vector<size_t> pending;
  const auto place = [&](size_t line, size_t r) {
    if (atLine.size() < line) atLine.resize(line);
    atLine[line - 1].push_back(r);
  };
  for (size_t r = 0; r < records.size(); ++r) {
    if (!from[r]) {
      pending.push_back(r);
      continue;
    }
    const size_t line = static_cast<size_t>(old.lines[*from[r]]);
    for (const size_t p : pending) place(line, p);
    pending.clear();
    place(line, r);
  }
  size_t start = 0, lineNumber = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    const bool last = end == std::string_view::npos;
    if (last) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    ++lineNumber;
    if (lineNumber > atLine.size() || atLine[lineNumber - 1].empty()) {
      out += line;
    } else {
      const std::string_view ending = line.ends_with('\r') ? "\r\n" : "\n";
      for (const size_t r : atLine[lineNumber - 1]) {
        const Written now = Nth(records, fine, r);
        if (!from[r]) {
          out += FormatRecord(now.e, now.fine) + std::string(ending);
          continue;
        }
        const size_t i = *from[r];
        out += Rewritten(line, Nth(old.records, old.fine, i), now, wasAround[i], nowAround[r]);
      }
    }
    if (!last) out += '\n';
    start = end + 1;
  }
  for (const size_t p : pending) {
    if (!out.empty() && !out.ends_with('\n')) out += '\n';
    const Written now = Nth(records, fine, p);
    out += FormatRecord(now.e, now.fine) + "\n";
  }
  return out;
}

}  // namespace zelvanor
