#include "notation/stats.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "notation/moment.h"
#include "notation/score_file.h"
#include "perform/bend.h"
#include "perform/due_records.h"
#include "score/pitch.h"
#include "score/song.h"
#include "score/validate.h"
#include "synth/strings.h"

namespace zelvanor {

int ScoreStats::mutes() const {
  const auto it = frets.find(kMuteFret);
  return it == frets.end() ? 0 : it->second;
}

double ScoreStats::seconds() const { return static_cast<double>(SongLength) / kSampleRate; }

ScoreStats ComputeStats(std::span<const uint8_t> bytes) {
  return ComputeStats(
      ScoreInput{InputKind::Bytes, "", {bytes.begin(), bytes.end()}, {}, {}, {}, {}, {}, {}});
}

ScoreStats ComputeStats(const ScoreInput& score) {
  ScoreStats st;
  Song song;
  const std::vector<uint8_t>& bytes = score.bytes;
  LoadSong(song, bytes);
  st.bytes = bytes.size();
  st.records = song.Events.size();
  st.trailingBytes = bytes.size() % sizeof(SongEvent);
  st.SongLength = song.SongLength;
  for (const SongProblem& p : ListSongProblems(bytes)) {
    st.problems.push_back(ProblemInWords(score, p));
  }
  if (song.Events.empty()) return st;
  for (const LateRecord& r : LateRecords(song)) {
    st.late.push_back(RecordName(score, r.index) + ": " +
                      LateInWords(r, RecordName(score, r.after)));
  }
  if (const auto bent = FirstBentNote(song)) {
    st.bent = RecordName(score, *bent) + ", tick " + std::to_string(song.Events[*bent].Time);
  }

  std::map<int32_t, size_t> perTick;
  st.firstTime = st.lastTime = song.Events.front().Time;
  for (size_t i = 0; i < song.Events.size(); ++i) {
    const SongEvent& e = song.Events[i];
    const int32_t t = e.Time;
    st.firstTime = std::min(st.firstTime, t);
    st.lastTime = std::max(st.lastTime, t);
    if (++perTick[t] > st.mostOnOneTick) {
      st.mostOnOneTick = perTick[t];
      st.busiestTick = t;
    }
    if (i > 0 && t < song.Events[i - 1].Time) st.inOrder = false;
    const int32_t s = StringOf(e.Cmd);
    switch (KindOf(e.Cmd)) {
      case CmdKind::Fret:
        ++st.perString[s].fret;
        ++st.frets[e.Param];
        break;
      case CmdKind::Harmonic:
        ++st.perString[s].touch;
        ++st.touches[e.Param];
        break;
      case CmdKind::Pluck:
        ++st.perString[s].pluck;
        ++st.amplitudes[PluckAmplitude(e.Param)];
        ++st.points[PluckPoint(e.Param)];
        break;
      case CmdKind::None:
        ++st.noEffect;
        break;
    }
  }
  // Gaps between plucks are measured where the render loop applies them.
  size_t applied = 0;
  std::array<std::optional<int32_t>, 8> lastPluck{};
  std::array<int32_t, 8> fret{};
  ForEachAppliedRecord(song, [&](int32_t i, int32_t n) {
    ++applied;
    const SongEvent& e = song.Events[i];
    const int32_t s = StringOf(e.Cmd);
    if (KindOf(e.Cmd) == CmdKind::Fret) fret[s] = e.Param;
    if (KindOf(e.Cmd) != CmdKind::Pluck) return;
    if (IsDeadNote(fret[s])) ++st.deadNotes;
    const int32_t tick = n / kSamplesPerTick;
    if (lastPluck[s]) {
      const int32_t gap = tick - *lastPluck[s];
      if (!st.shortestPluckGap || gap < st.shortestPluckGap->ticks) {
        st.shortestPluckGap = PluckGap{gap, s, tick};
      }
    }
    lastPluck[s] = tick;
  });
  st.neverApplied = st.records - applied;
  st.distinctTicks = perTick.size();
  if (st.problems.empty()) {
    st.loudness = MeasureLoudness(SongOf(bytes));
    st.loudest = LoudestInWords(score, *st.loudness);
  }
  return st;
}

namespace {

// "0 1 2 255 (mutes: 122)" style lists: each value, with its count when asked.
std::string ValueList(const std::map<int, int>& values, bool withCounts) {
  if (values.empty()) return "none";
  std::string out;
  for (const auto& [value, count] : values) {
    if (!out.empty()) out += withCounts ? ", " : " ";
    out += std::to_string(value);
    if (withCounts) out += " (" + std::to_string(count) + ")";
  }
  return out;
}

std::string Line(const char* label, const std::string& value) {
  char head[40];
  std::snprintf(head, sizeof head, "%-22s", label);
  return head + value + "\n";
}

}  // namespace

std::string FormatStats(const ScoreStats& s) {
  std::string out;
  char buf[160];
  out += Line("bytes", std::to_string(s.bytes));
  out += Line("records", std::to_string(s.records));
  out += Line("trailing bytes",
              std::to_string(s.trailingBytes) + (s.trailingBytes ? " (ignored)" : ""));
  if (s.records == 0) {
    out += "no records\n";
  } else {
    out += Line("ticks", std::to_string(s.firstTime) + " to " + std::to_string(s.lastTime) +
                             (s.inOrder ? ", in order" : ", out of order"));
    out += Line("distinct ticks", std::to_string(s.distinctTicks));
    out += Line("most on one tick", std::to_string(s.mostOnOneTick) + " (first at tick " +
                                        std::to_string(s.busiestTick) + ")");
    std::snprintf(buf, sizeof buf, "%d samples, %.2f s", s.SongLength, s.seconds());
    out += Line("length", buf);
    if (s.neverApplied > 0) {
      out += Line("never played",
                  std::to_string(s.neverApplied) + " records come due after the last sample");
    }
    out += "\nstring   fret  touch  pluck\n";
    StringCounts all;
    for (int k = 0; k < 8; ++k) {
      const StringCounts& c = s.perString[k];
      const bool played = k >= 1 && k <= kStringCount;
      if (!played && c.fret + c.touch + c.pluck == 0) continue;
      std::snprintf(buf, sizeof buf, "%-6d %6d %6d %6d%s\n", k, c.fret, c.touch, c.pluck,
                    played ? "" : "   (no such string)");
      out += buf;
      all.fret += c.fret;
      all.touch += c.touch;
      all.pluck += c.pluck;
    }
    std::snprintf(buf, sizeof buf, "%-6s %6d %6d %6d\n\n", "all", all.fret, all.touch, all.pluck);
    out += buf;
    out += Line("frets", ValueList(s.frets, false) + " (mutes: " + std::to_string(s.mutes()) + ")");
    out += Line("harmonic touches", ValueList(s.touches, true));
    out += Line("pluck amplitudes", ValueList(s.amplitudes, false));
    out += Line("pluck points", ValueList(s.points, false));
    out += Line("dead notes", std::to_string(s.deadNotes) +
                                  (s.deadNotes ? " (plucks on a muted string: no pitch)" : ""));
    out += Line("do-nothing records", std::to_string(s.noEffect) + " (command byte 24 or above)");
    if (s.shortestPluckGap) {
      const PluckGap& g = *s.shortestPluckGap;
      out += Line("shortest pluck gap", std::to_string(g.ticks) + " ticks (string " +
                                            std::to_string(g.string) + " at tick " +
                                            std::to_string(g.tick) + ")");
    } else {
      out += Line("shortest pluck gap", "no string is plucked twice");
    }
  }
  if (!s.late.empty()) {
    out += Line("later than written", std::to_string(s.late.size()) +
                                          " records (stored behind a later tick, or past the end)");
    for (const std::string& l : s.late) out += "  " + l + "\n";
  }
  if (s.loudness) {
    const Loudness& l = *s.loudness;
    out += Line("loudest moment", s.loudest);
    out += Line("samples at full scale", l.clipped ? std::to_string(l.clipped) +
                                                         " (clipped), the first at " +
                                                         MomentInWords(l.firstClipped.value_or(0))
                                                   : "none");
  }
  if (s.bent) out += "warning: " + BendInWords() + " (first at " + *s.bent + ")\n";
  out += Line("problems", s.problems.empty() ? "none"
                                             : std::to_string(s.problems.size()) +
                                                   " (zelvanor refuses this score)");
  for (const std::string& p : s.problems) out += "  " + p + "\n";
  return out;
}

}  // namespace zelvanor
