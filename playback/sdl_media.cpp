#include "playback/sdl_media.h"

#include <algorithm>
#include <cstring>

#include "playback/library_messages.h"

namespace zelvanor {
namespace {

// About 23 ms of sound per callback at 44100 Hz: the position must move
// between two polls of the run sequence (at least 50 ms apart), or a poll
// would take a buffer boundary for the end of the piece.
constexpr Uint16 kDeviceFrames = 1024;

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

SdlMedia::~SdlMedia() { Stop(); }

void SdlMedia::Start(const std::string& path) {
  QuietStderr quiet;
  Stop();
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
  device_ = OpenDevice(wav);
  if (device_ == 0) {
    NoAudioDevice error = NoDevice();
    Stop();
    throw error;
  }
  silence_ = wav.format == AUDIO_U8 ? 0x80 : 0;
  SDL_PauseAudioDevice(device_, 0);
}

double SdlMedia::CurrentPosition() {
  if (rate_ <= 0) return 0.0;
  const uint64_t frames = frames_.load(std::memory_order_acquire);
  // A device that went away (its sound server ended, the card was unplugged)
  // takes no more frames, so the position would stand still as at the end
  // and the cut-off piece would pass for a whole one.
  if (frames < totalFrames_ && SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED) {
    const char* driver = SDL_GetCurrentAudioDriver();
    throw NoAudioDevice(std::string("the sound device was lost during playback") +
                        (driver ? std::string(" (audio driver ") + driver + ")" : std::string()));
  }
  return static_cast<double>(frames) / rate_;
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
  rate_ = 0;
}

void SDLCALL SdlMedia::Feed(void* self, Uint8* stream, int len) {
  auto& m = *static_cast<SdlMedia*>(self);
  const uint64_t pos = m.frames_.load(std::memory_order_relaxed);
  const uint64_t wanted = static_cast<uint64_t>(len) / static_cast<uint64_t>(m.frameBytes_);
  const uint64_t n = std::min(wanted, m.totalFrames_ - pos);
  const size_t bytes = static_cast<size_t>(n) * static_cast<size_t>(m.frameBytes_);
  std::memcpy(stream, m.data_ + pos * static_cast<uint64_t>(m.frameBytes_), bytes);
  std::memset(stream + bytes, m.silence_, static_cast<size_t>(len) - bytes);
  m.frames_.store(pos + n, std::memory_order_release);
}

}  // namespace zelvanor
