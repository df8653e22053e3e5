// A moment of the performance as the user names it, and what sounds there.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zelvanor {

struct ScoreInput;

// "12.5" or "12" (seconds), "1:05.5" (minutes and seconds), "t96" (a
// tick): the sample it falls on, rounded to the nearest. Nothing when the
// text is none of these, negative, or past what a score can last.
std::optional<int32_t> ParseMoment(std::string_view text);

// "tick 48" when on a tick, else "3.27 s", with the sample: for messages.
std::string MomentInWords(int32_t sample);

// What every string is doing at `sample`, as the render loop has applied
// the records by then: fret or mute, harmonic touch, the note it sounds and
// its last pluck, each record named by line or number.
std::string DescribeMoment(const ScoreInput& score, int32_t sample);

}  // namespace zelvanor
