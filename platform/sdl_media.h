// The media playback service on SDL2's audio: plays a WAV file by path.
#pragma once

#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "playback/ds.h"

namespace zelvanor {

// Opens and closes SDL's default audio device in the program's own format,
// so a machine without one is found out before anything is rendered.
// Throws NoAudioDevice with SDL's reason.
void CheckAudioDevice();

// The frames of the file heard so far, when `handed` frames went to the
// server, which holds up to `lag` of them, `secondsSinceFed` ago. The server
// asks for frames in bursts, a good part of its buffer at a time, and plays
// what it holds at the file's `rate` in between: the position moves on by
// the clock since the last burst, never past what was handed over (a stalled
// server stalls it), so a poll between two bursts sees it move; and it reaches
// `total` only once the server has played the last frame out.
uint64_t HeardFrames(uint64_t handed, uint64_t lag, double secondsSinceFed, int rate,
                     uint64_t total);

class SdlMedia : public MediaService {
 public:
  SdlMedia() = default;
  ~SdlMedia() override;
  SdlMedia(const SdlMedia&) = delete;
  SdlMedia& operator=(const SdlMedia&) = delete;

  // Reads the whole file, so it is closed again before this returns, and
  // starts the device. Throws std::runtime_error naming the file for one
  // that cannot be played, NoAudioDevice when the device cannot be opened.
  void Start(const std::string& path) override;
  // The frames heard so far (see HeardFrames), in seconds of the file; stands
  // still at the end of the file. Throws DeviceLost() when the device went
  // away before the whole file was handed to it.
  double CurrentPosition() override;
  double Duration() override;
  // Names the audio driver, for the user's report.
  NoAudioDevice DeviceLost() const override;
  // Closes the device (its thread has ended when this returns) and frees the
  // file's data. Harmless when nothing plays.
  void Stop() override;

 private:
  static void SDLCALL Feed(void* self, Uint8* stream, int len);

  bool audioUp_ = false;
  SDL_AudioDeviceID device_ = 0;
  Uint8* data_ = nullptr;
  uint64_t totalFrames_ = 0;
  uint64_t lagFrames_ = 0;  // handed to the sound server but not yet heard
  int frameBytes_ = 0;
  int rate_ = 0;
  Uint8 silence_ = 0;
  // Frames handed to the device, silence past the end up to the lag
  // included; written only by the audio thread.
  std::atomic<uint64_t> frames_{0};
  // When the audio thread last handed frames over (steady clock, ns); stored
  // before frames_.
  std::atomic<int64_t> fedAtNs_{0};
  uint64_t heard_ = 0;  // the position last read, in frames: it never goes back
};

}  // namespace zelvanor
