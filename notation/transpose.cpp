#include "notation/transpose.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <optional>
#include <set>

#include "notation/fingering.h"
#include "score/pitch.h"
#include "score/text_score.h"
#include "synth/strings.h"

namespace zelvanor {
namespace {

// The string record i acts on: a fret, touch, pluck or bend of strings 1
// to 6; 0 for any other record.
int32_t StringOfRecord(const Song& song, size_t i) {
  const SongEvent& e = song.Events[i];
  const int32_t s = StringOf(e.Cmd);
  const bool acts = KindOf(e.Cmd) != CmdKind::None || IsBendRecord(song, i);
  return acts && s >= 1 && s <= kStringCount ? s : 0;
}

// A fret held on one string and what follows it there until the next fret.
struct Hold {
  int32_t string = 0;
  std::optional<size_t> fretAt;  // none: the string's first, unfretted fret 0
  int32_t fret = 0;
  std::vector<size_t> members;  // plucks, touches, bends and the closing mute
  int32_t at = 0;               // the sample of its fret record, or of its first pluck
  bool touched = false;
  bool ringingBefore = false;     // the string rang when its fret came
  std::optional<size_t> endedBy;  // the next fret record on its string
  int32_t bendUp = 0;             // the most cents the string is bent up by while it lasts
  bool struck = false;            // plucked yet
  size_t First() const { return fretAt ? *fretAt : members.front(); }
  bool Plucked(std::span<const SongEvent> records) const {
    return std::any_of(members.begin(), members.end(),
                       [&](size_t m) { return KindOf(records[m].Cmd) == CmdKind::Pluck; });
  }
};

// The holds of each string in order; the open string before its first fret
// only where it is plucked.
std::vector<Hold> Holds(const Song& song) {
  const std::span<const SongEvent> records = song.Events;
  std::vector<Hold> holds;
  std::array<std::optional<Hold>, kStringCount + 1> cur;
  std::array<int32_t, kStringCount + 1> touch{}, bend{};
  std::array<bool, kStringCount + 1> ringing{}, muted{};
  for (int32_t s = 1; s <= kStringCount; ++s) {
    cur[s] = Hold();
    cur[s]->string = s;
  }
  auto close = [&](int32_t s, std::optional<size_t> by) {
    if (cur[s] && (cur[s]->fretAt || cur[s]->Plucked(records))) {
      cur[s]->endedBy = by;
      holds.push_back(std::move(*cur[s]));
    }
    cur[s].reset();
  };
  for (size_t i = 0; i < records.size(); ++i) {
    const SongEvent& e = records[i];
    const int32_t s = StringOfRecord(song, i);
    if (s == 0) continue;
    if (IsBendRecord(song, i)) {
      // A bend goes with the note it bends; the string keeps it after.
      bend[s] = song.Fine[i].Cents;
      if (cur[s]) {
        cur[s]->members.push_back(i);
        cur[s]->bendUp = std::max(cur[s]->bendUp, bend[s]);
      }
      continue;
    }
    switch (KindOf(e.Cmd)) {
      case CmdKind::Fret:
        if (IsDeadNote(e.Param)) {
          if (cur[s]) cur[s]->members.push_back(i);
          close(s, std::nullopt);
          ringing[s] = false;
          muted[s] = true;
        } else {
          close(s, i);
          cur[s] = Hold{s,
                        i,
                        e.Param,
                        {},
                        RecordSample(song, i),
                        touch[s] != 0,
                        ringing[s],
                        std::nullopt,
                        std::max(0, bend[s])};
          muted[s] = false;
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
          // The open string before its first fret starts where it is
          // first plucked, whatever touches or bends come before.
          if (!cur[s]->struck && !cur[s]->fretAt) {
            cur[s]->at = RecordSample(song, i);
            cur[s]->bendUp = std::max(cur[s]->bendUp, bend[s]);
          }
          cur[s]->struck = true;
          cur[s]->members.push_back(i);
        }
        ringing[s] = !muted[s];
        break;
      case CmdKind::None:
        break;
    }
  }
  for (int32_t s = 1; s <= kStringCount; ++s) close(s, std::nullopt);
  return holds;
}

// A note as transpose moves it: a hold, and the holds that change its pitch
// while it rings without a pluck of their own first (a slide, a hammer-on, a
// pull-off), which must stay on its string.
struct Group {
  int32_t string = 0;
  std::vector<Hold> holds;
  std::vector<int32_t> frets;  // each hold's fret after the move, on `to`
  int32_t to = 0;              // the string it is played on
  size_t first = 0, last = 0;  // its first and last record
  std::optional<size_t> endedBy;
  int32_t start = 0, end = 0;  // samples
  bool touched = false, plucked = false, leaves = false;
  int32_t octaves = 0;  // moved by whole octaves to be played at all
};

// The string, fret and stored order of every record the groups hold.
struct Strings {
  // Where each record stands among those of its string: twice its index,
  // one more for a record of the input, so that a record the change adds
  // goes just before the input's record of that index.
  static int64_t Key(size_t index, bool added = false) {
    return 2 * static_cast<int64_t>(index) + (added ? 0 : 1);
  }
  std::array<std::set<int64_t>, kStringCount + 1> frets, mutes, plucks, touches, bends;

