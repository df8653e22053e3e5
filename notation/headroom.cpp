#include "notation/headroom.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "score/song.h"
#include "score/validate.h"

namespace zelvanor {
namespace {

std::set<int32_t> PluckAmplitudes(std::span<const SongEvent> records) {
  std::set<int32_t> used;
  for (const SongEvent& e : records) {
    if (KindOf(e.Cmd) == CmdKind::Pluck) used.insert(PluckAmplitude(e.Param));
  }
  return used;
}

std::string Listed(const std::vector<int32_t>& values, StrengthScale scale) {
  std::string out;
  for (const int32_t v : values) {
    if (!out.empty()) out += " ";
    out += std::to_string(ScaleAmplitude(v, scale));
  }
  return out;
}

}  // namespace

FittedImport ImportWithHeadroom(std::span<const uint8_t> content, const ImportOptions& options) {
  ImportOptions unscaled = options;
  unscaled.strength = {};
  FittedImport out{ImportMidi(content, unscaled), std::nullopt};
  const std::set<int32_t> used = PluckAmplitudes(out.score.records);
  if (out.score.error || used.empty()) return out;
  // A score the player refuses is not rendered; its refusal is told as for
  // any score (the fingering keeps within the limits, so none is expected).
  if (!ListSongProblems(RecordBytes(out.score.records), 1, out.score.fine).empty()) return out;
  const Loudness before = MeasureLoudness(SongOf(out.score));
  const int32_t from = *used.rbegin();
  // Nothing below amplitude 1 plucks (and six strings at 1 cannot clip).
  if (before.clipped == 0 || from == 1) return out;

  // The level goes with the strengths (the strings and the mixdown are
  // linear up to the clamp), so the first guess is the loudest amplitude
  // over the level, rounded down; the rounding of the quieter amplitudes
  // can still leave it too loud, and then the next one down is tried.
  int32_t to = std::clamp(static_cast<int32_t>(std::floor(from / before.level)), 1, from - 1);
  for (;; --to) {
    ImportOptions scaled = options;
    scaled.strength = {from, to};
    ImportedScore score = ImportMidi(content, scaled);
    const Loudness after = MeasureLoudness(SongOf(score));
    if (after.clipped == 0 || to == 1) {
      out.score = std::move(score);
      out.scaled = StrengthScaling{scaled.strength, {used.begin(), used.end()}, before, after};
      return out;
    }
  }
}

std::string ScalingInWords(const StrengthScaling& s) {
  const std::string scale = std::to_string(s.scale.to) + "/" + std::to_string(s.scale.from);
  return "pluck strengths scaled by " + scale + " (amplitudes " + Listed(s.amplitudes, {}) +
         " became " + Listed(s.amplitudes, s.scale) + ") so that no sample reaches full " +
         "scale: unscaled, " + std::to_string(s.before.clipped) +
         " samples clipped and the loudest moment was " + LevelInWords(s.before) + "; now it is " +
         LevelInWords(s.after) +
         (s.after.clipped ? "; still " + std::to_string(s.after.clipped) + " samples clip" : "");
}

}  // namespace zelvanor
