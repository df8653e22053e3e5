// The live instrument: the hand (live/live_hand.h) and the strings
// (perform/live_strings.h) together. Blocks of events in, blocks of frames
// out, at 44100 Hz, in any block size. Nothing allocates, locks or waits on
// the way: Run is safe to call from an audio thread.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "live/live_event.h"
#include "live/live_hand.h"
#include "perform/live_strings.h"

namespace zelvanor {

class LiveInstrument {
 public:
  explicit LiveInstrument(KernelIsa isa, LiveSettings settings = {});
  void Settings(LiveSettings settings) { hand_.Settings(settings); }

  // The next out.size() frames, with `events` (offsets rising, each below
  // out.size()) applied where they fall. Events out of order or past the
  // block are taken at the block's last frame rather than refused.
  void Run(std::span<const LiveEvent> events, std::span<StereoSample> out);

  // Back to silence and rest, as made.
  void Reset();

  // Keeps every record given to the strings, at its absolute sample, in
  // `log` (nothing by default): the score the performance is equivalent
  // to, for tests and for saving what was played. Allocates as it grows,
  // so not for the audio thread.
  struct Logged {
    int64_t sample = 0;
    LiveRecord record;
  };
  void LogInto(std::vector<Logged>* log) { log_ = log; }

 private:
  LiveHand hand_;
  LiveStrings strings_;
  std::vector<Logged>* log_ = nullptr;
};

}  // namespace zelvanor
