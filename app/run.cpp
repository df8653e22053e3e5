#include "app/run.h"

#include "output/mixdown.h"
#include "output/wav.h"

namespace zelvanor {

void KeyDown(bool& Running, int16_t keyCode) {
  if (keyCode == kEscapeKey) Running = false;
}

void QueryUnload(bool& Running, int16_t& cancel) {
  if (Running) {
    cancel = 1;
    Running = false;
  }
}

namespace {

// Deletes the temporary file when the run leaves early through an error.
struct DeleteOnFailure {
  const std::string& path;
  DS& ds;
  bool armed = true;
  ~DeleteOnFailure() {
    if (!armed) return;
    try {
      DSStop(ds);
    } catch (...) {
    }
    try {
      DeleteWav(path);
    } catch (...) {
    }
  }
};

}  // namespace

void PlaySong(MainState& m, std::span<const uint8_t> score, Platform& platform) {
  Window& w = platform.window;
  m.Running = true;
  LoadSong(m.song, score);
  RenderSong(m.song, m.bank, m.buffers, w, m.Running);
  if (!m.Running) return;
  MixStereo(m.buffers.MonoBuf, m.buffers.StereoBuf);
  TempWav file = MakeTempWavPath();
  WriteWav(file, m.buffers.StereoBuf);
  const std::string& WavPath = file.path;
  DeleteOnFailure guard{WavPath, m.ds};
  try {
    platform.Sleep(50);
    w.HandleMessages();
    platform.Sleep(50);
    w.HandleMessages();
    DSPlay(m.ds, platform.media, WavPath);
    w.HandleMessages();
    platform.Sleep(3000);
    while (m.Running) {
      w.HandleMessages();
      platform.Sleep(50);
      if (DSIsFinished(m.ds)) m.Running = false;
    }
    DSStop(m.ds);
    platform.Sleep(50);
    guard.armed = false;
    DeleteWav(WavPath);
  } catch (...) {
    m.Running = false;
    throw;
  }
}

void Form1Load(MainState& m, std::span<const uint8_t> score, Platform& platform) {
  platform.window.Show();
  platform.window.HandleMessages();
  PlaySong(m, score, platform);
  platform.window.Unload();
}

}  // namespace zelvanor
