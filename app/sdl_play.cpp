// The program proper on SDL: the window when there is a display, else the
// same run with progress on the terminal; the piece through SDL's audio.
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "app/play.h"
#include "app/sdl_platform.h"
#include "app/terminal_progress.h"
#include "playback/sdl_media.h"

namespace zelvanor {
namespace {

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

int PlayPiece(std::span<const uint8_t> score, bool verbose, KernelIsa kernel) {
  SdlSession sdl(verbose);
  CheckAudioDevice();
  MainState m;
  m.kernel = kernel;
  SdlMedia media;
  std::string whyNot;
  std::unique_ptr<Window> window = OpenSdlWindow(m.Running, whyNot);
  if (!window) {
    if (!whyNot.empty()) {
      std::fprintf(stderr, "zelvanor: %s; playing without a window (Ctrl-C stops)\n",
                   whyNot.c_str());
    }
    window = std::make_unique<TerminalProgress>(m.song, &m.ds);
  }
  return PlayWith(score, m, *window, media, SleepMs);
}

}  // namespace zelvanor
