// The pitch wheel as bend records: a string follows the wheel of the
// channel whose note it sounds, from the note's pluck to its end.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <vector>

namespace zelvanor {

// A channel's bend, in cents, from `sample` on.
struct WheelStep {
  int32_t sample = 0;
  int32_t cents = 0;
};

struct BendRecord {
  int64_t sample = 0;
  int32_t cents = 0;
  // At a pluck: written before the note's fret record, so that the string
  // never holds a fret and a bend together that it cannot hold stably.
  bool beforeFret = false;
};

// The bend a string on one fret takes for the bend asked of it: no more
// than it holds stably there (BendIsStable), and no more than two octaves
// either way. Keeps the furthest bend it had to hold back.
class BendLimit {
 public:
  BendLimit(int32_t string, int32_t fret) : string_(string), fret_(fret) {}
  int32_t operator()(int32_t cents);

  bool clamped = false;  // the wheel asked for more than the string holds:
  int32_t asked = 0;     // the furthest such bend asked for,
  int32_t held = 0;      // and what the string was bent instead

 private:
  int32_t string_, fret_;
  std::optional<int32_t> most_;  // the highest stable bend on the fret, once needed
};

// What one note's bends came to.
struct NoteBends {
  std::vector<BendRecord> records;
  bool clamped = false;  // as BendLimit keeps them
  int32_t asked = 0;
  int32_t held = 0;
};

// One string's bends, in time order. Dense wheel data is thinned to one
// record every `window` samples at most: the first move is written where it
// comes, later ones within the window wait for its end and only the last
// of them is written there, so the string comes to rest where the wheel
// does. Only a pluck writes at once, whatever the window: the bend its note
// starts with. Bends are given already limited (BendLimit).
//
// It goes along with the music: a pluck, the wheel's moves while its note
// sounds, and the move held back written when it falls due (Due), unless
// the string is plucked again first. Nothing here allocates but Note.
class StringWheel {
 public:
  // No record falls past sample `last`.
  StringWheel(int32_t string, int32_t window, int64_t last = std::numeric_limits<int64_t>::max())
      : string_(string), window_(window), last_(last) {}

  // A pluck at `on` whose note starts bent `cents`, the string holding
  // `fretBefore` until then: the move held back is dropped, and the note's
  // bend is written with the pluck where it differs from the one held,
  // before the fret where the fret held takes it, else after it (one of
  // the two always does, as the string held its bend stably).
  std::optional<BendRecord> Pluck(int64_t on, int32_t cents, int32_t fretBefore);
  // Where the move held back falls due; INT64_MAX when none waits.
  int64_t Due() const {
    return waiting_ != held_ ? windowEnd_ : std::numeric_limits<int64_t>::max();
  }
  // The move held back, written at `at` (where it falls due, or earlier
  // where no record may stand past that).
  BendRecord Flush(int64_t at);
  // The wheel moved to `cents` at `t` while the note sounds. A move held
  // back and due at or before `t` must be flushed first (Due, Flush).
  std::optional<BendRecord> Move(int64_t t, int32_t cents);

  // The records of the note plucked at `on` on `fret`, whose string held
  // `fretBefore` until then, that sounds until `off`; the string's next
  // pluck is at `next`. `wheel` is its channel's, in sample order.
  NoteBends Note(std::span<const WheelStep> wheel, int32_t on, int32_t off, int32_t next,
                 int32_t fret, int32_t fretBefore);

 private:
  BendRecord Write(int64_t sample, int32_t cents, bool beforeFret);

  int32_t string_, window_;
  int64_t last_;
  int32_t held_ = 0;     // the bend the string holds
  int32_t waiting_ = 0;  // the bend it waits to take; held_ when none
  int64_t windowEnd_ = std::numeric_limits<int64_t>::min();  // before this, only a pluck writes
};

}  // namespace zelvanor