  // The set of a record on a string; the only records of no kind on one
  // are bends.
  std::set<int64_t>& Of(const SongEvent& e, int32_t s) {
    if (KindOf(e.Cmd) == CmdKind::Harmonic) return touches[s];
    if (KindOf(e.Cmd) == CmdKind::Pluck) return plucks[s];
    if (KindOf(e.Cmd) == CmdKind::None) return bends[s];
    return IsDeadNote(e.Param) ? mutes[s] : frets[s];
  }

  // The first record on string s from `key` on: its key, and whether it
  // is a fret or a mute.
  std::optional<std::pair<int64_t, bool>> Next(int32_t s, int64_t key) const {
    std::optional<std::pair<int64_t, bool>> best;
    for (const auto* set : {&frets[s], &mutes[s], &plucks[s], &touches[s], &bends[s]}) {
      const auto it = set->lower_bound(key);
      if (it != set->end() && (!best || *it < best->first)) {
        best = {*it, set == &frets[s] || set == &mutes[s]};
      }
    }
    return best;
  }

  static std::optional<int64_t> Before(const std::set<int64_t>& set, int64_t key) {
    const auto it = set.lower_bound(key);
    if (it == set.begin()) return std::nullopt;
    return *std::prev(it);
  }

  // The last pluck before `key` when string s still rings from it then.
  std::optional<int64_t> RingingFrom(int32_t s, int64_t key) const {
    const auto pluck = Before(plucks[s], key), mute = Before(mutes[s], key);
    if (!pluck || (mute && *mute > *pluck)) return std::nullopt;
    // A pluck after a mute sounds only where a fret came between.
    if (mute && frets[s].upper_bound(*mute) == frets[s].lower_bound(*pluck)) return std::nullopt;
    return pluck;
  }

  // The finger's touch on string s just before `key` (touches never move).
  int32_t TouchBefore(std::span<const SongEvent> records, int32_t s, int64_t key) const {
    const auto t = Before(touches[s], key);
    return t ? records[static_cast<size_t>(*t / 2)].Param : 0;
  }
};

int32_t Pitch(const Hold& h, int32_t semitones) { return kOpenNote[h.string] + h.fret + semitones; }

class Transposer {
 public:
  Transposer(const Song& song, int32_t semitones)
      : song_(song), records_(song.Events), semitones_(semitones), invLn2_(StoredInvLn2()) {}

  Rearranged Run();

