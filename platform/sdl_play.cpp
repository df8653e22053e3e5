// The program proper on SDL: the window when there is a display, else the
// same run with progress on the terminal; the piece through SDL's audio.
#include <SDL.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "app/play.h"
#include "app/terminal_progress.h"
#include "os/files.h"
#include "platform/library_messages.h"
#include "platform/sdl_media.h"
#include "platform/sdl_platform.h"
#include "resources/version.h"

namespace zelvanor {
namespace {

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

int PlayPiece(const Song& score, bool verbose, KernelIsa kernel,
              const std::optional<SampleRange>& excerpt) {
  SdlSession sdl(verbose);
  CheckAudioDevice();
  MainState m;
  m.kernel = kernel;
  m.excerpt = excerpt;
  SdlMedia media;
  std::string whyNot;
  std::unique_ptr<Window> window = OpenSdlWindow(m.Running, whyNot);
  if (!window) {
    if (!whyNot.empty()) {
      PrintMessage("zelvanor: %s; playing without a window (Ctrl-C stops)\n", whyNot.c_str());
    }
    window = std::make_unique<TerminalProgress>(m.song, &m.ds, excerpt ? excerpt->first : 0);
  }
  return PlayWith(score, m, *window, media, SleepMs);
}

void ShowFailure(const std::string& line) {
  // On a terminal the line is seen already; SDL opens the display itself,
  // and shows nothing where it cannot.
  if (isatty(STDERR_FILENO) || !DisplayNamed()) return;
  QuietStderr quiet;
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, ZELVANOR_CAPTION, line.c_str(), nullptr);
}

}  // namespace zelvanor
