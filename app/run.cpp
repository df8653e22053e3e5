/*
 * PlaySong renders a song into the MainState buffers, mixes it to stereo, writes it to a temporary
 * WAV file and plays it. It polls messages until playback ends or Running turns false, then
 * deletes the file. MessageStep merges window messages and outside stop requests into the Running
 * flag the renderer watches. TempFileGuard announces the temporary file to the platform while it
 * exists and, on an early exit, stops playback and deletes it.
 */
#include "app/run.h"

#include "app/sample_memory.h"
#include "app/wav_file.h"
#include "perform/mixdown.h"

namespace zelvanor {

void KeyDown(bool& Running, int16_t keyCode) {
  if (keyCode == kEscapeKey) Running = false;
}

// Closing the window while running is cancelled once and turned into a stop, so the play loop can
// clean up first. A later close, with Running already false, goes through.
void QueryUnload(bool& Running, int16_t& cancel) {
  if (Running) {
    cancel = 1;
    Running = false;
  }
}

void MessageStep::HandleMessages() {
  window_.HandleMessages();
  // A stop request only ever clears running_ and never sets it back.
  if (stopRequested_ && stopRequested_()) running_ = false;
}

namespace {

// Announces the temporary file to the platform while it exists, and deletes
// it when the run leaves early through an error.
class TempFileGuard {
 public:
  TempFileGuard(const std::string& path, DS& ds, Platform& platform)
      : path_(path), ds_(ds), platform_(platform) {
    Announce(&path_);
  }
  // Still armed means the normal path did not finish. Errors are swallowed because the destructor
  // may run while an exception is unwinding.
  ~TempFileGuard() {
    if (armed_) {
      try {
        DSStop(ds_);
      } catch (...) {
      }
      try {
        DeleteWav(path_);
      } catch (...) {
      }
    }
    Announce(nullptr);
  }
  TempFileGuard(const TempFileGuard&) = delete;
  TempFileGuard& operator=(const TempFileGuard&) = delete;
  void Disarm() { armed_ = false; }

 private:
  void Announce(const std::string* path) noexcept {
    if (!platform_.TempFileChanged) return;
    try {
      platform_.TempFileChanged(path);
    } catch (...) {
    }
  }
  const std::string& path_;
  DS& ds_;
  Platform& platform_;
  bool armed_ = true;
};

}  // namespace

std::span<const StereoSample> FramesToWrite(const SongBuffers& buffers,
                                            const std::optional<SampleRange>& excerpt) {
  const std::span<const StereoSample> all(buffers.StereoBuf);
  if (!excerpt) return all;
  // The excerpt is the half-open frame range [first, end). For example, first 100 and end 250 give
  // the 150 frames starting at frame 100.
  return all.subspan(excerpt->first, excerpt->end - excerpt->first);
}

void PlaySong(MainState& m, const Song& score, Platform& platform) {
  MessageStep w(platform.window, m.Running, platform.StopRequested);
  if (platform.Now) m.ds.DSClock = platform.Now;
  m.Running = true;
  m.song = score;
  ReserveSampleBuffers(m.buffers, m.song.SongLength);
  RenderSongOn(m.kernel, m.song, m.bank, m.buffers, w, m.Running);
  // A stop during rendering returns before any temporary file is created.
  if (!m.Running) return;
  MixStereo(m.buffers.MonoBuf, m.buffers.StereoBuf);
  ReleaseSampleBuffer(m.buffers.MonoBuf);
  TempWav file = CreateTempWav();
  const std::string& WavPath = file.path;
  TempFileGuard guard(WavPath, m.ds, platform);
  try {
    WriteWav(file, FramesToWrite(m.buffers, m.excerpt));
    ReleaseSampleBuffer(m.buffers.StereoBuf);
    platform.Sleep(50);
    w.HandleMessages();
    platform.Sleep(50);
    w.HandleMessages();
    DSPlay(m.ds, platform.media, WavPath);
    w.HandleMessages();
    platform.Sleep(3000);
    // Playback ends either on a stop from a key, the window or a signal, or when the player
    // reports it finished.
    while (m.Running) {
      w.HandleMessages();
      platform.Sleep(50);
      if (DSIsFinished(m.ds)) m.Running = false;
    }
    DSStop(m.ds);
    platform.Sleep(50);
    guard.Disarm();
    DeleteWav(WavPath);
  } catch (...) {
    m.Running = false;
    throw;
  }
}

void Form1Load(MainState& m, const Song& score, Platform& platform) {
  platform.window.Show();
  platform.window.HandleMessages();
  PlaySong(m, score, platform);
  platform.window.Unload();
}

}  // namespace zelvanor
