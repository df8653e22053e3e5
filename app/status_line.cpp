#include "app/status_line.h"

#ifndef _WIN32
#include <sys/ioctl.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "os/stop_state.h"

namespace zelvanor {
namespace {

constexpr int kEchoRoom = 5;  // "^C^C" and the cursor
constexpr int kDefaultColumns = 80;

bool StderrIsTerminal() {
#ifdef _WIN32
  return false;  // a GUI program's console, if any, has already gone back to the prompt
#else
  return isatty(STDERR_FILENO) == 1;
#endif
}

// A terminal that may not understand escape sequences: the plain line
// discipline of TERM=dumb, or no TERM at all.
bool PlainTerminal() {
  const char* term = std::getenv("TERM");
  return !term || !*term || std::strcmp(term, "dumb") == 0;
}

int TerminalColumns() {
#ifndef _WIN32
  struct winsize size {};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
#endif
  const char* columns = std::getenv("COLUMNS");
  const int n = columns ? std::atoi(columns) : 0;
  return n > 0 ? n : kDefaultColumns;
}

// What erases `shown` characters of status from the line and leaves the
// cursor at its start.
std::string ClearSequence(bool plain, size_t shown) {
  if (!plain) return "\r\033[K";
  std::string clear = "\r";
  if (shown > 0) clear.append(shown, ' ').append("\r");
  return clear;
}

void Write(const std::string& bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

void PublishLineClear(size_t shown) {
  using namespace stop_state;
  gClearLength.store(0);
  if (!StderrIsTerminal()) return;
  const std::string clear = ClearSequence(PlainTerminal(), shown);
  if (clear.size() > sizeof gClearLine) return;
  std::memcpy(gClearLine, clear.data(), clear.size());
  gClearLength.store(static_cast<int>(clear.size()));
}

StatusLine::StatusLine() : active_(StderrIsTerminal()), plain_(PlainTerminal()) {}

int StatusLine::Columns() const { return std::max(1, TerminalColumns() - kEchoRoom); }

void StatusLine::Show(std::string text) {
  if (!active_) return;
  text.resize(std::min(text.size(), static_cast<size_t>(Columns())));
  if (text == shown_) return;
  std::string draw = "\r";
  draw += text;
  if (!plain_) {
    draw += "\033[K";
  } else if (shown_.size() > text.size()) {
    draw.append(shown_.size() - text.size(), ' ');
  }
  // The stop handler clears the longer of the two while this is written.
  PublishLineClear(std::max(shown_.size(), text.size()));
  Write(draw);
  shown_ = std::move(text);
  PublishLineClear(shown_.size());
}

void StatusLine::Clear() {
  if (shown_.empty()) return;
  Write(ClearSequence(plain_, shown_.size()));
  shown_.clear();
  PublishLineClear(0);
}

}  // namespace zelvanor
