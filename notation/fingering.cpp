#include "notation/fingering.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>

#include "notation/chord_step.h"
#include "score/pitch.h"
#include "synth/strings.h"

namespace zelvanor {
namespace {

struct Chord {
  std::vector<size_t> notes;  // indexes into the note list, low to high
  std::vector<Way> ways;
  int32_t on = 0;    // where its first note is struck
  size_t first = 0;  // that note, whose source the chord's warnings name
  int32_t last = 0;  // where its last note is struck
};

// What the best path into a way carries forward: the hand's state, and
// the way before it.
struct PathEnd {
  double cost = std::numeric_limits<double>::infinity();
  size_t from = 0;
  uint32_t released = 0;  // strings whose notes the hand let go here, by bit
  HandState state;
};

std::string Named(const TimedNote& n) { return NoteName(n.note); }

}  // namespace

OctaveFold FoldIntoReach(int32_t note, bool harmonics) {
  OctaveFold fold{FoldedNote(note, harmonics), {}};
  if (fold.note > note) {
    fold.what = NoteName(note) + " lies below the low E string; played " + NoteName(fold.note);
  } else if (fold.note < note) {
    fold.what = NoteName(note) + " lies above the strings' frets" +
                (harmonics ? " and their harmonics" : "") + "; played " + NoteName(fold.note);
  }
  return fold;
}

Fingering ChooseFingering(std::vector<TimedNote> notes, bool letRing, int32_t together) {
  Fingering result;
  const auto warn = [&](const TimedNote& n, std::string what) {
    result.warnings.push_back({n.source, std::move(what)});
  };
  for (TimedNote& n : notes) {
    OctaveFold fold = FoldIntoReach(n.note, true);
    n.note = fold.note;
    if (!fold.what.empty()) warn(n, std::move(fold.what));
  }
  std::stable_sort(notes.begin(), notes.end(), [](const TimedNote& a, const TimedNote& b) {
    return a.on != b.on ? a.on < b.on : a.note < b.note;
  });
  // Each note's places, after any octave move.
  std::vector<Places> places(notes.size());
  for (size_t i = 0; i < notes.size(); ++i) places[i] = PlacesOf(notes[i].note);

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
  std::vector<Way> ways(kMostWays);
  for (Chord& c : chords) {
    std::stable_sort(c.notes.begin(), c.notes.end(),
                     [&](size_t a, size_t b) { return notes[a].note < notes[b].note; });
    // More notes than strings, or no way to hold them: the inner voices go
    // first, then the bass; the melody stays.
    for (;;) {
      if (c.notes.size() <= kStringCount) {
        std::array<Places, kStringCount> options;
        for (size_t i = 0; i < c.notes.size(); ++i) options[i] = places[c.notes[i]];
        const size_t kept = Ways({options.data(), c.notes.size()}, std::span<Way, kMostWays>(ways));
        c.ways.assign(ways.begin(), ways.begin() + static_cast<std::ptrdiff_t>(kept));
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
    // The chord's notes: where each is struck, rings until, and is held until.
    std::array<int32_t, kStringCount> ons{}, rings{}, holds{};
    const size_t n = c.notes.size();
    for (size_t i = 0; i < n; ++i) {
      const TimedNote& note = notes[c.notes[i]];
      ons[i] = note.on;
      rings[i] = note.off;
      holds[i] = letRing ? std::numeric_limits<int32_t>::max() : std::max(note.off, note.sustain);
    }
    for (size_t w = 0; w < c.ways.size(); ++w) {
      const Way& way = c.ways[w];
      PathEnd& best = ends[k][w];
      const size_t froms = k == 0 ? 1 : ends[k - 1].size();
      for (size_t j = 0; j < froms; ++j) {
        const PathEnd start{};
        const PathEnd& from = k == 0 ? start : ends[k - 1][j];
        const ChordStep step =
            StepTo(k == 0 ? 0.0 : from.cost, way, {ons.data(), n}, from.state, now);
        if (step.cost < best.cost) {
          best = from;
          best.cost = step.cost;
          best.from = j;
          best.released = step.released;
          TakeStep(best.state, way, step, now, {rings.data(), n}, {holds.data(), n});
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
