// The window's geometry that every platform shares.
#include "app/window.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zelvanor {
namespace {

TEST(DrawnBarWidth, RoundsDownIntoTheClientArea) {
  struct Case {
    float width;
    int drawn;
  };
  // Negatives and NaN draw 0, fractions round down (317.98 to 317), and anything at or past 318
  // draws 318.
  for (const Case c : {Case{-1.0f, 0}, Case{0.0f, 0}, Case{0.99f, 0}, Case{2.0f, 2},
                       Case{100.7f, 100}, Case{159.5f, 159}, Case{317.98f, 317}, Case{318.0f, 318},
                       Case{400.0f, 318}, Case{std::nanf(""), 0}}) {
    EXPECT_EQ(DrawnBarWidth(c.width, 318), c.drawn) << c.width;
  }
}

}  // namespace
}  // namespace zelvanor
