/*
 * Spreads the notes of each chord struck at once across its strings, in one pass over runs of
 * consecutive notes that share a chord. It keeps, per string, the note sounded last before the
 * chord, so that a note ending exactly where the chord begins is stretched to its string's delayed
 * pluck.
 */
#include "notation/strum.h"

#include <algorithm>
#include <array>

#include "synth/strings.h"

namespace zelvanor {

void Strum(std::vector<FingeredNote>& notes, int32_t spacing, const MidiClock& clock) {
  // The note each string sounded last, before the chord at hand.
  std::array<FingeredNote*, kStringCount + 1> before{};
  for (size_t b = 0; b < notes.size();) {
    size_t e = b + 1;
    while (e < notes.size() && notes[e].chord == notes[b].chord) ++e;
    const int32_t on = notes[b].note.on;
    const bool asOne = std::all_of(notes.begin() + static_cast<std::ptrdiff_t>(b),
                                   notes.begin() + static_cast<std::ptrdiff_t>(e),
                                   [&](const FingeredNote& f) { return f.note.on == on; });
    // Only chords whose notes all start together, with at least three notes, are spread.
    if (asOne && e - b >= 3) {
      std::vector<FingeredNote*> order;
      int32_t room = INT32_MAX;
      for (size_t i = b; i < e; ++i) {
        order.push_back(&notes[i]);
        room = std::min(room, notes[i].note.off - on);
      }
      // Down from the low E (string 6), up from the high one.
      const bool up = clock.OffBeat(notes[b].note.source);
      std::sort(order.begin(), order.end(), [&](const FingeredNote* x, const FingeredNote* y) {
        return up ? x->at.string < y->at.string : x->at.string > y->at.string;
      });
      const auto gaps = static_cast<int32_t>(order.size() - 1);
      // Capped so the last pluck lands before the shortest note ends: room 10, three notes,
      // spacing 6 gives min(6, 9 / 2) = 4, plucks at on, on+4, on+8.
      const int32_t step = std::min(spacing, (room - 1) / gaps);
      for (int32_t k = 0; k <= gaps; ++k) {
        FingeredNote& f = *order[static_cast<size_t>(k)];
        f.note.on = on + k * step;
        FingeredNote* last = before[f.at.string];
        if (last && last->note.off == on) last->note.off = f.note.on;
      }
    }
    // Recorded after the spreading, so `before` only ever points into earlier chords.
    for (size_t i = b; i < e; ++i) before[notes[i].at.string] = &notes[i];
    b = e;
  }
}

}  // namespace zelvanor
