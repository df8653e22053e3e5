// The resources of Zelvanor.exe: the score as custom resource 101, the icon
// group and the version record. ZELVANOR_EXE and ZELVANOR_SCORE name the
// program and the compiled score it was built with.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "resources/score.h"

namespace zelvanor {
namespace {

std::string Env(const char* name) {
  // An unset variable reads as empty, and `SetUp` then skips the test.
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::vector<uint8_t> ScoreFile() {
  // A file that cannot be opened gives an empty vector, which `HoldsTheScoreAsCustomResource101`
  // rejects.
  std::ifstream in(Env("ZELVANOR_SCORE"), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ProgramFile : public ::testing::Test {
 protected:
  void SetUp() override {
    path = Env("ZELVANOR_EXE");
    if (path.empty() || Env("ZELVANOR_SCORE").empty()) {
      // Skipping from `SetUp` skips the test body.
      GTEST_SKIP() << "ZELVANOR_EXE and ZELVANOR_SCORE name the program and its score";
    }
    // Loads the program only as data, for its resources, without running any of its code.
    module = LoadLibraryExA(path.c_str(), nullptr,
                            LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_TRUE(module) << "cannot open " << path;
  }
  void TearDown() override {
    if (module) FreeLibrary(module);
  }
  std::vector<uint8_t> Resource(const char* type, int id) {
    const HRSRC info = FindResourceA(module, MAKEINTRESOURCEA(id), type);
    // A missing resource gives an empty vector, so comparisons fail rather than crash.
    if (!info) return {};
    const auto* p = static_cast<const uint8_t*>(LockResource(LoadResource(module, info)));
    return {p, p + SizeofResource(module, info)};
  }
  std::string path;
  HMODULE module = nullptr;
};

TEST_F(ProgramFile, HoldsTheScoreAsCustomResource101) {
  const std::vector<uint8_t> score = ScoreFile();
  ASSERT_FALSE(score.empty());
  EXPECT_EQ(Resource("Custom", 101), score) << "asked for as the program asks";
  // Both spellings of the type name must find the same bytes.
  EXPECT_EQ(Resource("CUSTOM", 101), score);
}

TEST_F(ProgramFile, HasTheIconGroupOfThreeImages) {
  const std::vector<uint8_t> group = Resource(MAKEINTRESOURCEA(14), 1);  // RT_GROUP_ICON
  // The group holds a 6-byte header and one 14-byte entry per image: 6 + 3 * 14 = 48 bytes.
  ASSERT_EQ(group.size(), 6u + 3u * 14u);
  EXPECT_EQ(group[2], 1) << "an icon";
  EXPECT_EQ(group[4], 3) << "three images";
  const struct { int size, colours, bits; } expected[] = {{32, 2, 1}, {32, 16, 4}, {16, 16, 4}};
  for (int i = 0; i < 3; ++i) {
    const uint8_t* e = group.data() + 6 + 14 * i;
    EXPECT_EQ(e[0], expected[i].size);
    EXPECT_EQ(e[1], expected[i].size);
    EXPECT_EQ(e[2], expected[i].colours);
    // The bytes at 6 and 7 are the little-endian bit count. The bytes at 12 and 13 are the id of
    // the image resource, checked next under type 3 (`RT_ICON`).
    EXPECT_EQ(e[6] | e[7] << 8, expected[i].bits);
    const int imageId = e[12] | e[13] << 8;
    EXPECT_FALSE(Resource(MAKEINTRESOURCEA(3), imageId).empty()) << "image " << imageId;
  }
  // Group id 1 is the icon id the window class loads for its large and small icons.
  EXPECT_TRUE(LoadImageA(module, MAKEINTRESOURCEA(1), IMAGE_ICON, 32, 32, 0));
}

TEST_F(ProgramFile, CarriesTheVersionRecord) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
  ASSERT_GT(size, 0u);
  std::vector<char> info(size);
  ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, info.data()));

  void* p = nullptr;
  UINT n = 0;
  ASSERT_TRUE(VerQueryValueA(info.data(), "\\", &p, &n));
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(p);
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0u);
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
  EXPECT_EQ(fixed->dwProductVersionLS, 0u);

  ASSERT_TRUE(VerQueryValueA(info.data(), "\\VarFileInfo\\Translation", &p, &n));
  // Exactly 4 bytes means one language and code-page pair of two WORDs.
  ASSERT_EQ(n, 4u);
  EXPECT_EQ(static_cast<const WORD*>(p)[0], 0x0409);
  EXPECT_EQ(static_cast<const WORD*>(p)[1], 0x04B0);

  const struct {
    const char *name, *value;
  } strings[] = {
      {"CompanyName", "Tobrenk"},   {"ProductName", "Zelvanor"},
      {"InternalName", "Zelvanor"}, {"OriginalFilename", "Zelvanor.exe"},
      {"FileVersion", "1.00"},      {"ProductVersion", "1.00"},
  };
  for (const auto& s : strings) {
    // The block name is the hexadecimal of the language and code page checked above, so a
    // different translation pair would not find these strings.
    const std::string key = std::string("\\StringFileInfo\\040904B0\\") + s.name;
    ASSERT_TRUE(VerQueryValueA(info.data(), key.c_str(), &p, &n)) << s.name;
    EXPECT_STREQ(static_cast<const char*>(p), s.value) << s.name;
  }
}

// The test program carries the same resource script, so the loader the
// program uses reads its own copy here.
TEST(EmbeddedScoreWin32, ReadsTheResourceByteForByte) {
  // Unlike the `ProgramFile` tests, this one needs only the score and reads the test program's own
  // resources.
  if (Env("ZELVANOR_SCORE").empty()) GTEST_SKIP() << "ZELVANOR_SCORE names the score";
  const std::span<const uint8_t> embedded = EmbeddedScore();
  EXPECT_EQ(std::vector<uint8_t>(embedded.begin(), embedded.end()), ScoreFile());
}

}  // namespace
}  // namespace zelvanor
