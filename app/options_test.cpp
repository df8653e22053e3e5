#include "app/options.h"

#include <gtest/gtest.h>

namespace zelvanor {
namespace {

TEST(ParseOptions, AcceptsEachOptionOnce) {
  std::string error;
  auto o = ParseOptions({"--score", "a.bin", "--export", "b.wav"}, error);
  ASSERT_TRUE(o);
  EXPECT_EQ(o->scorePath, "a.bin");
  EXPECT_EQ(o->exportPath, "b.wav");
  EXPECT_TRUE(ParseOptions({}, error));
  EXPECT_TRUE(ParseOptions({"--help"}, error)->help);
  EXPECT_TRUE(ParseOptions({"--version"}, error)->version);
  EXPECT_TRUE(ParseOptions({"--verbose"}, error)->verbose);
}

TEST(ParseOptions, RejectsWhatItDoesNotKnow) {
  const struct {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{"--score"}, "--score needs a file name"},
      {{"--export", ""}, "--export needs a file name"},
      {{"--score", "a", "--score", "b"}, "--score given twice"},
      {{"-x"}, "unknown argument '-x'"},
      {{"song.bin"}, "unknown argument 'song.bin'"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(ParseOptions(c.args, error));
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace
}  // namespace zelvanor
