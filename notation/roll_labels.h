// Text labels of the piano roll that never overlap: each label is placed at
// the first of its possible positions that clears every label placed before
// it, or left out when none does.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zelvanor {

enum class Anchor { Start, Middle, End };

struct TextStyle {
  const char* cls;  // the SVG class
  double size;      // font size, pixels
  Anchor anchor = Anchor::Start;
};

struct Label {
  std::string text;     // plain text; escaped when drawn
  double x = 0, y = 0;  // the anchor point on the baseline
  TextStyle style;
};

// The width a sans-serif font gives the text, erring on the wide side.
double TextWidth(std::string_view text, double size);

class LabelLayout {
 public:
  // Placed whatever it overlaps: the frame's own labels come first.
  void Fix(const Label& label);
  // The first option that overlaps nothing placed so far; false when none.
  bool Place(const std::vector<Label>& options);
  const std::vector<Label>& placed() const { return placed_; }

 private:
  struct Box {
    double x0, y0, x1, y1;
  };
  static Box BoxOf(const Label& label);
  std::vector<Label> placed_;
  std::vector<Box> boxes_;
};

}  // namespace zelvanor
