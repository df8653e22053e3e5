// zelvanor-bench: renders a piece with the reference renderer and with the
// production renderer on every instruction set this CPU has, in one process,
// and prints the times, the speed-up, the real-time factor, the time to the
// first sound and the peak memory. See docs/speed.md. With --export-reference
// it is instead the program's --export with the reference renderer, for
// tools/speed.sh to time as a whole process next to the program's own.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/export.h"
#include "app/sample_memory.h"
#include "app/score_input.h"
#include "app/wav_file.h"
#include "bench/representative_score.h"
#include "os/exit_codes.h"
#include "os/files.h"
#include "os/stop_signals.h"
#include "perform/mixdown.h"
#include "perform/render_paths.h"
#include "resources/score.h"
#include "score/validate.h"
#include "tests/support.h"

namespace zelvanor {
namespace {

// Both start at 1e300 so the first run's figures replace them.
struct Times {
  double wall = 1e300;  // seconds, best of the repetitions
  double cpu = 1e300;
};

double CpuSeconds() {
  timespec t{};
  // CPU time summed over all the process's threads, so a parallel render can show more CPU seconds
  // than wall seconds.
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

double WallSeconds() {
  // A steady clock, so only differences between two readings mean anything.
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

template <typename Render>
void TimeRender(const Song& song, Render render, Times& best, std::vector<float>& mono) {
  StringBank bank;
  SongBuffers buffers;
  test::HeadlessView view;
  bool Running = true;
  const double w0 = WallSeconds(), c0 = CpuSeconds();
  render(song, bank, buffers, view, Running);
  const double w1 = WallSeconds(), c1 = CpuSeconds();
  best.wall = std::min(best.wall, w1 - w0);
  best.cpu = std::min(best.cpu, c1 - c0);
  mono = std::move(buffers.MonoBuf);
}

struct FirstSound {
  double total = 0, render = 0, mix = 0, write = 0;  // wall seconds
  double cpu = 0;                                    // CPU seconds of the whole
};

// What the program does before playback starts: load, render, mix, write
// the temporary file (deleted again here).
FirstSound TimeToFirstSound(const Song& score) {
  FirstSound t;
  // Taken before the copy of the score below, so copying, reserving, rendering, mixing and writing
  // all count in the total.
  const double c0 = CpuSeconds();
  const double w0 = WallSeconds();
  Song song;
  StringBank bank;
  SongBuffers buffers;
  test::HeadlessView view;
  bool Running = true;
  song = score;
  ReserveSampleBuffers(buffers, song.SongLength);
  const double w1 = WallSeconds();
  RenderSong(song, bank, buffers, view, Running);
  const double w2 = WallSeconds();
  MixStereo(buffers.MonoBuf, buffers.StereoBuf);
  const double w3 = WallSeconds();
  TempWav file = CreateTempWav();
  WriteWav(file, buffers.StereoBuf);
  const double w4 = WallSeconds();
  // Read before DeleteWav, so neither the CPU figure nor the total includes the deletion.
  t.cpu = CpuSeconds() - c0;
  DeleteWav(file.path);
  t.total = w4 - w0;
  t.render = w2 - w1;
  t.mix = w3 - w2;
  t.write = w4 - w3;
  return t;
}

double PeakMegabytes() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  // The peak resident size since the process started, in KiB, divided by 1024 to get MB.
  return static_cast<double>(u.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB on Linux
}

// What `zelvanor --export OUT` does once its options are read, through the
// same functions, with the reference renderer in place of RenderSong.
int ExportReference(const Song& score, const std::string& out, const std::string* scorePath) {
  // A refused output is reported and ends the run with kExitBadInput before anything is rendered.
  if (const auto problem = OutputRefusal(out, scorePath, true)) {
    std::fprintf(stderr, "zelvanor-bench: %s\n", problem->c_str());
    return kExitBadInput;
  }
  // The stop-signal handlers go in only after the output has been accepted.
  InstallStopSignals();
  return ExportPiece(score, out, RenderSongReference);
}

constexpr char kUsage[] =
    "usage: zelvanor-bench [--score FILE | --generated] [--reps N] [--kernel NAME]\n"
    "       zelvanor-bench --export-reference OUT [--score FILE | --generated]\n"
    "       zelvanor-bench --kernels\n"
    "  renders the built-in piece (or FILE, or a generated full-length score)\n"
    "  with the reference renderer and the production renderer, N times each\n"
    "  (default 3), best time kept; --kernel limits the production runs to one\n"
    "  of: portable avx2 avx512 (default: every one this CPU supports).\n"
    "  --export-reference writes OUT as 'zelvanor --export OUT' does, rendered\n"
    "  by the reference renderer; --kernels lists the kernels this CPU runs.\n";

int Main(int argc, char** argv) {
  std::optional<Song> chosen;
  std::string name = "built-in piece";
  std::optional<std::string> scorePath, exportPath;
  bool repsGiven = false;
  int reps = 3;
  std::vector<KernelIsa> kernels;
  // Options are read left to right: a later --score or --generated replaces an earlier one.
  // --score loads at once, so a bad file throws out of Main.
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--score" && i + 1 < argc) {
      scorePath = argv[++i];
      name = *scorePath;
      chosen = LoadScoreFile(name);
    } else if (a == "--generated") {
      name = "generated full-length score";
      scorePath.reset();
      chosen = SongOf(RepresentativeScore());
    } else if (a == "--reps" && i + 1 < argc) {
      // atoi returns 0 for text that is not a number, and the max raises any count below 1 to 1.
      reps = std::max(1, std::atoi(argv[++i]));
      repsGiven = true;
    } else if (a == "--kernel" && i + 1 < argc) {
      const std::string k = argv[++i];
      const auto isa = KernelNamed(k);
      if (!isa) {
        std::fprintf(stderr, "zelvanor-bench: unknown kernel '%s'\n%s", k.c_str(), kUsage);
        return 2;
      }
      if (!KernelSupported(*isa)) {
        std::fprintf(stderr, "zelvanor-bench: this CPU cannot run the %s kernel\n", k.c_str());
        return 2;
      }
      kernels.push_back(*isa);
    } else if (a == "--export-reference" && i + 1 < argc) {
      exportPath = argv[++i];
    } else if (a == "--kernels" && argc == 2) {
      for (KernelIsa isa : kAllKernels)
        if (KernelSupported(isa)) std::puts(KernelName(isa));
      return 0;
    } else {
      // Any other argument lands here, and so does an option that is missing its value. Only
      // --help prints to stdout and exits 0.
      std::fputs(kUsage, a == "--help" ? stdout : stderr);
      return a == "--help" ? 0 : 2;
    }
  }
  if (exportPath) {
    if (repsGiven || !kernels.empty()) {
      std::fprintf(stderr, "zelvanor-bench: --export-reference takes no --reps or --kernel\n%s",
                   kUsage);
      return 2;
    }
    // With no score chosen, the export takes the embedded piece and has no score path.
    if (!chosen) return ExportReference(SongOf(EmbeddedScore()), *exportPath, nullptr);
    // --generated clears scorePath, so a path is passed only when the chosen score was read from a
    // file.
    return ExportReference(*chosen, *exportPath, scorePath ? &*scorePath : nullptr);
  }
  if (!chosen) chosen = SongOf(EmbeddedScore());
  if (kernels.empty()) {
    for (KernelIsa isa : kAllKernels)
      if (KernelSupported(isa)) kernels.push_back(isa);
  }
  // A file was checked as it was read; this checks the generated score.
  if (const auto problem = ValidateSong(RecordBytes(chosen->Events))) {
    std::fprintf(stderr, "zelvanor-bench: %s: %s\n", name.c_str(), problem->c_str());
    return 2;
  }
  const Song& song = *chosen;
  const double seconds = static_cast<double>(song.SongLength) / kSampleRate;
  std::printf("%s: %d records, %d samples (%.2f s of music); best of %d runs\n", name.c_str(),
              song.LastEvent + 1, song.SongLength, seconds, reps);

  // First, as the program would: nothing else has run yet.
  const FirstSound firstSound = TimeToFirstSound(song);
  // Taken after the first-sound run, as the printed line says.
  const double peak = PeakMegabytes();

  Times reference;
  std::vector<Times> fast(kernels.size());
  std::vector<float> want, got;
  bool identical = true;
  // Each repetition renders the reference first, then each kernel. Every kernel's output is
  // compared with that repetition's reference.
  for (int r = 0; r < reps; ++r) {
    TimeRender(song, RenderSongReference, reference, want);
    for (size_t k = 0; k < kernels.size(); ++k) {
      const KernelIsa isa = kernels[k];
      TimeRender(
          song, [isa](auto&&... args) { RenderSongOn(isa, args...); }, fast[k], got);
      // memcmp compares bits, so even a difference in the sign of a zero counts as a mismatch.
      identical = identical && got.size() == want.size() &&
                  std::memcmp(got.data(), want.data(), got.size() * sizeof(float)) == 0;
    }
  }

  std::printf("%-10s %9s %9s %9s %10s\n", "renderer", "wall s", "cpu s", "speed-up", "real-time");
  std::printf("%-10s %9.3f %9.3f %9s %9.1fx\n", "reference", reference.wall, reference.cpu, "1.0x",
              seconds / reference.wall);
  for (size_t k = 0; k < kernels.size(); ++k) {
    // The speed-up divides CPU times, not wall times, and the kernel BestKernel picks is marked.
    std::printf("%-10s %9.3f %9.3f %8.1fx %9.1fx%s\n", KernelName(kernels[k]), fast[k].wall,
                fast[k].cpu, reference.cpu / fast[k].cpu, seconds / fast[k].wall,
                kernels[k] == BestKernel() ? "  (used by the program)" : "");
  }
  std::printf("speed-up: reference cpu time / production cpu time, same process\n");
  std::printf("output identical to the reference: %s\n", identical ? "yes" : "NO");
  std::printf(
      "time to first sound: %.3f s (render %.3f, mix %.3f, write the file %.3f; %.3f s\n"
      "  of CPU time; the program then pauses 0.1 s before it starts playback)\n",
      firstSound.total, firstSound.render, firstSound.mix, firstSound.write, firstSound.cpu);
  std::printf("peak memory: %.1f MB (resident, after the first run)\n", peak);
  // Exits 1 when any kernel's output differed from the reference.
  return identical ? 0 : 1;
}

}  // namespace
}  // namespace zelvanor

int main(int argc, char** argv) {
  try {
    return zelvanor::Main(argc, argv);
  } catch (const zelvanor::ScoreError& e) {
    std::fprintf(stderr, "zelvanor-bench: %s\n", e.what());
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zelvanor-bench: %s\n", e.what());
    return 1;
  }
}
