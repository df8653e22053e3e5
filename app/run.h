// The whole run: load, render, mix, write, play, wait, stop, delete.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <utility>

#include "app/window.h"
#include "notation/moment.h"
#include "perform/render.h"
#include "playback/ds.h"
#include "score/song.h"
#include "synth/strings.h"

namespace zelvanor {

// The services the run needs from the platform.
struct Platform {
  Window& window;
  MediaService& media;
  std::function<void(int ms)> Sleep;  // suspends without handling messages
  // Told the temporary file's path as soon as the file exists, and nullptr
  // once it is gone, so that an emergency exit can still remove it. Optional.
  std::function<void(const std::string* path)> TempFileChanged = nullptr;
  // Asked at the end of every message-handling step of the run: true once a
  // stop was requested from outside the window (a signal, Ctrl-C in the
  // console), which then clears Running as Escape does. Optional.
  std::function<bool()> StopRequested = nullptr;
  // Seconds on a clock that only moves forward, for the player's polls.
  // Optional: the system's steady clock.
  std::function<double()> Now = nullptr;
};

// The run's message-handling step on a window: its pending messages, then a
// stop requested from outside it. Everything else goes to the window as it is.
// Stop requests are asked for here and nowhere else, on every platform.
class MessageStep final : public Window {
 public:
  MessageStep(Window& window, bool& Running, std::function<bool()> stopRequested)
      : window_(window), running_(Running), stopRequested_(std::move(stopRequested)) {}
  void Show() override { window_.Show(); }
  void Unload() override { window_.Unload(); }
  void HandleMessages() override;
  float ClientWidth() override { return window_.ClientWidth(); }
  void SetBarWidth(float width) override { window_.SetBarWidth(width); }

 private:
  Window& window_;
  bool& running_;
  std::function<bool()> stopRequested_;
};

// State of one run of the program.
struct MainState {
  KernelIsa kernel = BestKernel();  // chosen at the program's entry
  bool Running = false;
  Song song;
  StringBank bank;
  SongBuffers buffers;
  DS ds;
  // Only these samples of the performance are written and played; the
  // whole of it is rendered, so that they are the samples it has there.
  std::optional<SampleRange> excerpt;
};

// The frames of the performance that are written: all, or the excerpt's.
std::span<const StereoSample> FramesToWrite(const SongBuffers& buffers,
                                            const std::optional<SampleRange>& excerpt);

// Plays the (already validated) score. Returns with Running false. A failure
// after the temporary file was written deletes the file before it propagates.
void PlaySong(MainState& m, const Song& score, Platform& platform);

// The window's load handler: show, let it paint, run, unload.
void Form1Load(MainState& m, const Song& score, Platform& platform);

}  // namespace zelvanor
