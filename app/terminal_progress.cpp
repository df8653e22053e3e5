#include "app/terminal_progress.h"

#ifndef _WIN32
#include <unistd.h>
#endif

#include <cstdio>

namespace zelvanor {
namespace {

constexpr int kBarChars = 40;

bool DrawsOnStderr() {
#ifdef _WIN32
  return false;  // a GUI program's console, if any, has already gone back to the prompt
#else
  return isatty(STDERR_FILENO) == 1;
#endif
}

}  // namespace

TerminalProgress::TerminalProgress() : draw_(DrawsOnStderr()) {}

void TerminalProgress::SetBarWidth(float width) {
  if (!draw_) return;
  const int percent = static_cast<int>(width * 100.0f / kClientWidth);
  if (percent == shown_) return;
  shown_ = percent;
  const int filled = percent * kBarChars / 100;
  std::fprintf(stderr, "\rRendering [%.*s%*s] %3d%%", filled,
               "########################################", kBarChars - filled, "", percent);
  std::fflush(stderr);
}

void TerminalProgress::Unload() {
  if (draw_ && shown_ >= 0) std::fputs("\r\033[K", stderr);
  shown_ = -1;
}

}  // namespace zelvanor
