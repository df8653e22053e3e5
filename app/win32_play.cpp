#include "app/win32_play.h"

#include <cstdio>

#include "app/options.h"
#include "app/run.h"
#include "app/win32_window.h"
#include "playback/dshow_media.h"

namespace zelvanor {

int PlayInWindow(std::span<const uint8_t> score) {
  MainState m;
  Win32Window window(m.Running);
  DShowMedia media;
  Platform platform{window, media, [](int ms) { ::Sleep(static_cast<DWORD>(ms)); }};
  Form1Load(m, score, platform);
  return kExitOk;
}

namespace {

bool Usable(DWORD which) {
  const HANDLE h = GetStdHandle(which);
  return h != nullptr && h != INVALID_HANDLE_VALUE;
}

}  // namespace

void UseParentConsole() {
  const bool out = Usable(STD_OUTPUT_HANDLE);
  const bool err = Usable(STD_ERROR_HANDLE);
  if (out && err) return;
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;  // started from Explorer: no console
  // The C runtime found no handles at start-up: point its streams at the console.
  if (!out) std::freopen("CONOUT$", "w", stdout);
  if (!err) std::freopen("CONOUT$", "w", stderr);
}

}  // namespace zelvanor
