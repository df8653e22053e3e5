#include "app/terminal_progress.h"

#include <unistd.h>

#include <cstdio>

#include "app/stop_signals.h"

namespace zelvanor {
namespace {

constexpr int kBarChars = 40;

}  // namespace

TerminalProgress::TerminalProgress(bool& running)
    : running_(running), draw_(isatty(STDERR_FILENO) == 1) {}

void TerminalProgress::HandleMessages() {
  if (StopRequested()) running_ = false;
}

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
