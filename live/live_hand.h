// The guitarist's hand, live: each note-on takes a string and fret from what
// the hand holds now, as the MIDI import would choose for a piece that ended
// there (notation/fingering.h, with the same costs), and the note-offs, the
// pedal and the wheel become the same records the import writes for them.
// The past is known, the future is not: where the import, seeing the whole
// piece, would have placed a note elsewhere to be ready for what follows,
// the live hand cannot (docs/live.md).
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "live/live_event.h"
#include "perform/live_strings.h"

namespace zelvanor {

struct LiveSettings {
  int32_t pluckPoint = 3;  // as the import's kDefaultPluckPoint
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
  void Settings(LiveSettings settings);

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
  LiveSettings settings_;
  // The hand's state is the implementation's own (live_hand.cpp).
};

}  // namespace zelvanor
