/*
 * Renders a song through a caller-supplied renderer, mixes the mono buffer into stereo and writes
 * all the frames, or an excerpt's, as a WAV file. A MessageStep relays window messages and outside
 * stop requests into the shared Running flag. The renderer watches that flag, and the write checks
 * it again through keepGoing.
 */
#include "app/export.h"

#include <cstdio>

#include "app/run.h"
#include "app/sample_memory.h"
#include "app/terminal_progress.h"
#include "app/wav_file.h"
#include "os/exit_codes.h"
#include "os/files.h"
#include "os/stop_signals.h"
#include "perform/mixdown.h"

namespace zelvanor {

// The kernel is captured by value, so the returned renderer stays usable after the caller's
// variable is gone.
SongRenderer RendererOn(KernelIsa kernel) {
  return
      [kernel](const Song& song, StringBank& bank, SongBuffers& buffers, ProgressView& view,
               const bool& Running) { RenderSongOn(kernel, song, bank, buffers, view, Running); };
}

int ExportPiece(const Song& score, const std::string& out, const SongRenderer& render,
                const std::optional<SampleRange>& excerpt) {
  bool Running = true;
  const Song& song = score;
  StringBank bank;
  SongBuffers buffers;
  ReserveSampleBuffers(buffers, song.SongLength);
  TerminalProgress progress(song);
  MessageStep step(progress, Running, StopRequested);
  render(song, bank, buffers, step, Running);
  step.Unload();
  // A stop that arrives while the file is mixed or written still counts: the
  // file is put in place only if none came.
  auto keepGoing = [&] {
    step.HandleMessages();
    return Running;
  };
  if (keepGoing()) {
    MixStereo(buffers.MonoBuf, buffers.StereoBuf);
    // The mono samples are freed as soon as they are mixed into StereoBuf, before the file write
    // needs memory of its own.
    ReleaseSampleBuffer(buffers.MonoBuf);
    if (ExportWav(out, FramesToWrite(buffers, excerpt), keepGoing)) return kExitOk;
  }
  PrintMessage("zelvanor: stopped; %s was not written\n", OutputName(out).c_str());
  return kExitInterrupted;
}

}  // namespace zelvanor
