#include "score/suggest.h"

#include <gtest/gtest.h>

namespace zelvanor {
namespace {

TEST(ClosestWord, OneSlipForShortWordsTwoForLongOnes) {
  const struct {
    const char* word;
    const char* want;  // nullptr: no suggestion
  } cases[] = {
      {"plcuk", "pluck"},      // two letters swapped
      {"stat", "stats"},       // one missing
      {"rolll", "roll"},       // one extra
      {"COMPILE", "compile"},  // letter case
      {"decomplie", "decompile"},
      {"chek", "check"},
      {"cmopiel", "compile"},  // two slips in a long word
      {"rl", nullptr},         // two slips in a short word
      {"play", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    const auto got =
        ClosestWord(c.word, {"compile", "decompile", "stats", "check", "roll", "pluck"});
    if (c.want) {
      EXPECT_EQ(got, std::string_view(c.want)) << c.word;
    } else {
      EXPECT_FALSE(got) << c.word << " gave " << *got;
    }
  }
}

}  // namespace
}  // namespace zelvanor
