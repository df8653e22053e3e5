// The web page's core: the program's own loader, renderer, mixdown, WAV
// format and roll, exported to the page's render worker (web/worker.js). A
// score comes in as the content of a file with its name, taken as
// `zelvanor --score` takes a file; the result is the file `zelvanor --export`
// writes, byte for byte, and on the way its frames, mixed piece by piece as
// the render goes, so that the page can begin to play before the end.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/wav.h"
#include "app/window.h"
#include "notation/midi_file.h"
#include "notation/midi_parts.h"
#include "notation/roll.h"
#include "notation/score_file.h"
#include "perform/mixdown.h"
#include "perform/render.h"
#include "resources/score.h"
#include "resources/version.h"
#include "score/text_score.h"
#include "score/validate.h"
#include "synth/pipeline.h"

// Hands the bar's drawn width, in whole pixels, at a check point to the page
// (web/worker.js).
EM_JS(void, PostBarWidth, (int width), { postBarWidth(width); });
// Hands the page the number of frames the render will make, then the
// frames as they are mixed (16-bit stereo, as in the WAV file).
EM_JS(void, PostBegin, (int frames), { postBegin(frames); });
EM_JS(void, PostFrames, (const void* data, int frames), { postFrames(data, frames); });

namespace zelvanor {
namespace {

// Frames are handed on in pieces of at least this many (93 ms of sound):
// small enough that the first come at once, large enough that a piece's
// messages cost the render nothing to speak of.
constexpr size_t kFramesPerPost = 4096;

// The render loop's window: no messages (a stop ends the worker), the page's
// client width, the bar's width sent to the page, and the frames mixed and
// sent as soon as they are final.
class PageView : public ProgressView {
 public:
  PageView(float clientWidth, SongBuffers& buffers)
      : clientWidth_(clientWidth), buffers_(buffers) {}
  void HandleMessages() override {}
  float ClientWidth() override { return clientWidth_; }
  void SetBarWidth(float width) override {
    PostBarWidth(DrawnBarWidth(width, static_cast<int>(clientWidth_)));
  }
  void ReachedSample(int32_t n) override {
    const int32_t final = n - kMaxLag;
    if (final > 0 && static_cast<size_t>(final) >= mix_.mixed + kFramesPerPost) HandOn(final);
  }
  // Mixes the frames before `end` not mixed yet and hands them to the page.
  void HandOn(size_t end) {
    const size_t from = mix_.mixed;
    MixStereoTo(buffers_.MonoBuf, buffers_.StereoBuf, mix_, end);
    if (mix_.mixed > from) {
      PostFrames(buffers_.StereoBuf.data() + from, static_cast<int>(mix_.mixed - from));
    }
  }

 private:
  float clientWidth_;
  SongBuffers& buffers_;
  MixState mix_;
};

// What the last call left for the page to read.
std::string message;
std::vector<uint8_t> wav;
std::string roll;
std::string partList;

// The parts of a MIDI file the page ticks: "" for the import's own choice,
// else "TRACK:CHANNEL" items separated by commas, as zv_parts lists them.
ImportOptions PartsChosen(const char* parts) {
  ImportOptions options;
  for (const char* p = parts; *p != '\0';) {
    int track = 0, channel = 0, used = 0;
    if (std::sscanf(p, "%d:%d%n", &track, &channel, &used) != 2)
      throw std::invalid_argument(std::string("the page asked for parts '") + parts + "'");
    options.parts.parts.push_back({track, channel});
    p += used;
    if (*p == ',') ++p;
  }
  return options;
}

// The score the page gives: the built-in piece when `name` is empty.
Song Score(const uint8_t* content, size_t size, const char* name, const char* parts) {
  if (*name == '\0') return SongOf(EmbeddedScore());
  return ScoreFromContent({content, size}, name, PartsChosen(parts));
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

// The parts of a MIDI file, a line each: track, channel, name (escaped as
// the command line prints it), instrument, notes, and 1 when the import
// takes the part unless told otherwise, 0 when not; separated by tabs, which
// an escaped name never holds. Nothing for another file, or one that cannot
// be read (zv_check says why).
EMSCRIPTEN_KEEPALIVE const char* zv_parts(const uint8_t* content, size_t size) {
  partList.clear();
  Guarded([&] {
    const std::span<const uint8_t> bytes{content, size};
    if (RecogniseInput(bytes) != InputKind::Midi) return;
    const MidiFile file = ReadMidiFile(bytes, EveryChannel());
    if (file.error) return;
    std::string error;
    const std::optional<PartsTaken> taken = TakeParts({}, file, error);
    for (const MidiPart& p : ListParts(file)) {
      const bool byDefault =
          taken && std::any_of(taken->parts.begin(), taken->parts.end(), [&](const MidiPart& t) {
            return t.track == p.track && t.channel == p.channel;
          });
      partList += std::to_string(p.track) + '\t' + std::to_string(p.channel) + '\t' +
                  PrintableText(p.name) + '\t' + InstrumentOf(p) + '\t' + std::to_string(p.notes) +
                  '\t' + (byDefault ? '1' : '0') + '\n';
    }
  });
  return partList.c_str();
}

// Checks the score file `name` (the built-in piece for "") with the given
// content and the parts chosen of a MIDI file (PartsChosen), and draws its
// roll in one row; 0 when it can be played, else 1 and the message.
EMSCRIPTEN_KEEPALIVE int zv_check(const uint8_t* content, size_t size, const char* name,
                                  const char* parts) {
  return Guarded([&] {
    roll.clear();
    const Song song = Score(content, size, name, parts);
    roll = RollSvg(RecordBytes(song.Events), *name ? name : ZELVANOR_CAPTION,
                   OneRowLayout(song.SongLength, RollLayout{}.pxPerTick));
  });
}

// The last checked score's roll, and where time runs across it.
EMSCRIPTEN_KEEPALIVE const char* zv_roll_svg() { return roll.c_str(); }
EMSCRIPTEN_KEEPALIVE double zv_roll_left() { return RollTimeAxis(RollLayout{}).left; }
EMSCRIPTEN_KEEPALIVE double zv_roll_px_per_sample() {
  return RollTimeAxis(RollLayout{}).pxPerSample;
}

// Renders the score file `name` (the built-in piece for "") with the parts
// chosen of a MIDI file, the bar's width reported at every check point and
// the frames handed on as they are mixed, and keeps the WAV file's bytes. 0
// when done, else 1 and the message.
EMSCRIPTEN_KEEPALIVE int zv_render(const uint8_t* content, size_t size, const char* name,
                                   const char* parts, float clientWidth) {
  return Guarded([&] {
    wav.clear();
    wav.shrink_to_fit();
    const Song song = Score(content, size, name, parts);
    bool Running = true;
    StringBank bank;
    SongBuffers buffers;
    PostBegin(song.SongLength);
    PageView view(clientWidth, buffers);
    RenderSong(song, bank, buffers, view, Running);
    view.HandOn(buffers.StereoBuf.size());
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
