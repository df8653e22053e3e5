// Fuzz target over the MIDI reader and the import behind it: any bytes give
// notes or one refusal naming a byte of the input, and every import gives
// records the player accepts, in time order, whose text compiles back to the
// same records and fine parts.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "notation/midi_file.h"
#include "notation/midi_import.h"
#include "notation/midi_parts.h"
#include "score/text_score.h"
#include "score/validate.h"

namespace {

using namespace zelvanor;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "midi fuzz: %s\n", what);
  std::abort();
}

void CheckRefusal(const MidiError& e, size_t size) {
  if (e.offset > size) Fail("a refusal names a byte past the end");
  if (e.what.empty() || e.what.find('\n') != std::string::npos) Fail("a refusal is not one line");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  const MidiFile file = ReadMidiFile(bytes);
  if (file.error) {
    CheckRefusal(*file.error, size);
  } else {
    for (const MidiNote& n : file.notes) {
      if (n.on > n.off || n.key > 127 || n.velocity < 1 || n.velocity > 127 || n.channel < 1 ||
          n.channel > 16 || n.channel == 10 || n.offset >= size) {
        Fail("a note outside what a MIDI file can say");
      }
    }
  }
  // The listing of parts shows names from the file: never a control
  // character that could steer a terminal.
  const MidiFile all = ReadMidiFile(bytes, EveryChannel());
  if (!all.error) {
    for (const char c : FormatParts(all, ListParts(all))) {
      const auto u = static_cast<unsigned char>(c);
      if ((u < 0x20 && c != '\n') || u == 0x7F) Fail("a control character in the parts listing");
    }
  }
  // Let-ring too, on every other input, for the other way of ending notes;
  // the grid, or a strum, on every other pair.
  ImportOptions options;
  options.letRing = size % 2;
  options.grid = size % 4 >= 2;
  options.strumMs = options.grid ? 0 : 15;
  const ImportedScore score = ImportMidi(bytes, options);
  if (score.error) {
    CheckRefusal(*score.error, size);
    return 0;
  }
  const std::vector<uint8_t> records = RecordBytes(score.records);
  const std::vector<SongProblem> problems = ListSongProblems(records, 1, score.fine);
  if (!problems.empty()) Fail(problems.front().message.c_str());
  const Song song = SongOf(score);
  for (size_t i = 1; i < song.Events.size(); ++i) {
    if (RecordSample(song, i) < RecordSample(song, i - 1)) Fail("records out of time order");
  }
  const TextScore again = CompileTextScore(score.text);
  if (again.error || RecordBytes(again.records) != records) Fail("the text is not the records");
  if (again.fine.size() != score.fine.size()) Fail("the text's fine parts are not the import's");
  for (size_t i = 0; i < score.fine.size(); ++i) {
    const RecordFine &a = again.fine[i], &b = score.fine[i];
    if (a.Offset != b.Offset || a.Bend != b.Bend || a.Cents != b.Cents)
      Fail("the text's fine parts are not the import's");
  }
  return 0;
}
