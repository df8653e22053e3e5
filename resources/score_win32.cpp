// The built-in score on Windows: the executable's custom resource 101, as
// the resource script stores it (type "CUSTOM"; type names match in any case).
#include <windows.h>

#include <stdexcept>
#include <string>

#include "resources/score.h"

namespace zelvanor {

constexpr int kScoreResourceId = 101;

std::span<const uint8_t> EmbeddedScore() {
  const HMODULE self = GetModuleHandleW(nullptr);
  HRSRC info = FindResourceA(self, MAKEINTRESOURCEA(kScoreResourceId), "Custom");
  const HGLOBAL data = info ? LoadResource(self, info) : nullptr;
  const void* bytes = data ? LockResource(data) : nullptr;
  if (!bytes) {
    throw std::runtime_error("the built-in score (resource Custom " +
                             std::to_string(kScoreResourceId) +
                             ") is missing from the program file (Windows error " +
                             std::to_string(GetLastError()) + "); reinstall the program");
  }
  return {static_cast<const uint8_t*>(bytes), SizeofResource(self, info)};
}

}  // namespace zelvanor
