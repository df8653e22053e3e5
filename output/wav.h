// The WAV file: header, temporary file naming, writing and deleting.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "output/stereo.h"

namespace zelvanor {

// 11 little-endian words; 16-bit field pairs packed low half first.
using WavHeader = std::array<int32_t, 11>;
constexpr size_t kWavHeaderBytes = sizeof(WavHeader);
static_assert(kWavHeaderBytes == 44);

WavHeader MakeWavHeader(int32_t SongLength);

// Directory for the temporary file: the `temp` variable (any letter case),
// else the system's temporary directory (TMPDIR or /tmp; on Windows the one
// GetTempPath names).
std::string TempDirectory();

// "<dir><separator><n>.wav" with n = floor(r * 1000000) for a draw r in [0, 1).
std::string TempWavName(const std::string& dir, float r);

// A temporary file that exists, freshly created and empty, open for writing.
struct TempWav {
  std::string path;
  int fd = -1;
};

// Draws names until one can be created exclusively (never following a
// link), so no other file is ever touched. Throws std::system_error when the
// directory refuses the file for any other reason than a taken name.
TempWav MakeTempWavPath();

// Writes header and frames to the file and closes it. On failure the partial
// file is removed and std::system_error names the path and the cause.
void WriteWav(TempWav& file, std::span<const StereoSample> StereoBuf);

// Deletes the file; a file that is already gone is no error.
void DeleteWav(const std::string& path);

// Writes a complete WAV file at `path` through a sibling temporary file and a
// rename, so `path` is either untouched or complete. `keepGoing`, when given,
// is asked once the data is written: false drops the sibling, leaves `path`
// untouched and returns false. Errors name `path` and the cause.
bool ExportWav(const std::string& path, std::span<const StereoSample> StereoBuf,
               const std::function<bool()>& keepGoing = {});

}  // namespace zelvanor
