// Program entry: options, score choice, and the run or the export.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "app/export.h"
#include "app/files.h"
#include "app/options.h"
#include "app/play.h"
#include "app/score_input.h"
#include "app/stop_signals.h"
#include "playback/ds.h"
#include "resources/score.h"
#include "resources/version.h"
#include "synth/pipeline.h"

#ifdef _WIN32
#include "app/win32_play.h"
#endif

namespace zelvanor {
namespace {

// --verbose, or ZELVANOR_VERBOSE set to anything but 0.
bool Verbose(const Options& o) {
  const char* env = std::getenv("ZELVANOR_VERBOSE");
  return o.verbose || (env && *env && std::string(env) != "0");
}

int Run(const Options& o, KernelIsa kernel) {
  std::vector<uint8_t> fromFile;
  std::span<const uint8_t> score = EmbeddedScore();
  if (o.scorePath) {
    fromFile = LoadScoreFile(*o.scorePath);
    score = fromFile;
  }
  if (o.exportPath) return ExportPiece(score, *o.exportPath, RendererOn(kernel));
  return PlayPiece(score, Verbose(o), kernel);
}

}  // namespace
}  // namespace zelvanor

int main(int argc, char** argv) {
  using namespace zelvanor;
#ifdef _WIN32
  UseParentConsole();
#endif
  std::string error;
  const auto options = ParseOptions(std::vector<std::string>(argv + 1, argv + argc), error);
  if (!options) {
    std::fprintf(stderr, "zelvanor: %s; try 'zelvanor --help'\n", error.c_str());
    return kExitBadInput;
  }
  if (options->help) {
    std::fputs(kUsage, stdout);
    return kExitOk;
  }
  if (options->version) {
    std::puts(ZELVANOR_PRODUCT " " ZELVANOR_VERSION " by " ZELVANOR_COMPANY);
    return kExitOk;
  }
  // Found before anything is rendered: a WAV file for the terminal, or an
  // export over the score it is made from.
  const auto problem =
      options->exportPath ? OutputRefusal(*options->exportPath,
                                          options->scorePath ? &*options->scorePath : nullptr, true)
                          : std::nullopt;
  if (problem) {
    std::fprintf(stderr, "zelvanor: %s\n", problem->c_str());
    return kExitBadInput;
  }
  // The render kernel, chosen here once for the whole run: the best this CPU
  // runs, or the one ZELVANOR_KERNEL forces (for benchmarks and bug reports).
  const char* kernelName = std::getenv("ZELVANOR_KERNEL");
  std::string unusable;
  const auto kernel = ChooseKernel(kernelName ? kernelName : "", unusable);
  if (!kernel) {
    std::fprintf(stderr, "zelvanor: ZELVANOR_KERNEL: %s\n", unusable.c_str());
    return kExitBadInput;
  }
#ifdef SIGXFSZ
  // A file size limit should fail the write with a message, not kill us.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  InstallStopSignals();
  try {
    return Run(*options, *kernel);
  } catch (const NoAudioDevice& e) {
    std::fprintf(stderr, "zelvanor: %s; use --export FILE.wav to save the piece instead\n",
                 e.what());
    return kExitFailure;
  } catch (const ScoreError& e) {
    std::fprintf(stderr, "zelvanor: %s\n", e.what());
    return kExitBadInput;
  } catch (const std::bad_alloc&) {
    std::fputs("zelvanor: not enough memory to render the piece\n", stderr);
    return kExitFailure;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "zelvanor: %s\n", e.what());
    return kExitFailure;
  }
}
