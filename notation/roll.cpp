#include "notation/roll.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

#include "notation/roll_labels.h"
#include "perform/bend.h"
#include "perform/due_records.h"
#include "score/pitch.h"
#include "score/song.h"
#include "synth/strings.h"

namespace zelvanor {
namespace {

// The render loop bends string 4 over these samples whatever the score says;
// the roll shades them so the glide is not mistaken for a wrong note.
constexpr double kBendFirstTick = static_cast<double>(kBendStart) / kSamplesPerTick;
constexpr double kBendLastTick = static_cast<double>(kBendEnd) / kSamplesPerTick;

struct Segment {  // a stretch of one sounding pitch on one string
  int32_t string;
  double from, to;  // ticks
  int32_t note;
  bool harmonic;
  bool plucked;  // starts with a pluck (not a fret change under a ringing string)
  int32_t amp;
  bool dead = false;  // a pluck on a muted string: a thud with no pitch to name
  int32_t cents = 0;  // the bend the string holds: the pitch is note + cents / 100
  // Starts where a bend record moves the ringing note: the bend it held before.
  std::optional<int32_t> bentFrom;
};
// A dead note is over almost at once; it is drawn this long at most.
constexpr double kDeadNoteTicks = 1;
struct Mark {
  int32_t string;
  double tick;
};
struct Touch {
  int32_t string;
  double from, to;
  int32_t twelfths;
};

struct Roll {
  std::vector<Segment> segments;
  std::vector<Mark> mutes;
  std::vector<Touch> touches;
  double first = 0;       // records due before sample 0 act at sample 0
  double end = 0;         // the last rendered sample, in ticks
  bool fixedBend = true;  // PlaysFixedBend
};

// Follows the score as the render loop applies it: in stored order, each
// record no earlier than the one before, none after the last sample.
Roll Follow(const Song& song) {
  Roll roll;
  roll.end = static_cast<double>(song.SongLength) / kSamplesPerTick;
  roll.fixedBend = PlaysFixedBend(song);
  struct StringState {
    int32_t fret = 0, touch = 0;
    int32_t cents = 0;  // a fret record keeps the bend, as the render loop does
    double touchFrom = 0;
    std::optional<Segment> ringing;
  };
  std::array<StringState, kStringCount + 1> st{};
  auto close = [&](StringState& s, double t) {
    if (s.ringing && t > s.ringing->from) {
      s.ringing->to = s.ringing->dead ? std::min(t, s.ringing->from + kDeadNoteTicks) : t;
      roll.segments.push_back(*s.ringing);
    }
    s.ringing.reset();
  };
  // The note ringing on x goes on at another pitch from t, without a pluck:
  // as a stretch of its own, or as the same one when that starts at t, so
  // that a pluck and a change on one sample draw one plucked note.
  auto repitch = [&](StringState& x, double t) -> Segment& {
    if (t > x.ringing->from) {
      Segment next = *x.ringing;
      close(x, t);
      next.from = t;
      next.plucked = false;
      next.bentFrom.reset();
      x.ringing = next;
    }
    return *x.ringing;
  };
  ForEachAppliedRecord(song, [&](int32_t i, int32_t n) {
    const SongEvent& e = song.Events[i];
    const double t = static_cast<double>(n) / kSamplesPerTick;
    const int32_t s = StringOf(e.Cmd);
    if (s < 1 || s > kStringCount) return;
    StringState& x = st[s];
    if (IsBendRecord(song, i)) {
      const int32_t cents = song.Fine[i].Cents;
      if (x.ringing && !x.ringing->dead && cents != x.cents) {
        // The ringing note steps to its bent pitch.
        const bool step = t > x.ringing->from;
        Segment& g = repitch(x, t);
        if (step) g.bentFrom = x.cents;
        g.cents = cents;
      }
      x.cents = cents;
      return;
    }
    switch (KindOf(e.Cmd)) {
      case CmdKind::Fret:
        if (e.Param == kMuteFret) {
          close(x, t);
          roll.mutes.push_back({s, t});
        } else if (x.ringing && x.ringing->dead) {
          close(x, t);  // fretting again ends the thud; no pitch follows from it
        } else if (x.ringing && e.Param != x.fret) {
          // A new fret under a ringing string changes its pitch without a pluck.
          repitch(x, t).note = *SoundingNote(s, e.Param, x.touch);  // not a mute: handled above
        }
        x.fret = e.Param;
        break;
      case CmdKind::Harmonic:
        if (IsTouchOnString(x.touch) && t > x.touchFrom) {
          roll.touches.push_back({s, x.touchFrom, t, x.touch});
        }
        x.touch = e.Param;
        x.touchFrom = t;
        break;
      case CmdKind::Pluck: {
        close(x, t);
        const std::optional<int32_t> note = SoundingNote(s, x.fret, x.touch);
        x.ringing = Segment{s,
                            t,
                            0,
                            note.value_or(kOpenNote[s]),
                            note && IsHarmonicTouch(x.touch),
                            true,
                            PluckAmplitude(e.Param),
                            !note,
                            note ? x.cents : 0,
                            std::nullopt};
        break;
      }
      case CmdKind::None:
        break;
    }
  });
  for (int32_t s = 1; s <= kStringCount; ++s) {
    close(st[s], roll.end);
    if (IsTouchOnString(st[s].touch) && roll.end > st[s].touchFrom) {
      roll.touches.push_back({s, st[s].touchFrom, roll.end, st[s].touch});
    }
  }
  return roll;
}

std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        // Control characters are not allowed in XML text.
        out += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
    }
  }
  return out;
}