 private:
  void MakeGroups();
  // The fret of each hold on string `to`, or none where one falls outside
  // its frets (0 to `highest`).
  std::optional<std::vector<int32_t>> FretsOn(const Group& g, int32_t to, int32_t highest) const;
  void Move(Group& g, int32_t to, std::vector<int32_t> frets);
  // Whether the group can be played on string `to` from its first record to
  // its last: untouched, no record of another note then, and fretted or
  // muted afresh after it, so that nothing it plays later changes.
  bool IsFree(const Group& g, int32_t to) const;
  std::vector<size_t> Companions(size_t g) const;
  void Place(const std::vector<size_t>& passage);
  bool PlaceAlone(size_t g, int32_t preferred);
  bool Refinger(const std::vector<size_t>& passage, const Fingering& f);
  std::string Trouble(const Group& g) const;
  Rearranged Write();
  void KeepBends(Rearranged& out) const;
  int32_t Sample(size_t i) const { return RecordSample(song_, i); }

  const Song& song_;
  std::span<const SongEvent> records_;
  int32_t semitones_;
  float invLn2_;
  std::vector<Group> groups_;
  std::vector<size_t> groupOf_;                                 // by record; SIZE_MAX for none
  std::array<std::vector<size_t>, kStringCount + 1> byString_;  // groups in order of start
  Strings strings_;
  std::vector<RecordTrouble> errors_, warnings_;
};

void Transposer::MakeGroups() {
  groupOf_.assign(records_.size(), SIZE_MAX);
  std::array<std::optional<size_t>, kStringCount + 1> lastGroup;
  for (Hold& h : Holds(song_)) {
    const int32_t s = h.string;
    // A fret that changes the pitch of a ringing string, unless the string
    // is plucked again at that sample before anything else happens on it.
    const bool plucksAtOnce = !h.members.empty() && Sample(h.members.front()) == h.at &&
                              KindOf(records_[h.members.front()].Cmd) == CmdKind::Pluck;
    const bool slur = h.ringingBefore && !plucksAtOnce && lastGroup[s] &&
                      groups_[*lastGroup[s]].endedBy == h.fretAt;
    if (!slur) {
      lastGroup[s] = groups_.size();
      groups_.push_back(Group{});
      groups_.back().string = s;
    }
    Group& g = groups_[*lastGroup[s]];
    for (const size_t m : h.members) groupOf_[m] = *lastGroup[s];
    if (h.fretAt) groupOf_[*h.fretAt] = *lastGroup[s];
    g.touched = g.touched || h.touched;
    g.plucked = g.plucked || h.Plucked(records_);
    if (g.holds.empty()) {
      g.first = h.First();
      g.start = h.at;
    }
    g.last = h.members.empty() ? h.First() : h.members.back();
    g.endedBy = h.endedBy;
    g.holds.push_back(std::move(h));
  }
  int32_t last = 0;
  for (size_t i = 0; i < records_.size(); ++i) last = std::max(last, Sample(i));
  for (size_t i = 0; i < groups_.size(); ++i) {
    Group& g = groups_[i];
    g.to = g.string;
    // It rings until the next fret on its string, its mute, or the end.
    const SongEvent& closing = records_[g.last];
    g.end = g.endedBy ? Sample(*g.endedBy)
            : KindOf(closing.Cmd) == CmdKind::Fret && IsDeadNote(closing.Param)
                ? Sample(g.last)
                : std::max(last, Sample(g.last));
    const auto frets = FretsOn(g, g.string, HighestStableFret(g.string, invLn2_));
    g.leaves = !frets;
    g.frets = frets.value_or(std::vector<int32_t>(g.holds.size(), 0));
  }
  for (size_t i = 0; i < groups_.size(); ++i) byString_[groups_[i].string].push_back(i);
  for (std::vector<size_t>& list : byString_) {
    std::stable_sort(list.begin(), list.end(),
                     [&](size_t a, size_t b) { return groups_[a].start < groups_[b].start; });
  }
  for (size_t i = 0; i < records_.size(); ++i) {
    if (const int32_t s = StringOfRecord(song_, i))
      strings_.Of(records_[i], s).insert(Strings::Key(i));
  }
}

std::optional<std::vector<int32_t>> Transposer::FretsOn(const Group& g, int32_t to,
                                                        int32_t highest) const {
  std::vector<int32_t> out;
  for (const Hold& h : g.holds) {
    const int32_t f = Pitch(h, semitones_ + 12 * g.octaves) - kOpenNote[to];
    if (f < 0 || f > highest) return std::nullopt;
    // Its bends go with it, and must stay stable from the new fret too.
    if (h.bendUp > 0 && !BendIsStable(to, f, h.bendUp, invLn2_)) return std::nullopt;
    out.push_back(f);
  }
  return out;
}

void Transposer::Move(Group& g, int32_t to, std::vector<int32_t> frets) {
  const auto each = [&](auto&& f) {
    for (const Hold& h : g.holds) {
      if (h.fretAt) f(*h.fretAt);
      for (const size_t m : h.members) f(m);
    }
  };
  each([&](size_t i) { strings_.Of(records_[i], g.to).erase(Strings::Key(i)); });
  if (!g.holds.front().fretAt && g.to != g.string) {
    strings_.frets[g.to].erase(Strings::Key(g.first, true));
  }
  g.to = to;
  g.frets = std::move(frets);
  each([&](size_t i) { strings_.Of(records_[i], g.to).insert(Strings::Key(i)); });
  if (!g.holds.front().fretAt && g.to != g.string) {
    strings_.frets[g.to].insert(Strings::Key(g.first, true));
  }
}

bool Transposer::IsFree(const Group& g, int32_t to) const {
  const int64_t from = Strings::Key(g.first, true);
  if (strings_.TouchBefore(records_, to, from) != 0) return false;
  const auto next = strings_.Next(to, from);
  return !next || (next->second && next->first > Strings::Key(g.last));
}

// The notes that sound while a leaving note does, which a fingering of it
// must take into account, and may move: plucked, untouched, on other strings.
std::vector<size_t> Transposer::Companions(size_t i) const {
  std::vector<size_t> out;
  const Group& g = groups_[i];
  for (int32_t s = 1; s <= kStringCount; ++s) {
    if (s == g.string) continue;
    // A string's notes follow one another: those that start before this
    // one ends, back to the first that ends before it starts.
    const std::vector<size_t>& list = byString_[s];
    auto it = std::lower_bound(list.begin(), list.end(), g.end,
                               [&](size_t j, int32_t tick) { return groups_[j].start < tick; });
    while (it != list.begin()) {
      const Group& o = groups_[*--it];
      if (o.end <= g.start) break;
      if (o.plucked && !o.touched) out.push_back(*it);
    }
  }
  return out;
}

bool Transposer::PlaceAlone(size_t i, int32_t preferred) {
  Group& g = groups_[i];
  std::vector<int32_t> order;
  if (preferred) order.push_back(preferred);
  for (int32_t d = 1; d < kStringCount; ++d) {
    for (const int32_t s : {g.string - d, g.string + d}) {
      if (s >= 1 && s <= kStringCount && s != preferred) order.push_back(s);
    }
  }
  for (const int32_t s : order) {
    if (s == g.string) continue;
    if (auto frets = FretsOn(g, s, MaxFret(s)); frets && IsFree(g, s)) {
      Move(g, s, std::move(*frets));
      return true;
    }
  }
  return false;
}

// Every note of the passage where the fingering puts it; false, and nothing
// changed, where that leaves a note no free string.
bool Transposer::Refinger(const std::vector<size_t>& passage, const Fingering& f) {
  std::vector<std::pair<int32_t, std::vector<int32_t>>> was;
  for (const size_t i : passage) was.push_back({groups_[i].to, groups_[i].frets});
  std::vector<int32_t> to(groups_.size(), 0);
  for (const FingeredNote& n : f.notes) {
    if (n.at.touch == 0) to[static_cast<size_t>(n.note.source)] = n.at.string;
  }
  // Off their strings first, so that they can trade them.
  for (const size_t i : passage) Move(groups_[i], 0, groups_[i].frets);
  bool ok = true;
  for (const size_t i : passage) {
    Group& g = groups_[i];
    const int32_t s = to[i];
    const auto frets = s ? FretsOn(g, s, MaxFret(s)) : std::nullopt;
    ok = ok && frets && IsFree(g, s);
    if (!ok) break;
    Move(g, s, *frets);
  }
  if (!ok) {
    for (const size_t i : passage) Move(groups_[i], 0, groups_[i].frets);
    for (size_t k = 0; k < passage.size(); ++k)
      Move(groups_[passage[k]], was[k].first, was[k].second);
    return false;
  }
  return true;
}

void Transposer::Place(const std::vector<size_t>& passage) {
  std::vector<TimedNote> notes;
  for (const size_t i : passage) {
    const Group& g = groups_[i];
    const Hold& h = g.holds.front();
    const auto pluck = std::find_if(h.members.begin(), h.members.end(), [&](size_t m) {
      return KindOf(records_[m].Cmd) == CmdKind::Pluck;
    });
    TimedNote n;
    n.on = pluck == h.members.end() ? g.start : Sample(*pluck);
    n.off = std::max(g.end, n.on + 1);
    n.note = Pitch(h, semitones_ + 12 * g.octaves);
    n.amplitude =
        pluck == h.members.end() ? 1 : std::max(1, PluckAmplitude(records_[*pluck].Param));
    n.source = static_cast<int64_t>(i);
    notes.push_back(n);
  }
  const Fingering f = ChooseFingering(std::move(notes));
  std::vector<int32_t> preferred(groups_.size(), 0);
  for (const FingeredNote& n : f.notes) preferred[static_cast<size_t>(n.note.source)] = n.at.string;
  // The notes around stay where they are if they can; else the passage is
  // fingered afresh, as the import fingers it.
  std::vector<size_t> placed;
  bool all = true;
  for (const size_t i : passage) {
    if (!groups_[i].leaves) continue;
    if (PlaceAlone(i, preferred[i])) {
      placed.push_back(i);
    } else {
      all = false;
    }
  }
  if (all) return;
  for (const size_t i : placed) Move(groups_[i], groups_[i].string, groups_[i].frets);
  if (Refinger(passage, f)) return;
  for (const size_t i : passage) {
    if (groups_[i].leaves && !PlaceAlone(i, preferred[i]))
      errors_.push_back({groups_[i].first, Trouble(groups_[i])});
  }
}

std::string Transposer::Trouble(const Group& g) const {
  const Hold& h = g.holds.front();
  const int32_t pitch = Pitch(h, semitones_ + 12 * g.octaves);
  const int32_t highest = HighestStableFret(g.string, invLn2_);
  std::string rule = "fret " + std::to_string(h.fret) + " on string " + std::to_string(g.string) +
                     " would become fret " + std::to_string(h.fret + semitones_);
  bool onFrets = true;
  int32_t bendUp = 0;
  for (const Hold& k : g.holds) {
    onFrets = onFrets && k.fret + semitones_ >= 0 && k.fret + semitones_ <= highest;
    bendUp = std::max(bendUp, k.bendUp);
  }
  if (onFrets) {
    // On its frets, but past what its bend keeps stable.
    rule += ", where its bend up by " + std::to_string(bendUp) + " cents would not stay stable";
  } else {
    rule += ", outside the string's frets 0 to " + std::to_string(highest);
  }
  if (g.touched) return rule + ", and a note under a harmonic touch stays on its string";
  bool reached = false;
  for (int32_t s = 1; s <= kStringCount; ++s) reached = reached || FretsOn(g, s, MaxFret(s));
  if (!reached && g.holds.size() > 1) {
    return rule + ", and no one string's frets reach every note of its slide from " +
           NoteName(pitch);
  }
  if (!reached && onFrets)
    return rule + ", and no other string bends " + NoteName(pitch) + " so far";
  if (!reached) return rule + ", and no string sounds " + NoteName(pitch);
  return rule + ", and no other string is free for " + NoteName(pitch) + " from tick " +
         SampleTimeText(g.start) + " to " + SampleTimeText(g.end);
}

Rearranged Transposer::Run() {
  MakeGroups();
  // Notes that no string can play are moved by octaves first, as the import
  // moves them; a note under a touch keeps its string and is not.
  for (Group& g : groups_) {
    if (!g.leaves || g.touched || !g.plucked) continue;
    bool reached = false;
    for (int32_t s = 1; s <= kStringCount; ++s) reached = reached || FretsOn(g, s, MaxFret(s));
    if (reached) continue;
    const int32_t pitch = Pitch(g.holds.front(), semitones_);
    OctaveFold fold = FoldIntoReach(pitch, false);
    g.octaves = (fold.note - pitch) / 12;
    // A note in reach that no string bends as it does stays where it is.
    if (g.octaves == 0) continue;
    warnings_.push_back({g.first, std::move(fold.what)});
    // An octave up or down may fit its own string again.
    if (auto frets = FretsOn(g, g.string, HighestStableFret(g.string, invLn2_))) {
      g.leaves = false;
      g.frets = std::move(*frets);
    }
  }
  // The leaving notes and those around them, in passages that share none.
  std::vector<size_t> root(groups_.size());
  std::iota(root.begin(), root.end(), size_t{0});
  const auto find = [&](size_t i) {
    while (root[i] != i) i = root[i] = root[root[i]];
    return i;
  };
  std::vector<bool> inPassage(groups_.size(), false);
  for (size_t i = 0; i < groups_.size(); ++i) {
    const Group& g = groups_[i];
    if (!g.leaves) continue;
    if (g.touched) {
      errors_.push_back({g.first, Trouble(g)});
      continue;
    }
    if (!g.plucked) continue;  // silent: it becomes a mute where it is
    inPassage[i] = true;
    for (const size_t j : Companions(i)) {
      inPassage[j] = true;
      root[find(j)] = find(i);
    }
  }
  std::vector<std::vector<size_t>> passages(groups_.size());
  for (size_t i = 0; i < groups_.size(); ++i) {
    if (inPassage[i]) passages[find(i)].push_back(i);
  }
  std::sort(passages.begin(), passages.end(), [](const auto& a, const auto& b) {
    return !a.empty() && (b.empty() || a.front() < b.front());
  });
  for (const std::vector<size_t>& p : passages) {
    if (!p.empty()) Place(p);
  }
  return Write();
}

// Each note of the input sounds with the bend its string held there: a
// note that moved took its bend records to its new string, so the string
// it left, and the one it came to, may hold another bend after it (or
// before it) than the input's notes there found. Where one differs, a bend
// record just before the fret or pluck sets what the input held.
void Transposer::KeepBends(Rearranged& out) const {
  if (!std::any_of(song_.Fine.begin(), song_.Fine.end(),
                   [](const RecordFine& f) { return f.Bend; })) {
    return;
  }
  std::vector<std::optional<int32_t>> wanted(records_.size());
  std::array<int32_t, kStringCount + 1> bend{};
  for (size_t i = 0; i < records_.size(); ++i) {
    const int32_t s = StringOfRecord(song_, i);
    if (s == 0) continue;
    if (IsBendRecord(song_, i)) {
      bend[s] = song_.Fine[i].Cents;
    } else if (KindOf(records_[i].Cmd) == CmdKind::Pluck ||
               (KindOf(records_[i].Cmd) == CmdKind::Fret && !IsDeadNote(records_[i].Param))) {
      wanted[i] = bend[s];
    }
  }
  Rearranged kept;
  bend = {};
  for (size_t r = 0; r < out.records.size(); ++r) {
    const SongEvent& e = out.records[r];
    const std::optional<size_t> from = out.from[r];
    const int32_t s = StringOf(e.Cmd);
    const bool onString = from && s >= 1 && s <= kStringCount;
    if (onString && IsBendRecord(song_, *from)) {
      bend[s] = out.fine[r].Cents;
    } else if (onString && wanted[*from] && *wanted[*from] != bend[s]) {
      bend[s] = *wanted[*from];
      kept.records.push_back({e.Time, BendCmd(s), 0});
      kept.from.push_back(std::nullopt);
      kept.fine.push_back({out.fine[r].Offset, true, static_cast<int16_t>(bend[s])});
    }
    kept.records.push_back(e);
    kept.from.push_back(from);
    kept.fine.push_back(out.fine[r]);
  }
  out.records = std::move(kept.records);
  out.from = std::move(kept.from);
  out.fine = std::move(kept.fine);
}

Rearranged Transposer::Write() {
  Rearranged out;
  std::vector<SongEvent> moved(records_.begin(), records_.end());
  // A record the change adds: where it goes among the input's, and the
  // input's record whose time it takes.
  struct Added {
    int64_t key;
    SongEvent e;
    size_t timeOf;
  };
  std::vector<Added> added;
  for (const Group& g : groups_) {
    if (g.leaves && !g.plucked && !g.touched) {
      // Never plucked on a silent string: a mute says the same.
      moved[g.first] = {records_[g.first].Time, FretCmd(g.string), static_cast<uint8_t>(kMuteFret)};
      strings_.frets[g.string].erase(Strings::Key(g.first));
      strings_.mutes[g.string].insert(Strings::Key(g.first));
      continue;
    }
    if (g.leaves && g.to == g.string) continue;  // an error names it
    for (size_t k = 0; k < g.holds.size(); ++k) {
      const Hold& h = g.holds[k];
      const auto fret = static_cast<uint8_t>(g.frets[k]);
      for (const size_t m : h.members) {
        moved[m].Cmd = static_cast<uint8_t>((moved[m].Cmd & ~7) | g.to);
      }
      if (h.fretAt) {
        moved[*h.fretAt] = {records_[*h.fretAt].Time, FretCmd(g.to), fret};
      } else if (fret != 0 || g.to != g.string) {
        added.push_back(
            {Strings::Key(g.first, true), {records_[g.first].Time, FretCmd(g.to), fret}, g.first});
      }
    }
  }
  // A note ends on its new string where it ended on its old one: at the
  // next fret there, which may now be on another string, and then a mute
  // takes its place.
  for (const Group& g : groups_) {
    if (!g.plucked || !g.endedBy || (g.leaves && g.to == g.string)) continue;
    const int64_t endKey = Strings::Key(*g.endedBy);
    const auto next = strings_.Next(g.to, Strings::Key(g.last) + 1);
    if (next && next->second && next->first <= endKey) continue;
    added.push_back({endKey - 1,
                     {records_[*g.endedBy].Time, FretCmd(g.to), static_cast<uint8_t>(kMuteFret)},
                     *g.endedBy});
    strings_.mutes[g.to].insert(endKey - 1);
  }
  // A note moved onto a string that still rings cuts that string's note short.
  for (const Group& g : groups_) {
    if (g.to == g.string || !g.plucked) continue;
    const auto cut = strings_.RingingFrom(g.to, Strings::Key(g.first, true));
    if (!cut) continue;
    const Group& c = groups_[groupOf_[static_cast<size_t>(*cut / 2)]];
    const Hold& h = g.holds.front();
    warnings_.push_back(
        {g.first, NoteName(Pitch(h, semitones_ + 12 * g.octaves)) + " moves to string " +
                      std::to_string(g.to) + ", where it cuts short the " +
                      NoteName(kOpenNote[c.to] + c.frets.front()) + " that rings there from tick " +
                      SampleTimeText(Sample(static_cast<size_t>(*cut / 2)))});
  }
  std::stable_sort(added.begin(), added.end(),
                   [](const Added& a, const Added& b) { return a.key < b.key; });
  const auto fineOf = [&](size_t i) { return song_.Fine.empty() ? RecordFine{} : song_.Fine[i]; };
  size_t next = 0;
  for (size_t i = 0; i < moved.size(); ++i) {
    for (; next < added.size() && added[next].key < Strings::Key(i); ++next) {
      out.records.push_back(added[next].e);
      out.from.push_back(std::nullopt);
      out.fine.push_back({fineOf(added[next].timeOf).Offset, false, 0});
    }
    out.records.push_back(moved[i]);
    out.from.push_back(i);
    out.fine.push_back(fineOf(i));
  }
  KeepBends(out);
  if (!NeedsFineTime(out.fine)) out.fine.clear();
  const auto byIndex = [](const RecordTrouble& a, const RecordTrouble& b) {
    return a.index < b.index;
  };
  std::stable_sort(errors_.begin(), errors_.end(), byIndex);
  std::stable_sort(warnings_.begin(), warnings_.end(), byIndex);
  out.errors = std::move(errors_);
  out.warnings = std::move(warnings_);
  return out;
}

}  // namespace

Rearranged Transpose(const Song& song, int32_t semitones) {
  return Transposer(song, semitones).Run();
}

Rearranged Stretch(const Song& song, double factor,
                   const std::function<std::string(size_t)>& name) {
  Rearranged out;
  struct Last {
    size_t index;
    int32_t was, now;  // samples
  };
  std::array<std::optional<Last>, kStringCount + 1> last;
  constexpr double kFirst = -32768.0 * kSamplesPerTick;
  constexpr double kLast = 32767.0 * kSamplesPerTick + (kSamplesPerTick - 1);
  for (size_t i = 0; i < song.Events.size(); ++i) {
    SongEvent e = song.Events[i];
    const int32_t was = RecordSample(song, i);
    const double scaled = std::nearbyint(static_cast<double>(was) * factor);
    if (!(scaled >= kFirst && scaled <= kLast)) {
      // The tick it would fall in, as far as a double holds it.
      const double tick = std::floor(scaled / kSamplesPerTick);
      const double offset = scaled - tick * kSamplesPerTick;
      char now[64];
      if (std::fabs(scaled) < 0x1p53 && offset != 0) {
        std::snprintf(now, sizeof now, "%.0f+%.0f", tick, offset);
      } else {
        std::snprintf(now, sizeof now, "%.0f", tick);
      }
      out.errors.push_back(
          {i, "tick " + SampleTimeText(was) + " would become tick " + now +
                  (scaled < 0 ? ", before the first tick -32768" : ", past the last tick 32767")});
      continue;
    }
    const auto now = static_cast<int32_t>(scaled);
    if (const int32_t s = StringOfRecord(song, i)) {
      if (last[s] && last[s]->was != was && last[s]->now == now) {
        out.warnings.push_back({i, "tick " + SampleTimeText(was) + " and tick " +
                                       SampleTimeText(last[s]->was) + " (" + name(last[s]->index) +
                                       ") on string " + std::to_string(s) + " both land on tick " +
                                       SampleTimeText(now) +
                                       "; they now take effect together, in stored order"});
      }
      last[s] = Last{i, was, now};
    }
    e.Time = static_cast<int16_t>(TickOfSample(now));
    RecordFine fine = song.Fine.empty() ? RecordFine{} : song.Fine[i];
    fine.Offset = static_cast<uint16_t>(OffsetOfSample(now));
    out.records.push_back(e);
    out.from.push_back(i);
    out.fine.push_back(fine);
  }
  if (!NeedsFineTime(out.fine)) out.fine.clear();
  return out;
}

}  // namespace zelvanor
