#include "notation/loudness.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "notation/moment.h"
#include "notation/score_file.h"
#include "perform/due_records.h"
#include "perform/mixdown.h"
#include "perform/performance.h"
#include "score/song.h"
#include "score/text_score.h"

namespace zelvanor {
namespace {

struct Peak {
  int32_t value = 0;  // the largest magnitude of either channel
  int32_t frame = 0;  // the first frame that holds it
};

Peak Loudest(std::span<const StereoSample> frames) {
  Peak p;
  for (size_t i = 0; i < frames.size(); ++i) {
    const int32_t v = std::max(std::abs(int32_t{frames[i].L}), std::abs(int32_t{frames[i].R}));
    if (v > p.value) p = {v, static_cast<int32_t>(i)};
  }
  return p;
}

// The mixdown is linear up to its clamp (its level filter and echo scale
// with their input; only the rounding to whole samples does not), and a
// power of two scales every float exactly. So the mono signal at 1/16 of
// its level, mixed, shows where the performance is loudest and how loud,
// to within the rounding of the quieter mix, as if nothing had been clamped.
// Six strings plucked together at 15 reach about 3 times full scale, so
// the quieter mix never clamps.
constexpr float kUnclampedShrink = 16.0f;

}  // namespace

Loudness MeasureLoudness(const Song& song) {
  SongBuffers buffers = RenderAndMix(song);
  Loudness l;
  for (size_t i = 0; i < buffers.StereoBuf.size(); ++i) {
    const StereoSample f = buffers.StereoBuf[i];
    const size_t full =
        (std::abs(int32_t{f.L}) >= kFullScale) + (std::abs(int32_t{f.R}) >= kFullScale);
    if (full && !l.firstClipped) l.firstClipped = static_cast<int32_t>(i);
    l.clipped += full;
  }
  Peak peak = Loudest(buffers.StereoBuf);
  double value = peak.value;
  if (l.clipped > 0) {
    for (float& m : buffers.MonoBuf) m /= kUnclampedShrink;
    MixStereo(buffers.MonoBuf, buffers.StereoBuf);
    peak = Loudest(buffers.StereoBuf);
    // Never below full scale: a sample reached it.
    value = std::max<double>(peak.value * static_cast<double>(kUnclampedShrink), kFullScale);
  }
  l.loudest = peak.frame;
  l.level = value / kFullScale;
  return l;
}

std::string LevelInWords(const Loudness& l) {
  if (l.level == 0) return "silent: every sample is 0";
  // Whole percent, rounded down below full scale so that only full scale
  // reads 100 %.
  const double percent = l.level * 100;
  char level[48];
  std::snprintf(level, sizeof level, "%.0f %% of full scale at ",
                l.level < 1 ? std::floor(percent) : std::round(percent));
  return level + MomentInWords(l.loudest);
}

std::string LoudestInWords(const ScoreInput& score, const Loudness& l) {
  std::string out = LevelInWords(l);
  if (l.level == 0) return out;
  const Song song = SongOf(score);
  std::optional<size_t> pluck;
  ForEachAppliedRecord(song, [&](int32_t i, int32_t n) {
    if (n <= l.loudest && KindOf(song.Events[i].Cmd) == CmdKind::Pluck) pluck = i;
  });
  if (pluck) {
    out += ", after the pluck of " + RecordName(score, *pluck) + " (tick " +
           SampleTimeText(RecordSample(song, *pluck)) + ")";
  }
  return out;
}

std::string ClippingInWords(const ScoreInput& score, const Loudness& l) {
  return std::to_string(l.clipped) + " samples at full scale (clipped), the first at " +
         MomentInWords(l.firstClipped.value_or(0)) + "; the loudest moment is " +
         LoudestInWords(score, l) + "; lower the pluck amplitudes";
}

}  // namespace zelvanor
