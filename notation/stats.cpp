/*
 * Measures a score for the stats report and prints it. ComputeStats loads the song through SongOf
 * and counts its records by sample, string and kind. It replays records in the order the render
 * loop applies them to find dead notes, pluck gaps and records that never play. It measures
 * loudness only for scores without problems. FormatStats turns the result into aligned "label
 * value" lines. Record names come from the ScoreInput, so text scores are reported by line.
 */
#include "notation/stats.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "notation/moment.h"
#include "notation/score_file.h"
#include "perform/bend.h"
#include "perform/due_records.h"
#include "score/pitch.h"
#include "score/song.h"
#include "score/text_score.h"
#include "score/validate.h"
#include "synth/strings.h"

namespace zelvanor {

int ScoreStats::mutes() const {
  // Mutes are fret records whose parameter is kMuteFret, counted within `frets`.
  const auto it = frets.find(kMuteFret);
  return it == frets.end() ? 0 : it->second;
}

size_t ScoreStats::bendRecords() const {
  size_t n = 0;
  // Sums the bend records over all strings.
  for (const auto& [string, count] : bends) n += count;
  return n;
}

double ScoreStats::seconds() const { return static_cast<double>(SongLength) / kSampleRate; }

ScoreStats ComputeStats(std::span<const uint8_t> bytes) {
  // Raw bytes are wrapped as a Bytes input with no lines and no fine parts, so messages name
  // records by number.
  return ComputeStats(
      ScoreInput{InputKind::Bytes, "", {bytes.begin(), bytes.end()}, {}, {}, {}, {}, {}, {}});
}

ScoreStats ComputeStats(const ScoreInput& score) {
  ScoreStats st;
  const Song song = SongOf(score);
  const std::vector<uint8_t>& bytes = score.bytes;
  st.bytes = bytes.size();
  st.records = song.Events.size();
  // A byte count that is not a multiple of a record's size leaves its remainder here; those bytes
  // form no record.
  st.trailingBytes = bytes.size() % sizeof(SongEvent);
  st.SongLength = song.SongLength;
  // SIZE_MAX asks for every problem, not only the first as CheckPlayable does.
  for (const SongProblem& p : ListSongProblems(bytes, SIZE_MAX, score.fine)) {
    st.problems.push_back(ProblemInWords(score, p));
  }
  // Every step below reads record 0 or later, so a score without records stops here with the
  // counts above.
  if (song.Events.empty()) return st;
  for (const LateRecord& r : LateRecords(song)) {
    st.late.push_back(RecordName(score, r.index) + ": " +
                      LateInWords(r, RecordName(score, r.after)));
  }
  st.fixedBend = PlaysFixedBend(song);
  if (const auto bent = FirstBentNote(song)) {
    st.bent = RecordName(score, *bent) + ", tick " + SampleTimeText(RecordSample(song, *bent));
  }

  std::map<int32_t, size_t> perSample;
  st.firstSample = st.lastSample = RecordSample(song, 0);
  for (size_t i = 0; i < song.Events.size(); ++i) {
    const SongEvent& e = song.Events[i];
    const int32_t n = RecordSample(song, i);
    st.firstSample = std::min(st.firstSample, n);
    st.lastSample = std::max(st.lastSample, n);
    // A moment becomes the busiest only when its count rises strictly above the best so far. For
    // records at samples 5, 3, 3, 5, sample 3 reaches 2 first and stays busiest when sample 5 ties
    // it.
    if (++perSample[n] > st.mostAtOneMoment) {
      st.mostAtOneMoment = perSample[n];
      st.busiestSample = n;
    }
    // A single step backwards between stored neighbours marks the whole score as out of order.
    if (i > 0 && n < RecordSample(song, i - 1)) st.inOrder = false;
    const int32_t s = StringOf(e.Cmd);
    // Bend records are counted apart from the command kinds and skip the switch below.
    if (IsBendRecord(song, i)) {
      ++st.bends[s];
      const int32_t cents = song.Fine[i].Cents;
      // Keeps the bend farthest from zero in either direction. On a tie the earlier one stays, so
      // +200 followed by -200 reports +200.
      if (std::abs(cents) > std::abs(st.widestBend)) st.widestBend = cents;
      continue;
    }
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
      // Commands of no kind count as records that do nothing.
      case CmdKind::None:
        ++st.noEffect;
        break;
    }
  }
  // Gaps between plucks are measured where the render loop applies them.
  size_t applied = 0;
  // Indexed by StringOf, for strings 0 to 7, which matches the eight rows of the report's string
  // table.
  std::array<std::optional<int32_t>, 8> lastPluck{};
  // Each string's fret starts at 0 and follows the fret records as they are applied. This decides
  // whether a pluck is a dead note.
  std::array<int32_t, 8> fret{};
  ForEachAppliedRecord(song, [&](int32_t i, int32_t n) {
    ++applied;
    const SongEvent& e = song.Events[i];
    const int32_t s = StringOf(e.Cmd);
    if (KindOf(e.Cmd) == CmdKind::Fret) fret[s] = e.Param;
    if (KindOf(e.Cmd) != CmdKind::Pluck) return;
    if (IsDeadNote(fret[s])) ++st.deadNotes;
    if (lastPluck[s]) {
      const int32_t gap = n - *lastPluck[s];
      // Only a strictly shorter gap replaces the current one, so the earliest of equal gaps is
      // kept.
      if (!st.shortestPluckGap || gap < st.shortestPluckGap->samples) {
        st.shortestPluckGap = PluckGap{gap, s, n};
      }
    }
    lastPluck[s] = n;
  });
  // Records that ForEachAppliedRecord never reached: the report says they come due after the last
  // sample.
  st.neverApplied = st.records - applied;
  st.distinctMoments = perSample.size();
  // Loudness is measured only for a score with no listed problems, one the player would take.
  if (st.problems.empty()) {
    st.loudness = MeasureLoudness(song);
    st.loudest = LoudestInWords(score, *st.loudness);
  }
  return st;
}

