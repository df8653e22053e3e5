#include "notation/fingering.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>

#include "score/pitch.h"
#include "synth/strings.h"

namespace zelvanor {
namespace {

// Costs, in one unit of "a little effort". Their balance is what makes the
// choices a guitarist's; the tests pin down the choices, not the numbers.
constexpr double kFrettedNote = 1.0;  // a finger down, over an open string
constexpr double kPerFret = 0.05;     // higher frets are harder to find and to press
constexpr double kHandHeight = 0.3;   // per fret of the hand's position, each chord
constexpr double kHandMove = 1.5;     // per fret the hand moves
constexpr double kHandShift = 1.0;    // any move at all
constexpr double kStretch = 2.0;      // a chord over the whole span
constexpr double kHarmonic = 6.0;     // only where nothing else sounds the note
constexpr double kCutRinging = 10.0;  // taking a string whose note still rings, or letting it go
constexpr double kDampRinging = 0.5;  // letting go a note left ringing past its end
constexpr size_t kWaysKept = 32;      // ways to play each chord kept for the path

// The touch that sounds each harmonic above the open string, the node far
// from the bridge where the pluck happens: octave, twelfth, two octaves,
// two octaves and a fifth.
constexpr std::array<int32_t, 4> kTouches = {6, 8, 9, 10};

struct Way {
  std::array<Placement, kStringCount> at{};  // one per note of the chord, in its order
  double cost = 0;
  int32_t low = 0, high = 0;  // fretted range; low 0 when nothing is fretted
};

struct Chord {
  std::vector<size_t> notes;  // indexes into the note list, low to high
  std::vector<Way> ways;
  int32_t on = 0;    // where its first note is struck
  size_t first = 0;  // that note, whose source the chord's warnings name
  int32_t last = 0;  // where its last note is struck
};

std::vector<Placement> Candidates(int32_t note) {
  std::vector<Placement> out;
  for (int32_t s = 1; s <= kStringCount; ++s) {
    const int32_t f = note - kOpenNote[s];
    if (f >= 0 && f <= MaxFret(s)) out.push_back({s, f, 0});
  }
  return out;
}

std::vector<Placement> HarmonicCandidates(int32_t note) {
  std::vector<Placement> out;
  for (int32_t s = 1; s <= kStringCount; ++s) {
    if (const int32_t t = HarmonicTouchFor(s, note)) out.push_back({s, 0, t});
  }
  return out;
}

// The fingers of the fretting hand a way needs: one for each fret, which
// may barre every string fretted there, unless a string between sounds open,
// as a harmonic or at a lower fret, which the barre would stop. (A string
// between fretted higher is held by another finger over the barre.)
int32_t FingersNeeded(const std::array<Placement, kStringCount>& at, size_t n) {
  // Each string's part: -1 not played, 0 open or a harmonic, else its fret.
  std::array<int32_t, kStringCount + 1> fretOf;
  fretOf.fill(-1);
  for (size_t i = 0; i < n; ++i) fretOf[at[i].string] = at[i].touch ? 0 : at[i].fret;
  int32_t fingers = 0;
  for (int32_t s = 1; s <= kStringCount; ++s) {
    const int32_t f = fretOf[s];
    if (f <= 0) continue;
    bool barred = false;
    for (int32_t t = s - 1; t >= 1 && (fretOf[t] < 0 || fretOf[t] >= f); --t) {
      if (fretOf[t] == f) {
        barred = true;
        break;
      }
    }
    fingers += !barred;
  }
  return fingers;
}

// Every way to play the chord with its notes on different strings, its
// fretted notes within the span and under the hand's fingers; the cheapest
// kWaysKept by their own cost.
std::vector<Way> Ways(const std::vector<std::vector<Placement>>& options) {
  std::vector<Way> ways;
  Way w;
  const size_t n = options.size();
  const auto walk = [&](auto&& self, size_t i, uint32_t used, int32_t low, int32_t high,
                        double cost) -> void {
    if (i == n) {
      if (FingersNeeded(w.at, n) > kFingers) return;
      w.cost = cost;
      w.low = low;
      w.high = high;
      if (low) {
        const int32_t span = high - low;
        w.cost += kStretch * (span >= kHandSpan);
      }
      ways.push_back(w);
      return;
    }
    for (const Placement& p : options[i]) {
      if (used & (1u << p.string)) continue;
      int32_t l = low, h = high;
      double c = cost;
      if (p.touch) {
        c += kHarmonic;
      } else if (p.fret > 0) {
        l = low ? std::min(low, p.fret) : p.fret;
        h = std::max(high, p.fret);
        if (h - l > kHandSpan) continue;
        c += kFrettedNote + kPerFret * p.fret;
      }
      w.at[i] = p;
      self(self, i + 1, used | (1u << p.string), l, h, c);
    }
  };
  walk(walk, 0, 0, 0, 0, 0.0);
  const size_t keep = std::min(ways.size(), kWaysKept);
  std::partial_sort(ways.begin(), ways.begin() + static_cast<std::ptrdiff_t>(keep), ways.end(),
                    [](const Way& a, const Way& b) { return a.cost < b.cost; });
  ways.resize(keep);
  return ways;
}

// What the best path into a way carries forward: where the hand is, and
// for each string until when its last note rings and which fret the hand
// holds for it meanwhile.
struct PathEnd {
  double cost = std::numeric_limits<double>::infinity();
  size_t from = 0;
  int32_t hand = 0;       // fret under the first finger; 0 before anything is fretted
  uint32_t released = 0;  // strings whose notes the hand let go here, by bit
  std::array<int32_t, kStringCount + 1> ringsUntil{};  // the note's own end
  std::array<int32_t, kStringCount + 1> heldFret{};    // 0: open, a harmonic, or nothing
  // Until the note's end, or with the strings left ringing until its
  // string is needed or let go.
  std::array<int32_t, kStringCount + 1> heldUntil{};
};

// How the hand takes a chord while notes struck before it still ring: where
// it goes, which of them it lets go (damps), and what that costs.
struct Grip {
  double cost = std::numeric_limits<double>::infinity();
  int32_t hand = 0;
  uint32_t released = 0;
};

// The hand from `hand` (0 before anything is fretted) to the chord's way,
// keeping under its fingers every fretted note still ringing from before
// that it can: all of them if one hand holds them with the chord, else the
// cheapest to let go. Letting go of every one is always possible, as the
// way alone fits the hand.
Grip GripFor(const Way& way, size_t n, const PathEnd& from, int32_t now, int32_t hand) {
  std::array<Placement, kStringCount> at = way.at;
  uint32_t struck = 0;
  for (size_t i = 0; i < n; ++i) struck |= 1u << way.at[i].string;
  std::array<int32_t, kStringCount> held{};  // strings
  size_t heldCount = 0;
  for (int32_t s = 1; s <= kStringCount; ++s) {
    if (!(struck & (1u << s)) && from.heldUntil[s] > now && from.heldFret[s] > 0)
      held[heldCount++] = s;
  }
  Grip best;
  // Subsets of the held notes to keep, all of them first.
  const uint32_t all = (1u << heldCount) - 1;
  for (uint32_t keep = all;; --keep) {
    int32_t low = way.low, high = way.high;
    size_t count = n;
    double cost = 0;
    uint32_t released = 0;
    for (size_t h = 0; h < heldCount; ++h) {
      const int32_t s = held[h], f = from.heldFret[s];
      if (keep & (1u << h)) {
        low = low ? std::min(low, f) : f;
        high = std::max(high, f);
        at[count++] = {s, f, 0};
      } else {
        released |= 1u << s;
        cost += from.ringsUntil[s] > now ? kCutRinging : kDampRinging;
      }
    }
    if (high - low <= kHandSpan && (keep == 0 || FingersNeeded(at, count) <= kFingers)) {
      int32_t to = hand;
      if (low) {
        // The hand moves as little as it must; the first fretted chord
        // finds it as low as it can be.
        to = HandFor(hand, low, high);
        if (hand && to != hand) cost += kHandShift + kHandMove * std::abs(to - hand);
        if (high - low >= kHandSpan && way.high - way.low < kHandSpan) cost += kStretch;
      }
      if (cost < best.cost) best = {cost, to, released};
      // Keeping every note costs nothing to let go: nothing beats it.
      if (keep == all) break;
    }
    if (keep == 0) break;
  }
  return best;
}

std::string Named(const TimedNote& n) { return NoteName(n.note); }

}  // namespace

int32_t MaxFret(int32_t s) {
  static const std::array<int32_t, kStringCount + 1> limits = [] {
    std::array<int32_t, kStringCount + 1> out{};
    const float invLn2 = StoredInvLn2();
    for (int32_t s = 1; s <= kStringCount; ++s) {
      int32_t f = 0;
      while (f < kHandReach && FretIsStable(s, f + 1, invLn2)) ++f;
      out[s] = f;
    }
    return out;
  }();
  return limits[s];
}

OctaveFold FoldIntoReach(int32_t note, bool harmonics) {
  constexpr int32_t kLowest = 12;  // E2, the low string open
  const auto playable = [&](int32_t n) {
    return !Candidates(n).empty() || (harmonics && !HarmonicCandidates(n).empty());
  };
  OctaveFold fold{note, {}};
  while (fold.note < kLowest) fold.note += 12;
  while (!playable(fold.note)) fold.note -= 12;
  if (fold.note > note) {
    fold.what = NoteName(note) + " lies below the low E string; played " + NoteName(fold.note);
  } else if (fold.note < note) {
    fold.what = NoteName(note) + " lies above the strings' frets" +
                (harmonics ? " and their harmonics" : "") + "; played " + NoteName(fold.note);
  }
  return fold;
}

int32_t HandFor(int32_t hand, int32_t low, int32_t high) {
  // Four fingers cover four frets from the first finger's; a chord over
  // the whole span stretches the hand, the first finger on its lowest fret.
  const int32_t lowest = std::min(low, std::max(1, high - (kHandSpan - 1)));
  return std::clamp(hand ? hand : 1, lowest, low);
}

int32_t HarmonicTouchFor(int32_t s, int32_t note) {
  for (const int32_t t : kTouches) {
    if (SoundingNote(s, 0, t) == note) return t;
  }
  return 0;
}

Fingering ChooseFingering(std::vector<TimedNote> notes, bool letRing, int32_t together) {
  Fingering result;
  const auto warn = [&](const TimedNote& n, std::string what) {
    result.warnings.push_back({n.source, std::move(what)});
  };
  // Each note's places, after any octave move.
  const auto placesOf = [](int32_t note) {
    std::vector<Placement> p = Candidates(note);
    return p.empty() ? HarmonicCandidates(note) : p;
  };
  for (TimedNote& n : notes) {
    OctaveFold fold = FoldIntoReach(n.note, true);
    n.note = fold.note;
    if (!fold.what.empty()) warn(n, std::move(fold.what));
  }
  std::stable_sort(notes.begin(), notes.end(), [](const TimedNote& a, const TimedNote& b) {
    return a.on != b.on ? a.on < b.on : a.note < b.note;
  });
  std::vector<std::vector<Placement>> places(notes.size());
  for (size_t i = 0; i < notes.size(); ++i) places[i] = placesOf(notes[i].note);

  // Chords: notes struck together, each pitch once, six at most.
  std::vector<Chord> chords;
  for (size_t i = 0; i < notes.size(); ++i) {
    const TimedNote& n = notes[i];
    const auto joins = [&](const Chord& c) {
      if (n.on == c.on) return true;
      if (together <= 0 || n.on - c.last > together || c.notes.size() >= kStringCount) return false;
      return std::all_of(c.notes.begin(), c.notes.end(),
                         [&](size_t j) { return notes[j].off > n.on; });
    };
    if (chords.empty() || !joins(chords.back())) chords.push_back({{}, {}, n.on, i, n.on});
    Chord& c = chords.back();
    c.last = n.on;
    const auto same = std::find_if(c.notes.begin(), c.notes.end(),
                                   [&](size_t j) { return notes[j].note == n.note; });
    if (same != c.notes.end()) {
      TimedNote& kept = notes[*same];
      warn(n, Named(n) + " struck twice at once; played once");
      kept.off = std::max(kept.off, n.off);
      kept.sustain = std::max(kept.sustain, n.sustain);
      kept.amplitude = std::max(kept.amplitude, n.amplitude);
      continue;
    }
    c.notes.push_back(i);
  }
  for (Chord& c : chords) {
    std::stable_sort(c.notes.begin(), c.notes.end(),
                     [&](size_t a, size_t b) { return notes[a].note < notes[b].note; });
    // More notes than strings, or no way to hold them: the inner voices go
    // first, then the bass; the melody stays.
    for (;;) {
      if (c.notes.size() <= kStringCount) {
        std::vector<std::vector<Placement>> options;
        for (const size_t i : c.notes) options.push_back(places[i]);
        c.ways = Ways(options);
        if (!c.ways.empty()) break;
      }
      const size_t drop = c.notes.size() >= 3 ? c.notes.size() / 2 : 0;
      const TimedNote& n = notes[c.notes[drop]];
      warn(n, Named(n) + " left out: the chord " +
                  (c.notes.size() > kStringCount ? "has more notes than there are strings"
                                                 : "cannot be held by one hand on six strings"));
      c.notes.erase(c.notes.begin() + static_cast<std::ptrdiff_t>(drop));
    }
  }

  // The shortest path through the chords' ways.
  std::vector<std::vector<PathEnd>> ends(chords.size());
  for (size_t k = 0; k < chords.size(); ++k) {
    const Chord& c = chords[k];
    const int32_t now = c.on;
    ends[k].resize(c.ways.size());
    for (size_t w = 0; w < c.ways.size(); ++w) {
      const Way& way = c.ways[w];
      PathEnd& best = ends[k][w];
      const size_t froms = k == 0 ? 1 : ends[k - 1].size();
      for (size_t j = 0; j < froms; ++j) {
        const PathEnd start{};
        const PathEnd& from = k == 0 ? start : ends[k - 1][j];
        const Grip grip = GripFor(way, c.notes.size(), from, now, from.hand);
        double cost = (k == 0 ? 0.0 : from.cost) + way.cost + grip.cost;
        cost += kHandHeight * grip.hand;
        for (size_t i = 0; i < c.notes.size(); ++i) {
          if (from.ringsUntil[way.at[i].string] > notes[c.notes[i]].on) cost += kCutRinging;
        }
        if (cost < best.cost) {
          best = from;
          best.cost = cost;
          best.from = j;
          best.hand = grip.hand;
          best.released = grip.released;
          for (int32_t s = 1; s <= kStringCount; ++s) {
            if (!(grip.released & (1u << s))) continue;
            best.heldUntil[s] = now;
            best.ringsUntil[s] = std::min(best.ringsUntil[s], now);
          }
          for (size_t i = 0; i < c.notes.size(); ++i) {
            const Placement& p = way.at[i];
            const TimedNote& n = notes[c.notes[i]];
            best.ringsUntil[p.string] = n.off;
            best.heldFret[p.string] = p.touch ? 0 : p.fret;
            best.heldUntil[p.string] =
                letRing ? std::numeric_limits<int32_t>::max() : std::max(n.off, n.sustain);
          }
        }
      }
    }
  }
  if (chords.empty()) return result;

  // Back along the path: each chord's way.
  std::vector<size_t> chosen(chords.size());
  size_t w = 0;
  for (size_t i = 1; i < ends.back().size(); ++i) {
    if (ends.back()[i].cost < ends.back()[w].cost) w = i;
  }
  for (size_t k = chords.size(); k-- > 0;) {
    chosen[k] = w;
    w = ends[k][w].from;
  }
  // Forward along it: each note's string, where that string is next
  // plucked, and the notes the hand lets go.
  std::array<std::ptrdiff_t, kStringCount + 1> last;
  last.fill(-1);
  // By fingered note: its string's next pluck or the hand letting it go.
  std::vector<std::optional<int32_t>> stop;
  std::vector<std::pair<size_t, size_t>> letGo;  // fingered note, chord
  for (size_t k = 0; k < chords.size(); ++k) {
    const Chord& c = chords[k];
    const Way& way = c.ways[chosen[k]];
    const uint32_t released = ends[k][chosen[k]].released;
    for (int32_t s = 1; s <= kStringCount; ++s) {
      if (!(released & (1u << s))) continue;
      const size_t before = static_cast<size_t>(last[s]);
      stop[before] = c.on;
      letGo.push_back({before, k});
      last[s] = -1;  // the string is free
    }
    for (size_t i = 0; i < c.notes.size(); ++i) {
      const TimedNote& n = notes[c.notes[i]];
      const int32_t s = way.at[i].string;
      if (last[s] >= 0) {
        TimedNote& before = result.notes[static_cast<size_t>(last[s])].note;
        if (before.off > n.on) {
          warn(before, Named(before) + " cut short on string " + std::to_string(s) + " by " +
                           Named(n) + ": the string is needed");
          before.off = n.on;
        }
        stop[static_cast<size_t>(last[s])] = n.on;
      }
      last[s] = static_cast<std::ptrdiff_t>(result.notes.size());
      result.notes.push_back({n, way.at[i], k});
      stop.push_back(std::nullopt);
    }
  }
  int32_t end = 0;
  for (const FingeredNote& f : result.notes) end = std::max(end, f.note.off);

  // A note let go before its end is warned where the hand lets it go; the
  // notes left ringing past their ends, once for all.
  size_t damped = 0, dampedWarning = 0;
  for (const auto& [i, k] : letGo) {
    TimedNote& n = result.notes[i].note;
    const bool early = n.off > *stop[i];
    if (!early && damped++ > 0) continue;
    if (!early) dampedWarning = result.warnings.size();
    const Chord& c = chords[k];
    std::string chord;
    for (const size_t j : c.notes) {
      if (!chord.empty()) chord += ' ';
      chord += Named(notes[j]);
    }
    warn(notes[c.first], Named(n) + (early ? "" : " left ringing") + " on string " +
                             std::to_string(result.notes[i].at.string) + " (fret " +
                             std::to_string(result.notes[i].at.fret) + ") let go for " + chord +
                             ": one hand cannot hold them together");
    if (early) n.off = *stop[i];
  }
  if (damped > 1) {
    result.warnings[dampedWarning].what +=
        "; " + std::to_string(damped - 1) + " more notes left ringing are let go later";
  }
  // Each string left ringing rings until it is plucked again or let go, or
  // the end (the last note's, or its sustain's).
  for (size_t i = 0; i < result.notes.size(); ++i) {
    TimedNote& n = result.notes[i].note;
    if (letRing) {
      n.off = stop[i].value_or(end);
    } else if (n.sustain > n.off) {
      n.off = std::min(n.sustain, stop[i].value_or(n.sustain));
    }
  }
  std::stable_sort(
      result.warnings.begin(), result.warnings.end(),
      [](const FingeringWarning& a, const FingeringWarning& b) { return a.source < b.source; });
  return result;
}

}  // namespace zelvanor
