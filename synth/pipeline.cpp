/*
 * Converts the string bank to and from the lane layout the step kernels run on, prepares each
 * block's pluck ramps and bend track, and picks and dispatches the instruction set. A caller loads
 * the bank with PipeLoad, sets a block with PipeSetBlock and PipeSetOutput (and PipeTrackTension
 * for a bend), runs time steps through RunPipe, then copies the state back with PipeStore. LaneOf
 * and RowOf are the one mapping from a point to its lane and row, used by every copy in both
 * directions.
 */
#include "synth/pipeline.h"

#include "synth/step.h"

namespace zelvanor {

namespace portable {
void RunPipe(StringPipe& p, int32_t tBegin, int32_t tEnd);
}
#if defined(ZELVANOR_X86_KERNELS)
namespace avx2 {
void RunPipe(StringPipe& p, int32_t tBegin, int32_t tEnd);
}
namespace avx512 {
void RunPipe(StringPipe& p, int32_t tBegin, int32_t tEnd);
}
#endif

namespace {

// Point 7 of string 5 falls in segment (7 - 1) / 6 = 1 and row (7 - 1) % 6 = 0, so it sits in lane
// kFirstLane[5] + 1, row 0.
int LaneOf(int32_t s, int32_t point) { return kFirstLane[s] + (point - 1) / kSegPoints; }
int RowOf(int32_t point) { return (point - 1) % kSegPoints; }

}  // namespace

void PipeLoad(StringPipe& p, const StringBank& bank) {
  for (int s = 1; s <= kStringCount; ++s) {
    const GuitarString& g = bank.Strings[s];
    for (int32_t j = 1; j <= g.Length; ++j) {
      p.Y[RowOf(j)][LaneOf(s, j)] = g.Y[j];
      p.V[RowOf(j)][LaneOf(s, j)] = g.V[j];
    }
    // Every lane of a string gets the same coefficients. Only the string's last lane is marked
    // last, and only that lane carries the mute flag, because the mute acts on the far end.
    for (int lane = kFirstLane[s]; lane < kFirstLane[s + 1]; ++lane) {
      const bool last = lane == kFirstLane[s + 1] - 1;
      p.Tension[lane] = g.Tension;
      p.Damp[lane] = g.Damp;
      p.Keep[lane] = g.Keep;
      p.IsLast64[lane] = last ? -1 : 0;
      p.IsLast32[lane] = last ? -1 : 0;
      p.IsMuted32[lane] = last && g.Fret == kMuteFret ? -1 : 0;
      p.IsFirst64[lane] = lane == kFirstLane[s] ? -1 : 0;
      p.Segment[lane] = lane - kFirstLane[s];
    }
  }
  // Touch is set to 1 over all kLaneStride lanes, padding included, so that a kernel's full-vector
  // multiply leaves untouched rows unchanged.
  for (int lane = 0; lane < kLaneStride; ++lane) {
    p.TouchRows[lane] = 0;
    p.PickRows[lane] = 0;
    for (int r = 0; r < kSegPoints; ++r) p.Touch[r][lane] = 1.0;
  }
  for (int s = 1; s <= kStringCount; ++s) {
    p.PickRows[LaneOf(s, kPickup[s])] |= static_cast<uint8_t>(1u << RowOf(kPickup[s]));
    const int32_t h = bank.Strings[s].HarmonicPos;
    if (h > 0) {
      p.Touch[RowOf(h)][LaneOf(s, h)] = 0.97;
      p.TouchRows[LaneOf(s, h)] |= static_cast<uint8_t>(1u << RowOf(h));
    }
  }
  p.Bridge = bank.Bridge;
  // One Y0 serves every string, so string 1's Y(0) stands for all of them.
  p.Y0 = bank.Strings[1].Y[0];
  // Any bend track ends here, so PipeTrackTension must be called again after each load.
  p.TrackValues = nullptr;
}

void PipeStore(const StringPipe& p, StringBank& bank) {
  for (int s = 1; s <= kStringCount; ++s) {
    GuitarString& g = bank.Strings[s];
    // Writing Y0 back to every string keeps their Y(0) equal, as the next PipeLoad requires.
    g.Y[0] = p.Y0;
    for (int32_t j = 1; j <= g.Length; ++j) {
      g.Y[j] = p.Y[RowOf(j)][LaneOf(s, j)];
      g.V[j] = p.V[RowOf(j)][LaneOf(s, j)];
    }
  }
  bank.Bridge = p.Bridge;
}

PipePluck MakePipePluck(int32_t s, int32_t point) {
  PipePluck q;
  q.Lane = LaneOf(s, point);
  q.Row = RowOf(point);
  if (point == 1) {
    q.LeftLane = -1;
  } else {
    q.LeftLane = LaneOf(s, point - 1);
    q.LeftRow = RowOf(point - 1);
  }
  q.RightLane = LaneOf(s, point + 1);
  q.RightRow = RowOf(point + 1);
  // The first read of the plucked point by its own sample m: the velocity of
  // point - 1, computed one row below it (or, below row 2, by the lane before
  // at rows 4 and 5 one time step earlier; points 1 and 2 at the first lane's
  // start). By then sample m - 1 has written points point - 1 .. point + 1.
  const int segment = (point - 1) / kSegPoints;
  // For point 14 (segment 2, row 1) the last branch gives Delay 1 and the hook at row 5 of the
  // lane before. For point 10 (row 3) it gives Delay 1 and the hook at row 1 of its own lane.
  if (segment == 0 && q.Row <= 1) {
    q.Delay = 0;
    q.HookLane = q.Lane;
    q.HookRow = 0;
  } else if (q.Row >= 2) {
    q.Delay = segment;
    q.HookLane = q.Lane;
    q.HookRow = q.Row - 2;
  } else {
    q.Delay = segment - 1;
    q.HookLane = q.Lane - 1;
    q.HookRow = q.Row + 4;
  }
  return q;
}

void PipeSetBlock(StringPipe& p, int32_t first, int32_t end, const PipePluck* plucks, int count) {
  p.First = first;
  p.End = end;
  p.PluckCount = count;
  // Bits left from the previous block are cleared first. Plucks holds kStringCount entries, so
  // there is one ramp per string at most.
  for (int lane = 0; lane < kLaneStride; ++lane) p.PluckRows[lane] = 0;
  for (int k = 0; k < count; ++k) {
    p.Plucks[k] = plucks[k];
    p.PluckRows[plucks[k].HookLane] |= static_cast<uint8_t>(1u << plucks[k].HookRow);
  }
}

void PipeSetOutput(StringPipe& p, float* out) { p.Out = out; }

void PipeTrackTension(StringPipe& p, int32_t s, const float* values, int32_t first) {
  p.TrackString = s;
  p.TrackValues = values;
  p.TrackFirst = first;
}

int32_t PipeEnd(const StringPipe& p) { return p.End; }

void PipeStopAt(StringPipe& p, int32_t end) { p.End = end; }

bool KernelSupported(KernelIsa isa) {
  switch (isa) {
    case KernelIsa::Portable:
      return true;
#if defined(ZELVANOR_X86_KERNELS)
    case KernelIsa::Avx2:
      // The AVX2 kernel fuses its exact products, so it needs FMA as well as AVX2.
      return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    case KernelIsa::Avx512:
      return __builtin_cpu_supports("avx512f");
#endif
    default:
      return false;
  }
}

KernelIsa BestKernel() {
  // The CPU is probed only on the first call; later calls return the cached choice.
  static const KernelIsa best = [] {
    if (KernelSupported(KernelIsa::Avx512)) return KernelIsa::Avx512;
    if (KernelSupported(KernelIsa::Avx2)) return KernelIsa::Avx2;
    return KernelIsa::Portable;
  }();
  return best;
}

const char* KernelName(KernelIsa isa) {
  switch (isa) {
    case KernelIsa::Portable:
      return "portable";
    case KernelIsa::Avx2:
      return "avx2";
    case KernelIsa::Avx512:
      return "avx512";
  }
  return "?";
}

std::optional<KernelIsa> KernelNamed(std::string_view name) {
  for (KernelIsa isa : kAllKernels)
    if (name == KernelName(isa)) return isa;
  return std::nullopt;
}

std::optional<KernelIsa> ChooseKernel(std::string_view name, std::string& why) {
  // An empty name never fails and leaves why untouched.
  if (name.empty()) return BestKernel();
  const auto isa = KernelNamed(name);
  std::string supported;
  // This builds the list, for example "portable, avx2", that both error messages quote.
  for (KernelIsa k : kAllKernels)
    if (KernelSupported(k)) supported += std::string(supported.empty() ? "" : ", ") + KernelName(k);
  if (!isa) {
    why = "unknown kernel '" + std::string(name) + "'; this CPU runs: " + supported;
    return std::nullopt;
  }
  if (!KernelSupported(*isa)) {
    why = "this CPU cannot run the " + std::string(name) + " kernel; it runs: " + supported;
    return std::nullopt;
  }
  return isa;
}

void RunPipe(KernelIsa isa, StringPipe& p, int32_t tBegin, int32_t tEnd) {
  switch (isa) {
#if defined(ZELVANOR_X86_KERNELS)
    case KernelIsa::Avx512:
      avx512::RunPipe(p, tBegin, tEnd);
      return;
    case KernelIsa::Avx2:
      avx2::RunPipe(p, tBegin, tEnd);
      return;
#endif
    // Without the x86 kernels built, every choice runs the portable kernel. ChooseKernel only
    // returns a kernel that KernelSupported accepts.
    default:
      portable::RunPipe(p, tBegin, tEnd);
      return;
  }
}

}  // namespace zelvanor
