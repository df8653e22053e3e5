// The parts of a MIDI file (a track's notes on one channel), listed for a
// person choosing what to import, and the choice of them by number or name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "notation/midi_file.h"

namespace zelvanor {

// The General MIDI instrument of program 0 to 127 ("Acoustic Grand Piano"
// is 0; the programs are numbered from 1 in print).
std::string_view GeneralMidiName(int32_t program);

// Text from a file, safe to print: control characters and bytes that are
// not UTF-8 are written as \xNN, so a file cannot send the terminal escape
// sequences.
std::string PrintableText(std::string_view text);

struct MidiPart {
  int32_t track = 0;
  int32_t channel = 0;
  std::string name;      // the track's name as the file gives it, unescaped
  int32_t program = -1;  // the program it starts on; -1 when the file sets none
  int32_t notes = 0;
  int32_t low = 0, high = 0;    // MIDI keys
  int64_t first = 0, last = 0;  // ticks of the first note-on and the last note-off
};

// "Flute", "percussion" for channel 10, "no program" when the file sets none.
std::string InstrumentOf(const MidiPart& part);

// The parts of a file read with every channel, in track then channel order.
std::vector<MidiPart> ListParts(const MidiFile& file);

// The listing `zelvanor-score parts` prints: a header line and a line a part,
// in columns.
std::string FormatParts(const MidiFile& file, const std::vector<MidiPart>& parts);

// A part by its track and channel, as ListParts numbers them.
struct PartKey {
  int32_t track = 0;
  int32_t channel = 0;
  bool operator==(const PartKey&) const = default;
};

// The channels and tracks asked for: each item a number or a name, as given.
// `parts` picks parts one by one, where tracks and channels would take every
// part in both lists (the web page's boxes, one a part).
struct PartRequest {
  std::vector<std::string> channels;
  std::vector<std::string> tracks;
  std::vector<PartKey> parts = {};
  bool Empty() const { return channels.empty() && tracks.empty() && parts.empty(); }
};

// Adds the comma-separated items of a --channel or --track value to
// `request`; a message for a usage error (an empty item, a channel
// number outside 1 to 16, a track number 0).
std::optional<std::string> AddPartList(bool channel, std::string_view value, PartRequest& request);

// The numbers a request stands for in a file read with every channel: a
// track name matches a track whose name equals it or, failing that, holds
// it (case-insensitively), and must match one; a channel name matches the
// instruments of the channels in the same way. Nothing, and `error` set,
// when a name matches none or several.
std::optional<MidiChoice> ResolveParts(const PartRequest& request, const MidiFile& file,
                                       std::string& error);

// The guitar family of General MIDI: nylon and steel strings, the electric
// guitars, overdriven, distorted, and their harmonics.
constexpr bool IsGuitarProgram(int32_t program) { return program >= 24 && program <= 31; }

// The parts an import takes, and the line that says so.
struct PartsTaken {
  MidiChoice choice;            // for ReadMidiFile
  std::vector<MidiPart> parts;  // only notes of these parts are kept
  std::string line;             // "took track 4 (Guitar, ...); --track and --channel ..."
};

// What to import of a file read with every channel. Parts asked for are
// taken as ResolveParts finds them, and of those only the ones in
// `request.parts` when it lists any. With none asked for, a file's guitar
// parts are taken when it has any, else every part but the percussion.
// Nothing, and `error` set, when a name matches none or several, or a part
// listed is not in the file.
std::optional<PartsTaken> TakeParts(const PartRequest& request, const MidiFile& file,
                                    std::string& error);

// Every channel, the percussion too: the reading that parts are listed from.
MidiChoice EveryChannel();

}  // namespace zelvanor
