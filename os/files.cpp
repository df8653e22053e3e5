// The file system on POSIX systems.
#include "os/files.h"

#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "os/created_files.h"
#include "os/stop_state.h"

extern char** environ;

namespace zelvanor {
namespace {

[[noreturn]] void Fail(int err, const std::string& what, const std::string& path) {
  throw std::system_error(err, std::generic_category(), what + " " + OutputName(path));
}

std::string Parent(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Where a chain of symbolic links ends: the file to replace, or a link of the
// process file system (/dev/stdout leads to /proc/self/fd/1) that stands for
// an open descriptor and is written through like one.
struct LinkEnd {
  std::string path;
  bool descriptor = false;
};

LinkEnd FollowLinks(const std::string& path) {
  struct stat proc {};
  const bool haveProc = ::stat("/proc/self", &proc) == 0;
  std::string current = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return {current};
    if (haveProc && st.st_dev == proc.st_dev) return {current, true};
    std::string target(4096, '\0');
    const ssize_t n = ::readlink(current.c_str(), target.data(), target.size());
    if (n < 0) Fail(errno, "cannot write", path);
    target.resize(static_cast<size_t>(n));
    current = target.front() == '/' ? target : Parent(current) + "/" + target;
  }
  Fail(ELOOP, "cannot write", path);
}

// Holds off signals while a file is created and listed, so that a stop
// handler never misses one that exists. (Signals go to the main thread then:
// no audio thread runs while files are created.)
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old_);
  }
  ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t old_;
};

bool SyncFile(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

void SyncDirectory(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  SyncFile(fd);
  ::close(fd);
}

// mkostemp, with the file listed for the stop handlers.
int CreateSibling(std::string& name) {
  SignalsHeld held;
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) TrackCreatedFile(name);
  return fd;
}

bool WriteParts(int fd, std::initializer_list<Bytes> parts) {
  for (const Bytes part : parts) {
    if (!WriteAll(fd, part.data(), part.size())) return false;
  }
  return true;
}

// A device, a pipe, or standard output: there is nothing to replace, and the
// bytes go where the name leads.
// `append` for a regular file reached through a descriptor's name: the bytes
// go after what is there, as the shell opened it (">" has emptied it).
bool WriteInPlace(const std::string& path, std::initializer_list<Bytes> parts,
                  const std::function<bool()>& keepGoing, bool append = false) {
  const bool standard = IsStandardStream(path);
  int fd = STDOUT_FILENO;
  for (;;) {
    if (keepGoing && !keepGoing()) return false;
    if (standard) break;
    fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | (append ? O_APPEND : 0));
    if (fd >= 0) break;
    // A FIFO waits for its reader; a stop signal interrupts the wait.
    if (errno != EINTR) Fail(errno, "cannot write", path);
  }
  bool ok = WriteParts(fd, parts);
  int err = errno;
  if (!standard && !CloseFile(fd) && ok) {
    ok = false;
    err = errno;
  }
  if (!ok) Fail(err, "cannot write", path);
  return true;
}

// The new file takes the place of `target`: its permission bits, and its
// owner and group as far as this process may give them away.
void TakeOver(int fd, const struct stat& target) {
  if (::fchown(fd, target.st_uid, target.st_gid) != 0) {
    [[maybe_unused]] const int ignored = ::fchown(fd, static_cast<uid_t>(-1), target.st_gid);
  }
  ::fchmod(fd, target.st_mode & 07777);
}

