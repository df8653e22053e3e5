// Playing the WAV file and noticing the end of playback by polling.
#pragma once

#include <stdexcept>
#include <string>

namespace zelvanor {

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
  // Stops playback and releases everything, so the file is no longer held.
  virtual void Stop() = 0;
};

// No sound device could play the file: the user can still save the piece.
struct NoAudioDevice : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Player state; the service is held only between DSPlay and DSStop, and is
// empty while nothing plays. (DShowMedia::DSControl is the DirectShow graph
// that one service holds.)
struct DS {
  MediaService* DSMedia = nullptr;
  double DSCurPos = 0;
  double DSLastPos = 0;
};

void DSPlay(DS& ds, MediaService& service, const std::string& path);
// True once two successive readings of the position are equal, or when
// nothing is playing.
bool DSIsFinished(DS& ds);
void DSStop(DS& ds);

}  // namespace zelvanor
