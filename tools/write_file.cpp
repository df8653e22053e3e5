/*
 * Writes the bytes to a uniquely named temporary file beside the target, sets its mode, closes it,
 * then renames it over the target; each failure after creation closes and unlinks the temporary
 * before throwing.
 */
#include "tools/write_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace zelvanor {
namespace {

[[noreturn]] void Fail(int err, const char* what, const std::string& path) {
  throw std::system_error(err, std::generic_category(), std::string(what) + " " + path);
}

}  // namespace

void WriteFileAtomically(const std::string& path, std::string_view data) {
  // mkstemp fills in the six X's in place, so the temporary sits in the target's directory and the
  // rename stays within one file system.
  std::string tmp = path + ".XXXXXX";
  const int fd = ::mkstemp(tmp.data());
  if (fd < 0) Fail(errno, "cannot create", path);
  auto abandon = [&](int err, const char* what) {
    ::close(fd);
    ::unlink(tmp.c_str());
    Fail(err, what, path);
  };
  size_t done = 0;
  while (done < data.size()) {
    // A short write resumes at `done`; EINTR retries.
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      abandon(errno, "cannot write");
    }
    done += static_cast<size_t>(n);
  }
#ifndef _WIN32
  // mkstemp makes the file private; the output is an ordinary document.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  // umask can only be read by setting it, hence set-and-restore; with mask 022 the mode becomes
  // 0644.
  if (::fchmod(fd, 0666 & ~mask) != 0) abandon(errno, "cannot write");
#endif
  if (::close(fd) != 0) {
    // Saved first, since unlink may overwrite errno.
    const int err = errno;
    ::unlink(tmp.c_str());
    Fail(err, "cannot write", path);
  }
  // Replaces an existing file on every system (rename() on Windows would not).
  std::error_code renamed;
  std::filesystem::rename(tmp, path, renamed);
  if (renamed) {
    ::unlink(tmp.c_str());
    throw std::system_error(renamed, "cannot write " + path);
  }
}

}  // namespace zelvanor
