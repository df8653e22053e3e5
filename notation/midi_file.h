// Standard MIDI Files, read: the notes of formats 0 and 1 with their times,
// and everything needed to place them (the tempo map, the division, the
// time signatures for bar and beat). Meta and system-exclusive events are
// read past. Never throws and never exits: a fuzzer drives it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zelvanor {

// General MIDI's channel of drums and percussion, where a key names an
// instrument rather than a pitch.
constexpr int32_t kPercussionChannel = 10;

// "MThd": how a MIDI file begins.
bool IsMidiFile(std::span<const uint8_t> content);

struct MidiNote {
  int32_t track = 0;     // 1-based, in the order of the file's track chunks
  int32_t channel = 0;   // 1 to 16
  int32_t key = 0;       // 0 to 127, 60 is middle C
  int32_t velocity = 0;  // 1 to 127
  int64_t on = 0;        // in the file's ticks
  int64_t off = 0;       // >= on
  size_t offset = 0;     // byte offset of the note-on, for messages
};

struct MidiTempo {
  int64_t tick = 0;
  int32_t microsPerQuarter = 500000;
};

struct MidiTimeSignature {
  int64_t tick = 0;
  int32_t numerator = 4;
  int32_t denominator = 4;  // the note that gets a beat: 4 a quarter, 8 an eighth
};

struct MidiError {
  size_t offset = 0;       // byte offset in the file
  std::string what;        // one line without the file name or the offset
  bool wholeFile = false;  // about the file as a whole ("no notes to play"): no offset
  bool choice = false;     // about the parts asked for ("no track is named 'Lead'"): no offset
};

struct MidiWarning {
  int64_t tick = 0;  // where it applies, in the file's ticks
  std::string what;
};

// Which notes to keep: every channel but the percussion channel 10, or only
// the channels and tracks asked for (1-based; an empty list for all).
struct MidiChoice {
  std::vector<int32_t> channels;
  std::vector<int32_t> tracks;
};

// The controllers that shape how a channel's notes sound, as the import
// reads them: the sustain pedal, the registered parameter that sets the
// pitch wheel's range, and the pitch wheel itself.
constexpr int32_t kDataEntry = 6, kDataEntryFine = 38, kSustainPedal = 64;
constexpr int32_t kParameterFine = 100, kParameter = 101;  // registered parameter number
constexpr int32_t kPitchWheel = 128;                       // MidiControl::number of the wheel
constexpr int32_t kWheelCentre = 8192;                     // the wheel at rest

struct MidiControl {
  int64_t tick = 0;
  int32_t channel = 0;  // 1 to 16
  int32_t number = 0;   // one of the controllers above, or kPitchWheel
  int32_t value = 0;    // 0 to 127; the wheel 0 to 16383
};

// A program change: the instrument a channel plays from `tick` on.
struct MidiProgram {
  int64_t tick = 0;
  int32_t track = 0;
  int32_t channel = 0;  // 1 to 16
  int32_t program = 0;  // 0 to 127, the General MIDI number less 1
};

struct MidiFile {
  int32_t format = 0;
  int32_t tracks = 0;              // track chunks read
  int32_t ticksPerQuarter = 0;     // metrical division; 0 when the division is SMPTE
  double smpteTicksPerSecond = 0;  // SMPTE division: frames per second times ticks per frame
  int32_t smpteFrames = 0;         // SMPTE: 24, 25, 29 (30000/1001 a second) or 30
  int32_t smpteTicksPerFrame = 0;
  std::vector<MidiNote> notes;    // in order of their note-on tick, then key
  std::vector<MidiTempo> tempos;  // in tick order, from every track
  std::vector<MidiTimeSignature> signatures;
  std::vector<std::string> trackNames;  // each track's first name event, as its bytes; "" for none
  std::vector<MidiProgram> programs;    // in tick order, from every track and channel
  // In tick order, from every track, for the channels chosen (whatever the
  // tracks chosen: a channel's controllers act on all its notes).
  std::vector<MidiControl> controls;
  std::vector<MidiWarning> warnings;  // what was left out
  std::optional<MidiError> error;     // set when the file is refused; nothing else is then valid
};

MidiFile ReadMidiFile(std::span<const uint8_t> content, const MidiChoice& choice = {});

// Seconds from the file's start to `tick`, through the tempo map (or the
// SMPTE division).
class MidiClock {
 public:
  explicit MidiClock(const MidiFile& file);
  double Seconds(int64_t tick) const;
  // The sample (44100 a second) nearest to `tick` played `stretch` times as
  // slow. Exact: the time is a fraction of whole numbers through every tempo
  // change (a stretch other than 1 multiplies it in double), rounded once,
  // half up, so it is never more than half a sample off, however long the
  // file. A time too far for 64 bits to count stops at over 28 billion
  // samples (a week), past anything a score holds.
  int64_t Sample(int64_t tick, double stretch = 1) const;
  // Whether `tick` lies nearer the middle between two beats than a beat
  // (a quarter to three quarters of the way): an up-stroke's place. Never
  // for an SMPTE file, which has no beats.
  bool OffBeat(int64_t tick) const;
  // "12:3" for bar 12, beat 3; "12:3.5" between beats. Bars and beats count
  // from 1. An SMPTE file has no beats: its positions are given as seconds.
  std::string BarBeat(int64_t tick) const;

 private:
  struct Segment {
    int64_t tick;
    double seconds;
    double secondsPerTick;
    // Exactly: samples times samplesDenominator_ at `tick`, and per tick.
    int64_t samples;
    int64_t samplesPerTick;
  };
  // Where each time signature starts counting, with the bar it starts in:
  // worked out once, so that placing a tick is a binary search.
  struct Meter {
    int64_t tick;
    int64_t bar;
    int32_t numerator, denominator;
  };
  // The meter in force at `tick`.
  const Meter& MeterAt(int64_t tick) const;
  std::vector<Segment> segments_;
  std::vector<Meter> meters_;
  int32_t ticksPerQuarter_ = 0;
  int64_t samplesDenominator_ = 1;
};

}  // namespace zelvanor
