#include "notation/roll_labels.h"

namespace zelvanor {

double TextWidth(std::string_view text, double size) {
  // Advance widths in em, a little above those of the common sans-serif
  // fonts (DejaVu Sans, Liberation Sans), so that a label drawn in any of
  // them takes no more room than it was given.
  double em = 0;
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {  // one symbol, however many bytes UTF-8 gives it
      em += 1.0;
      i += c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
      continue;
    }
    if (c == ' ') {
      em += 0.35;
    } else if (c == '/' || c == '-' || c == '.') {
      em += 0.45;
    } else if ((c >= 'A' && c <= 'Z') || c == '#' || c == '&') {
      em += 0.85;
    } else {
      em += 0.66;
    }
    ++i;
  }
  return em * size;
}

LabelLayout::Box LabelLayout::BoxOf(const Label& label) {
  const double w = TextWidth(label.text, label.style.size);
  double x0 = label.x;
  if (label.style.anchor == Anchor::Middle) x0 -= w / 2;
  if (label.style.anchor == Anchor::End) x0 -= w;
  // Capitals and digits rise about 0.75 em above the baseline; descenders
  // and the harmonic sign reach about 0.25 em below it.
  return {x0, label.y - 0.8 * label.style.size, x0 + w, label.y + 0.25 * label.style.size};
}

void LabelLayout::Fix(const Label& label) {
  placed_.push_back(label);
  boxes_.push_back(BoxOf(label));
}

bool LabelLayout::Place(const std::vector<Label>& options) {
  for (const Label& option : options) {
    const Box b = BoxOf(option);
    bool clear = true;
    for (const Box& o : boxes_) {
      if (b.x0 < o.x1 && o.x0 < b.x1 && b.y0 < o.y1 && o.y0 < b.y1) {
        clear = false;
        break;
      }
    }
    if (clear) {
      Fix(option);
      return true;
    }
  }
  return false;
}

}  // namespace zelvanor
