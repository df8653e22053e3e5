// The performance as a WAV file: the temporary file that is played, and the
// export. Built on the platform's file services (os/files.h).
#pragma once

#include <functional>
#include <span>
#include <string>

#include "perform/stereo.h"

namespace zelvanor {

// "<dir><separator><n>.wav" with n = floor(r * 1000000) for a draw r in [0, 1).
std::string TempWavName(const std::string& dir, float r);

// A temporary file that exists, freshly created and empty, open for writing.
struct TempWav {
  std::string path;
  int fd = -1;
};

// Draws names in the temporary directory until one can be created
// exclusively (never following a link), so no other file is ever touched,
// and returns that file open. Throws std::system_error when the directory
// refuses the file for any other reason than a taken name.
TempWav CreateTempWav();

// Writes header and frames to the file and closes it. On failure the partial
// file is removed and std::system_error names the path and the cause.
void WriteWav(TempWav& file, std::span<const StereoSample> StereoBuf);

// Deletes the file; a file that is already gone is no error.
void DeleteWav(const std::string& path);

// Writes a complete WAV file to `path` through WriteFileSafely (os/files.h):
// "-" is standard output, devices and pipes are written in place, a regular
// file is replaced whole or left as it was. `keepGoing` as there.
bool ExportWav(const std::string& path, std::span<const StereoSample> StereoBuf,
               const std::function<bool()>& keepGoing = {});

}  // namespace zelvanor
