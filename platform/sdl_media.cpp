#include "platform/sdl_media.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/library_messages.h"

namespace zelvanor {
namespace {

// About 23 ms of sound per callback at 44100 Hz: the position moves in small
// steps, and the end of the piece is noticed a few of them after it is heard.
constexpr Uint16 kDeviceFrames = 1024;

// A player of a file rendered in advance needs no low latency, and a low one
// costs: SDL's PulseAudio driver asks the server for one callback's worth of
// buffer, and PipeWire (through pipewire-pulse) answers that with a 256-frame
// cycle for its whole graph, which a busy machine cannot keep: blocks of
// frames are lost. libpulse takes a stream's latency from PULSE_LATENCY_MSEC
// instead. 100 ms was not enough on a busy machine: pipewire-pulse ran out of
// the program's frames now and then (an underflow, heard as a gap). 200 ms
// holds twice that and sets PipeWire's cycle to its longest, 2048 frames at
// 44.1 kHz, which its own threads keep more easily. A stop still ends the
// sound promptly: closing the device drops what the server holds, and only
// what a sink has already rendered still sounds. A value the user set is kept.
constexpr int kServerLatencyMs = 200;

// Sets the server latency for the PulseAudio driver (before SDL starts its
// audio thread) and returns the one in force, in milliseconds.
int AskForServerLatency() {
  setenv("PULSE_LATENCY_MSEC", std::to_string(kServerLatencyMs).c_str(), 0);
  const int ms = std::atoi(std::getenv("PULSE_LATENCY_MSEC"));
  return ms > 0 ? ms : kServerLatencyMs;
}

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::string SdlReason() {
  const char* e = SDL_GetError();
  return e && *e ? e : "unknown reason";
}

NoAudioDevice NoDevice() {
  const char* driver = SDL_GetCurrentAudioDriver();
  return NoAudioDevice("no sound device could be opened (" + SdlReason() +
                       (driver ? std::string(", audio driver ") + driver : std::string()) + ")");
}

SDL_AudioDeviceID OpenDevice(const SDL_AudioSpec& want) {
  // No changes allowed: SDL converts to whatever the hardware takes, so the
  // callback always hands over the file's own frames.
  return SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
}

}  // namespace

void CheckAudioDevice() {
  QuietStderr quiet;
  AskForServerLatency();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) throw NoDevice();
  SDL_AudioSpec want{};
  want.freq = 44100;
  want.format = AUDIO_S16LSB;
  want.channels = 2;
  want.samples = kDeviceFrames;
  const SDL_AudioDeviceID device = OpenDevice(want);
  if (device == 0) {
    NoAudioDevice error = NoDevice();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    throw error;
  }
  SDL_CloseAudioDevice(device);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

uint64_t HeardFrames(uint64_t handed, uint64_t lag, double secondsSinceFed, int rate,
                     uint64_t total) {
  const uint64_t played =
      std::min(lag, static_cast<uint64_t>(std::max(0.0, secondsSinceFed) * rate));
  const uint64_t ahead = lag - played;
  return handed > ahead ? std::min(handed - ahead, total) : 0;
}

SdlMedia::~SdlMedia() { Stop(); }

void SdlMedia::Start(const std::string& path) {
  QuietStderr quiet;
  Stop();
  const int latencyMs = AskForServerLatency();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) throw NoDevice();
  audioUp_ = true;
  SDL_AudioSpec wav{};
  Uint32 bytes = 0;
  if (!SDL_LoadWAV(path.c_str(), &wav, &data_, &bytes)) {
    const std::string reason = SdlReason();
    Stop();
    throw std::runtime_error("cannot play " + path + ": " + reason);
  }
  frameBytes_ = static_cast<int>(SDL_AUDIO_BITSIZE(wav.format) / 8 * wav.channels);
  totalFrames_ = frameBytes_ > 0 ? bytes / static_cast<Uint32>(frameBytes_) : 0;
  rate_ = wav.freq;
  wav.samples = kDeviceFrames;
  wav.callback = &SdlMedia::Feed;
  wav.userdata = this;
  frames_.store(0);
  fedAtNs_.store(NowNs());
  heard_ = 0;
  device_ = OpenDevice(wav);
  if (device_ == 0) {
    NoAudioDevice error = NoDevice();
    Stop();
    throw error;
  }
  silence_ = wav.format == AUDIO_U8 ? 0x80 : 0;
  // What the sound server holds is heard that much after it was handed over:
  // the end of the piece is reached once it has played out, not when the
  // last frame left us, or closing the device would cut it off.
  // Any other driver still holds the buffer being played and the one SDL
  // mixes next: the device is closed only once both are out of its hands.
  const char* driver = SDL_GetCurrentAudioDriver();
  lagFrames_ =
      driver && std::string(driver) == "pulseaudio"
          ? static_cast<uint64_t>(rate_) * static_cast<uint64_t>(latencyMs) / 1000 + kDeviceFrames
          : 2 * uint64_t{kDeviceFrames};
  SDL_PauseAudioDevice(device_, 0);
}

