// The file system on Windows.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <random>

#include "app/files.h"

namespace zelvanor {
namespace {

// Win32 errors of file operations as the errno values they mean, so a message
// reads the same on every system; anything else keeps its Win32 code.
std::error_code Win32FileError(DWORD e) {
  // Several Win32 codes fold into one errno value each. For example, ERROR_SHARING_VIOLATION and
  // ERROR_LOCK_VIOLATION both become permission_denied, so callers comparing against std::errc see
  // a single value.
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
      // Kept in the system category, so the raw Win32 code is not mistaken for an errno value.
      return {static_cast<int>(e), std::system_category()};
  }
}

// Every failure here is thrown as std::system_error whose text is the action, a space and the path
// as OutputName renders it.
[[noreturn]] void Fail(std::error_code err, const std::string& what, const std::string& path) {
  throw std::system_error(err, what + " " + OutputName(path));
}

// For errno values left by the C runtime calls (_open, _write, _close), which belong to the
// generic category.
[[noreturn]] void FailErrno(int err, const std::string& what, const std::string& path) {
  Fail({err, std::generic_category()}, what, path);
}

// Without `temp`, the user's temporary directory (GetTempPath looks at TMP,
// then the profile), not the root of the current drive, which ordinary
// users may not write to.
std::string SystemTempDirectory() {
  char buffer[MAX_PATH + 1];
  // GetTempPathA returns the length without the terminator when the path fits, or the size needed
  // when it does not, so only 0 < n < size is a usable path; anything else falls back to the drive
  // root.
  const DWORD n = GetTempPathA(sizeof buffer, buffer);
  std::string dir = n > 0 && n < sizeof buffer ? std::string(buffer, n) : "C:\\";
  // Drops the trailing backslash so the result ends in the directory's own name.
  if (!dir.empty() && dir.back() == '\\') dir.pop_back();
  return dir;
}

// Writes the parts in order and stops at the first failing one, leaving that write's errno for the
// caller.
bool WriteParts(int fd, std::initializer_list<Bytes> parts) {
  for (const Bytes part : parts) {
    if (!WriteAll(fd, part.data(), part.size())) return false;
  }
  return true;
}

// Standard output, a console, NUL or a pipe: written as they stand.
bool WriteInPlace(const std::string& path, HANDLE device, std::initializer_list<Bytes> parts,
                  const std::function<bool()>& keepGoing) {
  // A standard stream uses the C runtime's descriptor 1 and is never closed here. Any other device
  // arrives as an open handle that this function owns and closes on every path.
  const bool standard = IsStandardStream(path);
  // Checked before anything is written, since output to a device cannot be undone: a stop seen
  // here leaves the device untouched and returns false.
  if (keepGoing && !keepGoing()) {
    if (!standard) CloseHandle(device);
    return false;
  }
  int fd = 1;
  if (standard) {
    // Flushes whatever stdio has buffered, so earlier text reaches the stream before the raw
    // frames written through the descriptor.
    std::fflush(stdout);
    _setmode(fd, _O_BINARY);  // no line-end translation of the frames
  } else {
    // On success the descriptor takes over the handle, so closing fd also closes the device.
    fd = _open_osfhandle(reinterpret_cast<intptr_t>(device), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
      CloseHandle(device);
      FailErrno(errno, "cannot write", path);
    }
  }
  bool ok = WriteParts(fd, parts);
  // errno is saved before the close, which could overwrite it. A close failure is reported only
  // when the writes themselves succeeded.
  int err = errno;
  if (!standard && !CloseFile(fd) && ok) {
    ok = false;
    err = errno;
  }
  if (!ok) FailErrno(err, "cannot write", path);
  return true;
}

// The directory part of a path, treating backslash, slash and a drive colon as separators.
// "C:\a\b.wav" gives "C:\a", "C:b.wav" keeps the colon as "C:", and a bare "b.wav" gives ".".
std::string Parent(const std::string& path) {
  const size_t sep = path.find_last_of("\\/:");
  if (sep == std::string::npos) return ".";
  return path.substr(0, path[sep] == ':' ? sep + 1 : sep);
}

// The name after the last separator, or the whole path when there is none.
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
    // A drive-relative parent such as "C:" gets no backslash, so the sibling stays relative to
    // that drive's current directory.
    if (!dir.empty() && dir.back() != ':') dir += '\\';
    // The sibling goes in the target's own directory, so the final move stays on one volume. The
    // base name is cut to 200 characters to leave room for the dot prefix and up to six random
    // digits, e.g. "C:\out\.song.wav.483920".
    sibling = dir + "." + BaseName(path).substr(0, 200) + "." + std::to_string(gen() % 1000000);
    std::error_code error;
    fd = CreateNewFile(sibling, error);
    if (fd >= 0) break;
    // Only a name clash loops for another suffix. Any other error, such as a missing directory, is
    // thrown against the target path.
    if (error != std::errc::file_exists) Fail(error, "cannot create", path);
  }
  // Used once the sibling exists: it closes the sibling, deletes it and throws, so no partial file
  // remains.
  auto abandon = [&](int err) {
    CloseFile(fd);
    RemoveFile(sibling);
    FailErrno(err, "cannot write", path);
  };
  if (!WriteParts(fd, parts)) abandon(errno);
  // A failed close counts as a failed write. The descriptor is gone after _close, so only the file
  // is removed.
  if (!CloseFile(fd)) {
    const int err = errno;
    RemoveFile(sibling);
    FailErrno(err, "cannot write", path);
  }
  // The stop check comes after the whole file is on disk and before it replaces the target, so a
  // stop leaves any existing file at `path` unchanged.
  if (keepGoing && !keepGoing()) {
    RemoveFile(sibling);
    return false;
  }
  // MOVEFILE_REPLACE_EXISTING lets the finished sibling take the place of an older file, so the
  // target is touched only once the new contents are complete.
  if (!MoveFileExA(sibling.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    const DWORD e = GetLastError();
    RemoveFile(sibling);
    Fail(Win32FileError(e), "cannot write", path);
  }
  return true;
}

