/*
 * Runs the window's load-and-play sequence on a Platform built from the given services. A stop by
 * signal becomes the interrupted exit code unless the platform was told of a written file along
 * the way.
 */
#include "app/play.h"

#include <cstdio>
#include <string>

#include "os/exit_codes.h"
#include "os/files.h"
#include "os/stop_signals.h"

namespace zelvanor {

int PlayWith(const Song& score, MainState& m, Window& window, MediaService& media,
             std::function<void(int ms)> Sleep) {
  bool wrote = false;
  Platform platform{window, media, std::move(Sleep),
                    [&wrote](const std::string* path) {
                      if (path) wrote = true;
                    },
                    StopRequested};
  Form1Load(m, score, platform);
  if (StopRequested() && !wrote) {
    PrintMessage("zelvanor: stopped; nothing was written or played\n");
    return kExitInterrupted;
  }
  return kExitOk;
}

}  // namespace zelvanor
