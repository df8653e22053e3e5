#include "platform/library_messages.h"

#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace zelvanor {
namespace {

bool gShow = false;
StderrMoved gMoved = nullptr;
int gDepth = 0;
int gSavedStderr = -1;

void DropSdlLog(void*, int, SDL_LogPriority, const char*) {}

// alsa-lib's error handler: (file, line, function, err, fmt, ...).
using AlsaErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
void DropAlsaError(const char*, int, const char*, int, const char*, ...) {}

// SDL loads alsa-lib only when it tries the ALSA driver. Loading it here
// first gives the same library, whose handler then stays ours; it is never
// unloaded. Without alsa-lib there is nothing to hide.
void HideAlsaErrors() {
  void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
  if (!alsa) return;
  using SetHandler = int (*)(AlsaErrorHandler);
  if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"))) {
    set(DropAlsaError);
  }
}

void Moved(int fd) {
  if (gMoved) gMoved(fd);
}

}  // namespace

void ShowLibraryMessages(bool show, StderrMoved moved) {
  gShow = show;
  gMoved = moved;
  if (show) return;
  SDL_LogSetOutputFunction(DropSdlLog, nullptr);
  HideAlsaErrors();
}

QuietStderr::QuietStderr() {
  if (gShow || gDepth++ > 0) return;
  std::fflush(stderr);
  const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (devNull < 0) return;
  gSavedStderr = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  if (gSavedStderr >= 0) {
    Moved(gSavedStderr);
    dup2(devNull, STDERR_FILENO);
  }
  close(devNull);
}

QuietStderr::~QuietStderr() {
  if (gShow || --gDepth > 0 || gSavedStderr < 0) return;
  std::fflush(stderr);
  dup2(gSavedStderr, STDERR_FILENO);
  Moved(STDERR_FILENO);
  close(gSavedStderr);
  gSavedStderr = -1;
}

}  // namespace zelvanor
