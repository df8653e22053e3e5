// Fuzz target over the score path: bytes, validation, the bytes read as a
// score file (bytes or text), and for every score that passes, the render
// loop and the mixdown on a shortened song.
//
// What it proves besides "no crash, no undefined behaviour": a rejected
// score gets a one-line reason, and a score that passes renders to finite
// samples and to frames inside the 16-bit range the file promises.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "notation/score_file.h"
#include "perform/mixdown.h"
#include "perform/render.h"
#include "score/song.h"
#include "score/validate.h"
#include "synth/strings.h"
#include "tests/support.h"

namespace {

using namespace zelvanor;

// Long enough to pass the first echo delay (8000 frames), short enough to
// keep thousands of runs a minute under the sanitizers.
constexpr int32_t kMaxFuzzSamples = 9000;

[[noreturn]] void Fail(const char* what, long index) {
  std::fprintf(stderr, "score fuzz: %s (at %ld)\n", what, index);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  Song song;
  LoadSong(song, bytes);  // takes any bytes; the checks come next

  // The same bytes as a file given to --score: read as bytes or as text, they
  // give a score or one line that says why not. Bytes that fret or pluck a
  // string are never taken for text.
  // A MIDI file is left to the MIDI target: reading one as a score renders
  // the whole import to keep it below full scale, minutes of music a run.
  try {
    if (RecogniseInput(bytes) != InputKind::Midi) ScoreFromContent(bytes, "f");
  } catch (const ScoreError& e) {
    if (std::string(e.what()).find('\n') != std::string::npos) Fail("a refusal is not one line", 0);
  }
  if (RecogniseInput(bytes) == InputKind::Text) {
    for (const SongEvent& e : song.Events) {
      const CmdKind kind = KindOf(e.Cmd);
      if (kind == CmdKind::Fret || kind == CmdKind::Pluck) Fail("notes taken for text", 0);
    }
  }

  if (const auto problem = ValidateSong(bytes)) {
    if (problem->empty() || problem->find('\n') != std::string::npos) {
      Fail("a rejection is not one line", 0);
    }
    return 0;
  }
  if (song.SongLength < kMinSongLength) Fail("a score that passed is too short", song.SongLength);

  song.SongLength = std::min(song.SongLength, kMaxFuzzSamples);
  StringBank bank;
  SongBuffers buffers;
  test::HeadlessView view;
  const bool Running = true;
  RenderSong(song, bank, buffers, view, Running);
  for (size_t n = 0; n < buffers.MonoBuf.size(); ++n) {
    if (!std::isfinite(buffers.MonoBuf[n])) Fail("a valid score rendered a non-finite sample", n);
  }
  MixStereo(buffers.MonoBuf, buffers.StereoBuf);
  for (size_t n = 0; n < buffers.StereoBuf.size(); ++n) {
    const StereoSample f = buffers.StereoBuf[n];
    if (f.L < -32767 || f.R < -32767) Fail("a frame holds -32768", n);
  }
  return 0;
}