bool WriteThroughSibling(const std::string& path, const std::string& target,
                         std::initializer_list<Bytes> parts,
                         const std::function<bool()>& keepGoing) {
  struct stat old {};
  const bool replacing = ::stat(target.c_str(), &old) == 0;
  // Like every other writer, leave alone a file the user has made read-only.
  if (replacing && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
    Fail(errno, "cannot write", path);
  }
  // Hidden and beside the target, so the rename stays on one file system.
  std::string sibling = Parent(target) + "/." + BaseName(target).substr(0, 200) + ".XXXXXX";
  const int fd = CreateSibling(sibling);
  if (fd < 0) Fail(errno, "cannot create", path);
  auto abandon = [&](int err) {
    ::close(fd);
    RemoveFile(sibling);
    Fail(err, "cannot write", path);
  };
  if (!WriteParts(fd, parts)) abandon(errno);
  if (replacing) {
    TakeOver(fd, old);
  } else {
    // mkostemp makes the file private; a new output is an ordinary document.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(fd, 0666 & ~mask) != 0) abandon(errno);
  }
  // On the disk before it takes the old file's name: after a power cut the
  // name holds the old file or the whole new one, never a torn one.
  if (!SyncFile(fd)) abandon(errno);
  if (!CloseFile(fd)) {
    const int err = errno;
    RemoveFile(sibling);
    Fail(err, "cannot write", path);
  }
  if (keepGoing && !keepGoing()) {
    RemoveFile(sibling);
    return false;
  }
  if (::rename(sibling.c_str(), target.c_str()) != 0) {
    const int err = errno;
    RemoveFile(sibling);
    Fail(err, "cannot write", path);
  }
  ForgetCreatedFile(sibling);
  // And the rename itself on the disk. The new file is in place whatever
  // this says; a file system that cannot sync a directory has nothing to do.
  SyncDirectory(Parent(target));
  return true;
}

bool IdOf(const std::string& path, int standardFd, struct stat& st) {
  if (IsStandardStream(path)) return ::fstat(standardFd, &st) == 0;
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

const char kPathSeparator = '/';

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

void PrintMessage(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
}

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
  const bool standard = IsStandardStream(path);
  const int fd = standard ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  auto fail = [&](int err) -> std::system_error {
    if (!standard && fd >= 0) ::close(fd);
    return {err, std::generic_category(), InputName(path)};
  };
  if (fd < 0) throw fail(errno);
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) throw fail(EISDIR);
  std::vector<uint8_t> bytes;
  uint8_t buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      throw fail(errno);
    }
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  if (!standard) ::close(fd);
  return bytes;
}

bool WriteFileSafely(const std::string& path, std::initializer_list<Bytes> parts,
                     const std::function<bool()>& keepGoing) {
  if (IsStandardStream(path)) return WriteInPlace(path, parts, keepGoing);
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) Fail(EISDIR, "cannot write", path);
    if (!S_ISREG(st.st_mode)) return WriteInPlace(path, parts, keepGoing);
  }
  const LinkEnd end = FollowLinks(path);
  if (end.descriptor) return WriteInPlace(path, parts, keepGoing, true);
  return WriteThroughSibling(path, end.path, parts, keepGoing);
}

bool StandardOutputIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

bool SameFile(const std::string& input, const std::string& output) {
  struct stat in {
  }, out{};
  return IdOf(input, STDIN_FILENO, in) && IdOf(output, STDOUT_FILENO, out) &&
         in.st_dev == out.st_dev && in.st_ino == out.st_ino;
}

// Names of variables compare without regard to case, as on the system the
// program was first written for; an exact `temp` wins over other spellings,
// and an empty value counts as unset.
std::string TempDirectory() {
  const char* found = nullptr;
  for (char** e = environ; e && *e; ++e) {
    const char* eq = std::strchr(*e, '=');
    if (!eq || eq - *e != 4 || strncasecmp(*e, "temp", 4) != 0 || eq[1] == '\0') continue;
    if (std::strncmp(*e, "temp", 4) == 0) return eq + 1;
    if (!found) found = eq + 1;
  }
  if (found) return found;
  const char* tmpdir = std::getenv("TMPDIR");
  return tmpdir && *tmpdir ? tmpdir : "/tmp";
}

int CreateNewFile(const std::string& path, std::error_code& error) {
  SignalsHeld held;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = std::error_code(errno, std::generic_category());
  } else {
    TrackCreatedFile(path);
  }
  return fd;
}

bool WriteAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, std::min(size, size_t{1} << 30));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool CloseFile(int fd) { return ::close(fd) == 0; }

std::error_code RemoveFile(const std::string& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return {errno, std::generic_category()};
  ForgetCreatedFile(path);
  return {};
}

void RemoveCreatedFiles() noexcept {
  using namespace stop_state;
  for (int i = 0; i < kFileSlots; ++i) {
    if (gFileListed[i].load()) ::unlink(gFiles[i]);
  }
}

}  // namespace zelvanor
