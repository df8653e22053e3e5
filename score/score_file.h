// A score file as the user gives it: score bytes or the text form, told
// apart by content, and turned into the bytes the player reads.
//
// The rule: content made only of text characters (printable ASCII, tab, line
// ends, vertical tab, form feed, and bytes of 0x80 and above for UTF-8) is a
// text score; anything else is score bytes. Read as score bytes, such text
// could hold no fret and no pluck record: those commands (0 to 7 and 16 to
// 23) are control characters that text never holds, and every tick it spelt
// would be 2313 or later (its high byte a text character). So a binary score
// that plays a note is never taken for text; only silent, bizarre ones could
// be, and none is in use.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace zelvanor {

// A score that cannot be used: unreadable, or outside what can be played.
struct ScoreError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

enum class ScoreForm { Bytes, Text };

ScoreForm RecogniseScore(std::span<const uint8_t> content);

// A RIFF WAVE file: the header's two tags.
bool IsWavFile(std::span<const uint8_t> content);

// The score bytes that `content` stands for: score bytes as they are, a text
// score compiled. Throws ScoreError naming `name` and what is wrong: the
// record and rule for bytes, the line for text ("x.txt:3: ..."), or "NAME is
// a WAV file, not a score".
std::vector<uint8_t> ScoreFromContent(std::span<const uint8_t> content, const std::string& name);

}  // namespace zelvanor
