// Playing the WAV file and noticing the end of playback by polling.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>

namespace zelvanor {

// No sound device could play the file: the user can still save the piece.
struct NoAudioDevice : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The platform's media playback service, one file at a time. Every call
// throws std::runtime_error with a readable message when the service fails.
class MediaService {
 public:
  virtual ~MediaService() = default;
  // Opens the file (failing for one that cannot be played) and starts it
  // without waiting.
  virtual void Start(const std::string& path) = 0;
  // Seconds from the start of the file; stands still once the end is reached.
  virtual double CurrentPosition() = 0;
  // Seconds of the file that plays: the position once it has all been heard.
  virtual double Duration() = 0;
  // True once the player itself says the file has finished playing. Players
  // that cannot tell leave the end to the position.
  virtual bool Ended() { return false; }
  // The error for a device that stopped taking sound before the end.
  virtual NoAudioDevice DeviceLost() const {
    return NoAudioDevice("the sound device was lost during playback");
  }
  // Stops playback and releases everything, so the file is no longer held.
  virtual void Stop() = 0;
};

// A position that stands still this long before the end of the file means the
// sound device has stopped taking sound: a sound server that pauses for a
// moment (a device switch, a headset reconnecting, a busy machine) is waited
// for, one that does not come back is an error, never the end of the piece.
constexpr double kStallSeconds = 5.0;

// Seconds on a clock that only moves forward, for the stall.
double SteadySeconds();

// Player state; the service is held only between DSPlay and DSStop, and is
// empty while nothing plays. (DShowMedia::DSControl is the DirectShow graph
// that one service holds.)
struct DS {
  MediaService* DSMedia = nullptr;
  std::function<double()> DSClock = SteadySeconds;
  double DSCurPos = 0;    // the position read at the latest poll
  double DSLastPos = 0;   // the position read at the poll before
  double DSLength = 0;    // the file's duration, taken when it starts
  double DSNow = 0;       // the clock at the latest poll
  double DSLastMove = 0;  // the clock when the position last moved, or playback began
};

void DSPlay(DS& ds, MediaService& service, const std::string& path);
// True once the position has reached the end of the file, or the player says
// it has finished, or when nothing is playing. A position that has not moved
// for kStallSeconds before the end throws the service's DeviceLost().
bool DSIsFinished(DS& ds);
void DSStop(DS& ds);

}  // namespace zelvanor
