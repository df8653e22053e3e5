// A MIDI file made into a text score: its notes placed at the samples
// their times fall on (or on score ticks, as score bytes hold them),
// fingered (notation/fingering.h), held by the sustain pedal, bent by the
// pitch wheel, and written as records with the source's bar and beat and the
// note names as comments.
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

// Notes struck within this many samples (30 ms) of each other, while the
// first still sound, are one chord: a strum the file spreads, or parts that
// strike together a little apart.
constexpr int32_t kStruckTogether = kSampleRate * 30 / 1000;
// How long a note sounds whose note-on and note-off fall on one sample, as
// one whose note-off falls on its note-on's tick does on the grid.
constexpr int32_t kShortestNote = kSamplesPerTick;
// The pitch wheel is written at most once per string in this many samples
// (2 ms); on the grid, once per tick.
constexpr int32_t kWheelWindow = kSampleRate * 2 / 1000 + 1;
// The most --strum spreads a chord by, per string, in milliseconds.
constexpr double kMaxStrumMs = 100;

// Where records stand among those of their sample: a string is damped
// before anything else, bent before its fret where the fret held could not
// take the bend, fretted (harmonic touch, then fret), bent, then plucked.
// Among one phase, by string, then in the order written.
enum RecordPhase : int32_t { kMutes, kBendsBeforeFrets, kFrets, kBends, kPlucks };

struct ImportOptions {
  PartRequest parts;     // none: every channel but the percussion
  double stretch = 1.0;  // > 0: 2 plays the file at half speed
  bool letRing = false;  // note-offs leave the strings ringing
  int32_t pluckPoint = kDefaultPluckPoint;
  StrengthScale strength;  // applied to every pluck's amplitude (notation/headroom.h)
  // Every time on the nearest score tick, as score bytes hold them, instead
  // of the nearest sample.
  bool grid = false;
  // Chords struck as one are strummed, this many milliseconds per string
  // (notation/strum.h); 0 leaves them as they are. Not with `grid`.
  double strumMs = 0;
};

struct ImportedScore {
  std::vector<SongEvent> records;     // in time order
  std::vector<RecordFine> fine;       // one per record, or none when all fall on ticks, unbent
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

// The import as the player renders it: its records at their samples, with
// their bends.
Song SongOf(const ImportedScore& score);

}  // namespace zelvanor
