/*
 * Sorts input bytes into score bytes, a text score, a MIDI file or a known foreign file, and turns
 * each into a ScoreInput. RecogniseInput picks the kind, ReadScore builds the input from it
 * (compiling text, importing MIDI, refusing foreign files), and CheckPlayable then applies the
 * player's checks. SongOf loads the bytes, together with the fine parts when there is one per
 * record. Errors are thrown as ScoreError, with messages that name the file, its line or its
 * record.
 */
#include "notation/score_file.h"

#include <algorithm>
#include <string_view>

#include "score/song.h"
#include "score/text_score.h"
#include "score/validate.h"

namespace zelvanor {
namespace {

// Bytes from 0x20 up are text except 0x7F, so UTF-8 bytes of 0x80 and above pass. Below 0x20, only
// tab through carriage return (9 to 13) pass, so escape (0x1B) or a zero byte makes the content
// binary.
bool IsTextByte(uint8_t b) { return b >= 0x20 ? b != 0x7F : b >= '\t' && b <= '\r'; }

bool StartsWith(std::span<const uint8_t> content, std::string_view tag, size_t at = 0) {
  // The size is checked first, so a short file fails the match instead of being read past its end.
  // An empty tag at offset 0 always matches.
  return content.size() >= at + tag.size() &&
         std::equal(tag.begin(), tag.end(), content.begin() + at,
                    [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; });
}

ScoreInput FromText(std::span<const uint8_t> content, const std::string& name) {
  TextScore text =
      CompileTextScore({reinterpret_cast<const char*>(content.data()), content.size()});
  // The message takes the form "name:line: message", the form the tests expect for text errors.
  if (text.error) {
    throw ScoreError(name + ":" + std::to_string(text.error->line) + ": " + text.error->message);
  }
  // A text score has no import warnings, no scaling and no parts, so those fields stay empty.
  return {InputKind::Text,
          name,
          RecordBytes(text.records),
          std::move(text.lines),
          {reinterpret_cast<const char*>(content.data()), content.size()},
          {},
          {},
          {},
          std::move(text.fine)};
}

// A MIDI file becomes a fingered text score, quiet enough not to clip, then
// score bytes, with lines for its messages like any text score.
ScoreInput FromMidi(std::span<const uint8_t> content, const std::string& name,
                    const ImportOptions& options) {
  FittedImport fitted = ImportWithHeadroom(content, options);
  ImportedScore& midi = fitted.score;
  // The three refusals are worded differently. Errors marked `choice` carry only the name. Errors
  // about the whole file are worded as "NAME is a MIDI file with ...". Any other error names the
  // byte offset where reading failed.
  if (midi.error && midi.error->choice) throw ScoreError(name + ": " + midi.error->what);
  if (midi.error && midi.error->wholeFile) {
    throw ScoreError(name + " is a MIDI file with " + midi.error->what);
  }
  if (midi.error) {
    throw ScoreError(name + " is a MIDI file that cannot be read: byte " +
                     std::to_string(midi.error->offset) + ": " + midi.error->what);
  }
  return {InputKind::Midi,           name,
          RecordBytes(midi.records), std::move(midi.lines),
          std::move(midi.text),      std::move(midi.warnings),
          std::move(fitted.scaled),  std::move(midi.parts),
          std::move(midi.fine)};
}

// Files given as a score by mistake, told by how they begin: a tag at an
// offset (and a second one for WAV), and what the file is.
struct Format {
  std::string_view tag;
  size_t at;
  std::string_view tag2;
  size_t at2;
  const char* what;
};
// Tried in order, and the first match wins. Entries with an empty second tag match on their first
// tag alone.
constexpr Format kForeignFormats[] = {
    {"RIFF", 0, "WAVE", 8, "a WAV file"},
    {"\x89PNG\r\n\x1A\n", 0, {}, 0, "a PNG image"},
    {"\xFF\xD8\xFF", 0, {}, 0, "a JPEG image"},
    {"GIF8", 0, {}, 0, "a GIF image"},
    {"%PDF-", 0, {}, 0, "a PDF document"},
    {"PK\x03\x04", 0, {}, 0, "a ZIP archive"},
    {"\x1F\x8B", 0, {}, 0, "a gzip file"},
    {"OggS", 0, {}, 0, "an Ogg audio file"},
    {"fLaC", 0, {}, 0, "a FLAC audio file"},
    {"ID3", 0, {}, 0, "an MP3 audio file"},
    {"\x7F"
     "ELF",
     0,
     {},
     0,
     "a program (ELF)"},
};

const Format* ForeignFormat(std::span<const uint8_t> content) {
  for (const Format& f : kForeignFormats) {
    if (StartsWith(content, f.tag, f.at) && StartsWith(content, f.tag2, f.at2)) return &f;
  }
  return nullptr;
}

}  // namespace

InputKind RecogniseInput(std::span<const uint8_t> content) {
  // Empty content is not text. It falls through and, as the tests show, is read as bytes, so the
  // player reports that it holds 0 bytes.
  if (!content.empty() && std::all_of(content.begin(), content.end(), IsTextByte)) {
    return InputKind::Text;
  }
  // Checked only once the bytes are refused, so no score is ever lost to them.
  if (!ValidateSong(content)) return InputKind::Bytes;
  // Headers are tried only after ValidateSong has reported a problem with the bytes. A playable
  // score that starts with "MThd" still plays as bytes.
  if (StartsWith(content, "MThd")) return InputKind::Midi;
  if (ForeignFormat(content)) return InputKind::Foreign;
  return InputKind::Bytes;
}

ScoreInput ReadScore(std::span<const uint8_t> content, const std::string& name,
                     const ImportOptions& midi) {
  const InputKind kind = RecogniseInput(content);
  // Choosing parts makes sense only for MIDI. Asking for them with any other input is an error
  // rather than being silently ignored.
  if (kind != InputKind::Midi && !midi.parts.Empty()) {
    throw ScoreError("--channel and --track choose the parts of a MIDI file; " + name +
                     " is not one");
  }
  switch (kind) {
    case InputKind::Text:
      return FromText(content, name);
    case InputKind::Foreign:
      // Dereferencing is sound because RecogniseInput returns Foreign only when ForeignFormat
      // matched.
      throw ScoreError(name + " is " + ForeignFormat(content)->what + ", not a score");
    case InputKind::Midi:
      return FromMidi(content, name, midi);
    case InputKind::Bytes:
      break;
  }
  // Bytes are kept as given, even ones the player refuses, so that stats and check can list their
  // problems. With `lines` empty, RecordName numbers records.
  return {InputKind::Bytes, name, {content.begin(), content.end()}, {}, {}, {}, {}, {}, {}};
}

std::string RecordName(const ScoreInput& score, size_t index) {
  // An index past the known lines falls back to a record number.
  if (index < score.lines.size()) return "line " + std::to_string(score.lines[index]);
  return "record " + std::to_string(RecordNumber(index));
}

std::string ProblemInWords(const ScoreInput& score, const SongProblem& p) {
  if (!p.record) return p.rule;
  // Without a fine part for the record, the offset between ticks is taken as 0.
  const int32_t offset = *p.record < score.fine.size() ? score.fine[*p.record].Offset : 0;
  return RecordName(score, *p.record) + " (tick " + TimeText(p.tick, offset) + "): " + p.rule;
}

void CheckPlayable(const ScoreInput& score) {
  const std::string& name = score.name;
  // Only text and MIDI inputs can hold zero records while still being read. Empty bytes are left
  // to ListSongProblems.
  if (score.lines.empty() && score.kind != InputKind::Bytes) {
    throw ScoreError(name + ": the text score holds no records");
  }
  // Only the first problem is needed here: the 1 contrasts with ComputeStats, which passes
  // SIZE_MAX to list them all.
  const std::vector<SongProblem> problems = ListSongProblems(score.bytes, 1, score.fine);
  if (problems.empty()) return;
  const SongProblem& p = problems.front();
  if (score.kind == InputKind::Bytes) throw ScoreError(name + ": " + p.message);
  // A problem with no record is reported at the first line.
  throw ScoreError(name + ":" + std::to_string(score.lines[p.record.value_or(0)]) + ": " + p.rule);
}

Song SongOf(const ScoreInput& score) {
  Song song;
  LoadSong(song, score.bytes);
  // Fine parts are used only when there is exactly one per loaded event. Otherwise the song keeps
  // its tick-only timing and plays without bends.
  if (score.fine.size() == song.Events.size()) LoadSong(song, std::move(song.Events), score.fine);
  return song;
}

Song ScoreFromContent(std::span<const uint8_t> content, const std::string& name,
                      const ImportOptions& midi) {
  const ScoreInput score = ReadScore(content, name, midi);
  CheckPlayable(score);
  return SongOf(score);
}

}  // namespace zelvanor
