// A MIDI file made into a text score: its notes placed on score ticks,
// fingered (notation/fingering.h), and written as records with the source's bar
// and beat and the note names as comments.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "notation/midi_file.h"
#include "notation/midi_parts.h"
#include "notation/strength.h"
#include "score/song.h"

namespace zelvanor {

// Where the fingers pluck unless told otherwise: near the bridge, clear of
// the nodes of every harmonic the fingering uses.
constexpr int32_t kDefaultPluckPoint = 3;

struct ImportOptions {
  PartRequest parts;     // none: every channel but the percussion
  double stretch = 1.0;  // > 0: 2 plays the file at half speed
  bool letRing = false;  // note-offs leave the strings ringing
  int32_t pluckPoint = kDefaultPluckPoint;
  StrengthScale strength;  // applied to every pluck's amplitude (notation/headroom.h)
};

struct ImportedScore {
  std::vector<SongEvent> records;     // in time order
  std::string text;                   // the text score, commented
  std::vector<int> lines;             // the text's line of each record, from 1
  std::string parts;                  // which parts were taken, and how to take others
  std::vector<std::string> warnings;  // "bar:beat: what", in the order found
  std::optional<MidiError> error;     // the file is refused; nothing else is valid
};

// The MIDI velocity's pluck amplitude, 1 to 15, and back: a square law,
// and its inverse, so that every amplitude survives the way out and in.
int32_t AmplitudeOfVelocity(int32_t velocity);
int32_t VelocityOfAmplitude(int32_t amplitude);

ImportedScore ImportMidi(std::span<const uint8_t> content, const ImportOptions& options = {});

}  // namespace zelvanor
