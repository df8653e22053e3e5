// The file system on Windows.
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <random>

#include "os/created_files.h"
#include "os/files.h"
#include "os/stop_state.h"
#include "os/win32_text.h"

namespace zelvanor {

// Paths are UTF-8 inside the program and UTF-16 at the system's door, so any
// name works whatever the ANSI code page: a user's profile (and with it the
// temporary directory) may hold Greek or Chinese letters on a Western system.
std::wstring Utf16(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(std::max(n, 0)), L'\0');
  if (n > 0) {
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
  }
  return wide;
}

std::string Utf8(std::wstring_view utf16) {
  if (utf16.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()),
                                    nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<size_t>(std::max(n, 0)), '\0');
  if (n > 0) {
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), narrow.data(), n,
                        nullptr, nullptr);
  }
  return narrow;
}

namespace {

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
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
      return std::make_error_code(std::errc::broken_pipe);
    default:
      return {static_cast<int>(e), std::system_category()};
  }
}

[[noreturn]] void Fail(std::error_code err, const std::string& what, const std::string& path) {
  throw std::system_error(err, what + " " + OutputName(path));
}

[[noreturn]] void FailErrno(int err, const std::string& what, const std::string& path) {
  Fail({err, std::generic_category()}, what, path);
}

// Without `temp`, the user's temporary directory (GetTempPath looks at TMP,
// then TEMP, then the profile). Where even that fails the run cannot go on:
// the root of a drive is no place for it, and ordinary users may not write
// there.
std::string SystemTempDirectory() {
  std::wstring buffer(MAX_PATH + 1, L'\0');
  for (;;) {
    const DWORD n = GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
    if (n == 0) {
      throw std::system_error(Win32FileError(GetLastError()),
                              "cannot find the temporary directory; set temp to one");
    }
    if (n < buffer.size()) {
      buffer.resize(n);
      break;
    }
    buffer.resize(n);  // too small: n is the size needed
  }
  std::string dir = Utf8(buffer);
  if (!dir.empty() && dir.back() == '\\') dir.pop_back();
  return dir;
}

bool WriteParts(int fd, std::initializer_list<Bytes> parts) {
  for (const Bytes part : parts) {
    if (!WriteAll(fd, part.data(), part.size())) return false;
  }
  return true;
}

// Standard output, a console, NUL or a pipe: written as they stand.
bool WriteInPlace(const std::string& path, HANDLE device, std::initializer_list<Bytes> parts,
                  const std::function<bool()>& keepGoing) {
  const bool standard = IsStandardStream(path);
  if (keepGoing && !keepGoing()) {
    if (!standard) CloseHandle(device);
    return false;
  }
  int fd = 1;
  if (standard) {
    std::fflush(stdout);
    _setmode(fd, _O_BINARY);  // no line-end translation of the frames
  } else {
    fd = _open_osfhandle(reinterpret_cast<intptr_t>(device), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
      CloseHandle(device);
      FailErrno(errno, "cannot write", path);
    }
  }
  bool ok = WriteParts(fd, parts);
  int err = errno;
  if (!standard && !CloseFile(fd) && ok) {
    ok = false;
    err = errno;
  }
  if (!ok) FailErrno(err, "cannot write", path);
  return true;
}

std::string Parent(const std::string& path) {
  const size_t sep = path.find_last_of("\\/:");
  if (sep == std::string::npos) return ".";
  return path.substr(0, path[sep] == ':' ? sep + 1 : sep);
}

std::string BaseName(const std::string& path) {
  const size_t sep = path.find_last_of("\\/:");
  return sep == std::string::npos ? path : path.substr(sep + 1);
}

bool WriteThroughSibling(const std::string& path, std::initializer_list<Bytes> parts,
                         const std::function<bool()>& keepGoing) {
  std::random_device entropy;
  std::mt19937 gen(entropy());
  std::string sibling;
  int fd = -1;
  for (;;) {
    std::string dir = Parent(path);
    if (!dir.empty() && dir.back() != ':') dir += '\\';
    sibling = dir + "." + BaseName(path).substr(0, 200) + "." + std::to_string(gen() % 1000000);
    std::error_code error;
    fd = CreateNewFile(sibling, error);
    if (fd >= 0) break;
    if (error != std::errc::file_exists) Fail(error, "cannot create", path);
  }
  auto abandon = [&](int err) {
    CloseFile(fd);
    RemoveFile(sibling);
    FailErrno(err, "cannot write", path);
  };
  if (!WriteParts(fd, parts)) abandon(errno);
  // On the disk before it takes the old file's name, and the rename written
  // through: after a power cut the name holds the old file or the whole new one.
  if (!FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(fd)))) {
    const DWORD e = GetLastError();
    CloseFile(fd);
    RemoveFile(sibling);
    Fail(Win32FileError(e), "cannot write", path);
  }
  if (!CloseFile(fd)) {
    const int err = errno;
    RemoveFile(sibling);
    FailErrno(err, "cannot write", path);
  }
  if (keepGoing && !keepGoing()) {
    RemoveFile(sibling);
    return false;
  }
  if (!MoveFileExW(Utf16(sibling).c_str(), Utf16(path).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD e = GetLastError();
    RemoveFile(sibling);
    Fail(Win32FileError(e), "cannot write", path);
  }
  ForgetCreatedFile(sibling);
  return true;
}

