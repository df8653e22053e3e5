// A moment of the performance as the user names it, and what sounds there.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zelvanor {

struct ScoreInput;

// "12.5" or "12" (seconds), "1:05.5" (minutes and seconds), "t96" (a
// tick), "t96+1500" (a tick and the samples past it, 0 to 2999, as a text
// score writes a time): the sample it falls on, rounded to the nearest.
// Nothing when the text is none of these, negative, or past what a score
// can last.
std::optional<int32_t> ParseMoment(std::string_view text);

// "tick 48 (3.27 s, sample 144000)" when on a tick, else "3.44 s (sample
// 151500, tick 50+1500)", the tick as a text score writes it: for messages.
std::string MomentInWords(int32_t sample);

// An excerpt of a performance: the samples first to end - 1. The excerpt
// is the same samples the whole performance has there, so it is rendered
// from the start and cut; its WAV file's header is that of its own length
// (MakeWavHeader(end - first)).
struct SampleRange {
  int32_t first = 0, end = 0;
};

// `from` and `to` (samples, as ParseMoment gives them; none for the start
// and the end) against a performance of `length` samples; a `to` past the
// end is the end. Nothing, and `why` says it, when the excerpt is empty.
std::optional<SampleRange> ExcerptRange(int32_t length, std::optional<int32_t> from,
                                        std::optional<int32_t> to, std::string& why);

// What every string is doing at `sample`, as the render loop has applied
// the records by then: fret or mute, harmonic touch, the note it sounds
// (with the bend it holds: a bend record's, or the fixed bend of string 4)
// and its last pluck, each record named by line or number. The score is
// taken as read, with its times between ticks and its bends.
std::string DescribeMoment(const ScoreInput& score, int32_t sample);

}  // namespace zelvanor
