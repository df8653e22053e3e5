// The floating-point environment the model's numbers are defined in. A host
// may run its audio thread with denormals flushed to zero (many do, for
// speed); the strings would then give other frames than the program's
// export. DefaultFloatEnv sets the default for the plugin's run and puts the
// host's own settings back after it. (The plugin is built for x86-64 only;
// elsewhere it leaves the environment as it finds it.)
#pragma once

#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace zelvanor {

class DefaultFloatEnv {
 public:
#if defined(__x86_64__)
  DefaultFloatEnv() : saved_(_mm_getcsr()) {
    if ((saved_ & kControl) != kDefault) _mm_setcsr(kDefault);
  }
  ~DefaultFloatEnv() {
    if ((saved_ & kControl) != kDefault) _mm_setcsr(saved_);
  }
#else
  DefaultFloatEnv() = default;
#endif
  DefaultFloatEnv(const DefaultFloatEnv&) = delete;
  DefaultFloatEnv& operator=(const DefaultFloatEnv&) = delete;

#if defined(__x86_64__)
 private:
  // MXCSR's control bits (the low six are the exceptions raised so far), and
  // their default: every exception masked, round to nearest, no flush to
  // zero, denormals read as they are.
  static constexpr unsigned kControl = 0xFFC0, kDefault = 0x1F80;
  unsigned saved_;
#endif
};

}  // namespace zelvanor
