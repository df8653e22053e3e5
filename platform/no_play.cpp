// A build without a platform (ZELVANOR_PLATFORM=OFF: cross builds, the web
// core) has no window and no sound: it exports, and says so when asked to play.
#include "app/play.h"
#include "playback/ds.h"

namespace zelvanor {

int PlayPiece(const Song&, bool, KernelIsa, const std::optional<SampleRange>&) {
  throw NoAudioDevice("this build of zelvanor has no sound output");
}

// No display either: stderr is the only place.
void ShowFailure(const std::string&) {}

}  // namespace zelvanor
