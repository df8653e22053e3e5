#include "notation/warning_summary.h"

#include <cctype>
#include <map>
#include <string_view>

namespace zelvanor {
namespace {

// The changes the import makes to many notes at once, each in the words a
// count of them reads in. A warning is of the kind whose words it holds.
constexpr struct {
  std::string_view holds;
  std::string_view counted;
} kKinds[] = {
    {" lies below the low E string", "notes below the low E string were raised by octaves"},
    {" lies above the strings' frets", "notes above the strings' frets were lowered by octaves"},
    {" struck twice at once", "notes struck twice at once were played once"},
    {" left out: the chord cannot be held",
     "notes were left out: their chord cannot be held by one hand on six strings"},
    {" cut short on string", "notes were cut short: their string was needed for another"},
    {") let go for ",
     "held notes were let go: one hand cannot hold them with the chord after them"},
    {" sounds past the score's last tick",
     "notes sounding past the score's last tick were cut there"},
};

// The warning's text with its numbers and note names made alike, so that
// warnings of a kind no table row knows still count together.
std::string Shape(std::string_view what) {
  std::string out;
  for (size_t i = 0; i < what.size(); ++i) {
    const char c = what[i];
    const bool wordStart = i == 0 || what[i - 1] == ' ';
    if (wordStart && c >= 'A' && c <= 'G') {
      size_t j = i + 1;
      if (j < what.size() && what[j] == '#') ++j;
      if (j < what.size() && what[j] == '-') ++j;
      if (j < what.size() && std::isdigit(static_cast<unsigned char>(what[j]))) {
        while (j < what.size() && std::isdigit(static_cast<unsigned char>(what[j]))) ++j;
        out += "#";
        i = j - 1;
        continue;
      }
    }
    if (std::isdigit(static_cast<unsigned char>(c))) {
      while (i + 1 < what.size() && std::isdigit(static_cast<unsigned char>(what[i + 1]))) ++i;
      out += "#";
      continue;
    }
    out += c;
  }
  return out;
}

}  // namespace

std::vector<std::string> SummariseWarnings(const std::vector<std::string>& warnings) {
  struct Kind {
    size_t count = 0;
    std::string place, what;  // the first one's
    std::string_view counted;
  };
  std::vector<Kind> kinds;
  std::map<std::string, size_t> index;
  for (const std::string& w : warnings) {
    const size_t colon = w.find(": ");
    const std::string place = colon == std::string::npos ? "" : w.substr(0, colon);
    const std::string what = colon == std::string::npos ? w : w.substr(colon + 2);
    std::string key;
    std::string_view counted;
    for (const auto& k : kKinds) {
      if (what.find(k.holds) != std::string::npos) {
        key = k.holds;
        counted = k.counted;
        break;
      }
    }
    if (key.empty()) key = Shape(what);
    const auto [it, added] = index.try_emplace(key, kinds.size());
    if (added) kinds.push_back({0, place, what, counted});
    ++kinds[it->second].count;
  }
  std::vector<std::string> lines;
  for (const Kind& k : kinds) {
    const std::string first = k.place.empty() ? k.what : k.place + ": " + k.what;
    if (k.count == 1) {
      lines.push_back(first);
    } else if (!k.counted.empty()) {
      // The note is the first word of each of these warnings.
      lines.push_back(std::to_string(k.count) + " " + std::string(k.counted) + " (first at " +
                      k.place + ", " + k.what.substr(0, k.what.find(' ')) + ")");
    } else {
      lines.push_back(std::to_string(k.count) + " warnings like this one: " + first);
    }
  }
  return lines;
}

}  // namespace zelvanor
