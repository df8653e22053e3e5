// The guitarist's hand, live: each note-on takes a string and fret from what
// the hand holds now, as the MIDI import would choose for a piece that ended
// there (notation/chord_step.h, with the same costs), and the note-offs, the
// pedal and the wheel become the same records the import writes for them.
// The past is known, the future is not: where the import, seeing the whole
// piece, would have placed a note elsewhere to be ready for what follows,
// the live hand cannot (docs/live.md).
//
// Nothing here allocates, locks or waits: the hand runs on an audio thread.
// Its work at a sample is bounded by the events there (each costs a few
// steps) and the strings (a chord is fingered once, among 720 ways at most).
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <span>

#include "live/live_event.h"
#include "notation/chord_step.h"
#include "notation/midi_controls.h"
#include "notation/wheel_bends.h"
#include "perform/live_strings.h"

namespace zelvanor {

struct LiveSettings {
  int32_t pluckPoint = 3;  // as the import's kDefaultPluckPoint; 1 to 15
  bool letRing = false;    // note-offs leave the strings ringing
};

// The records one sample's events make, with room for the most they can.
struct LiveRecordsAt {
  static constexpr size_t kCapacity = 64;
  std::array<LiveRecord, kCapacity> records;
  size_t count = 0;
};

class LiveHand {
 public:
  explicit LiveHand(LiveSettings settings = {});
  void Settings(LiveSettings settings) { settings_ = settings; }

  // The records due at absolute sample `sample`: those of `events` (all at
  // that sample, in arrival order) and any the hand had waiting for it
  // (a wheel move held back by the thinning, say). Their offsets are left
  // at 0 for the caller to set. Samples only rise from call to call.
  void At(int64_t sample, std::span<const LiveEvent> events, LiveRecordsAt& out);
  // The next sample at which the hand has a record waiting with no event
  // to bring it; INT64_MAX when none.
  int64_t NextDue() const;
  // Back to rest: every string free, the hand unplaced, the pedal up.
  void Reset();

 private:
  static constexpr int64_t kForever = std::numeric_limits<int64_t>::max();
  static constexpr int64_t kNever = std::numeric_limits<int64_t>::min();
  // Distinct notes struck at one sample kept to be fingered. Past them the
  // inner voices go first, as the import leaves a crowded chord's inner
  // voices out (it keeps the lowest three and the highest three).
  static constexpr size_t kMostStruck = 16;

  // A note struck live, sounding or left out. Keys name it by serial.
  struct Voice {
    uint32_t serial = 0;  // 0: none
    uint32_t alias = 0;   // a note of the same pitch struck into its chord later, played as one
    int32_t note = 0;     // after any octave move
    int32_t amplitude = 1;
    int32_t channel = 1;  // its wheel's
    int32_t holders = 0;  // keys still down on it
    int64_t on = 0;
    int64_t minEnd = 0;       // ends no sooner: a moment past `on` once a key came up on `on`
    int64_t ends = kForever;  // its own end, where its last key came up (or minEnd)
    int32_t key = 0;          // the lowest of its keys, whose channel it follows
    // The channels whose pedal, pressed before one of its keys came up,
    // holds it past its end until it lifts: by bit.
    uint32_t pedals = 0;
    bool Is(uint32_t s) const { return s != 0 && (serial == s || alias == s); }
  };

  // A string, the note it sounds, and the records it has taken.
  struct String {
    Voice voice;
    Placement at;
    bool sounding = false;  // not damped
    bool ended = false;     // its note's own end has passed: it rings on, held or left
    // As HandState holds them, in samples.
    int64_t ringsUntil = kNever, heldUntil = kNever;
    int32_t fret = 0, touch = 0;  // what its last records set
    bool plucked = false;         // at this sample
    bool mute = false;            // damped at this sample, unless plucked here after all
    StringWheel wheel{0, 0};
    BendLimit limit{0, 0};
  };

  struct Key {
    uint32_t serial = 0;  // the note it holds
    int32_t strikes = 0;  // its note-ons not yet matched by a note-off
    uint32_t epoch = 0;   // all notes off empties every key at once
  };

  struct Channel {
    ChannelWheel wheel;
    int32_t cents = 0;  // the wheel's bend, and its last step
    bool moved = false;
    bool pedal = false;
    int64_t pressedAt = kNever;
  };

  // The last chord, which notes struck soon after may join while all its
  // notes sound (kStruckTogether), and the hand's state before it.
  struct Chord {
    bool open = false;
    int64_t on = 0, last = 0;
    size_t members = 0;  // its notes, each pitch once, left out or not
    std::array<uint32_t, kStringCount> serials{};
    std::array<Voice, kStringCount> leftOut{};
    size_t leftOutCount = 0;
    int32_t hand = 0;
    std::array<int64_t, kStringCount + 1> ringsUntil{};
  };

  struct Pending {
    int32_t phase = 0, string = 0, seq = 0;
    LiveRecord record;
  };

  // A note of a chord being fingered: sounding already where `fixed`.
  struct Entry {
    Voice voice;
    Placement at;
    bool fixed = false;
  };

  // Events.
  void NoteOn(const LiveEvent& e, int64_t t);
  void NoteOff(int32_t channel, int32_t key, int64_t t);
  void Pedal(int32_t channel, bool down, int64_t t);
  void AllNotesOff(int64_t t);
  // One key of note `serial`, on `channel`, comes up at t.
  void Release(uint32_t serial, int32_t channel, int64_t t);
  // Whether it was the note's last key.
  bool KeyUp(Voice& v, int32_t channel, int64_t t);
  Key& KeyAt(int32_t channel, int32_t key);
  uint32_t NextSerial();

  // Strings.
  void EndOwn(int32_t s, int64_t t);
  void Damp(int32_t s, int64_t t);
  void Pluck(int32_t s, const Voice& v, const Placement& at, int64_t t);
  void FollowWheels(int64_t t);

  // Chords.
  void Finger(int64_t t);
  Voice* Member(uint32_t serial);
  bool Joins(int64_t t);
  // Fingers the group (at most six notes) as a new chord at t, or joined
  // to the open one, its notes already sounding staying where they are.
  void Place(std::span<Entry> group, int64_t t, bool join);
  // The hand's state for the chord step, its times counted from `base`;
  // the strings of `chordStrings` as they were before the chord.
  HandState StateFrom(int64_t base, uint32_t chordStrings, int32_t hand) const;

  void Emit(int32_t phase, int32_t s, LiveRecord r);

  LiveSettings settings_;
  std::array<String, kStringCount + 1> strings_;
  std::array<std::array<Key, 128>, 16> keys_;
  uint32_t epoch_ = 1;
  std::array<Channel, 17> channels_;
  int32_t hand_ = 0;
  uint32_t serial_ = 0;
  Chord chord_;
  // The sample's note-ons, each pitch once, low to high (one more while
  // one is added).
  std::array<Voice, kMostStruck + 1> struck_{};
  size_t struckCount_ = 0;
  // The sample's records, before they are put in their order.
  std::array<Pending, LiveRecordsAt::kCapacity> pending_{};
  size_t pendingCount_ = 0;
  // Scratch for the ways of a chord.
  std::array<Way, kMostWays> ways_{};
};

}  // namespace zelvanor
