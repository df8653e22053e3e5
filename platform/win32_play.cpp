#include "platform/win32_play.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/play.h"
#include "os/win32_text.h"
#include "platform/dshow_media.h"
#include "platform/win32_window.h"

namespace zelvanor {

int PlayPiece(const Song& score, bool /*verbose*/, KernelIsa kernel,
              const std::optional<SampleRange>& excerpt) {
  MainState m;
  m.kernel = kernel;
  m.excerpt = excerpt;
  Win32Window window(m.Running);
  DShowMedia media;
  return PlayWith(score, m, window, media, [](int ms) { ::Sleep(static_cast<DWORD>(ms)); });
}

// Without a console, everything written to stderr is shown in a message box
// as the program ends already (UseParentConsole).
void ShowFailure(const std::string&) {}

namespace {

bool Usable(DWORD which) {
  const HANDLE h = GetStdHandle(which);
  return h != nullptr && h != INVALID_HANDLE_VALUE;
}

// Points a C stream that the runtime found without a handle at start-up at
// `h`. freopen refuses such a stream; a stream of the Microsoft C runtime
// (msvcrt, which mingw-w64 uses) is a plain struct that can take over another.
void PointStreamAt(FILE* stream, HANDLE h) {
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_TEXT);
  FILE* opened = fd >= 0 ? _fdopen(fd, "w") : nullptr;
  if (!opened) return;
  *stream = *opened;
  std::setvbuf(stream, nullptr, _IONBF, 0);
}

// Started from Explorer, the program has nowhere to write: what it writes to
// stderr goes into a pipe and is shown in a message box as it ends.
HANDLE gErrorPipe = nullptr;

void ShowErrors() {
  std::fclose(stderr);  // closes the pipe's writing end, so reading ends
  std::string text;
  char buffer[4096];
  DWORD n = 0;
  while (ReadFile(gErrorPipe, buffer, sizeof buffer, &n, nullptr) && n > 0) text.append(buffer, n);
  CloseHandle(gErrorPipe);
  if (text.rfind("zelvanor: ", 0) == 0) text.erase(0, 10);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  if (!text.empty()) MessageBoxW(nullptr, Utf16(text).c_str(), L"Zelvanor", MB_OK | MB_ICONERROR);
}

void CollectErrors() {
  HANDLE read = nullptr, write = nullptr;
  // Messages are a few lines: far below the pipe's buffer, so writing never waits.
  if (!CreatePipe(&read, &write, nullptr, 1 << 16)) return;
  PointStreamAt(stderr, write);
  gErrorPipe = read;
  std::atexit(ShowErrors);
}

}  // namespace

void UseParentConsole() {
  const bool out = Usable(STD_OUTPUT_HANDLE);
  const bool err = Usable(STD_ERROR_HANDLE);
  if (out && err) return;
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) {
    if (!err) CollectErrors();
    return;
  }
  const HANDLE console =
      CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  if (console == INVALID_HANDLE_VALUE) return;
  if (!out) PointStreamAt(stdout, console);
  if (!err) {
    HANDLE copy = nullptr;
    if (DuplicateHandle(GetCurrentProcess(), console, GetCurrentProcess(), &copy, 0, FALSE,
                        DUPLICATE_SAME_ACCESS)) {
      PointStreamAt(stderr, copy);
    }
  }
}

}  // namespace zelvanor
