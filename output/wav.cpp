#include "output/wav.h"

#include <fcntl.h>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <system_error>

#ifndef _WIN32
extern char** environ;
#endif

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

std::system_error FileError(std::error_code err, const std::string& what, const std::string& path) {
  return std::system_error(err, what + " " + path);
}

#ifdef _WIN32

constexpr char kSeparator = '\\';

// Win32 errors of file operations as the errno values they mean, so a message
// reads the same on every system; anything else keeps its Win32 code.
std::error_code Win32FileError(DWORD e) {
  switch (e) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return std::make_error_code(std::errc::no_such_file_or_directory);
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return std::make_error_code(std::errc::permission_denied);
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return std::make_error_code(std::errc::file_exists);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return std::make_error_code(std::errc::no_space_on_device);
    case ERROR_WRITE_PROTECT:
      return std::make_error_code(std::errc::read_only_file_system);
    case ERROR_FILENAME_EXCED_RANGE:
      return std::make_error_code(std::errc::filename_too_long);
    case ERROR_INVALID_NAME:
    case ERROR_DIRECTORY:
      return std::make_error_code(std::errc::invalid_argument);
    default:
      return {static_cast<int>(e), std::system_category()};
  }
}

// The system's own lookup already ignores the letter case of the name; an
// empty value counts as unset.
std::string LookupTemp() {
  std::string value(MAX_PATH, '\0');
  for (;;) {
    const DWORD n = GetEnvironmentVariableA("temp", value.data(), static_cast<DWORD>(value.size()));
    if (n < value.size()) {
      value.resize(n);
      return value;
    }
    value.resize(n);  // too small: n is the size needed, with the terminator
  }
}

// Without `temp`, the user's temporary directory (GetTempPath looks at TMP,
// then the profile), not the root of the current drive, which ordinary
// users may not write to.
std::string SystemTempDirectory() {
  char buffer[MAX_PATH + 1];
  const DWORD n = GetTempPathA(sizeof buffer, buffer);
  std::string dir = n > 0 && n < sizeof buffer ? std::string(buffer, n) : "C:\\";
  if (!dir.empty() && dir.back() == kSeparator) dir.pop_back();
  return dir;
}

// Creates the file only when nothing of that name exists (CREATE_NEW), and
// returns a descriptor for writing raw bytes, or -1 with the error.
int CreateNew(const std::string& path, std::error_code& error) {
  const HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD e = GetLastError();
    // A directory of that name answers "access denied": the name is taken.
    if (e == ERROR_ACCESS_DENIED && GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
      e = ERROR_FILE_EXISTS;
    }
    error = Win32FileError(e);
    return -1;
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    error = std::error_code(errno, std::generic_category());
    CloseHandle(h);
    DeleteFileA(path.c_str());
  }
  return fd;
}

// Deletes a file; one that is already gone counts as deleted.
std::error_code RemoveFile(const std::string& path) {
  if (DeleteFileA(path.c_str())) return {};
  const DWORD e = GetLastError();
  if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) return {};
  return Win32FileError(e);
}

// Puts `from` in the place of `to`, replacing a file that is there.
std::error_code ReplaceFile(const std::string& from, const std::string& to) {
  if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return {};
  return Win32FileError(GetLastError());
}

#else

constexpr char kSeparator = '/';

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

std::string SystemTempDirectory() {
  const char* tmpdir = std::getenv("TMPDIR");
  return tmpdir && *tmpdir ? tmpdir : "/tmp";
}

// Creates the file only when nothing of that name exists, never following a
// link, and returns a descriptor for writing, or -1 with the error.
int CreateNew(const std::string& path, std::error_code& error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) error = std::error_code(errno, std::generic_category());
  return fd;
}

std::error_code RemoveFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return {errno, std::generic_category()};
  return {};
}

std::error_code ReplaceFile(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return {errno, std::generic_category()};
  return {};
}

#endif

// Writes all of `data`, continuing after partial writes and interruptions.
bool WriteAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    // In chunks, since Windows' write takes a 32-bit count.
    const auto n = ::write(fd, p, static_cast<unsigned>(std::min(size, size_t{1} << 30)));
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
  if (dir.empty()) dir = SystemTempDirectory();
  return dir;
}

std::string TempWavName(const std::string& dir, float r) {
  const auto n = static_cast<int32_t>(std::floor(static_cast<double>(r) * 1000000.0));
  return dir + kSeparator + std::to_string(n) + ".wav";
}

TempWav MakeTempWavPath() {
  std::random_device entropy;
  std::mt19937 gen(entropy());
  for (;;) {
    TempWav file;
    file.path = TempWavName(TempDirectory(), Draw(gen));
    std::error_code error;
    file.fd = CreateNew(file.path, error);
    if (file.fd >= 0) return file;
    if (error != std::errc::file_exists) {
      throw FileError(error, "cannot create temporary file", file.path);
    }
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
    RemoveFile(file.path);
    throw FileError(err, "cannot write", file.path);
  }
}

void DeleteWav(const std::string& path) {
  if (const std::error_code error = RemoveFile(path)) throw FileError(error, "cannot delete", path);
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
    throw FileError(e.code(), "cannot write", path);
  }
  if (keepGoing && !keepGoing()) {
    RemoveFile(file.path);
    return false;
  }
#ifndef _WIN32
  // mkstemp makes the file private; an exported file is an ordinary document.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::chmod(file.path.c_str(), 0666 & ~mask);
#endif
  if (const std::error_code error = ReplaceFile(file.path, path)) {
    RemoveFile(file.path);
    throw FileError(error, "cannot write", path);
  }
  return true;
}

}  // namespace zelvanor