std::string Num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

// Vertical layout of one row, in pixels.
constexpr double kLeft = 64, kRight = 16, kHeader = 80;
constexpr double kTickLabels = 14, kLane = 40, kAxis = 24, kRowGap = 12;
constexpr double kRowHeight = kTickLabels + kStringCount * kLane + kAxis + kRowGap;
constexpr double kTicksPerSecond = static_cast<double>(kSampleRate) / kSamplesPerTick;

// The text of the roll; its sizes also go into the style sheet.
constexpr TextStyle kLaneText{"lane", 11, Anchor::End};
constexpr TextStyle kTickText{"tick", 8};
constexpr TextStyle kSecondText{"sec", 9, Anchor::Middle};
constexpr TextStyle kBendText{"bendlabel", 8, Anchor::End};
constexpr TextStyle kNameText{"name", 7.5};
constexpr TextStyle kHarmonicNameText{"hname", 7.5};
constexpr TextStyle kTouchText{"tlabel", 7};

std::string TextCss(const TextStyle& t, const char* rest) {
  const char* anchor = t.anchor == Anchor::End      ? "text-anchor:end;"
                       : t.anchor == Anchor::Middle ? "text-anchor:middle;"
                                                    : "";
  std::string css = ".";
  css += t.cls;
  css += "{font-size:" + Num(t.size) + "px;";
  css += anchor;
  css += rest;
  return css + "}";
}

struct Canvas {
  const RollLayout& layout;
  std::string svg;
  LabelLayout labels;  // of the row being drawn

  double X(double tick, double rowStart) const {
    return kLeft + (tick - rowStart) * layout.pxPerTick;
  }
  static double RowTop(int row) { return kHeader + row * kRowHeight; }
  static double LaneTop(int row, int32_t s) { return RowTop(row) + kTickLabels + (s - 1) * kLane; }
  // The bar of a note sits higher in its lane the higher it sounds above
  // the open string, a bend included (down to a little below it). A
  // harmonic sits at the top, raised or lowered by its bend.
  static double BarY(int row, const Segment& g, int32_t cents) {
    const double bend = cents / 100.0;
    if (g.harmonic) return LaneTop(row, g.string) + 4 - std::clamp(bend, -1.0, 1.0) * 2.2;
    const double frets = std::clamp(g.note - kOpenNote[g.string] + bend, -1.5, 12.0);
    return LaneTop(row, g.string) + kLane - 9 - frets * 2.2;
  }
  static double BarY(int row, const Segment& g) { return BarY(row, g, g.cents); }

  void Add(const std::string& element) { svg += element + "\n"; }
};

