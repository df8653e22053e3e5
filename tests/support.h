// What the unit tests share (the fuzz target and the benchmark use its view
// too): a scratch directory, environment variables set for one test, a file
// read whole, a progress view with no window, and the period of a sound.
#pragma once

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "perform/render.h"

namespace zelvanor::test {

namespace fs = std::filesystem;

// A fresh directory named after the running test and this process, removed
// with everything in it when it goes.
class ScratchDir {
 public:
  ScratchDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "-" + info->name() : "none";
    std::replace(name.begin(), name.end(), '/', '-');  // parameterised tests
#ifdef _WIN32
    const unsigned long pid = GetCurrentProcessId();
#else
    const long pid = ::getpid();
#endif
    path_ = fs::temp_directory_path() / ("zelvanor-test-" + std::to_string(pid) + "-" + name);
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~ScratchDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Sets or unsets environment variables and puts the old values back when it
// goes. On Windows it changes the process environment that the Win32 calls
// read (names there are the same in any letter case).
class ScopedEnv {
 public:
  ScopedEnv() = default;
  ~ScopedEnv() {
    for (const auto& [name, value] : saved_) Put(name.c_str(), value ? value->c_str() : nullptr);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

  // A null value unsets the variable.
  void Set(const char* name, const char* value) {
    if (!saved_.count(name)) saved_[name] = Get(name);
    Put(name, value);
  }
  void Set(const char* name, const std::string& value) { Set(name, value.c_str()); }

 private:
  static std::optional<std::string> Get(const char* name) {
#ifdef _WIN32
    const DWORD n = GetEnvironmentVariableA(name, nullptr, 0);
    if (n == 0) return std::nullopt;
    std::string value(n, '\0');
    value.resize(GetEnvironmentVariableA(name, value.data(), n));
    return value;
#else
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
#endif
  }
  static void Put(const char* name, const char* value) {
#ifdef _WIN32
    SetEnvironmentVariableA(name, value);
#else
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
#endif
  }

  std::map<std::string, std::optional<std::string>> saved_;
};

// The bytes of a file; empty when it cannot be read.
inline std::vector<uint8_t> ReadFileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A progress view with no window and a client area 318 pixels wide. Made
// with no arguments it does nothing else; made with Running, it keeps every
// bar width it is given, in order, and clears Running in the message step of
// the check point at sample `stopAt` (none when it is -1).
class HeadlessView : public ProgressView {
 public:
  HeadlessView() = default;
  HeadlessView(bool& running, int32_t stopAt) : running_(&running), stopAt_(stopAt) {}

  void HandleMessages() override {
    const int64_t sample = steps_++ * int64_t{kCheckPointMask + 1};
    if (running_ && sample == stopAt_) *running_ = false;
  }
  float ClientWidth() override { return 318.0f; }
  void SetBarWidth(float width) override {
    if (running_) widths.push_back(width);
  }

  std::vector<float> widths;

 private:
  bool* running_ = nullptr;
  int64_t stopAt_ = -1;
  int64_t steps_ = 0;
};

// The period of the sound in [first, first + 8192), in samples: the lag,
// interpolated between samples, where the sound best matches itself.
inline double Period(const std::vector<float>& mono, int32_t first) {
  auto match = [&](int32_t lag) {
    double sum = 0;
    for (int32_t n = first; n < first + 8192; ++n) sum += double{mono[n]} * mono[n + lag];
    return sum;
  };
  int32_t best = 40;
  for (int32_t lag = 40; lag < 600; ++lag)
    if (match(lag) > match(best)) best = lag;
  const double a = match(best - 1), b = match(best), c = match(best + 1);
  return best + 0.5 * (a - c) / (a - 2 * b + c);
}

}  // namespace zelvanor::test
