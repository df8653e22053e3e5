// The web page's core: the program's own loader, renderer, mixdown and WAV
// format, exported to the page's render worker (web/worker.js). A score comes
// in as the content of a file with its name, taken as `zelvanor --score`
// takes a file; the result is the file `zelvanor --export` writes, byte for
// byte.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "app/window.h"
#include "output/mixdown.h"
#include "output/wav.h"
#include "resources/score.h"
#include "resources/version.h"
#include "score/render.h"
#include "score/score_file.h"
#include "score/text_score.h"
#include "score/validate.h"

// Hands the bar's drawn width, in whole pixels, at a check point to the page
// (web/worker.js).
EM_JS(void, PostBarWidth, (int width), { postBarWidth(width); });

namespace zelvanor {
namespace {

// The render loop's window: no messages (a stop ends the worker), the page's
// client width, and the bar's width sent to the page.
class PageView : public ProgressView {
 public:
  explicit PageView(float clientWidth) : clientWidth_(clientWidth) {}
  void HandleMessages() override {}
  float ClientWidth() override { return clientWidth_; }
  void SetBarWidth(float width) override {
    PostBarWidth(DrawnBarWidth(width, static_cast<int>(clientWidth_)));
  }

 private:
  float clientWidth_;
};

// What the last call left for the page to read.
std::string message;
std::vector<uint8_t> wav;

// The score the page gives: the built-in piece when `name` is empty.
std::vector<uint8_t> Score(const uint8_t* content, size_t size, const char* name) {
  if (*name == '\0') {
    const std::span<const uint8_t> piece = EmbeddedScore();
    return {piece.begin(), piece.end()};
  }
  return ScoreFromContent({content, size}, name);
}

// The file --export writes: the header, then the frames as they lie in memory.
std::vector<uint8_t> WavFile(std::span<const StereoSample> StereoBuf) {
  const WavHeader header = MakeWavHeader(static_cast<int32_t>(StereoBuf.size()));
  std::vector<uint8_t> file(kWavHeaderBytes + StereoBuf.size_bytes());
  std::memcpy(file.data(), header.data(), kWavHeaderBytes);
  std::memcpy(file.data() + kWavHeaderBytes, StereoBuf.data(), StereoBuf.size_bytes());
  return file;
}

// Runs `work`, turning a failure into the program's one-line message.
template <typename Work>
int Guarded(Work work) {
  message.clear();
  try {
    work();
    return 0;
  } catch (const ScoreError& e) {
    message = e.what();
  } catch (const std::bad_alloc&) {
    message = "not enough memory to render the piece";
  } catch (const std::exception& e) {
    message = e.what();
  }
  return 1;
}

}  // namespace
}  // namespace zelvanor

using namespace zelvanor;

extern "C" {

// Checks the score file `name` with the given content; 0 when it can be
// played, else 1 and the message.
EMSCRIPTEN_KEEPALIVE int zv_check(const uint8_t* content, size_t size, const char* name) {
  return Guarded([&] { Score(content, size, name); });
}

// Renders the score file `name` (the built-in piece for "") with the
// bar's width reported at every check point, mixes it and keeps the WAV
// file's bytes. 0 when done, else 1 and the message.
EMSCRIPTEN_KEEPALIVE int zv_render(const uint8_t* content, size_t size, const char* name,
                                   float clientWidth) {
  return Guarded([&] {
    wav.clear();
    wav.shrink_to_fit();
    const std::vector<uint8_t> score = Score(content, size, name);
    bool Running = true;
    Song song;
    StringBank bank;
    SongBuffers buffers;
    LoadSong(song, score);
    PageView view(clientWidth);
    RenderSong(song, bank, buffers, view, Running);
    MixStereo(buffers.MonoBuf, buffers.StereoBuf);
    buffers.MonoBuf = {};
    wav = WavFile(buffers.StereoBuf);
  });
}

EMSCRIPTEN_KEEPALIVE const char* zv_message() { return message.c_str(); }
EMSCRIPTEN_KEEPALIVE const uint8_t* zv_wav_data() { return wav.data(); }
EMSCRIPTEN_KEEPALIVE size_t zv_wav_size() { return wav.size(); }

// What the page draws, from the same constants as the desktop window.
EMSCRIPTEN_KEEPALIVE const char* zv_caption() { return ZELVANOR_CAPTION; }
EMSCRIPTEN_KEEPALIVE int zv_client_width() { return kClientWidth; }
EMSCRIPTEN_KEEPALIVE int zv_client_height() { return kClientHeight; }
EMSCRIPTEN_KEEPALIVE int zv_bar_top() { return kBarTop; }
EMSCRIPTEN_KEEPALIVE int zv_bar_height() { return kBarHeight; }
EMSCRIPTEN_KEEPALIVE int zv_bar_start_width() {
  return DrawnBarWidth(kBarStartWidth, kClientWidth);
}

}  // extern "C"
