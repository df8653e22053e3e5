/*
 * Finds the rules a score's records break before the player meets them. ListSongProblems walks the
 * records in order, checking each one's string, fret stability, harmonic touch and pluck point
 * with RecordProblem. When a fine part is given for every record, it also passes each through
 * BendWatch, which tracks the fret and bend held on each string. It then checks that the last
 * record makes the song long enough. Each problem carries the record's index, tick, the bare rule
 * and a message naming the record and its four bytes. ValidateSong asks for one problem and
 * returns its message.
 */
#include "score/validate.h"

#include <cstdio>
#include <utility>

#include "score/song.h"
#include "synth/strings.h"

namespace zelvanor {
namespace {

// The message names the record by RecordNumber, not by its index, and shows its four raw bytes.
std::string Describe(size_t index, const uint8_t* b, const std::string& rule) {
  char head[64];
  std::snprintf(head, sizeof head, "record %zu (bytes %02X %02X %02X %02X): ", RecordNumber(index),
                b[0], b[1], b[2], b[3]);
  return head + rule;
}

// The rule a single record breaks, or an empty string.
std::string RecordProblem(uint8_t cmd, uint8_t param, float invLn2) {
  const CmdKind kind = KindOf(cmd);
  // Commands with no kind break no rule here, so raw records of that sort pass.
  if (kind == CmdKind::None) return {};
  const int32_t s = StringOf(cmd);
  // Strings 0 and 7, which the text form compiles, are refused here.
  if (s < 1 || s > kStringCount) {
    return "names string " + std::to_string(s) + "; strings are numbered 1 to 6";
  }
  switch (kind) {
    case CmdKind::Fret:
      // A string tuned past its stability limit grows without bound.
      if (param != kMuteFret && !FretIsStable(s, param, invLn2)) {
        return "fret " + std::to_string(param) + " on string " + std::to_string(s) +
               " is too high for the string model to stay stable (the highest is " +
               std::to_string(HighestStableFret(s, invLn2)) + ")";
      }
      return {};
    case CmdKind::Harmonic:
      if (param > 12) {
        return "harmonic touch " + std::to_string(param) +
               " lies beyond the string; touches are 0 to 12 twelfths";
      }
      return {};
    case CmdKind::Pluck: {
      const int32_t point = PluckPoint(param);
      // The point must lie strictly inside the string: from 1 to one less than the string's
      // length.
      if (point < 1 || point >= kStringLength[s]) {
        return "pluck point " + std::to_string(point) + " is not an inner point of string " +
               std::to_string(s) + "; points are 1 to 15";
      }
      return {};
    }
    case CmdKind::None:
      break;
  }
  return {};
}

SongProblem RecordProblemAt(std::span<const uint8_t> bytes, size_t index, std::string rule) {
  // Bundles the index, the record's tick, the bare rule and the full message naming the record's
  // bytes.
  return {index, RecordAt(bytes, index).Time, rule,
          Describe(index, bytes.data() + index * sizeof(SongEvent), rule)};
}

}  // namespace

// The bend each string holds and the fret under it, in the order the
// records come: a bend and a fret that meet must stay stable together.
struct BendWatch {
  // Indexed by string number from 1 to kStringCount; slot 0 is unused. All start at 0, so a bend
  // before any fret on a string is judged against the open string.
  int32_t fret[kStringCount + 1] = {};
  int32_t cents[kStringCount + 1] = {};

  // Each bend or fret record updates its string and then tests the pair. A fret that comes after a
  // bend is checked against the held bend too, so the problem lands on whichever record made the
  // pair unstable. Other records return at once.
  std::string Problem(const SongEvent& e, const RecordFine& f, float invLn2) {
    const int32_t s = StringOf(e.Cmd);
    if (f.Bend) {
      if (s < 1 || s > kStringCount) {
        return "bends string " + std::to_string(s) + "; strings are numbered 1 to 6";
      }
      cents[s] = f.Cents;
    } else if (KindOf(e.Cmd) == CmdKind::Fret && s >= 1 && s <= kStringCount) {
      fret[s] = e.Param;
    } else {
      return {};
    }
    if (BendIsStable(s, fret[s], cents[s], invLn2)) return {};
    const std::string at =
        fret[s] == kMuteFret || fret[s] == 0
            ? "the open string " + std::to_string(s)
            : "fret " + std::to_string(fret[s]) + " on string " + std::to_string(s);
    return "a bend of " + std::to_string(cents[s]) + " cents on " + at +
           " is too high for the string model to stay stable (at most " +
           std::to_string(HighestStableBend(s, fret[s], kMaxBendCents, invLn2)) + " cents there)";
  }
};

std::vector<SongProblem> ListSongProblems(std::span<const uint8_t> bytes, size_t limit,
                                          std::span<const RecordFine> fine) {
  std::vector<SongProblem> problems;
  // A limit of 0 returns no problems, without reading the bytes.
  if (limit == 0) return problems;
  if (bytes.size() < sizeof(SongEvent)) {
    std::string rule = "the score holds " + std::to_string(bytes.size()) +
                       " bytes; it needs at least one 4-byte record";
    // This problem has no record index, and its rule doubles as its message.
    problems.push_back({std::nullopt, 0, rule, rule});
    return problems;
  }
  const float invLn2 = StoredInvLn2();
  const size_t count = bytes.size() / sizeof(SongEvent);
  // Bends and offsets are used only when one fine part is given per record; otherwise they are
  // ignored.
  if (fine.size() != count) fine = {};
  BendWatch bends;
  for (size_t i = 0; i < count && problems.size() < limit; ++i) {
    const SongEvent e = RecordAt(bytes, i);
    std::string problem = RecordProblem(e.Cmd, e.Param, invLn2);
    // A record that already breaks its own rule is not passed to BendWatch, so its fret or bend is
    // not recorded.
    if (problem.empty() && !fine.empty()) problem = bends.Problem(e, fine[i], invLn2);
    if (!problem.empty()) problems.push_back(RecordProblemAt(bytes, i, std::move(problem)));
  }
  // The length check is added only while there is room under the limit.
  if (problems.size() >= limit) return problems;
  // The last record in file order sets the length, even if an earlier record has a later tick; its
  // fine offset counts when fine parts are given.
  const int32_t lastTime = RecordAt(bytes, count - 1).Time;
  const int32_t lastOffset = fine.empty() ? 0 : fine[count - 1].Offset;
  const int32_t songLength = lastTime * kSamplesPerTick + lastOffset + kTailSamples;
  if (songLength < kMinSongLength) {
    problems.push_back(RecordProblemAt(
        bytes, count - 1,
        "the last record's tick " + std::to_string(lastTime) + " gives " +
            std::to_string(songLength) +
            " samples; a score must last at least 8000 samples (last tick -4 or later)"));
  }
  return problems;
}

std::optional<std::string> ValidateSong(std::span<const uint8_t> bytes) {
  // One problem at most and no fine parts, so bends and offsets between ticks are not checked
  // here.
  std::vector<SongProblem> problems = ListSongProblems(bytes, 1);
  if (problems.empty()) return std::nullopt;
  return std::move(problems.front().message);
}

}  // namespace zelvanor