// The volume and file index of what a name (or a standard stream) leads to.
bool IdOf(const std::string& path, DWORD standard, BY_HANDLE_FILE_INFORMATION& info) {
  if (IsStandardStream(path)) {
    const HANDLE h = GetStdHandle(standard);
    return h && h != INVALID_HANDLE_VALUE && GetFileInformationByHandle(h, &info);
  }
  const HANDLE h =
      CreateFileW(Utf16(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const bool ok = GetFileInformationByHandle(h, &info);
  CloseHandle(h);
  return ok;
}

}  // namespace

const char kPathSeparator = '\\';

std::vector<std::string> ProgramArguments(int, char**) {
  int n = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &n);
  std::vector<std::string> args;
  for (int i = 1; wide && i < n; ++i) args.push_back(Utf8(wide[i]));
  LocalFree(wide);
  return args;
}

void PrintMessage(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  if (n <= 0) return;
  std::string text(static_cast<size_t>(n) + 1, '\0');
  va_start(args, format);
  std::vsnprintf(text.data(), text.size(), format, args);
  va_end(args);
  text.pop_back();
  std::fflush(stderr);
  const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stderr)));
  DWORD mode = 0, written = 0;
  if (h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode)) {
    const std::wstring wide = Utf16(text);
    WriteConsoleW(h, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
  } else {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
  }
}

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
  const bool standard = IsStandardStream(path);
  const DWORD attributes =
      standard ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(Utf16(path).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    throw std::system_error(std::make_error_code(std::errc::is_a_directory), path);
  }
  int fd = 0;
  if (standard) {
    _setmode(fd, _O_BINARY);
  } else {
    fd = _wopen(Utf16(path).c_str(), _O_RDONLY | _O_BINARY);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), path);
  }
  std::vector<uint8_t> bytes;
  uint8_t buffer[65536];
  for (;;) {
    const int n = _read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      const int err = errno;
      if (!standard) _close(fd);
      throw std::system_error(err, std::generic_category(), InputName(path));
    }
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  if (!standard) _close(fd);
  return bytes;
}

bool WriteFileSafely(const std::string& path, std::initializer_list<Bytes> parts,
                     const std::function<bool()>& keepGoing) {
  if (IsStandardStream(path)) return WriteInPlace(path, nullptr, parts, keepGoing);
  const DWORD attributes = GetFileAttributesW(Utf16(path).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    FailErrno(EISDIR, "cannot write", path);
  }
  // A device (NUL, CON) or a named pipe is written as it stands; only a
  // file on a disk is replaced.
  const HANDLE h =
      CreateFileW(Utf16(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    if (GetFileType(h) != FILE_TYPE_DISK) return WriteInPlace(path, h, parts, keepGoing);
    CloseHandle(h);
  }
  return WriteThroughSibling(path, parts, keepGoing);
}

bool StandardOutputIsTerminal() {
  DWORD mode = 0;
  const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stdout)));
  return h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode);
}

bool SameFile(const std::string& input, const std::string& output) {
  BY_HANDLE_FILE_INFORMATION in{}, out{};
  return IdOf(input, STD_INPUT_HANDLE, in) && IdOf(output, STD_OUTPUT_HANDLE, out) &&
         in.dwVolumeSerialNumber == out.dwVolumeSerialNumber &&
         in.nFileIndexHigh == out.nFileIndexHigh && in.nFileIndexLow == out.nFileIndexLow;
}

// The system's own lookup already ignores the letter case of the name; an
// empty value counts as unset.
std::string TempDirectory() {
  std::wstring value(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n =
        GetEnvironmentVariableW(L"temp", value.data(), static_cast<DWORD>(value.size()));
    if (n < value.size()) {
      value.resize(n);
      break;
    }
    value.resize(n);  // too small: n is the size needed, with the terminator
  }
  return value.empty() ? SystemTempDirectory() : Utf8(value);
}

int CreateNewFile(const std::string& path, std::error_code& error) {
  const std::wstring wide = Utf16(path);
  const HANDLE h = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    DWORD e = GetLastError();
    // A directory of that name answers "access denied": the name is taken.
    if (e == ERROR_ACCESS_DENIED && GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES) {
      e = ERROR_FILE_EXISTS;
    }
    error = Win32FileError(e);
    return -1;
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    error = std::error_code(errno, std::generic_category());
    CloseHandle(h);
    DeleteFileW(wide.c_str());
    return -1;
  }
  TrackCreatedFile(path);
  return fd;
}

bool WriteAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    // In chunks: the count is 32 bits here.
    const int n = _write(fd, p, static_cast<unsigned>(std::min(size, size_t{1} << 30)));
    if (n < 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool CloseFile(int fd) { return _close(fd) == 0; }

std::error_code RemoveFile(const std::string& path) {
  if (!DeleteFileW(Utf16(path).c_str())) {
    const DWORD e = GetLastError();
    if (e != ERROR_FILE_NOT_FOUND && e != ERROR_PATH_NOT_FOUND) return Win32FileError(e);
  }
  ForgetCreatedFile(path);
  return {};
}

void RemoveCreatedFiles() noexcept {
  using namespace stop_state;
  for (int i = 0; i < kFileSlots; ++i) {
    if (gFileListed[i].load()) DeleteFileW(Utf16(gFiles[i]).c_str());
  }
}

}  // namespace zelvanor
