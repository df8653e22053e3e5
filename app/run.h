// The whole run: load, render, mix, write, play, wait, stop, delete.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "app/window.h"
#include "playback/ds.h"
#include "score/render.h"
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
};

// State of one run of the program.
struct MainState {
  bool Running = false;
  Song song;
  StringBank bank;
  SongBuffers buffers;
  DS ds;
};

// Plays the (already validated) score. Returns with Running false. A failure
// after the temporary file was written deletes the file before it propagates.
void PlaySong(MainState& m, std::span<const uint8_t> score, Platform& platform);

// The window's load handler: show, let it paint, run, unload.
void Form1Load(MainState& m, std::span<const uint8_t> score, Platform& platform);

}  // namespace zelvanor
