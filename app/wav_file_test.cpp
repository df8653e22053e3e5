/*
 * Tests the temporary WAV on POSIX: names from a draw, the temporary directory chosen from the
 * environment, exclusive creation with owner-only mode, the written bytes, cleanup after a failed
 * write, and an export that replaces or keeps its target whole. The TempDir fixture gives each
 * test a scratch directory and an environment with every temp variable unset.
 */
#include "app/wav_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "app/wav.h"
#include "os/files.h"
#include "tests/support.h"

namespace zelvanor {
namespace {

namespace fs = std::filesystem;

// The header's bytes as they lie in memory, for comparison with a file's first 44 bytes.
std::vector<uint8_t> HeaderBytes(int32_t songLength) {
  const WavHeader h = MakeWavHeader(songLength);
  std::vector<uint8_t> b(kWavHeaderBytes);
  std::memcpy(b.data(), h.data(), b.size());
  return b;
}

using test::ReadFileBytes;

// A scratch directory, and an environment whose temp variables it controls:
// all unset at the start, all put back at the end.
class TempDir : public ::testing::Test {
 protected:
  TempDir() {
    // Clearing all four keeps the host's own settings out of the tests. ScopedEnv puts them back
    // when the fixture ends.
    for (const char* v : {"temp", "TEMP", "Temp", "TMPDIR"}) env.Set(v, nullptr);
  }
  test::ScopedEnv env;
  test::ScratchDir scratch;
  // Declared after scratch, so the scratch directory exists before its path is taken.
  const fs::path dir = scratch.path();
};

// 0.0000009f × 1e6 is 0.9, which floors to 0. 0.99999994f gives 999999.94, which floors to 999999.
TEST(TempWavName, NumbersTheFileFromTheDraw) {
  const struct {
    float r;
    const char* path;
  } cases[] = {
      {0.123456789f, "/t/123456.wav"}, {0.5f, "/t/500000.wav"},
      {0.0000009f, "/t/0.wav"},        {0.0f, "/t/0.wav"},
      {0.99999994f, "/t/999999.wav"},  // the largest float below 1
  };
  for (const auto& c : cases) EXPECT_EQ(TempWavName("/t", c.r), c.path) << c.r;
  // A trailing separator is not collapsed, so the name holds two slashes.
  EXPECT_EQ(TempWavName("/t/", 0.5f), "/t//500000.wav");
}

TEST_F(TempDir, TempDirectoryLooksUpTempInAnyCaseThenTmpdir) {
  // With nothing set, the fallback is /tmp.
  EXPECT_EQ(TempDirectory(), "/tmp");
  ::setenv("TMPDIR", "/var/x", 1);
  EXPECT_EQ(TempDirectory(), "/var/x");
  ::setenv("TEMP", "", 1);
  // An empty TEMP is skipped, and TMPDIR still applies.
  EXPECT_EQ(TempDirectory(), "/var/x") << "an empty temp falls through";
  ::setenv("Temp", "/mixed", 1);
  // Temp outranks TMPDIR, and the exact-case temp outranks Temp.
  EXPECT_EQ(TempDirectory(), "/mixed");
  ::setenv("temp", "/exact", 1);
  EXPECT_EQ(TempDirectory(), "/exact");
}

TEST_F(TempDir, CreateTempWavCreatesAFreshPrivateFile) {
  ::setenv("temp", dir.c_str(), 1);
  TempWav a = CreateTempWav();
  ASSERT_GE(a.fd, 0);
  EXPECT_EQ(fs::path(a.path).parent_path(), dir);
  EXPECT_EQ(fs::file_size(a.path), 0u);
  struct stat st;
  ASSERT_EQ(::stat(a.path.c_str(), &st), 0);
  // Only the owner can read or write the file.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ::close(a.fd);
  // Every file stays in place, so a repeated draw must be caught by exclusive creation and drawn
  // again. Each new path must differ from a's.
  for (int i = 0; i < 200; ++i) {
    TempWav b = CreateTempWav();
    EXPECT_NE(b.path, a.path);
    ::close(b.fd);
  }
}

TEST_F(TempDir, CreateTempWavFailsClearlyForAMissingDirectory) {
  const std::string missing = (dir / "nope").string();
  ::setenv("temp", missing.c_str(), 1);
  try {
    CreateTempWav();
    FAIL() << "expected an error";
  } catch (const std::system_error& e) {
    // The cause is passed on unchanged (ENOENT), and the message names the directory that was
    // refused.
    EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory);
    EXPECT_NE(std::string(e.what()).find("cannot create temporary file " + missing),
              std::string::npos);
  }
}

TEST_F(TempDir, WriteWavWritesHeaderAndFramesAndCloses) {
  ::setenv("temp", dir.c_str(), 1);
  TempWav file = CreateTempWav();
  // 8000 frames × 4 bytes + 44 = 32044. -2 is FE FF and 513 (0x0201) is 01 02, little-endian.
  std::vector<StereoSample> frames(8000, StereoSample{-2, 513});
  WriteWav(file, frames);
  EXPECT_EQ(file.fd, -1);
  const auto bytes = ReadFileBytes(file.path);
  ASSERT_EQ(bytes.size(), 32044u);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 44), HeaderBytes(8000));
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 44, bytes.begin() + 48),
            (std::vector<uint8_t>{0xFE, 0xFF, 0x01, 0x02}));
  DeleteWav(file.path);
  EXPECT_FALSE(fs::exists(file.path));
  EXPECT_NO_THROW(DeleteWav(file.path)) << "deleting twice is harmless";
}

TEST_F(TempDir, FailedWriteRemovesThePartialFile) {
  const std::string path = (dir / "1.wav").string();
  // The descriptor is read-only, so the first write fails. WriteWav must still close it and remove
  // the file.
  TempWav file{path, ::open(path.c_str(), O_RDONLY | O_CREAT, 0600)};  // cannot be written
  try {
    WriteWav(file, std::vector<StereoSample>(10));
    FAIL() << "expected an error";
  } catch (const std::system_error& e) {
    EXPECT_NE(std::string(e.what()).find("cannot write " + path), std::string::npos);
  }
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(TempDir, ExportReplacesAnExistingLongerFileWhole) {
  const std::string path = (dir / "out.wav").string();
  // The old 100000 bytes are longer than the new 32044, so any leftover tail would show in the
  // size.
  std::ofstream(path) << std::string(100000, 'x');
  ExportWav(path, std::vector<StereoSample>(8000));
  EXPECT_EQ(fs::file_size(path), 32044u);
  // Only out.wav may remain in the directory.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}), 1)
      << "no helper file is left beside it";
  // A missing parent directory raises instead of returning false.
  EXPECT_THROW(ExportWav((dir / "missing" / "out.wav").string(), {}), std::system_error);
}

TEST_F(TempDir, ExportStoppedAfterWritingLeavesTheTargetUntouched) {
  const std::string path = (dir / "out.wav").string();
  std::ofstream(path) << "earlier";
  bool asked = false;
  // The callback records that it was asked and then returns false. ExportWav returns false, and
  // the target keeps its 7 bytes ("earlier").
  EXPECT_FALSE(
      ExportWav(path, std::vector<StereoSample>(8000), [&] { return asked = true, false; }));
  EXPECT_TRUE(asked);
  EXPECT_EQ(fs::file_size(path), 7u);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}), 1)
      << "the written sibling is gone";
}

}  // namespace
}  // namespace zelvanor
