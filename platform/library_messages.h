// The sound and display libraries write their own messages to stderr: ALSA's
// "cannot find card '0'" lines on a machine without a sound card, Wayland's
// "XDG_RUNTIME_DIR is invalid", PipeWire's configuration warnings. The user
// gets our own one-line message about what failed anyway, so theirs are
// hidden unless asked for (--verbose, or ZELVANOR_VERBOSE=1).
#pragma once

namespace zelvanor {

// Told the descriptor where stderr's output now reaches the user: a saved
// copy while a QuietStderr points stderr at /dev/null, then stderr again. The
// stop signals' last message goes there (os/stop_state.h).
using StderrMoved = void (*)(int fd);

// Chooses for the rest of the process. Hiding also drops SDL's log and
// ALSA's error messages, which may come from the audio thread at any time.
void ShowLibraryMessages(bool show, StderrMoved moved = nullptr);

// While one lives (on the main thread), whatever the libraries write to
// stderr goes to /dev/null, unless they are shown. It wraps the library calls
// that chatter; our own messages are printed outside them, and a stop
// signal's last message can still reach the real stderr. Nests.
class QuietStderr {
 public:
  QuietStderr();
  ~QuietStderr();
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;
};

}  // namespace zelvanor
