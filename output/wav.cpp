#include "output/wav.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <system_error>

extern char** environ;

namespace zelvanor {
namespace {

constexpr int32_t FourCC(const char (&s)[5]) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint8_t>(s[0])) |
                              static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 8 |
                              static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 16 |
                              static_cast<uint32_t>(static_cast<uint8_t>(s[3])) << 24);
}

constexpr int32_t Pack16(int32_t low, int32_t high) { return low | (high << 16); }

std::system_error FileError(int err, const std::string& what, const std::string& path) {
  return std::system_error(err, std::generic_category(), what + " " + path);
}

// Names of variables compare without regard to case, as on the system the
// program was first written for; an exact `temp` wins over other spellings,
// and an empty value counts as unset.
std::string LookupTemp() {
  const char* found = nullptr;
  for (char** e = environ; e && *e; ++e) {
    const char* eq = std::strchr(*e, '=');
    if (!eq || eq - *e != 4 || strncasecmp(*e, "temp", 4) != 0 || eq[1] == '\0') continue;
    if (std::strncmp(*e, "temp", 4) == 0) return eq + 1;
    if (!found) found = eq + 1;
  }
  return found ? found : "";
}

// Writes all of `data`, continuing after partial writes and interruptions.
bool WriteAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

float Draw(std::mt19937& gen) {
  // 24 random bits: every float in [0, 1) at that spacing, never 1.
  return static_cast<float>(gen() >> 8) * (1.0f / 16777216.0f);
}

}  // namespace

WavHeader MakeWavHeader(int32_t SongLength) {
  return {
      FourCC("RIFF"), SongLength * 4 + 36, FourCC("WAVE"), FourCC("fmt "), 16, Pack16(1, 2), 44100,
      176400,         Pack16(4, 16),       FourCC("data"), SongLength * 4};
}

std::string TempDirectory() {
  std::string dir = LookupTemp();
  if (dir.empty()) {
    const char* tmpdir = std::getenv("TMPDIR");
    dir = tmpdir && *tmpdir ? tmpdir : "/tmp";
  }
  return dir;
}

std::string TempWavName(const std::string& dir, float r) {
  const auto n = static_cast<int32_t>(std::floor(static_cast<double>(r) * 1000000.0));
  return dir + "/" + std::to_string(n) + ".wav";
}

TempWav MakeTempWavPath() {
  std::random_device entropy;
  std::mt19937 gen(entropy());
  for (;;) {
    TempWav file;
    file.path = TempWavName(TempDirectory(), Draw(gen));
    file.fd = ::open(file.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (file.fd >= 0) return file;
    if (errno != EEXIST) throw FileError(errno, "cannot create temporary file", file.path);
  }
}

void WriteWav(TempWav& file, std::span<const StereoSample> StereoBuf) {
  const WavHeader header = MakeWavHeader(static_cast<int32_t>(StereoBuf.size()));
  bool ok = WriteAll(file.fd, header.data(), kWavHeaderBytes) &&
            WriteAll(file.fd, StereoBuf.data(), StereoBuf.size_bytes());
  int err = errno;
  if (::close(file.fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  file.fd = -1;
  if (!ok) {
    ::unlink(file.path.c_str());
    throw FileError(err, "cannot write", file.path);
  }
}

void DeleteWav(const std::string& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    throw FileError(errno, "cannot delete", path);
  }
}

bool ExportWav(const std::string& path, std::span<const StereoSample> StereoBuf,
               const std::function<bool()>& keepGoing) {
  std::string tmpl = path + ".XXXXXX";
  TempWav file{tmpl, ::mkstemp(tmpl.data())};
  file.path = tmpl;
  if (file.fd < 0) throw FileError(errno, "cannot create", path);
  try {
    WriteWav(file, StereoBuf);
  } catch (const std::system_error& e) {
    // The sibling's random name means nothing to the user; the target does.
    throw FileError(e.code().value(), "cannot write", path);
  }
  if (keepGoing && !keepGoing()) {
    ::unlink(file.path.c_str());
    return false;
  }
  // mkstemp makes the file private; an exported file is an ordinary document.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::chmod(file.path.c_str(), 0666 & ~mask);
  if (::rename(file.path.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(file.path.c_str());
    throw FileError(err, "cannot write", path);
  }
  return true;
}

}  // namespace zelvanor
