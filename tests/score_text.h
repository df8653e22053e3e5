// Text scores read for tests as every command reads them, and a small one
// between ticks with bends that the reading tools are tested on.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "notation/score_file.h"

namespace zelvanor::test {

inline ScoreInput TextInput(std::string_view text, const std::string& name = "t.txt") {
  return ReadScore({reinterpret_cast<const uint8_t*>(text.data()), text.size()}, name);
}

// E4 on string 2 bent up a tone and let down, a pluck of string 4 between
// ticks that a bend takes down a semitone, and a mute stored behind a later
// pluck on the same tick (line 7: held back 1000 samples). It bends string
// 4, so the fixed bend is off, though string 4 rings into it (ticks 48 to 80).
constexpr std::string_view kFineScore =
    "0 fret 2 5\n"                    // line 1
    "0 pluck 2 point 3 amp 5\n"       // line 2: E4
    "2+1500 bend 2 200\n"             // line 3: F#4 from sample 7500
    "4 fret 4 2\n"                    // line 4
    "4+750 pluck 4 point 3 amp 5\n"   // line 5: E3 from sample 12750
    "6+2000 pluck 2 point 3 amp 5\n"  // line 6: again, still bent, at sample 20000
    "6+1000 mute 3\n"                 // line 7: sounds at 6+2000, with line 6
    "8 bend 2 0\n"                    // line 8: back to E4
    "10 bend 4 -100\n"                // line 9: D#3
    "50 mute 2\n";                    // line 10

}  // namespace zelvanor::test
