/*
 * Creates, fills and deletes the temporary WAV that is played, and exports the frames through
 * WriteFileSafely. CreateTempWav hands an open descriptor to WriteWav, which closes it whether or
 * not the writes succeed and sets it to -1. DeleteWav then removes the path. Each failure becomes
 * a std::system_error whose message names the path.
 */
#include "app/wav_file.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <random>
#include <system_error>

#include "app/wav.h"
#include "os/files.h"

namespace zelvanor {
namespace {

std::system_error FileError(std::error_code err, const std::string& what, const std::string& path) {
  return std::system_error(err, what + " " + path);
}

// gen() gives 32 bits. The top 24 times 2^-24 reach at most (2^24 − 1)/2^24, which stays below 1.
float Draw(std::mt19937& gen) {
  // 24 random bits: every float in [0, 1) at that spacing, never 1.
  return static_cast<float>(gen() >> 8) * (1.0f / 16777216.0f);
}

Bytes AsBytes(const WavHeader& header) {
  return {reinterpret_cast<const uint8_t*>(header.data()), kWavHeaderBytes};
}

Bytes AsBytes(std::span<const StereoSample> frames) {
  return {reinterpret_cast<const uint8_t*>(frames.data()), frames.size_bytes()};
}

}  // namespace

std::string TempWavName(const std::string& dir, float r) {
  // Scaled in double and floored: 0.123456789f gives 123456, so names run from 0 to 999999.
  const auto n = static_cast<int32_t>(std::floor(static_cast<double>(r) * 1000000.0));
  return dir + kPathSeparator + std::to_string(n) + ".wav";
}

TempWav CreateTempWav() {
  std::random_device entropy;
  std::mt19937 gen(entropy());
  // A taken name only draws again. Any other refusal ends the loop with an exception.
  for (;;) {
    TempWav file;
    file.path = TempWavName(TempDirectory(), Draw(gen));
    std::error_code error;
    file.fd = CreateNewFile(file.path, error);
    if (file.fd >= 0) return file;
    if (error != std::errc::file_exists) {
      throw FileError(error, "cannot create temporary file", file.path);
    }
  }
}

void WriteWav(TempWav& file, std::span<const StereoSample> StereoBuf) {
  const WavHeader header = MakeWavHeader(static_cast<int32_t>(StereoBuf.size()));
  const Bytes frames = AsBytes(StereoBuf);
  bool ok = WriteAll(file.fd, header.data(), kWavHeaderBytes) &&
            WriteAll(file.fd, frames.data(), frames.size());
  // errno is captured right after the writes, before CloseFile can change it. A failed close is
  // reported only when the writes themselves succeeded.
  int err = errno;
  if (!CloseFile(file.fd) && ok) {
    ok = false;
    err = errno;
  }
  // Closed on every path, so the caller must not close it again.
  file.fd = -1;
  if (!ok) {
    RemoveFile(file.path);
    throw FileError({err, std::generic_category()}, "cannot write", file.path);
  }
}

void DeleteWav(const std::string& path) {
  if (const std::error_code error = RemoveFile(path)) throw FileError(error, "cannot delete", path);
}

bool ExportWav(const std::string& path, std::span<const StereoSample> StereoBuf,
               const std::function<bool()>& keepGoing) {
  // The whole performance is rendered before this is called, so the sizes in
  // the header are known before its first byte goes out: a pipe or a device
  // gets a complete, correct file.
  const WavHeader header = MakeWavHeader(static_cast<int32_t>(StereoBuf.size()));
  // The header bytes and then the frame bytes, as two spans written in that order.
  return WriteFileSafely(path, {AsBytes(header), AsBytes(StereoBuf)}, keepGoing);
}

}  // namespace zelvanor