void DrawRowFrame(Canvas& c, int row, double rowStart, double rowEnd, bool fixedBend) {
  const double top = Canvas::RowTop(row);
  const double lanesTop = top + kTickLabels;
  const double lanesBottom = lanesTop + kStringCount * kLane;
  const double x0 = c.X(rowStart, rowStart), x1 = c.X(rowEnd, rowStart);
  for (int32_t s = 1; s <= kStringCount; ++s) {
    const double y = Canvas::LaneTop(row, s);
    c.Add("<rect x=\"" + Num(x0) + "\" y=\"" + Num(y) + "\" width=\"" + Num(x1 - x0) +
          "\" height=\"" + Num(kLane) + "\" fill=\"" + (s % 2 ? "#f4f4f0" : "#ebebe6") + "\"/>");
    c.labels.Fix({std::to_string(s) + " " + NoteName(kOpenNote[s]), kLeft - 6, y + kLane / 2 + 4,
                  kLaneText});
  }
  // Tick grid: a line every 4 ticks, stronger and numbered every 16.
  const int32_t firstGrid = static_cast<int32_t>(std::ceil(rowStart / 4.0)) * 4;
  for (int32_t t = firstGrid; t <= rowEnd; t += 4) {
    const double x = c.X(t, rowStart);
    const bool major = t % 16 == 0;
    c.Add("<line x1=\"" + Num(x) + "\" y1=\"" + Num(lanesTop) + "\" x2=\"" + Num(x) + "\" y2=\"" +
          Num(lanesBottom) + "\" class=\"" + (major ? "grid16" : "grid4") + "\"/>");
    if (major) {
      c.labels.Fix({std::to_string(t), x, top + 10, kTickText});
    }
  }
  // Seconds under the lanes.
  c.Add("<line x1=\"" + Num(x0) + "\" y1=\"" + Num(lanesBottom) + "\" x2=\"" + Num(x1) +
        "\" y2=\"" + Num(lanesBottom) + "\" class=\"axis\"/>");
  for (int sec = static_cast<int>(std::ceil(rowStart / kTicksPerSecond));
       sec * kTicksPerSecond <= rowEnd; ++sec) {
    const double x = c.X(sec * kTicksPerSecond, rowStart);
    c.Add("<line x1=\"" + Num(x) + "\" y1=\"" + Num(lanesBottom) + "\" x2=\"" + Num(x) +
          "\" y2=\"" + Num(lanesBottom + 5) + "\" class=\"axis\"/>");
    c.labels.Fix({std::to_string(sec) + " s", x, lanesBottom + 16, kSecondText});
  }
  // The render loop's bend of string 4, unless the score bends that string itself.
  const double b0 = std::max(rowStart, kBendFirstTick), b1 = std::min(rowEnd, kBendLastTick);
  if (fixedBend && b0 < b1) {
    const double y = Canvas::LaneTop(row, kBendString);
    c.Add("<rect x=\"" + Num(c.X(b0, rowStart)) + "\" y=\"" + Num(y) + "\" width=\"" +
          Num((b1 - b0) * c.layout.pxPerTick) + "\" height=\"" + Num(kLane) +
          "\" class=\"bend\"/>");
    c.labels.Fix({"bend", c.X(b1, rowStart) - 2, y + kLane - 3, kBendText});
  }
}

// The label of a note and the places it may go, best first: above its bar,
// then a line higher or below the bar while that stays in the lane. A fast
// passage thus gets its labels staggered, and thinned where even that
// leaves no room.
using LabelOptions = std::vector<Label>;

LabelOptions NoteLabelOptions(int row, double x, const Segment& g) {
  const TextStyle style = g.harmonic ? kHarmonicNameText : kNameText;
  std::string name = NoteName(g.note) + (g.harmonic ? "\u25C7" : "");
  if (g.cents != 0) name += " " + SignedCents(g.cents) + "\u00A2";
  const double y = Canvas::BarY(row, g);
  const double laneTop = Canvas::LaneTop(row, g.string), laneBottom = laneTop + kLane;
  LabelOptions options = {{name, x + 1, y - 1.5, style}};
  const double higher = y - 1.5 - 8, below = y + 5 + 8;
  if (higher - 0.8 * style.size >= laneTop) options.push_back({name, x + 1, higher, style});
  if (below + 0.25 * style.size <= laneBottom) options.push_back({name, x + 1, below, style});
  return options;
}

