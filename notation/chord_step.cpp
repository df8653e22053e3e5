#include "notation/chord_step.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "score/pitch.h"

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

// The touch that sounds each harmonic above the open string, the node far
// from the bridge where the pluck happens: octave, twelfth, two octaves,
// two octaves and a fifth.
constexpr std::array<int32_t, 4> kTouches = {6, 8, 9, 10};

Places FrettedPlaces(int32_t note) {
  Places out;
  for (int32_t s = 1; s <= kStringCount; ++s) {
    const int32_t f = note - kOpenNote[s];
    if (f >= 0 && f <= MaxFret(s)) out.at[out.count++] = {s, f, 0};
  }
  return out;
}

Places HarmonicPlaces(int32_t note) {
  Places out;
  for (int32_t s = 1; s <= kStringCount; ++s) {
    if (const int32_t t = HarmonicTouchFor(s, note)) out.at[out.count++] = {s, 0, t};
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
Grip GripFor(const Way& way, size_t n, const HandState& from, int32_t now, int32_t hand) {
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

Places PlacesOf(int32_t note) {
  const Places fretted = FrettedPlaces(note);
  return fretted.count ? fretted : HarmonicPlaces(note);
}

int32_t FoldedNote(int32_t note, bool harmonics) {
  constexpr int32_t kLowest = 12;  // E2, the low string open
  const auto playable = [&](int32_t n) {
    return FrettedPlaces(n).count || (harmonics && HarmonicPlaces(n).count);
  };
  while (note < kLowest) note += 12;
  while (!playable(note)) note -= 12;
  return note;
}

size_t Ways(std::span<const Places> options, std::span<Way, kMostWays> all) {
  size_t count = 0;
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
      all[count++] = w;
      return;
    }
    for (const Placement& p : options[i].All()) {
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
  // Each note on its own string: no more than kMostWays ways, however many
  // places each has.
  if (n > kStringCount) return 0;
  walk(walk, 0, 0, 0, 0, 0.0);
  const size_t keep = std::min(count, kWaysKept);
  std::partial_sort(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(keep),
                    all.begin() + static_cast<std::ptrdiff_t>(count),
                    [](const Way& a, const Way& b) { return a.cost < b.cost; });
  return keep;
}

ChordStep StepTo(double before, const Way& way, std::span<const int32_t> ons, const HandState& from,
                 int32_t now) {
  const Grip grip = GripFor(way, ons.size(), from, now, from.hand);
  double cost = before + way.cost + grip.cost;
  cost += kHandHeight * grip.hand;
  for (size_t i = 0; i < ons.size(); ++i) {
    if (from.ringsUntil[way.at[i].string] > ons[i]) cost += kCutRinging;
  }
  return {cost, grip.hand, grip.released};
}

void TakeStep(HandState& state, const Way& way, const ChordStep& step, int32_t now,
              std::span<const int32_t> ringsUntil, std::span<const int32_t> heldUntil) {
  state.hand = step.hand;
  for (int32_t s = 1; s <= kStringCount; ++s) {
    if (!(step.released & (1u << s))) continue;
    state.heldUntil[s] = now;
    state.ringsUntil[s] = std::min(state.ringsUntil[s], now);
  }
  for (size_t i = 0; i < ringsUntil.size(); ++i) {
    const Placement& p = way.at[i];
    state.ringsUntil[p.string] = ringsUntil[i];
    state.heldFret[p.string] = p.touch ? 0 : p.fret;
    state.heldUntil[p.string] = heldUntil[i];
  }
}

}  // namespace zelvanor
