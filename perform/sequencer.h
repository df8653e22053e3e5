// What the score asks of the strings before each sample's step: the records
// that have come due, the fixed bend of string 4 and the pluck ramps; and the
// check point. Shared by the production renderer and the reference renderer,
// so that the two differ only in how the strings are stepped.
#pragma once

#include <cstdint>

#include "perform/bend.h"
#include "perform/render.h"
#include "score/song.h"
#include "synth/pipeline.h"
#include "synth/strings.h"

namespace zelvanor {

struct PluckState {
  int32_t PluckCount[kStringCount + 1] = {};
  int32_t PluckPos[kStringCount + 1] = {0, 4, 4, 4, 4, 4, 4};
  float PluckAmp[kStringCount + 1] = {};
  // The bend each string holds, in cents: a fret record keeps it, as the
  // pitch wheel does.
  int32_t BendCents[kStringCount + 1] = {};
};

// Allocates both buffers zeroed and sets up the strings: the start of every render.
void StartRender(const Song& song, StringBank& bank, SongBuffers& buffers);

// Applies one record: its four bytes and its fine part (a bend, or none).
void ApplyRecord(const SongEvent& e, const RecordFine& fine, StringBank& bank, PluckState& p);
// Applies every record due at sample n, advancing the cursor past them.
void ApplyDueRecords(const Song& song, int32_t n, int32_t& cursor, StringBank& bank,
                     PluckState& plucks);

// PluckStep's arguments for a ramp on string s whose count, after this
// sample's decrement, is `count`.
float PluckFraction(int32_t s, int32_t count);
float PluckTarget(float amplitude);

// A block of samples [n, end) on the kernel, which no record falls inside:
// StartBlock loads the bank into the pipe with the ramps in progress at n;
// once the pipe has run past end - 1 + kMaxLag, FinishBlock stores the
// strings back and counts the ramps down by the samples done. Between
// blocks the bank holds the state after the block's last sample, as the
// reference loop would have it.
void StartBlock(StringPipe& pipe, const StringBank& bank, const PluckState& plucks, int32_t n,
                int32_t end);
void FinishBlock(const StringPipe& pipe, StringBank& bank, PluckState& plucks, int32_t n);

constexpr bool IsCheckPoint(int32_t n) { return (n & kCheckPointMask) == 0; }
// The bar's width at check point n, in a client area `clientWidth` wide.
float BarWidthAt(int32_t n, int32_t SongLength, float clientWidth);
// Lets the window handle its messages and sets the bar; false when the
// render must stop here.
bool CheckPoint(int32_t n, const Song& song, ProgressView& view, const bool& Running);

}  // namespace zelvanor