void DrawSegment(Canvas& c, int row, double rowStart, double rowEnd, const Segment& g,
                 std::vector<std::pair<double, LabelOptions>>& labels) {
  const double from = std::max(g.from, rowStart), to = std::min(g.to, rowEnd);
  if (from >= to) return;
  const double x = c.X(from, rowStart), w = (to - from) * c.layout.pxPerTick;
  const double y = Canvas::BarY(row, g);
  if (g.dead) {
    // A dead note: an x on a short grey bar, and no name, as it has no pitch.
    c.Add("<rect x=\"" + Num(x) + "\" y=\"" + Num(y) + "\" width=\"" + Num(w) +
          "\" height=\"5\" class=\"dead\"/>");
    if (from == g.from) {
      c.Add("<path d=\"M" + Num(x - 3) + " " + Num(y - 1) + "l6 6m0 -6l-6 6\" class=\"deadx\"/>");
    }
    return;
  }
  const double opacity = std::clamp(0.3 + 0.1 * g.amp, 0.3, 1.0);
  if (g.bentFrom && from == g.from) {
    // The step from the pitch it held to the bent one.
    const double y0 = Canvas::BarY(row, g, *g.bentFrom);
    c.Add("<line x1=\"" + Num(x) + "\" y1=\"" + Num(y0 + 2.5) + "\" x2=\"" + Num(x) + "\" y2=\"" +
          Num(y + 2.5) + "\" class=\"bendstep\" opacity=\"" + Num(opacity) + "\"/>");
  }
  c.Add("<rect x=\"" + Num(x) + "\" y=\"" + Num(y) + "\" width=\"" + Num(w) +
        "\" height=\"5\" class=\"" + (g.harmonic ? "harm" : "note") + "\" opacity=\"" +
        Num(opacity) + "\"/>");
  if (g.plucked && from == g.from) {
    c.Add("<line x1=\"" + Num(x) + "\" y1=\"" + Num(y - 2) + "\" x2=\"" + Num(x) + "\" y2=\"" +
          Num(y + 7) + "\" class=\"pluck\"/>");
  }
  labels.push_back({x, NoteLabelOptions(row, x, g)});
}

// Places the row's labels in time order and draws every label of the row.
void DrawLabels(Canvas& c, std::vector<std::pair<double, LabelOptions>>& labels) {
  std::stable_sort(labels.begin(), labels.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [x, options] : labels) c.labels.Place(options);
  for (const Label& l : c.labels.placed()) {
    c.Add("<text x=\"" + Num(l.x) + "\" y=\"" + Num(l.y) + "\" class=\"" + l.style.cls + "\">" +
          Escape(l.text) + "</text>");
  }
  c.labels = LabelLayout();
  labels.clear();
}

}  // namespace

RollAxis RollTimeAxis(const RollLayout& layout) {
  return {kLeft, layout.pxPerTick / kSamplesPerTick};
}

RollLayout OneRowLayout(int32_t SongLength, double pxPerTick) {
  return {std::max(1, (SongLength + kSamplesPerTick - 1) / kSamplesPerTick), pxPerTick};
}

