#include "notation/tab.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "perform/due_records.h"
#include "score/held_strings.h"
#include "score/pitch.h"
#include "score/song.h"
#include "score/text_score.h"
#include "synth/strings.h"

namespace zelvanor {
namespace {

// The strings' names, top line first.
constexpr std::array<char, kStringCount + 1> kLineNames = {' ', 'e', 'B', 'G', 'D', 'A', 'E'};

struct Column {
  int32_t sample = 0;
  std::array<std::string, kStringCount + 1> cells;  // empty where nothing happens
  size_t Width() const {
    size_t w = 1;
    for (const std::string& c : cells) w = std::max(w, c.size());
    return w;
  }
};

// A number of half frets as tablature writes it: "9", "7.5", "-2".
std::string HalfFrets(int32_t halves) {
  char text[16];
  const int32_t a = std::abs(halves);
  std::snprintf(text, sizeof text, "%s%d%s", halves < 0 ? "-" : "", a / 2, a % 2 ? ".5" : "");
  return text;
}

// What each string holds and whether it rings, as the records are applied.
struct Strings {
  HeldStrings held;
  std::array<int32_t, kStringCount + 1> bend{};  // cents, kept until the next bend record
  std::array<bool, kStringCount + 1> ringing{};  // plucked, and not muted since

  bool Touched(int32_t s) const { return IsHarmonicTouch(held.touch[s]); }

  // Where a bend of `cents` takes the string: the fret it sounds as, to
  // the nearest half semitone; under a harmonic touch, the semitones it
  // moves by ("+2").
  std::string BentTo(int32_t s, int32_t cents) const {
    const auto halves = static_cast<int32_t>(std::nearbyint(cents / 50.0));
    if (!Touched(s)) return HalfFrets(2 * held.fret[s] + halves);
    std::string text(halves >= 0 ? "+" : "");
    text += HalfFrets(halves);
    return text;
  }

  // The note a pluck sounds, or a finger's slur arrives at: the fret (or
  // the harmonic), and the bend the string holds.
  std::string Note(int32_t s) const {
    const int32_t fret = held.fret[s];
    if (IsDeadNote(fret)) return "x";
    char text[16];
    if (Touched(s) && fret == 0) {
      std::snprintf(text, sizeof text, "<%d>", HarmonicFret(held.touch[s]));
    } else if (Touched(s)) {
      // A fretted harmonic: the touch divides what the fret leaves
      // sounding, so its node lies that many frets above the fret held.
      std::snprintf(text, sizeof text, "%d<%d>", fret, fret + HarmonicFret(held.touch[s]));
    } else {
      std::snprintf(text, sizeof text, "%d", fret);
    }
    std::string note(text);
    if (bend[s] != 0) {
      note += 'b';
      note += BentTo(s, bend[s]);
    }
    return note;
  }
};

// A fret change that no pluck follows: up a hammer-on or a slide, down a
// pull-off or a slide, as far as the finger reaches from where it was.
char Slur(int32_t from, int32_t to) {
  if (to > from) return from == 0 || to - from <= kLegatoReach ? 'h' : '/';
  return to == 0 || from - to <= kLegatoReach ? 'p' : '\\';
}

// Back towards the fret's own pitch is a release; anything else a bend.
char BendMark(int32_t was, int32_t now) {
  const bool back = std::abs(now) < std::abs(was) && (now == 0 || (now > 0) == (was > 0));
  return back ? 'r' : 'b';
}

std::vector<Column> Columns(const Song& song) {
  std::vector<Column> columns;
  Strings strings;
  const auto cell = [&](int32_t n, int32_t s) -> std::string& {
    if (columns.empty() || columns.back().sample != n) columns.push_back({n, {}});
    return columns.back().cells[s];
  };
  if (song.LastEvent < 0) return columns;
  ForEachAppliedRecord(song, [&](int32_t i, int32_t n) {
    const auto index = static_cast<size_t>(i);
    const SongEvent& e = song.Events[index];
    const int32_t s = StringOf(e.Cmd);
    if (s < 1 || s > kStringCount) return;
    if (IsBendRecord(song, index)) {
      const int32_t was = strings.bend[s], now = song.Fine[index].Cents;
      strings.bend[s] = now;
      if (strings.ringing[s] && now != was) {
        cell(n, s) += BendMark(was, now);
        cell(n, s) += strings.BentTo(s, now);
      }
      return;
    }
    const int32_t from = strings.held.fret[s];
    strings.held.Apply(e);
    switch (KindOf(e.Cmd)) {
      case CmdKind::Fret:
        if (IsDeadNote(e.Param)) {
          strings.ringing[s] = false;
        } else if (strings.ringing[s] && e.Param != from) {
          cell(n, s) += Slur(from, e.Param);
          cell(n, s) += strings.Note(s);
        }
        break;
      case CmdKind::Pluck:
        // What the pluck sounds replaces what the column said of the string.
        cell(n, s) = strings.Note(s);
        strings.ringing[s] = !IsDeadNote(strings.held.fret[s]);
        break;
      case CmdKind::Harmonic:
      case CmdKind::None:
        break;
    }
  });
  return columns;
}

}  // namespace

int32_t HarmonicFret(int32_t twelfths) {
  // The node nearest the nut: the string's length over the part left
  // vibrating, in frets.
  const int32_t longer = std::max(twelfths, 12 - twelfths);
  return static_cast<int32_t>(std::lround(12.0 * std::log2(12.0 / longer)));
}

std::string ScoreToTab(const Song& song) {
  const std::vector<Column> columns = Columns(song);
  std::string out;
  std::array<std::string, kStringCount + 1> lines;
  int32_t lineSample = 0;
  const auto flush = [&] {
    if (lines[1].empty()) return;
    out += "tick " + SampleTimeText(lineSample) + "\n";
    for (int32_t s = 1; s <= kStringCount; ++s) {
      out += std::string{kLineNames[s], '|'} + lines[s] + "|\n";
      lines[s].clear();
    }
    out += "\n";
  };
  for (size_t c = 0; c < columns.size(); ++c) {
    const Column& col = columns[c];
    const size_t width = col.Width();
    // Room after the column for the time to the next: one dash, up to four
    // for longer gaps.
    const int32_t gap =
        c + 1 < columns.size() ? (columns[c + 1].sample - col.sample) / kSamplesPerTick : 1;
    const size_t dashes = static_cast<size_t>(std::clamp(gap, 1, 4));
    if (!lines[1].empty() && 2 + lines[1].size() + width + dashes + 1 > kTabWidth) flush();
    if (lines[1].empty()) {
      lineSample = col.sample;
      for (int32_t s = 1; s <= kStringCount; ++s) lines[s].assign(1, '-');
    }
    for (int32_t s = 1; s <= kStringCount; ++s) {
      std::string cell = col.cells[s];
      cell.resize(width, '-');
      lines[s] += cell + std::string(dashes, '-');
    }
  }
  flush();
  return out;
}

}  // namespace zelvanor
