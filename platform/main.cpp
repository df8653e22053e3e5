// Program entry: options, score choice, and the run or the export.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "app/export.h"
#include "app/options.h"
#include "app/play.h"
#include "app/score_input.h"
#include "os/files.h"
#include "os/stop_signals.h"
#include "playback/ds.h"
#include "resources/score.h"
#include "resources/version.h"
#include "synth/pipeline.h"

#ifdef _WIN32
#include "platform/win32_play.h"
#endif

namespace zelvanor {
namespace {

// --verbose, or ZELVANOR_VERBOSE set to anything but 0.
bool Verbose(const Options& o) {
  const char* env = std::getenv("ZELVANOR_VERBOSE");
  return o.verbose || (env && *env && std::string(env) != "0");
}

int Run(const Options& o, KernelIsa kernel, const Moments& moments) {
  Song score = SongOf(EmbeddedScore());
  if (o.scorePath) {
    ImportOptions midi;
    midi.parts = o.parts;
    ScoreInput input = ReadScoreInput(*o.scorePath, midi);
    CheckPlayable(input);
    // The player stays quiet about a MIDI file's import; --verbose gives
    // the parts taken and every change, as zelvanor-score import --verbose.
    if (Verbose(o)) {
      const std::string name = InputName(*o.scorePath);
      if (!input.parts.empty())
        PrintMessage("zelvanor: %s: %s\n", name.c_str(), input.parts.c_str());
      for (const std::string& w : input.warnings) {
        PrintMessage("zelvanor: warning: %s: %s\n", name.c_str(), w.c_str());
      }
    }
    score = SongOf(input);
  }
  // The excerpt is checked against the score's length before anything is
  // shown or rendered.
  std::optional<SampleRange> excerpt;
  if (moments.from || moments.to) {
    std::string why;
    excerpt = ExcerptRange(score.SongLength, moments.from, moments.to, why);
    if (!excerpt) throw ScoreError(why);
  }
  if (o.exportPath) return ExportPiece(score, *o.exportPath, RendererOn(kernel), excerpt);
  return PlayPiece(score, Verbose(o), kernel, excerpt);
}

// A failure's one line on stderr; a run that plays, which may have been
// started from a desktop menu, also shows it where the user looks.
int Fail(const Options& o, int code, const std::string& line) {
  PrintMessage("zelvanor: %s\n", line.c_str());
  if (!o.exportPath) ShowFailure(line);
  return code;
}

}  // namespace
}  // namespace zelvanor

int main(int argc, char** argv) {
  using namespace zelvanor;
#ifdef _WIN32
  UseParentConsole();
#endif
  std::string error;
  const auto options = ParseOptions(ProgramArguments(argc, argv), error);
  if (!options) {
    PrintMessage("zelvanor: %s; try 'zelvanor --help'\n", error.c_str());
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
  const auto moments = ParseMoments(*options, error);
  if (!moments) {
    std::fprintf(stderr, "zelvanor: %s; try 'zelvanor --help'\n", error.c_str());
    return kExitBadInput;
  }
  // Found before anything is rendered: a WAV file for the terminal, or an
  // export over the score it is made from.
  const auto problem =
      options->exportPath ? OutputRefusal(*options->exportPath,
                                          options->scorePath ? &*options->scorePath : nullptr, true)
                          : std::nullopt;
  if (problem) {
    PrintMessage("zelvanor: %s\n", problem->c_str());
    return kExitBadInput;
  }
  // The render kernel, chosen here once for the whole run: the best this CPU
  // runs, or the one ZELVANOR_KERNEL forces (for benchmarks and bug reports).
  const char* kernelName = std::getenv("ZELVANOR_KERNEL");
  std::string unusable;
  const auto kernel = ChooseKernel(kernelName ? kernelName : "", unusable);
  if (!kernel) {
    return Fail(*options, kExitBadInput, "ZELVANOR_KERNEL: " + unusable);
  }
#ifdef SIGXFSZ
  // A file size limit should fail the write with a message, not kill us.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  InstallStopSignals();
  try {
    return Run(*options, *kernel, *moments);
  } catch (const NoAudioDevice& e) {
    return Fail(*options, kExitFailure,
                std::string(e.what()) + "; use --export FILE.wav to save the piece instead");
  } catch (const ScoreError& e) {
    return Fail(*options, kExitBadInput, e.what());
  } catch (const std::bad_alloc&) {
    return Fail(*options, kExitFailure, "not enough memory to render the piece");
  } catch (const std::exception& e) {
    return Fail(*options, kExitFailure, e.what());
  }
}
