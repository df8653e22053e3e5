#include "notation/transpose.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>

#include "score/pitch.h"
#include "synth/strings.h"

namespace zelvanor {
namespace {

bool OnString(const SongEvent& e) {
  const int32_t s = StringOf(e.Cmd);
  return KindOf(e.Cmd) != CmdKind::None && s >= 1 && s <= kStringCount;
}

// A fret held on one string and what follows it there until the next fret.
struct Hold {
  int32_t string = 0;
  std::optional<size_t> fretAt;  // none: the string's first, unfretted fret 0
  int32_t fret = 0;
  std::vector<size_t> members;  // plucks, touches and the closing mute
  int32_t start = 0, end = 0;   // ticks
  bool touched = false;
  bool plucked = false;

  // The index of its first record: its fret, or for the open string before
  // any fret (kept only when plucked) its first pluck.
  size_t First() const { return fretAt ? *fretAt : members.front(); }
};

std::vector<Hold> Holds(std::span<const SongEvent> records) {
  std::vector<Hold> holds;
  std::array<std::optional<Hold>, kStringCount + 1> cur;
  std::array<int32_t, kStringCount + 1> touch{};
  for (int32_t s = 1; s <= kStringCount; ++s) {
    cur[s] = Hold();
    cur[s]->string = s;
  }
  int32_t last = 0;
  auto close = [&](int32_t s, int32_t tick) {
    // The open string before its first fret matters only where it is plucked.
    if (cur[s] && (cur[s]->fretAt || cur[s]->plucked)) {
      cur[s]->end = tick;
      holds.push_back(*cur[s]);
    }
    cur[s].reset();
  };
  for (size_t i = 0; i < records.size(); ++i) {
    const SongEvent& e = records[i];
    last = std::max<int32_t>(last, e.Time);
    if (!OnString(e)) continue;
    const int32_t s = StringOf(e.Cmd);
    switch (KindOf(e.Cmd)) {
      case CmdKind::Fret:
        if (cur[s] && IsDeadNote(e.Param)) cur[s]->members.push_back(i);
        close(s, e.Time);
        if (!IsDeadNote(e.Param)) {
          cur[s] = Hold();
          *cur[s] = {s, i, e.Param, {}, e.Time, 0, touch[s] != 0, false};
        }
        break;
      case CmdKind::Harmonic:
        touch[s] = e.Param;
        if (cur[s]) {
          cur[s]->members.push_back(i);
          cur[s]->touched = true;
        }
        break;
      case CmdKind::Pluck:
        if (cur[s]) {
          if (!cur[s]->fretAt && !cur[s]->plucked) cur[s]->start = e.Time;
          cur[s]->members.push_back(i);
          cur[s]->plucked = true;
        }
        break;
      case CmdKind::None:
        break;
    }
  }
  for (int32_t s = 1; s <= kStringCount; ++s) close(s, last);
  std::sort(holds.begin(), holds.end(),
            [](const Hold& a, const Hold& b) { return a.First() < b.First(); });
  return holds;
}

// Whether string s is free for a note whose first record is `first` and
// which lasts until tick `end`: silent and untouched when it starts, no
// record of its own until it ends, and fretted afresh after it, so that
// nothing it plays later changes.
bool IsFree(std::span<const SongEvent> records, int32_t s, size_t first, int32_t end) {
  bool muted = false, ringing = false;
  int32_t touch = 0;
  for (size_t j = 0; j < records.size(); ++j) {
    const SongEvent& e = records[j];
    if (!OnString(e) || StringOf(e.Cmd) != s) continue;
    if (j >= first) {
      return e.Time > end && KindOf(e.Cmd) == CmdKind::Fret;
    }
    switch (KindOf(e.Cmd)) {
      case CmdKind::Fret:
        muted = IsDeadNote(e.Param);
        if (muted) ringing = false;
        break;
      case CmdKind::Harmonic:
        touch = e.Param;
        break;
      case CmdKind::Pluck:
        ringing = !muted;
        break;
      case CmdKind::None:
        break;
    }
  }
  return !ringing && touch == 0;
}

}  // namespace

Rearranged Transpose(std::span<const SongEvent> records, int32_t semitones) {
  Rearranged out;
  std::vector<SongEvent> moved(records.begin(), records.end());
  std::vector<std::pair<size_t, SongEvent>> added;  // fret records to add before an index
  const float invLn2 = StoredInvLn2();
  for (const Hold& h : Holds(records)) {
    const size_t first = h.First();
    const int32_t pitch = kOpenNote[h.string] + h.fret + semitones;
    auto fits = [&](int32_t s) {
      const int32_t f = pitch - kOpenNote[s];
      return f >= 0 && f <= HighestStableFret(s, invLn2);
    };
    int32_t to = h.string;
    if (!fits(to)) {
      to = 0;
      for (int32_t d = 1; d < kStringCount && !to && !h.touched; ++d) {
        for (const int32_t s : {h.string - d, h.string + d}) {
          if (!to && s >= 1 && s <= kStringCount && fits(s) && IsFree(moved, s, first, h.end)) {
            to = s;
          }
        }
      }
    }
    if (!to) {
      std::string rule = "fret " + std::to_string(h.fret) + " on string " +
                         std::to_string(h.string) + " would become fret " +
                         std::to_string(h.fret + semitones) + ", outside the string's frets 0 to " +
                         std::to_string(HighestStableFret(h.string, invLn2));
      rule += h.touched ? ", and a note under a harmonic touch stays on its string"
                        : ", and no other string is free for " + NoteName(pitch) + " from tick " +
                              std::to_string(h.start) + " to " + std::to_string(h.end);
      out.errors.push_back({first, rule});
      continue;
    }
    const uint8_t fret = static_cast<uint8_t>(pitch - kOpenNote[to]);
    for (const size_t m : h.members) {
      moved[m].Cmd = static_cast<uint8_t>((moved[m].Cmd & ~7) | to);
    }
    if (h.fretAt) {
      moved[*h.fretAt] = {records[*h.fretAt].Time, FretCmd(to), fret};
    } else if (fret != 0) {
      added.push_back({first, {records[first].Time, FretCmd(to), fret}});
    }
  }
  std::sort(out.errors.begin(), out.errors.end(),
            [](const RecordTrouble& a, const RecordTrouble& b) { return a.index < b.index; });
  size_t next = 0;
  std::sort(added.begin(), added.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  for (size_t i = 0; i < moved.size(); ++i) {
    for (; next < added.size() && added[next].first == i; ++next) {
      out.records.push_back(added[next].second);
      out.from.push_back(std::nullopt);
    }
    out.records.push_back(moved[i]);
    out.from.push_back(i);
  }
  return out;
}

Rearranged Stretch(std::span<const SongEvent> records, double factor,
                   const std::function<std::string(size_t)>& name) {
  Rearranged out;
  struct Last {
    size_t index;
    int32_t was, now;  // ticks
  };
  std::array<std::optional<Last>, 8> last;  // per string
  for (size_t i = 0; i < records.size(); ++i) {
    SongEvent e = records[i];
    const double scaled = std::nearbyint(static_cast<double>(e.Time) * factor);
    if (scaled < -32768 || scaled > 32767) {
      char rule[120];
      std::snprintf(rule, sizeof rule, "tick %d would become tick %.0f, past the last tick 32767",
                    e.Time, scaled);
      if (scaled < 0) {
        std::snprintf(rule, sizeof rule,
                      "tick %d would become tick %.0f, before the first tick -32768", e.Time,
                      scaled);
      }
      out.errors.push_back({i, rule});
      continue;
    }
    const int32_t tick = static_cast<int32_t>(scaled);
    const int32_t s = StringOf(e.Cmd);
    if (KindOf(e.Cmd) != CmdKind::None) {
      if (last[s] && last[s]->was != e.Time && last[s]->now == tick) {
        out.warnings.push_back({i, "tick " + std::to_string(e.Time) + " and tick " +
                                       std::to_string(last[s]->was) + " (" + name(last[s]->index) +
                                       ") on string " + std::to_string(s) + " both land on tick " +
                                       std::to_string(tick) +
                                       "; they now take effect together, in stored order"});
      }
      last[s] = Last{i, e.Time, tick};
    }
    e.Time = static_cast<int16_t>(tick);
    out.records.push_back(e);
    out.from.push_back(i);
  }
  return out;
}

}  // namespace zelvanor
