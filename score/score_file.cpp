/*
 * Turns a file's content into score record bytes. Content made only of text bytes is compiled as a
 * text score and checked against the song rules, with any fault reported by its source line.
 * Anything else is taken as raw record bytes and validated. Every refusal is thrown as a
 * ScoreError that starts with the given name.
 */
#include "score/score_file.h"

#include <algorithm>
#include <string_view>

#include "score/song.h"
#include "score/text_score.h"
#include "score/validate.h"

namespace zelvanor {
namespace {

// Tab through carriage return (0x09 to 0x0D) and every byte from 0x20 up except DEL count as text,
// so bytes of 0x80 and above pass, as UTF-8 text needs.
bool IsTextByte(uint8_t b) { return b >= 0x20 ? b != 0x7F : b >= '\t' && b <= '\r'; }

std::vector<uint8_t> CompileText(std::span<const uint8_t> content, const std::string& name) {
  const TextScore text =
      CompileTextScore({reinterpret_cast<const char*>(content.data()), content.size()});
  if (text.error) {
    throw ScoreError(name + ":" + std::to_string(text.error->line) + ": " + text.error->message);
  }
  if (text.records.empty()) throw ScoreError(name + ": the text score holds no records");
  std::vector<uint8_t> bytes = RecordBytes(text.records);
  const std::vector<SongProblem> problems = ListSongProblems(bytes, 1);
  if (!problems.empty()) {
    const SongProblem& p = problems.front();
    // A problem tied to no record falls back to index 0, so it is reported at the line of the
    // first record.
    throw ScoreError(name + ":" + std::to_string(text.lines[p.record.value_or(0)]) + ": " + p.rule);
  }
  return bytes;
}

}  // namespace

ScoreForm RecogniseScore(std::span<const uint8_t> content) {
  // Empty content is never text, so it falls through to ValidateSong as bytes.
  const bool text = !content.empty() && std::all_of(content.begin(), content.end(), IsTextByte);
  return text ? ScoreForm::Text : ScoreForm::Bytes;
}

bool IsWavFile(std::span<const uint8_t> content) {
  const std::string_view s(reinterpret_cast<const char*>(content.data()), content.size());
  return s.size() >= 12 && s.substr(0, 4) == "RIFF" && s.substr(8, 4) == "WAVE";
}

std::vector<uint8_t> ScoreFromContent(std::span<const uint8_t> content, const std::string& name) {
  if (RecogniseScore(content) == ScoreForm::Text) return CompileText(content, name);
  if (const auto problem = ValidateSong(content)) {
    // Checked only once the bytes are refused, so no score is ever lost to it.
    if (IsWavFile(content)) throw ScoreError(name + " is a WAV file, not a score");
    throw ScoreError(name + ": " + *problem);
  }
  return {content.begin(), content.end()};
}

}  // namespace zelvanor
