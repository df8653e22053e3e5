// zelvanor-bench-lv2: the LV2 plugin's CPU time for a second of audio with
// all six strings sounding, through the tests' lilv host (tests/lv2_host.h)
// as a host would run it: blocks of a fixed size, an E major chord of six
// notes (one a string) struck every two seconds with let ring on. lv2bench
// (lilv-utils) cannot play notes, so it would time silence. Not a test:
// a figure to watch (docs/speed.md).
//   zelvanor-bench-lv2 [--rate HZ] [--block FRAMES] [--seconds S] [--reps N]
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/lv2_host.h"

namespace {

using zelvanor::test::HostEvent;
using zelvanor::test::Lv2Host;

double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Timing {
  double cpu = 0;    // seconds of CPU for the whole run
  double level = 0;  // the output's RMS, to show the strings sounded
  float latency = 0;
};

// `seconds` of audio at `rate` in blocks of `block`, the chord struck every
// two seconds and let go just before.
Timing Time(double rate, int block, int seconds) {
  Lv2Host host(ZELVANOR_LV2_URI, rate);
  if (!host.Ok()) {
    std::fprintf(stderr, "zelvanor-bench-lv2: %s\n", host.Error().c_str());
    std::exit(1);
  }
  host.Set("let_ring", 1);
  static const uint8_t kChord[6] = {40, 47, 52, 56, 59, 64};  // E major, open position
  const auto frames = static_cast<int64_t>(rate) * seconds;
  const auto every = static_cast<int64_t>(rate) * 2;
  Timing t;
  double sum = 0;
  std::vector<float> left, right;
  std::vector<uint64_t> sequence;
  for (int64_t at = 0; at < frames; at += block) {
    std::vector<HostEvent> events;
    if (at % every < block) {
      const int64_t frame = at % every == 0 ? 0 : every - at % every;
      for (const uint8_t key : kChord) events.push_back({frame, {0x80, key, 0}});
      for (const uint8_t key : kChord) events.push_back({frame, {0x90, key, 90}});
    }
    sequence = host.Sequence(events);
    left.clear();
    right.clear();
    const double start = ThreadSeconds();
    host.RunSequence(static_cast<uint32_t>(std::min<int64_t>(block, frames - at)), sequence, &left,
                     &right);
    t.cpu += ThreadSeconds() - start;
    for (const float v : left) sum += double{v} * v;
  }
  t.level = std::sqrt(sum / static_cast<double>(frames));
  t.latency = host.Latency();
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  double rate = 48000;
  int block = 256, seconds = 60, reps = 3;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    const char* value = argv[i + 1];
    if (option == "--rate") {
      rate = std::atof(value);
    } else if (option == "--block") {
      block = std::max(1, std::atoi(value));
    } else if (option == "--seconds") {
      seconds = std::max(1, std::atoi(value));
    } else if (option == "--reps") {
      reps = std::max(1, std::atoi(value));
    } else {
      std::fprintf(stderr, "usage: %s [--rate HZ] [--block FRAMES] [--seconds S] [--reps N]\n",
                   argv[0]);
      return 2;
    }
  }
  if (argc % 2 == 0) {
    std::fprintf(stderr, "zelvanor-bench-lv2: %s needs a value\n", argv[argc - 1]);
    return 2;
  }
  // The build's bundle, unless LV2_PATH names another.
  setenv("LV2_PATH", ZELVANOR_LV2_PATH, 0);
  std::printf("%d s of audio in blocks of %d, the six strings sounding, best of %d:\n", seconds,
              block, reps);
  for (const double r : {rate, 44100.0}) {
    Timing best;
    for (int rep = 0; rep < reps; ++rep) {
      const Timing t = Time(r, block, seconds);
      if (rep == 0 || t.cpu < best.cpu) best = t;
    }
    std::printf(
        "  %6.0f Hz: %6.2f ms of CPU a second of audio (%.2f %% of a core), latency %g "
        "frames, output RMS %.3f\n",
        r, 1000 * best.cpu / seconds, 100 * best.cpu / seconds, best.latency, best.level);
    if (best.level == 0) std::printf("  (silent: the strings did not sound)\n");
    if (r == 44100.0) break;
  }
  return 0;
}