// The volume and file index of what a name (or a standard stream) leads to.
bool IdOf(const std::string& path, DWORD standard, BY_HANDLE_FILE_INFORMATION& info) {
  // A standard stream is identified through its own handle, the input or output one as the caller
  // passes in `standard`.
  if (IsStandardStream(path)) {
    const HANDLE h = GetStdHandle(standard);
    return h && h != INVALID_HANDLE_VALUE && GetFileInformationByHandle(h, &info);
  }
  // Opened with no access rights and wide sharing, so other openers of the file are not blocked.
  // FILE_FLAG_BACKUP_SEMANTICS lets the open succeed on a directory too.
  const HANDLE h =
      CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const bool ok = GetFileInformationByHandle(h, &info);
  CloseHandle(h);
  return ok;
}

}  // namespace

const char kPathSeparator = '\\';

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
  const bool standard = IsStandardStream(path);
  // Standard input skips the directory test: its attributes stay INVALID_FILE_ATTRIBUTES.
  const DWORD attributes = standard ? INVALID_FILE_ATTRIBUTES : GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    throw std::system_error(std::make_error_code(std::errc::is_a_directory), path);
  }
  int fd = 0;
  if (standard) {
    // Binary mode, so CR LF pairs in the score bytes arrive unchanged.
    _setmode(fd, _O_BINARY);
  } else {
    fd = _open(path.c_str(), _O_RDONLY | _O_BINARY);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), path);
  }
  std::vector<uint8_t> bytes;
  // Reads in 64 KiB pieces until _read returns 0, which also works for pipes whose size is not
  // known in advance.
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
  // Standard output has no file to replace, so it is written in place.
  if (IsStandardStream(path)) return WriteInPlace(path, nullptr, parts, keepGoing);
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    FailErrno(EISDIR, "cannot write", path);
  }
  // A device (NUL, CON) or a named pipe is written as it stands; only a
  // file on a disk is replaced.
  const HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // A missing file fails this open and goes straight to the sibling route, which then creates it.
  if (h != INVALID_HANDLE_VALUE) {
    // The open handle is handed to WriteInPlace, which owns it from here on.
    if (GetFileType(h) != FILE_TYPE_DISK) return WriteInPlace(path, h, parts, keepGoing);
    CloseHandle(h);
  }
  return WriteThroughSibling(path, parts, keepGoing);
}

bool StandardOutputIsTerminal() {
  DWORD mode = 0;
  const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stdout)));
  // GetConsoleMode succeeds only on a console handle, so output redirected to a file or pipe reads
  // as false.
  return h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode);
}

// Two names are the same file when the volume serial and both halves of the file index match. Any
// failed lookup, such as an output that does not exist yet, answers false.
bool SameFile(const std::string& input, const std::string& output) {
  BY_HANDLE_FILE_INFORMATION in{}, out{};
  return IdOf(input, STD_INPUT_HANDLE, in) && IdOf(output, STD_OUTPUT_HANDLE, out) &&
         in.dwVolumeSerialNumber == out.dwVolumeSerialNumber &&
         in.nFileIndexHigh == out.nFileIndexHigh && in.nFileIndexLow == out.nFileIndexLow;
}

// The system's own lookup already ignores the letter case of the name; an
// empty value counts as unset.
std::string TempDirectory() {
  // Starts with room for MAX_PATH characters and grows to the size the call reports.
  std::string value(MAX_PATH, '\0');
  for (;;) {
    // Returns the length without the terminator when the value fits, or the needed size including
    // the terminator when it does not. It returns 0 when the variable is unset or empty.
    const DWORD n = GetEnvironmentVariableA("temp", value.data(), static_cast<DWORD>(value.size()));
    if (n < value.size()) {
      value.resize(n);
      break;
    }
    value.resize(n);  // too small: n is the size needed, with the terminator
  }
  return value.empty() ? SystemTempDirectory() : value;
}

// Creates `path` only if no entry has that name (CREATE_NEW), with no sharing. Returns a
// write-only binary C runtime descriptor, or -1 with `error` set.
int CreateNewFile(const std::string& path, std::error_code& error) {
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
  // Hands the handle over to a descriptor. If that fails, the handle is closed and the
  // just-created empty file is deleted, so no stray name remains.
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    error = std::error_code(errno, std::generic_category());
    CloseHandle(h);
    DeleteFileA(path.c_str());
  }
  return fd;
}

// Loops because _write may write fewer bytes than asked. Returns false at the first error, with
// errno left as _write set it.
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

// A file that is already absent counts as success, so cleanup paths can call this without checking
// first.
std::error_code RemoveFile(const std::string& path) {
  if (DeleteFileA(path.c_str())) return {};
  const DWORD e = GetLastError();
  if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) return {};
  return Win32FileError(e);
}

}  // namespace zelvanor
