// zelvanor-bench-live: what the live instrument costs, in CPU seconds per
// second of sound at 44.1 kHz, for blocks of the sizes hosts use and for
// a single frame at a time, with all six strings sounding: a strummed chord
// every half second, the four chords in turn. Not a test: figures to watch
// (docs/speed.md). Usage: zelvanor-bench-live [SECONDS]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "live/live_instrument.h"

namespace {

using namespace zelvanor;

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

// Six notes a chord, one string each (E, A, D, G in their open shapes).
constexpr int kChords[4][6] = {{40, 47, 52, 55, 59, 64},
                               {45, 52, 57, 61, 64, 69},
                               {38, 45, 50, 57, 62, 66},
                               {43, 47, 50, 55, 59, 67}};

// The events of the whole run, each at its frame from the start.
std::vector<LiveEvent> Strums(int64_t frames) {
  std::vector<LiveEvent> out;
  const int32_t every = kSampleRate / 2;
  for (int64_t at = 0, k = 0; at < frames; at += every, ++k) {
    const int* chord = kChords[k % 4];
    const int* last = kChords[(k + 3) % 4];
    for (int i = 0; i < 6 && k > 0; ++i)
      out.push_back(
          {static_cast<int32_t>(at), LiveKind::NoteOff, 1, static_cast<uint8_t>(last[i])});
    for (int i = 0; i < 6; ++i) {
      out.push_back({static_cast<int32_t>(at + 40 * i), LiveKind::NoteOn, 1,
                     static_cast<uint8_t>(chord[i]), 90});
    }
  }
  return out;
}

// CPU seconds per second of sound for one block size.
double Measure(int32_t block, int64_t frames, const std::vector<LiveEvent>& all) {
  LiveInstrument instrument(BestKernel());
  std::vector<StereoSample> out(static_cast<size_t>(block));
  std::vector<LiveEvent> events;
  size_t next = 0;
  const double c0 = CpuSeconds();
  for (int64_t at = 0; at < frames; at += block) {
    events.clear();
    for (; next < all.size() && all[next].offset < at + block; ++next) {
      events.push_back(all[next]);
      events.back().offset -= static_cast<int32_t>(at);
    }
    instrument.Run(events, out);
  }
  return (CpuSeconds() - c0) / (static_cast<double>(frames) / kSampleRate);
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 30;
  if (!(seconds > 0)) {
    std::fprintf(stderr, "usage: zelvanor-bench-live [SECONDS]\n");
    return 2;
  }
  const auto frames = static_cast<int64_t>(seconds * kSampleRate);
  const std::vector<LiveEvent> all = Strums(frames);
  std::printf("kernel %s, %.0f s of sound, six strings sounding\n", KernelName(BestKernel()),
              seconds);
  std::printf("%8s  %22s  %14s\n", "block", "CPU s per s of sound", "real-time x");
  for (const int32_t block : {4096, 1024, 256, 64, 16, 1}) {
    const double cost = Measure(block, block == 1 ? frames / 4 : frames, all);
    std::printf("%8d  %22.4f  %14.1f\n", block, cost, 1 / cost);
  }
  return 0;
}
