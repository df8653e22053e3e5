// The pitch wheel as bend records: a string follows the wheel of the
// channel whose note it sounds, from the note's pluck to its end.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace zelvanor {

// A channel's bend, in cents, from `sample` on.
struct WheelStep {
  int32_t sample = 0;
  int32_t cents = 0;
};

struct BendRecord {
  int32_t sample = 0;
  int32_t cents = 0;
  // At a pluck: written before the note's fret record, so that the string
  // never holds a fret and a bend together that it cannot hold stably.
  bool beforeFret = false;
};

// What one note's bends came to.
struct NoteBends {
  std::vector<BendRecord> records;
  bool clamped = false;  // the wheel asked for more than the string holds:
  int32_t asked = 0;     // the furthest such bend asked for,
  int32_t held = 0;      // and what the string was bent instead
};

// One string's bends, note by note in time order. A bend past what the
// string holds stably on the note's fret (BendIsStable), or past two
// octaves, is held at the most it holds. Dense wheel data is thinned to one
// record every `window` samples at most: the first move is written where it
// comes, later ones within the window wait for its end and only the last
// of them is written there, so the string comes to rest where the wheel
// does. Only a pluck writes at once, whatever the window: the bend its note
// starts with.
class StringWheel {
 public:
  // No record falls past sample `last`.
  StringWheel(int32_t string, int32_t window, int32_t last)
      : string_(string), window_(window), last_(last) {}

  // The records for the note plucked at `on` on `fret`, whose string held
  // `fretBefore` until then, that sounds until `off`; the string's next
  // pluck is at `next`. `wheel` is its channel's, in sample order.
  NoteBends Note(std::span<const WheelStep> wheel, int32_t on, int32_t off, int32_t next,
                 int32_t fret, int32_t fretBefore);

 private:
  int32_t string_, window_, last_;
  int32_t held_ = 0;               // the bend the string holds
  int32_t windowEnd_ = INT32_MIN;  // before this, only a pluck writes a record
};

}  // namespace zelvanor
