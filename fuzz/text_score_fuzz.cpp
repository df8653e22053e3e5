// Fuzz target over the text score compiler of zelvanor-score, with the input
// taken both as text and as score bytes.
//
// As text: it compiles to records or to one error that names a line of the
// input; records decompile and compile back to themselves, and so do times
// between ticks and bends, written back line by line. As bytes: the
// decompiled text compiles back to the same bytes (trailing bytes dropped).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "score/text_score.h"

namespace {

using namespace zelvanor;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "text score fuzz: %s\n", what);
  std::abort();
}

void CheckText(std::string_view text) {
  const TextScore score = CompileTextScore(text);
  const int lines = 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  if (score.error) {
    if (score.error->line < 1 || score.error->line > lines) Fail("an error names no input line");
    const std::string& m = score.error->message;
    if (m.empty() || m.find('\n') != std::string::npos) Fail("an error is not one line");
    return;
  }
  if (score.records.size() != score.lines.size()) Fail("records and lines differ in number");
  if (!std::is_sorted(score.lines.begin(), score.lines.end()) ||
      (!score.lines.empty() && (score.lines.front() < 1 || score.lines.back() > lines))) {
    Fail("a record's line is out of order or outside the input");
  }
  if (!score.fine.empty() && score.fine.size() != score.records.size())
    Fail("fine parts and records differ in number");
  const std::vector<uint8_t> bytes = RecordBytes(score.records);
  if (score.fine.empty()) {
    const TextScore again = CompileTextScore(DecompileScore(bytes));
    if (again.error || RecordBytes(again.records) != bytes) Fail("records do not round-trip");
    return;
  }
  // Times between ticks and bends go back to text line by line.
  std::string written;
  for (size_t i = 0; i < score.records.size(); ++i) {
    const RecordFine& f = score.fine[i];
    if (f.Offset >= 3000 || f.Cents < -2400 || f.Cents > 2400) Fail("a fine part out of range");
    written += FormatRecord(score.records[i], f) + "\n";
  }
  const TextScore again = CompileTextScore(written);
  if (again.error || RecordBytes(again.records) != bytes || again.fine.size() != score.fine.size())
    Fail("fine records do not round-trip");
  for (size_t i = 0; i < score.fine.size(); ++i) {
    const RecordFine &a = score.fine[i], &b = again.fine[i];
    if (a.Offset != b.Offset || a.Bend != b.Bend || a.Cents != b.Cents)
      Fail("fine parts do not round-trip");
  }
}

void CheckBytes(std::span<const uint8_t> bytes) {
  const TextScore back = CompileTextScore(DecompileScore(bytes));
  if (back.error) Fail("a decompiled score does not compile");
  const size_t whole = bytes.size() / 4 * 4;
  if (RecordBytes(back.records) != std::vector<uint8_t>(bytes.begin(), bytes.begin() + whole)) {
    Fail("bytes do not round-trip through text");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckText(std::string_view(reinterpret_cast<const char*>(data), size));
  CheckBytes(std::span<const uint8_t>(data, size));
  return 0;
}
