// The string bank laid out for the pipelined step kernel (synth/pipeline_kernel.h
// explains the schedule), and the choice of instruction set that runs it.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "synth/strings.h"

namespace zelvanor {

// Every string cuts into segments of six points, one segment per lane. Lanes
// are laid out the same for every instruction set; each kernel groups them
// into vectors of its own width (8, 4 or 2 doubles).
constexpr int kSegPoints = 6;
constexpr int kMaxVecLanes = 8;  // the widest kernel's vector

// First lane of each string (strings 1 to 6; entry 7 is the lane count):
// segment i of string s is lane kFirstLane[s] + i and holds points
// 6i+1 .. 6i+6.
constexpr std::array<int, kStringCount + 2> kFirstLane = [] {
  std::array<int, kStringCount + 2> first{};
  for (int s = 1; s <= kStringCount; ++s) first[s + 1] = first[s] + kStringLength[s] / kSegPoints;
  return first;
}();
constexpr int kLaneCount = kFirstLane[kStringCount + 1];  // 56 segments
// Lanes past the last one, read by a vector that reaches one lane along.
constexpr int kLaneStride = kLaneCount + kMaxVecLanes;
// How many samples behind its first lane the last lane of the longest string runs.
constexpr int kMaxLag = [] {
  int lag = 0;
  for (int s = 1; s <= kStringCount; ++s) lag = std::max(lag, kStringLength[s] / kSegPoints - 1);
  return lag;
}();
static_assert([] {
  for (int s = 1; s <= kStringCount; ++s)
    if (kStringLength[s] % kSegPoints != 0) return false;
  return true;
}());
static_assert(kLaneCount % kMaxVecLanes == 0, "every kernel's vectors must fill the lanes exactly");

// One string's pluck ramp as the kernel runs it: PluckStep on samples
// [First, End) of the block, the count before the first call being Count.
struct PipePluck {
  int32_t First = 0, End = 0;
  int32_t Count = 0;       // PluckCount before its decrement at sample First
  int32_t RampLength = 0;  // L(s)
  float Target = 0;        // d, already single precision
  int32_t Lane = 0, Row = 0;
  // Where the left neighbour lives; a negative lane means point 0 (Y0).
  int32_t LeftLane = 0, LeftRow = 0, RightLane = 0, RightRow = 0;
  // The pluck of sample m runs at time step m + Delay, before row HookRow of
  // the vector that holds lane HookLane.
  int32_t Delay = 0, HookLane = 0, HookRow = 0;
};

// The whole bank in lanes, plus what one block of samples needs. Plain data:
// filled by PipeLoad/PipeSetBlock, advanced by RunPipe, read back by PipeStore.
struct alignas(64) StringPipe {
  // Y and V of point 6i+1+r of lane (s, i) at [r][lane]; V of a far end stays 0.
  // V holds float values, kept widened because the kernel only reads them as doubles.
  alignas(64) float Y[kSegPoints][kLaneStride] = {};
  alignas(64) double V[kSegPoints][kLaneStride] = {};
  // The smoothing chain handed from the last row of one lane to the first row
  // of the next lane one time step later: the velocity-pass value of that
  // point and the smoothed value before it, as doubles, at [lane].
  alignas(64) double CarryVel[kLaneStride + 1] = {};
  alignas(64) double CarrySmooth[kLaneStride + 1] = {};
  // Coefficients and flags per lane; masks are all ones (-1) or 0.
  alignas(64) double Tension[kLaneStride] = {};
  alignas(64) double Damp[kLaneStride] = {};
  alignas(64) double Keep[kLaneStride] = {};
  alignas(64) int64_t IsLast64[kLaneStride] = {};
  alignas(64) int32_t IsLast32[kLaneStride] = {};
  alignas(64) int32_t IsMuted32[kLaneStride] = {};
  alignas(64) int64_t IsFirst64[kLaneStride] = {};
  alignas(64) int32_t Segment[kLaneStride] = {};
  // Harmonic touch: per row, 0.97 on the touched lane and 1 elsewhere.
  alignas(64) double Touch[kSegPoints][kLaneStride] = {};
  // Per lane, bit r: row r has a touch, a pickup point, a pluck hook before it.
  // Each kernel sums these up per vector of its own width.
  uint8_t TouchRows[kLaneStride] = {};
  uint8_t PickRows[kLaneStride] = {};
  uint8_t PluckRows[kLaneStride] = {};

  float Bridge = 0;
  float Y0 = 0;        // Y(0) of every string
  double Pending = 0;  // partial output of the sample whose later pickups are still due
  float Picked[kStringCount + 1] = {};

  // The block: samples [First, End). End may be lowered to stop early, as long
  // as no time step at or after the new End has run.
  int32_t First = 0, End = 0;
  PipePluck Plucks[kStringCount];
  int32_t PluckCount = 0;

  // Optional per-sample Tension of one string (the bend): TrackValues[m -
  // TrackFirst] for every sample m of the time steps being run.
  int32_t TrackString = 0;
  const float* TrackValues = nullptr;
  int32_t TrackFirst = 0;

  float* Out = nullptr;  // MonoBuf
};

// Copies the bank into lanes (state, coefficients, mute and touch flags).
// Every string's Y(0) must be equal, as InitStrings and every step leave them.
void PipeLoad(StringPipe& p, const StringBank& bank);
// Copies the state (Y, V, Bridge) back; coefficients stay as the bank has them.
void PipeStore(const StringPipe& p, StringBank& bank);
// Starts a block of samples [first, end) with the given ramps (already cut to the block).
void PipeSetBlock(StringPipe& p, int32_t first, int32_t end, const PipePluck* plucks, int count);
// Fills the lane, neighbour and hook fields of a ramp on string s at point `point`.
PipePluck MakePipePluck(int32_t s, int32_t point);
// Where every finished sample goes: out[m] for sample m.
void PipeSetOutput(StringPipe& p, float* out);
// Gives string s the Tension values[m - first] at each sample m of the time
// steps run next (until PipeLoad): a bend that changes from sample to sample.
void PipeTrackTension(StringPipe& p, int32_t s, const float* values, int32_t first);
// The end of the current block: samples before it are (or will be) rendered.
int32_t PipeEnd(const StringPipe& p);
// Ends the block at sample `end` instead; no time step at or after `end` may
// have run yet. The samples in flight are still finished by the time steps
// up to end - 1 + kMaxLag.
void PipeStopAt(StringPipe& p, int32_t end);

// Instruction sets the kernel is built for. Every one gives the same bytes.
enum class KernelIsa { Portable, Avx2, Avx512 };
constexpr KernelIsa kAllKernels[] = {KernelIsa::Portable, KernelIsa::Avx2, KernelIsa::Avx512};
bool KernelSupported(KernelIsa isa);
KernelIsa BestKernel();
const char* KernelName(KernelIsa isa);
// The kernel of that name ("portable", "avx2", "avx512"), if there is one.
std::optional<KernelIsa> KernelNamed(std::string_view name);
// The kernel a run uses, chosen once at the program's entry: the one `name`
// names (ZELVANOR_KERNEL, for benchmarks and bug reports), or the best this
// CPU runs when `name` is empty. Sets `why` and returns nothing when it
// cannot: an unknown name, or one this CPU cannot run.
std::optional<KernelIsa> ChooseKernel(std::string_view name, std::string& why);

// Runs time steps [tBegin, tEnd) of the current block. After the time step
// End - 1 + kMaxLag every lane has finished sample End - 1.
void RunPipe(KernelIsa isa, StringPipe& p, int32_t tBegin, int32_t tEnd);

}  // namespace zelvanor
