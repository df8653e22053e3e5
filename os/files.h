// The file system as both programs use it. One implementation per platform
// (files.cpp for POSIX, files_win32.cpp for Windows), chosen by CMake.
//
// Wherever a file is named, "-" names standard input (where one is read) or
// standard output (where one is written).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace zelvanor {

using Bytes = std::span<const uint8_t>;

inline bool IsStandardStream(const std::string& path) { return path == "-"; }
// How messages name a file the program reads or writes.
inline std::string InputName(const std::string& path) {
  return IsStandardStream(path) ? "standard input" : path;
}
inline std::string OutputName(const std::string& path) {
  return IsStandardStream(path) ? "standard output" : path;
}

// --- The command line and messages

// The arguments after the program's name, as UTF-8 (on Windows read as the
// system holds them, in UTF-16, so any name in any script comes through).
std::vector<std::string> ProgramArguments(int argc, char** argv);

// Writes a message to stderr, printf-style. On Windows a console gets it in
// UTF-16, so the names it holds show as they are spelt; a file or a pipe
// gets UTF-8 everywhere.
void PrintMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

// --- Reading

// The whole content of a file, or of standard input. Throws std::system_error
// whose code says why (a directory gives std::errc::is_a_directory).
std::vector<uint8_t> ReadWholeFile(const std::string& path);

// --- Writing an output

// Writes `parts`, one after the other, as the whole content of `path`:
//  - "-": standard output, as it stands;
//  - an existing file that is not a regular file (a device, a FIFO, a
//    socket, or a name such as /dev/stdout that leads to an open
//    descriptor): opened and written in place, never replaced;
//  - a regular file or a name that does not exist yet: written into a
//    hidden sibling file (".NAME.XXXXXX") that is renamed over it once
//    complete, so the name holds either the old file or the whole new one.
//    The sibling is listed for the stop handlers (created_files.h) while it
//    exists. A replaced file keeps its permission bits, and its owner and group
//    where the process may set them; a symbolic link is followed, and its
//    target is replaced while the link stays.
// `keepGoing`, when given, is asked just before the output is committed (the
// rename, or the first byte written in place): false leaves the output as it
// was and returns false. Throws std::system_error naming the output ("cannot
// create OUT: ...", "cannot write OUT: ..."); nothing is left behind.
bool WriteFileSafely(const std::string& path, std::initializer_list<Bytes> parts,
                     const std::function<bool()>& keepGoing = {});
inline void WriteFileSafely(const std::string& path, std::string_view text) {
  WriteFileSafely(path, {Bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size())});
}

// Whether standard output is a terminal, where binary output does not belong.
bool StandardOutputIsTerminal();

// Whether writing `output` would overwrite `input`: both name the same file
// (device and inode), however they are spelt: links, "-", /dev/stdin.
bool SameFile(const std::string& input, const std::string& output);

// Why `output` must not be written, if so, in one line: binary data for a
// terminal, or the very file that `input` (when given) names, which would be
// lost before it was read whole.
inline std::optional<std::string> OutputRefusal(const std::string& output, const std::string* input,
                                                bool binary) {
  if (binary && IsStandardStream(output) && StandardOutputIsTerminal()) {
    return "standard output is a terminal; send the output to a file or a pipe";
  }
  if (input && SameFile(*input, output)) {
    return OutputName(output) + " is the input " + InputName(*input) +
           "; write the output to another file";
  }
  return std::nullopt;
}

// --- The pieces of a temporary file

std::string TempDirectory();  // `temp` in any letter case, else the system's
extern const char kPathSeparator;

// Creates `path` only if nothing of that name exists (never through a link)
// and returns a descriptor for writing raw bytes, or -1 with `error` set.
// The file is listed for the stop handlers (created_files.h) until
// RemoveFile deletes it.
int CreateNewFile(const std::string& path, std::error_code& error);

// Writes all of `data`, continuing after partial writes and interruptions;
// false with errno set on failure.
bool WriteAll(int fd, const void* data, size_t size);

// Closes a descriptor; false with errno set if the data may not have landed.
bool CloseFile(int fd);

// Deletes a file, and takes it off the stop handlers' list; one that is
// already gone counts as deleted.
std::error_code RemoveFile(const std::string& path);

}  // namespace zelvanor
