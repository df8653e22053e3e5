// The temporary file on Windows: backslash names, `temp` from the
// environment, exclusive creation and raw (untranslated) bytes.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "app/wav_file.h"
#include "os/files.h"
#include "os/win32_text.h"
#include "tests/support.h"

namespace zelvanor {
namespace {

namespace fs = std::filesystem;

using test::ReadFileBytes;

// A scratch directory, with `temp` pointing at it for the test's length.
class WinTempDir : public ::testing::Test {
 protected:
  // The body runs after every member is built, so scratch already exists. Members are destroyed in
  // reverse, so env is restored before scratch is removed.
  WinTempDir() { env.Set("temp", dir.string()); }
  test::ScratchDir scratch;
  const fs::path dir = scratch.path();
  test::ScopedEnv env;
};

// 0.0000001f × 1e6 is 0.1, which floors to 0. The separator is a backslash.
TEST(TempWavNameWin32, JoinsWithABackslash) {
  const struct {
    float r;
    const char* path;
  } cases[] = {
      {0.123456789f, "C:\\Temp\\123456.wav"},
      {0.5f, "C:\\Temp\\500000.wav"},
      {0.0000001f, "C:\\Temp\\0.wav"},
      {0.99999994f, "C:\\Temp\\999999.wav"},
  };
  for (const auto& c : cases) EXPECT_EQ(TempWavName("C:\\Temp", c.r), c.path) << c.r;
  // A trailing backslash is kept, which leaves two of them.
  EXPECT_EQ(TempWavName("C:\\Temp\\", 0.5f), "C:\\Temp\\\\500000.wav");
}

TEST_F(WinTempDir, TempDirectoryIsTheTempVariableInAnyCase) {
  EXPECT_EQ(TempDirectory(), dir.string());
  // Windows variable names ignore case, so setting TEMP replaces the value set as temp.
  SetEnvironmentVariableA("TEMP", "C:\\Elsewhere");  // one variable, whatever the case
  EXPECT_EQ(TempDirectory(), "C:\\Elsewhere");
  // With the variable removed, the fallback must be an existing directory without a trailing
  // backslash.
  SetEnvironmentVariableA("temp", nullptr);
  const std::string fallback = TempDirectory();
  EXPECT_FALSE(fallback.empty());
  EXPECT_NE(fallback.back(), '\\') << "the name adds its own separator";
  EXPECT_TRUE(fs::is_directory(fallback)) << fallback;
}

// A user's temporary directory may be named in any script, whatever the
// ANSI code page: here Greek and Japanese letters.
TEST_F(WinTempDir, ATemporaryDirectoryOutsideTheCodePageWorks) {
  // The directory name mixes Greek and CJK letters that no single ANSI code page holds.
  const std::wstring wide =
      dir.wstring() + L"\\\u03c0\u03c1\u03bf\u03c3\u03c9\u03c1\u03b9\u03bd\u03ac-\u4e00\u6642";
  ASSERT_TRUE(CreateDirectoryW(wide.c_str(), nullptr));
  SetEnvironmentVariableW(L"temp", wide.c_str());
  TempWav file = CreateTempWav();
  ASSERT_GE(file.fd, 0);
  // The path must begin with Utf8(wide) followed by a backslash.
  EXPECT_EQ(file.path.rfind(Utf8(wide) + "\\", 0), 0u) << file.path;
  WriteWav(file, std::vector<StereoSample>(10, StereoSample{1, -1}));
  WIN32_FILE_ATTRIBUTE_DATA info{};
  // The wide API is queried with Utf16(file.path) so the lookup does not pass through the code
  // page.
  ASSERT_TRUE(GetFileAttributesExW(Utf16(file.path).c_str(), GetFileExInfoStandard, &info));
  // 10 frames × 4 bytes after the 44-byte header.
  EXPECT_EQ(info.nFileSizeLow, 44u + 40u);
  DeleteWav(file.path);
  EXPECT_EQ(GetFileAttributesW(Utf16(file.path).c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(WinTempDir, CreateTempWavCreatesFreshEmptyFiles) {
  std::vector<TempWav> made;
  // All 50 files stay open at once, and every pair of paths is compared.
  for (int i = 0; i < 50; ++i) {
    made.push_back(CreateTempWav());
    ASSERT_GE(made.back().fd, 0);
    EXPECT_EQ(fs::path(made.back().path).parent_path(), dir);
    EXPECT_EQ(fs::file_size(made.back().path), 0u);
  }
  for (size_t i = 0; i < made.size(); ++i) {
    for (size_t j = i + 1; j < made.size(); ++j) EXPECT_NE(made[i].path, made[j].path);
  }
  for (TempWav& file : made) WriteWav(file, std::vector<StereoSample>(3));
  // 3 frames × 4 = 12 bytes after the header.
  for (const TempWav& file : made) EXPECT_EQ(fs::file_size(file.path), 44u + 12u);
}

TEST_F(WinTempDir, CreateTempWavFailsClearlyForAMissingDirectory) {
  const std::string missing = (dir / "nope").string();
  SetEnvironmentVariableA("temp", missing.c_str());
  try {
    CreateTempWav();
    FAIL() << "expected an error";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory);
    EXPECT_NE(std::string(e.what()).find("cannot create temporary file " + missing),
              std::string::npos)
        << e.what();
  }
}

TEST_F(WinTempDir, WriteWavWritesRawBytes) {
  TempWav file = CreateTempWav();
  // 0x0A and 0x1A would be translated or end the file in a text-mode stream.
  std::vector<StereoSample> frames(8000, StereoSample{0x0A0A, 0x1A0D});
  WriteWav(file, frames);
  EXPECT_EQ(file.fd, -1);
  const auto bytes = ReadFileBytes(file.path);
  ASSERT_EQ(bytes.size(), 32044u);
  EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 4, bytes.end()),
            (std::vector<uint8_t>{0x0A, 0x0A, 0x0D, 0x1A}));
  DeleteWav(file.path);
  EXPECT_FALSE(fs::exists(file.path));
  EXPECT_NO_THROW(DeleteWav(file.path)) << "deleting twice is harmless";
}

TEST_F(WinTempDir, DeleteWavReportsAFileThatIsStillOpen) {
  TempWav file = CreateTempWav();
  WriteWav(file, std::vector<StereoSample>(10));
  // The handle shares only reading, not deletion, so DeleteWav must fail while it is open.
  const HANDLE held = CreateFileA(file.path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  try {
    DeleteWav(file.path);
    // ADD_FAILURE lets the test go on, so the handle is still closed and the file deleted below.
    ADD_FAILURE() << "deleted a file that another handle holds without sharing delete";
  } catch (const std::system_error& e) {
    EXPECT_NE(std::string(e.what()).find("cannot delete " + file.path), std::string::npos);
  }
  CloseHandle(held);
  DeleteWav(file.path);
  EXPECT_FALSE(fs::exists(file.path));
}

TEST_F(WinTempDir, ExportReplacesAnExistingLongerFileWhole) {
  const std::string path = (dir / "out.wav").string();
  std::ofstream(path) << std::string(100000, 'x');
  // Samples of 0x0A0A check that the export also writes raw bytes. The size is 32044 again.
  ExportWav(path, std::vector<StereoSample>(8000, StereoSample{0x0A0A, 0x0A0A}));
  EXPECT_EQ(fs::file_size(path), 32044u);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator{}), 1)
      << "no helper file is left beside it";
  EXPECT_THROW(ExportWav((dir / "missing" / "out.wav").string(), {}), std::system_error);
}

// A device cannot be renamed over: written in place, the export succeeds.
TEST(ExportWin32, WritesToADeviceInPlace) {
  // NUL is a device, so the bytes go to it in place and the export returns true.
  EXPECT_TRUE(ExportWav("NUL", std::vector<StereoSample>(8000)));
}

}  // namespace
}  // namespace zelvanor
