// One line of status on stderr for runs without a window: the bar while the
// piece renders, the clock while it plays. It is drawn only when stderr is a
// terminal, over itself and inside the terminal's width as it is at each draw
// (so it follows a resize); on a terminal that takes no escape sequences
// (TERM=dumb) with nothing but a carriage return and spaces. Clear() leaves
// no trace of it, and a stop signal's last message clears it first.
#pragma once

#include <cstddef>
#include <string>

namespace zelvanor {

class StatusLine {
 public:
  StatusLine();
  ~StatusLine() { Clear(); }
  StatusLine(const StatusLine&) = delete;
  StatusLine& operator=(const StatusLine&) = delete;

  bool Active() const { return active_; }
  // Columns a line may fill now. A few are kept free: the terminal echoes
  // "^C" at the end of the line, and must not wrap it onto a second one.
  int Columns() const;
  // Draws `text`, cut to Columns(); nothing when that is on the line already.
  void Show(std::string text);
  // Erases the line; nothing when none is shown.
  void Clear();

 private:
  bool active_;
  bool plain_;
  std::string shown_;
};

// Tells the stop signals' handler how to clear stderr's line before its last
// message, `shown` characters of status being on it. Called at start with 0.
void PublishLineClear(size_t shown);

}  // namespace zelvanor