double SdlMedia::CurrentPosition() {
  if (rate_ <= 0) return 0.0;
  const uint64_t handed = frames_.load(std::memory_order_acquire);
  const int64_t fedAt = fedAtNs_.load(std::memory_order_relaxed);
  // A device that went away (its sound server ended, the card was unplugged)
  // takes no more frames, so the position would stand still as at the end
  // and the cut-off piece would pass for a whole one.
  if (handed < totalFrames_ + lagFrames_ &&
      SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED) {
    throw DeviceLost();
  }
  const uint64_t heard = HeardFrames(
      handed, lagFrames_, static_cast<double>(NowNs() - fedAt) * 1e-9, rate_, totalFrames_);
  heard_ = std::max(heard_, heard);
  return static_cast<double>(heard_) / rate_;
}

double SdlMedia::Duration() { return rate_ > 0 ? static_cast<double>(totalFrames_) / rate_ : 0.0; }

NoAudioDevice SdlMedia::DeviceLost() const {
  NoAudioDevice lost = MediaService::DeviceLost();
  const char* driver = SDL_GetCurrentAudioDriver();
  if (!driver) return lost;
  return NoAudioDevice(std::string(lost.what()) + " (audio driver " + driver + ")");
}

void SdlMedia::Stop() {
  QuietStderr quiet;
  if (device_ != 0) {
    SDL_CloseAudioDevice(device_);
    device_ = 0;
  }
  if (data_) {
    SDL_FreeWAV(data_);
    data_ = nullptr;
  }
  if (audioUp_) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    audioUp_ = false;
  }
  totalFrames_ = 0;
  lagFrames_ = 0;
  rate_ = 0;
}

void SDLCALL SdlMedia::Feed(void* self, Uint8* stream, int len) {
  auto& m = *static_cast<SdlMedia*>(self);
  const uint64_t pos = m.frames_.load(std::memory_order_relaxed);
  const uint64_t wanted = static_cast<uint64_t>(len) / static_cast<uint64_t>(m.frameBytes_);
  const uint64_t n = pos < m.totalFrames_ ? std::min(wanted, m.totalFrames_ - pos) : 0;
  const size_t bytes = static_cast<size_t>(n) * static_cast<size_t>(m.frameBytes_);
  std::memcpy(stream, m.data_ + pos * static_cast<uint64_t>(m.frameBytes_), bytes);
  std::memset(stream + bytes, m.silence_, static_cast<size_t>(len) - bytes);
  // Past the end, the silence that pushes the last frames through the
  // server counts too, up to its lag.
  m.fedAtNs_.store(NowNs(), std::memory_order_relaxed);
  m.frames_.store(std::min(pos + wanted, m.totalFrames_ + m.lagFrames_), std::memory_order_release);
}

}  // namespace zelvanor
