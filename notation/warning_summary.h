// The import's warnings for a person to read: a large MIDI file changes
// thousands of notes, and one line per kind of change, with its count and
// its first place, says as much as the thousands did.
#pragma once

#include <string>
#include <vector>

namespace zelvanor {

// One line per kind of warning, in the order each kind first appears. A
// kind met once keeps its own line ("3:2: C2 lies below the low E string;
// played C3"); a kind met more often is counted ("412 notes below the low E
// string were raised by octaves (first at 3:2, C2)"). `warnings` are
// "place: what", as ImportMidi gives them.
std::vector<std::string> SummariseWarnings(const std::vector<std::string>& warnings);

}  // namespace zelvanor
