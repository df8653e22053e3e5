// A text score written again after a change to its records (transpose,
// stretch), keeping what the composer wrote around them.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "score/song.h"

namespace zelvanor {

// `text`, a text score that compiles, with `records` in place of its own,
// and `fine` their times between ticks and bends (one per record, or none
// when they have none). Record i replaces the text's record `from[i]`
// (counted from 0), or, where
// `from[i]` is empty, is a record the change added: it gets a line of its
// own before the next record that replaces one (at the end when none
// does). The records keep the text's order.
//
// Blank lines and comment lines stay where they are; each record keeps its
// line's comment, where a note name it holds (E4, C#3) that the string
// sounded there is renamed to the note the string sounds now. A line whose
// record and comment are unchanged is copied as it was, and a changed
// record is written as FormatRecord writes it, its comment where it stood.
std::string RewriteTextScore(std::string_view text, std::span<const SongEvent> records,
                             std::span<const RecordFine> fine,
                             std::span<const std::optional<size_t>> from);

}  // namespace zelvanor