namespace {

// "0 1 2 255 (mutes: 122)" style lists: each value, with its count when asked.
std::string ValueList(const std::map<int, int>& values, bool withCounts) {
  // Values come out in ascending order. For {0: 3, 255: 1}, with counts the result is "0 (3), 255
  // (1)", and without counts it is "0 255".
  if (values.empty()) return "none";
  std::string out;
  for (const auto& [value, count] : values) {
    if (!out.empty()) out += withCounts ? ", " : " ";
    out += std::to_string(value);
    if (withCounts) out += " (" + std::to_string(count) + ")";
  }
  return out;
}

// "4 ticks", or "1500 samples, 0.50 ticks" for a gap that is no whole tick.
std::string GapInWords(int32_t samples) {
  // A gap of a whole number of ticks is given in ticks alone. For example, 6000 samples at the
  // 3000 samples a tick implied by the 1500 samples, 0.50 ticks example come out as "2 ticks".
  if (samples % kSamplesPerTick == 0) return std::to_string(samples / kSamplesPerTick) + " ticks";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%d samples, %.2f ticks", samples,
                static_cast<double>(samples) / kSamplesPerTick);
  return buf;
}

std::string Line(const char* label, const std::string& value) {
  char head[40];
  // Pads the label to 22 characters so that values line up. The longest label used, "samples at
  // full scale", has 21.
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
  // With no records, the sample range, string table and value lists are left out. Late records and
  // problems still follow.
  if (s.records == 0) {
    out += "no records\n";
  } else {
    out += Line("ticks", SampleTimeText(s.firstSample) + " to " + SampleTimeText(s.lastSample) +
                             (s.inOrder ? ", in order" : ", out of order"));
    out += Line("distinct moments", std::to_string(s.distinctMoments));
    out += Line("most at one moment", std::to_string(s.mostAtOneMoment) + " (first at tick " +
                                          SampleTimeText(s.busiestSample) + ")");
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
      // Strings 1 to kStringCount always get a row. Other numbers appear only when records name
      // them, and are flagged as no such string.
      const bool played = k >= 1 && k <= kStringCount;
      if (!played && c.fret + c.touch + c.pluck == 0) continue;
      std::snprintf(buf, sizeof buf, "%-6d %6d %6d %6d%s\n", k, c.fret, c.touch, c.pluck,
                    played ? "" : "   (no such string)");
      out += buf;
      // Skipped rows hold only zeros, so the totals still cover every string.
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
    if (!s.bends.empty()) {
      out += Line("bends", std::to_string(s.bendRecords()) + " on strings " +
                               ValueList(s.bends, true) + "; the widest " +
                               SignedCents(s.widestBend) + " cents");
    }
    // The note shows only when the fixed bend is off. Its ticks come from kBendStart and kBendEnd
    // by integer division, so a bound between ticks prints as the tick before it.
    if (!s.fixedBend) {
      const std::string string = std::to_string(kBendString);
      out += Line("fixed bend", "off: the score bends string " + string + " itself, so string " +
                                    string +
                                    " is bent only where the score says (not between "
                                    "ticks " +
                                    std::to_string(kBendStart / kSamplesPerTick) + " and " +
                                    std::to_string(kBendEnd / kSamplesPerTick) + ")");
    }
    if (s.shortestPluckGap) {
      const PluckGap& g = *s.shortestPluckGap;
      out += Line("shortest pluck gap", GapInWords(g.samples) + " (string " +
                                            std::to_string(g.string) + " at tick " +
                                            SampleTimeText(g.sample) + ")");
    } else {
      out += Line("shortest pluck gap", "no string is plucked twice");
    }
  }
  // Printed outside the records block, although ComputeStats fills it only when the score has
  // records.
  if (!s.late.empty()) {
    out += Line("later than written", std::to_string(s.late.size()) +
                                          " records (stored behind a later time, or past the end)");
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
  // BendInWords gives the warning text, and `bent` adds where the first bent note is.
  if (s.bent) out += "warning: " + BendInWords() + " (first at " + *s.bent + ")\n";
  out += Line("problems", s.problems.empty() ? "none"
                                             : std::to_string(s.problems.size()) +
                                                   " (zelvanor refuses this score)");
  // Each problem is listed on its own indented line below the count.
  for (const std::string& p : s.problems) out += "  " + p + "\n";
  return out;
}

}  // namespace zelvanor
