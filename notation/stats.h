// The figures a composer checks a score against: counts, ranges, parameters
// used, timing, and every record the player would refuse.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "notation/loudness.h"

namespace zelvanor {

struct ScoreInput;

struct StringCounts {
  int fret = 0;   // fret and mute records
  int touch = 0;  // harmonic-touch records
  int pluck = 0;
};

struct PluckGap {
  int32_t samples = 0;  // between two plucks on one string, at the samples they take effect
  int32_t string = 0;
  int32_t sample = 0;  // where the second of the two takes effect
};

struct ScoreStats {
  size_t bytes = 0;
  size_t records = 0;
  size_t trailingBytes = 0;
  // Times are samples (RecordSample): a record between ticks counts at its own.
  int32_t firstSample = 0, lastSample = 0;  // the earliest and latest record
  size_t distinctMoments = 0;               // samples that hold a record
  size_t mostAtOneMoment = 0;
  int32_t busiestSample = 0;  // the first sample that holds mostAtOneMoment records
  int32_t SongLength = 0;
  bool inOrder = true;
  // Each record that sounds later than written, named by line or record
  // number: "line 124: tick 192 comes after tick 193 (line 123); ...".
  std::vector<std::string> late;
  size_t neverApplied = 0;                  // records due after the last rendered sample
  std::array<StringCounts, 8> perString{};  // by the string bits of Cmd, 0 to 7
  size_t noEffect = 0;                      // Cmd 24 and above, bends aside
  std::map<int, int> frets;                 // fret -> records (255 is a mute)
  std::map<int, int> touches, amplitudes, points;
  std::map<int, int> bends;  // string -> bend records (a text score's; bytes hold none)
  int32_t widestBend = 0;    // the bend furthest from the fretted pitch, in cents
  bool fixedBend = true;     // PlaysFixedBend: off when the score bends string 4 itself
  std::optional<PluckGap> shortestPluckGap;
  size_t deadNotes = 0;               // plucks applied to a muted string: no pitch (IsDeadNote)
  std::vector<std::string> problems;  // what is beyond the limits of the data model
  std::optional<std::string> bent;    // the first note the bend of string 4 changes, named
  // How loud the performance is, and its loudest moment in words (with the
  // pluck before it named); none when the player refuses the score.
  std::optional<Loudness> loudness;
  std::string loudest;

  size_t bendRecords() const;
  int mutes() const;
  double seconds() const;
};

// Records are named as the input names them: by line for a text score, by
// record number from 1 for score bytes. The score is taken as read, with
// its times between ticks and its bends (ScoreInput::fine). A score the
// player plays is rendered, to measure its loudness.
ScoreStats ComputeStats(const ScoreInput& score);
ScoreStats ComputeStats(std::span<const uint8_t> bytes);

// The report that `zelvanor-score stats` prints.
std::string FormatStats(const ScoreStats& s);

}  // namespace zelvanor