std::string RollSvg(const Song& song, const std::string& title, const RollLayout& layout) {
  const Roll roll = Follow(song);
  const int32_t perRow = std::max(1, layout.ticksPerRow);
  const double span = std::max(roll.end - roll.first, 1.0);
  const int rows = static_cast<int>(std::ceil(span / perRow));
  const double width = kLeft + perRow * layout.pxPerTick + kRight;
  const double height = kHeader + rows * kRowHeight;

  Canvas c{layout, {}, {}};
  c.Add("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Num(width) + "\" height=\"" +
        Num(height) + "\" viewBox=\"0 0 " + Num(width) + " " + Num(height) +
        "\" font-family=\"sans-serif\">");
  c.Add(
      "<style>"
      ".title{font-size:15px;font-weight:bold}.legend{font-size:10px;fill:#444}" +
      TextCss(kLaneText, "fill:#333") + TextCss(kTickText, "fill:#888") +
      TextCss(kSecondText, "fill:#333") +
      ".axis{stroke:#555;stroke-width:1}"
      ".grid4{stroke:#d8d8d0;stroke-width:0.5}.grid16{stroke:#b8b8b0;stroke-width:0.8}"
      ".note{fill:#2456a6}.harm{fill:#e6f7f4;stroke:#0a8a7a;stroke-width:1.2}"
      ".pluck{stroke:#10244a;stroke-width:1.5}.bendstep{stroke:#2456a6;stroke-width:2}" +
      TextCss(kNameText, "fill:#10244a") + TextCss(kHarmonicNameText, "fill:#0a6a5e") +
      ".mute{stroke:#c0392b;stroke-width:1.5}"
      ".dead{fill:#b0b0b0}.deadx{stroke:#10244a;stroke-width:1.5}"
      ".touch{stroke:#0a8a7a;stroke-width:1;stroke-dasharray:2 2}" +
      TextCss(kTouchText, "fill:#0a6a5e") + ".bend{fill:#f0a030;opacity:0.22}" +
      TextCss(kBendText, "fill:#b06000") + "</style>");
  c.Add("<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>");
  char summary[160];
  std::snprintf(summary, sizeof summary, "%zu records, %.1f s (%d samples)", song.Events.size(),
                static_cast<double>(song.SongLength) / kSampleRate, song.SongLength);
  c.Add("<text x=\"" + Num(kLeft) + "\" y=\"22\" class=\"title\">" + Escape(title) + "</text>");
  const char* legend[] = {
      ". Bars: notes, named by the pitch they sound; the higher in its lane, the higher the "
      "fret; the darker, the louder.",
      "Hollow bars \u25C7: harmonics. Dashes: a finger on a node (in twelfths of the string from "
      "the bridge). Orange: the fixed bend of string 4. A step in a bar: a bend (\u00A2: cents).",
      "Red \u00D7: a mute; dark \u00D7 on grey: a dead note (a pluck on a muted string, no "
      "pitch). One tick is 3000 samples (68 ms); grid every 4 ticks, numbered every 16.",
  };
  for (int i = 0; i < 3; ++i) {
    c.Add("<text x=\"" + Num(kLeft) + "\" y=\"" + Num(40 + 13 * i) + "\" class=\"legend\">" +
          std::string(i == 0 ? summary : "") + legend[i] + "</text>");
  }

  for (int row = 0; row < rows; ++row) {
    const double rowStart = roll.first + static_cast<double>(row) * perRow;
    const double rowEnd = std::min(rowStart + perRow, std::max(roll.end, roll.first + 1));
    DrawRowFrame(c, row, rowStart, rowEnd, roll.fixedBend);
    std::vector<std::pair<double, LabelOptions>> labels;
    for (const Touch& t : roll.touches) {
      const double from = std::max(t.from, rowStart), to = std::min(t.to, rowEnd);
      if (from >= to) continue;
      const double y = Canvas::LaneTop(row, t.string) + 2;
      c.Add("<line x1=\"" + Num(c.X(from, rowStart)) + "\" y1=\"" + Num(y) + "\" x2=\"" +
            Num(c.X(to, rowStart)) + "\" y2=\"" + Num(y) + "\" class=\"touch\"/>");
      if (from == t.from) {
        const std::string text = std::to_string(t.twelfths) + "/12";
        const double x = c.X(from, rowStart);
        labels.push_back({x, {{text, x, y + 19, kTouchText}, {text, x, y + 27, kTouchText}}});
      }
    }
    for (const Segment& g : roll.segments) DrawSegment(c, row, rowStart, rowEnd, g, labels);
    for (const Mark& m : roll.mutes) {
      if (m.tick < rowStart || m.tick >= rowEnd) continue;
      const double x = c.X(m.tick, rowStart);
      const double y = Canvas::LaneTop(row, m.string) + kLane / 2;
      c.Add("<path d=\"M" + Num(x - 3) + " " + Num(y - 3) + "l6 6m0 -6l-6 6\" class=\"mute\"/>");
    }
    DrawLabels(c, labels);
  }
  c.Add("</svg>");
  return c.svg;
}

}  // namespace zelvanor
