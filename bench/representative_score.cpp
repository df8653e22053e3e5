/*
 * Builds a byte score shaped like the piece: a fixed-seed generator picks 256 distinct ticks from
 * 0 to 788, makes set counts of fret, touch and pluck records for each string, shuffles them and
 * deals them over the ticks, then sorts them and packs each into four bytes. With the seed fixed,
 * every run gives the same bytes.
 */
#include "bench/representative_score.h"

#include <algorithm>

#include "score/song.h"
#include "synth/strings.h"

namespace zelvanor {
namespace {

// A small fixed generator, so the score is the same on every platform.
struct Lcg {
  uint32_t state = 20240613u;
  uint32_t Next(uint32_t bound) {
    state = state * 1664525u + 1013904223u;
    // Drops the low eight bits, whose cycles are short in a power-of-two generator, then reduces
    // to 0..bound-1.
    return (state >> 8) % bound;
  }
};

struct Record {
  int32_t tick;
  int kind;  // 0 fret, 1 touch, 2 pluck: the order within a tick
  int32_t string;
  uint8_t param;
};

}  // namespace

std::vector<uint8_t> RepresentativeScore() {
  constexpr int32_t kLastTick = 788;
  constexpr int kTicks = 256;
  // Records per string 1..6 of each kind, as in the piece.
  const int frets[kStringCount] = {59, 83, 62, 36, 39, 37};
  const int touches[kStringCount] = {8, 4, 4, 4, 16, 18};
  const int plucks[kStringCount] = {36, 54, 34, 21, 33, 29};
  const uint8_t touchPoints[] = {1, 2, 3, 5, 6, 8, 9};
  Lcg rng;

  // Ticks 0 and 788 are always present, so the score spans its full length; Next(787) gives
  // 0..786, so new ticks fall in 1..787.
  std::vector<int32_t> ticks = {0, kLastTick};
  while (static_cast<int>(ticks.size()) < kTicks) {
    const int32_t t = 1 + static_cast<int32_t>(rng.Next(kLastTick - 1));
    if (std::find(ticks.begin(), ticks.end(), t) == ticks.end()) ticks.push_back(t);
  }
  std::sort(ticks.begin(), ticks.end());

  std::vector<Record> recs;
  int mutes = 122, clearTouches = 27;
  for (int s = 1; s <= kStringCount; ++s) {
    for (int i = 0; i < frets[s - 1]; ++i) {
      // The frets total 316, so a 122-in-316 chance gives about 122 mutes, never more.
      const bool mute = mutes > 0 && rng.Next(316) < 122;
      mutes -= mute;
      recs.push_back({0, 0, s, static_cast<uint8_t>(mute ? kMuteFret : rng.Next(12))});
    }
    for (int i = 0; i < touches[s - 1]; ++i) {
      const bool clear = clearTouches > 0 && rng.Next(54) < 27;
      clearTouches -= clear;
      recs.push_back({0, 1, s, clear ? uint8_t{0} : touchPoints[rng.Next(7)]});
    }
    for (int i = 0; i < plucks[s - 1]; ++i) {
      const uint32_t point = 1 + rng.Next(7), amplitude = 1 + rng.Next(7);
      // Point goes in the high nibble and amplitude in the low one: point 3, amplitude 6 gives 54.
      recs.push_back({0, 2, s, static_cast<uint8_t>(point * 16 + amplitude)});
    }
  }
  // Shuffle, then deal the records over the ticks, at most one pluck per
  // string and tick; string 4 keeps one tuning through the bend.
  for (size_t i = recs.size() - 1; i > 0; --i) std::swap(recs[i], recs[rng.Next(i + 1)]);
  std::vector<int> load(kTicks, 0);
  for (size_t i = 0; i < recs.size(); ++i) {
    Record& r = recs[i];
    // Each record starts at tick index i mod 256 and walks forward, wrapping, until a tick is
    // under its load of 9 and no rule refuses it.
    for (int k = static_cast<int>(i % kTicks);; k = (k + 1) % kTicks) {
      const int32_t t = ticks[k];
      const bool clash = std::any_of(recs.begin(), recs.begin() + i, [&](const Record& o) {
        return o.tick == t && o.string == r.string && o.kind == 2 && r.kind == 2;
      });
      const bool inBend = r.string == 4 && r.kind == 0 && t >= 47 && t < 114;
      if (load[k] < 9 && !clash && !inBend) {
        r.tick = t;
        ++load[k];
        break;
      }
    }
  }
  // Stable, so records of one tick and kind keep their shuffled order; within a tick, frets come
  // before touches and touches before plucks.
  std::stable_sort(recs.begin(), recs.end(), [](const Record& a, const Record& b) {
    return a.tick != b.tick ? a.tick < b.tick : a.kind < b.kind;
  });

  std::vector<uint8_t> bytes;
  for (const Record& r : recs) {
    // A pluck on string 3 gives 2*8+3 = 19; the tick follows low byte first.
    const uint8_t cmd = static_cast<uint8_t>(r.kind * 8 + r.string);
    bytes.push_back(static_cast<uint8_t>(r.tick & 0xFF));
    bytes.push_back(static_cast<uint8_t>(r.tick >> 8));
    bytes.push_back(cmd);
    bytes.push_back(r.param);
  }
  return bytes;
}

}  // namespace zelvanor
