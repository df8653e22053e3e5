// The pipelined string step. Included once per instruction set by
// pipeline_portable.cpp, pipeline_avx2.cpp and pipeline_avx512.cpp, each of
// which names its own namespace (ZELVANOR_KERNEL_NS) so that nothing compiled
// here for one instruction set can be linked into another, and sizes the
// work for its own registers: doubles per vector (ZELVANOR_KERNEL_LANES) and
// vectors whose chains run side by side (ZELVANOR_KERNEL_GROUP).
//
// What it computes is exactly StepStrings and PluckStep of synth/step.cpp,
// sample after sample, with every rounding in the same place. What changes is
// the order in which independent work is done.
//
// Why: the smoothing pass is an ascending recurrence with a float rounding at
// each point, so one string's step is a chain of ~15-cycle links that no
// rearranging may shorten. The work is only fast when many such chains run
// side by side.
//
// Code size: rows 0 to 3 and the groups of a time step are loops, each
// unrolled as far as the kernel's file says (ZELVANOR_KERNEL_UNROLL_ROWS and
// ZELVANOR_KERNEL_UNROLL_GROUPS; 1 keeps the loop). Written out in full, a
// time step is 16 KB of AVX-512 code, 36 KB of AVX2 and 67 KB of SSE2: past
// the instruction cache the narrower kernels ran at the decoders' pace, while
// the loops cost each kernel a little in addresses kept in registers.
//
// Layout: every string is cut into segments of 6 points (lengths 24, 24, 36,
// 60, 96, 96 give 4+4+6+10+16+16 = 56 segments), one segment per lane: 7
// vectors of 8 lanes on AVX-512, 14 of 4 on AVX2, 28 of 2 on SSE2 and NEON.
// Segment i of string s holds points 6i+1 .. 6i+6 in rows 0..5; the last
// segment's row 5 is the far end, and point 0 is the shared value Y0 (the
// bridge as the strings last saw it).
//
// Schedule (a wavefront): at time step T, lane (s, i) works on sample T - i.
// Within a sample, point j needs of the previous sample only points up to
// j + 2 (velocity of j + 1 reads Y(j + 2)) and of its own sample the smoothed
// velocity of j - 1. Both are ready:
//   - lane i's rows 4 and 5 read rows 0 and 1 of lane i + 1, which in this
//     same time step has just written sample T - i - 1 there; the read is a
//     load one lane along. The vectors run in groups from the highest down,
//     each group row by row with its vectors side by side (their chains are
//     independent, which hides the chain's latency), so rows 0 and 1 of lane
//     i + 1 always come before rows 4 and 5 of lane i. A chain carries four
//     vectors from row to row (Y(j), Y(j + 1), the velocity of j and the
//     smoothed j - 1), so the group size trades the registers against the
//     chain's latency: 4 vectors on AVX-512 and AVX2, 2 on SSE2 (16
//     registers, and two-operand code that copies), 4 on NEON; each file
//     that includes this one says what was measured;
//   - the smoothing chain leaves lane i at row 5 and enters lane i + 1 at row
//     0 in the next time step, which works on the same sample (CarryVel and
//     CarrySmooth, stored one lane along).
// So all 56 lanes do useful work, 16 samples are in flight, and one sample
// costs 336 lane steps of independent chains (42 vector steps of 8 lanes)
// instead of 330 dependent links.
//
// The vectors hold doubles; Y is stored as float and V as the
// double of its float value, which leaves five conversions per vector step:
// Y(j + 2) widened, the velocity rounded and widened, the smoothed value
// rounded and widened. They, not the arithmetic, set the speed. Only products
// that are exact are fused (a halving; Keep times a float value).
//
// One vector step (row r, point j, sample n) fuses the three passes:
//   velocity of j + 1   from Y(j), Y(j + 1), Y(j + 2) and V(j + 1) of sample n - 1
//   smoothing of j      from the smoothed j - 1 (carried), velocity of j + 1, of j (carried)
//   displacement of j   as a float add, Y(j) + V(j) (the double sum of two
//                       floats rounds to float exactly as the float sum does).
// Lanes without a point there are masked: the far end keeps velocity 0 and is
// either kept or, when muted, pulled towards Y(L - 1) of the same sample.
//
// The rest of a sample, in the order the plain step does it:
//   - Bridge: lane (s, 0) row 0 is Y(1) of sample T; the fold over the six
//     strings runs as soon as every first lane has done row 0, and Y0 takes
//     it for the first lanes' velocity of point 1 in time step T + 1;
//   - harmonic touch: a factor 0.97 on the touched row and lane, right after
//     that row's displacement (after the mute for a touch on the far end),
//     before anything reads it;
//   - pickups: read right after their row; the points 3 and 5 (strings 1-4)
//     belong to sample T, point 7 (strings 5 and 6, lane 1) to sample T - 1,
//     so the sum in string order completes one time step later;
//   - pluck of sample m at point p: after the last write of sample m - 1 to
//     points p - 1 .. p + 1 and before the first read of sample m (the velocity
//     of p - 1, one row below p, or the row-4/5 read of the lane before);
//     PipePluck carries the time step and row this gives;
//   - Tension of a bending string: each lane takes the value the lane before
//     it had one time step earlier, so lane i always uses sample T - i's value.
// At the edges of a block, lanes whose sample lies outside [First, End) keep
// their state unchanged (fill and drain, 15 time steps each).
#include <cstdint>
#include <cstring>

#include "synth/pipeline.h"
#include "synth/step.h"

#if defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>
#endif
#if defined(__aarch64__)
#include <arm_neon.h>
#endif

namespace zelvanor::ZELVANOR_KERNEL_NS {

constexpr int kLanes = ZELVANOR_KERNEL_LANES;  // doubles per vector
constexpr int kVecs = kLaneCount / kLanes;
constexpr int kGroup = ZELVANOR_KERNEL_GROUP;  // vectors whose chains run side by side
static_assert(kLaneCount % kLanes == 0 && kLanes <= kMaxVecLanes);
// The floats of a vector's lanes. An SSE register holds four: with two lanes
// the upper two ride along unused.
#if (defined(__x86_64__) || defined(_M_X64)) && ZELVANOR_KERNEL_LANES == 2
constexpr int kFloatLanes = 4;
#else
constexpr int kFloatLanes = kLanes;
#endif

typedef double D __attribute__((vector_size(8 * kLanes)));
typedef float F __attribute__((vector_size(4 * kFloatLanes)));
typedef int64_t M64 __attribute__((vector_size(8 * kLanes)));
typedef int32_t M32 __attribute__((vector_size(4 * kFloatLanes)));

#define ZV_INLINE static inline __attribute__((always_inline))
#define ZV_PRAGMA(x) _Pragma(#x)
#define ZV_UNROLL(n) ZV_PRAGMA(GCC unroll n)

#if (defined(__x86_64__) || defined(_M_X64)) && ZELVANOR_KERNEL_LANES == 2
// Two floats into the low half of an SSE register and back (movq).
ZV_INLINE F LoadF(const float* p) {
  return (F)_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}
ZV_INLINE void StoreF(float* p, F f) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p), (__m128i)f);
}
ZV_INLINE M32 LoadM32(const int32_t* p) {
  return (M32)_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}
#else
ZV_INLINE F LoadF(const float* p) {
  F f;
  std::memcpy(&f, p, sizeof f);
  return f;
}
ZV_INLINE void StoreF(float* p, F f) { std::memcpy(p, &f, sizeof f); }
ZV_INLINE M32 LoadM32(const int32_t* p) {
  M32 m;
  std::memcpy(&m, p, sizeof m);
  return m;
}
#endif
ZV_INLINE D LoadD(const double* p) {
  D d;
  std::memcpy(&d, p, sizeof d);
  return d;
}
ZV_INLINE void StoreD(double* p, D d) { std::memcpy(p, &d, sizeof d); }
ZV_INLINE M64 LoadM64(const int64_t* p) {
  M64 m;
  std::memcpy(&m, p, sizeof m);
  return m;
}
ZV_INLINE M64 WideMask(M32 m) {
#if ZELVANOR_KERNEL_LANES == 2
  return M64{m[0], m[1]};
#else
  return __builtin_convertvector(m, M64);
#endif
}
// m ? a : b lane by lane, m all ones or 0 in each lane. Written out in
// bits: SSE2 has no blend, and GCC makes scalar branches of the vector ?:.
template <typename V, typename M>
ZV_INLINE V Select(M m, V a, V b) {
  return (V)((m & (M)a) | (~m & (M)b));
}

// Float to double and back, one instruction each: GCC's generic conversions
// go through halves, and through scalars for two lanes. (The zero-masked AVX-512
// forms with every lane kept: the plain intrinsics trip GCC 12's
// uninitialised-value warning.)
#if defined(__AVX512F__)
static_assert(kLanes == 8);
ZV_INLINE D Wide(F f) { return _mm512_maskz_cvtps_pd(0xFF, f); }
ZV_INLINE F Narrow(D d) { return _mm512_maskz_cvtpd_ps(0xFF, d); }
#elif defined(__AVX2__)
static_assert(kLanes == 4);
ZV_INLINE D Wide(F f) { return (D)_mm256_cvtps_pd((__m128)f); }
ZV_INLINE F Narrow(D d) { return (F)_mm256_cvtpd_ps((__m256d)d); }
#elif defined(__x86_64__) || defined(_M_X64)
static_assert(kLanes == 2);
ZV_INLINE D Wide(F f) { return (D)_mm_cvtps_pd((__m128)f); }
ZV_INLINE F Narrow(D d) { return (F)_mm_cvtpd_ps((__m128d)d); }
#elif defined(__aarch64__)
static_assert(kLanes == 2);
ZV_INLINE D Wide(F f) { return (D)vcvt_f64_f32((float32x2_t)f); }
ZV_INLINE F Narrow(D d) { return (F)vcvt_f32_f64((float64x2_t)d); }
#else
ZV_INLINE D Wide(F f) { return __builtin_convertvector(f, D); }
ZV_INLINE F Narrow(D d) { return __builtin_convertvector(d, F); }
#endif

// Lanes 1..kLanes of the 2 * kLanes lanes a:b, i.e. the row one lane along.
// Two aligned loads and a shuffle: the lanes were stored a moment ago as
// whole vectors, and a load across two stores would wait for both.
#if ZELVANOR_KERNEL_LANES == 8
#define ZV_ALONG 1, 2, 3, 4, 5, 6, 7, 8
#define ZV_ALONG_F ZV_ALONG
#elif ZELVANOR_KERNEL_LANES == 4
#define ZV_ALONG 1, 2, 3, 4
#define ZV_ALONG_F ZV_ALONG
#else
#define ZV_ALONG 1, 2
#if (defined(__x86_64__) || defined(_M_X64))
#define ZV_ALONG_F 1, 4, 6, 7
#else
#define ZV_ALONG_F ZV_ALONG
#endif
#endif
ZV_INLINE F OneLaneAlong(const float* row) {
  const F a = LoadF(row);
  const F b = LoadF(row + kLanes);
#if defined(__clang__)
  return __builtin_shufflevector(a, b, ZV_ALONG_F);
#else
  return __builtin_shuffle(a, b, M32{ZV_ALONG_F});
#endif
}
ZV_INLINE D OneLaneAlong(const double* row) {
  const D a = LoadD(row);
  const D b = LoadD(row + kLanes);
#if defined(__clang__)
  return __builtin_shufflevector(a, b, ZV_ALONG);
#else
  return __builtin_shuffle(a, b, M64{ZV_ALONG});
#endif
}

// a + b * c where b * c is exact (a product of two floats, or a halving), so
// fusing changes no bit; without hardware FMA it is the plain expression.
ZV_INLINE D AddExactProduct(D a, D b, D c) {
#if defined(__AVX512F__)
  return _mm512_fmadd_pd(b, c, a);
#elif defined(__FMA__)
  static_assert(kLanes == 4);
  return _mm256_fmadd_pd(b, c, a);
#elif defined(__aarch64__)
  static_assert(kLanes == 2);
  return vfmaq_f64(a, b, c);
#else
  return a + b * c;
#endif
}

// Which rows of each vector need the rare work: a touch, a pickup, a pluck
// hook (bit r for row r), a first or last lane of a string.
struct VecFlags {
  uint8_t TouchRows[kVecs] = {};
  uint8_t PickRows[kVecs] = {};
  uint8_t PluckRows[kVecs] = {};
  bool HasFirst[kVecs] = {};
  bool HasLast[kVecs] = {};
};

static VecFlags SumFlags(const StringPipe& p) {
  VecFlags f;
  for (int lane = 0; lane < kLaneCount; ++lane) {
    const int v = lane / kLanes;
    f.TouchRows[v] |= p.TouchRows[lane];
    f.PickRows[v] |= p.PickRows[lane];
    f.PluckRows[v] |= p.PluckRows[lane];
    f.HasFirst[v] |= p.IsFirst64[lane] != 0;
    f.HasLast[v] |= p.IsLast64[lane] != 0;
  }
  return f;
}

static void RunPlucks(StringPipe& p, int v, int r, int32_t T) {
  for (int k = 0; k < p.PluckCount; ++k) {
    const PipePluck& q = p.Plucks[k];
    if (q.HookLane / kLanes != v || q.HookRow != r) continue;
    const int32_t m = T - q.Delay;
    if (m < q.First || m >= q.End || m >= p.End) continue;
    // PluckCount after its decrement at sample m, then PluckStep as in step.cpp.
    const int32_t count = q.Count - 1 - (m - q.First);
    const float c = static_cast<float>(static_cast<double>(q.RampLength - count) / q.RampLength);
    const float left = q.LeftLane < 0 ? p.Y0 : p.Y[q.LeftRow][q.LeftLane];
    const float right = p.Y[q.RightRow][q.RightLane];
    p.Y[q.Row][q.Lane] = static_cast<float>((static_cast<double>(left) + right) * 0.5 * (1.0 - c) +
                                            static_cast<double>(c) * q.Target);
    p.V[q.Row][q.Lane] = 0.0;
  }
}

// The state of one vector while it runs through the rows of a time step.
struct Chain {
  D y0, y1;    // Y(j), Y(j + 1) of the previous sample
  D vel;       // velocity-pass value of j
  D smooth;    // smoothed value of j - 1
  M32 active;  // lanes inside the block (masked time steps only)
};

// Bridge of sample T from Y(1) of the six strings, and Y0 for the next time
// step. Run as soon as every first lane has done row 0: the next time step
// starts with this value, so the fold's long chain should overlap the rows.
ZV_INLINE void FoldBridge(StringPipe& p, int32_t T) {
  if (T < p.First || T >= p.End) return;
  float bridge = static_cast<float>(static_cast<double>(p.Bridge) * 0.2);
  for (int s = 1; s <= kStringCount; ++s)
    bridge = static_cast<float>(bridge + static_cast<double>(p.Y[0][kFirstLane[s]]) * 0.013);
  p.Bridge = bridge;
  p.Y0 = bridge;
}

// Row r of vectors top, top - 1, ..., top - kCount + 1, one vector step each,
// side by side: their kCount smoothing chains are independent work. Rows 0 to
// 3 share one body (kRow = -1); rows 4 and 5 (kRow = r) reach one lane along
// and meet the far end.
template <bool kMasked, int kCount, int kRow>
ZV_INLINE void RowStep(StringPipe& p, const VecFlags& f, int32_t T, int top, int r,
                       Chain (&c)[kCount]) {
  const D zero = {};
#pragma GCC unroll 8
  for (int i = 0; i < kCount; ++i) {
    const int v = top - i;
    if (r > 0 && (f.PluckRows[v] & (1u << r))) RunPlucks(p, v, r, T);
  }
#pragma GCC unroll 8
  for (int i = 0; i < kCount; ++i) {
    const int v = top - i;
    const int o = v * kLanes;
    Chain& ch = c[i];
    const D y2 =
        Wide(kRow < 0 ? LoadF(&p.Y[r + 2][o]) : OneLaneAlong(&p.Y[kRow + 2 - kSegPoints][o]));
    const D v1 = kRow == kSegPoints - 1 ? OneLaneAlong(&p.V[0][o]) : LoadD(&p.V[r + 1][o]);
    // Velocity pass of point j + 1.
    D velNext =
        Wide(Narrow(v1 + AddExactProduct(-ch.y1, ch.y0 + y2, zero + 0.5) * LoadD(&p.Tension[o])));
    if (kRow == kSegPoints - 2 && f.HasLast[v]) {
      // j + 1 is the far end, whose velocity stays 0.
      velNext = Select(LoadM64(&p.IsLast64[o]), zero, velNext);
    }
    // Smoothing of point j, in place: the smoothed j - 1 and the unsmoothed j + 1.
    const F smoothF = Narrow(
        AddExactProduct((ch.smooth + velNext) * LoadD(&p.Damp[o]), LoadD(&p.Keep[o]), ch.vel));
    D smooth = Wide(smoothF);
    const F yOld = LoadF(&p.Y[r][o]);
    F yNew = yOld + smoothF;
    if (kRow == kSegPoints - 1 && f.HasLast[v]) {
      // The far end: V stays 0; Y is kept, or pulled towards Y(L - 1) when muted.
      const F muted = Narrow(Wide(LoadF(&p.Y[kRow - 1][o])) * 0.1 + Wide(yOld) * 0.9);
      smooth = Select(LoadM64(&p.IsLast64[o]), zero, smooth);
      yNew = Select(LoadM32(&p.IsLast32[o]), Select(LoadM32(&p.IsMuted32[o]), muted, yOld), yNew);
    }
    if (f.TouchRows[v] & (1u << r)) yNew = Narrow(Wide(yNew) * LoadD(&p.Touch[r][o]));
    if (kMasked) {
      yNew = Select(ch.active, yNew, yOld);
      smooth = Select(WideMask(ch.active), smooth, LoadD(&p.V[r][o]));
    }
    StoreF(&p.Y[r][o], yNew);
    StoreD(&p.V[r][o], smooth);
    if (f.PickRows[v] & (1u << r)) {
      for (int s = 1; s <= kStringCount; ++s) {
        const int lane = kFirstLane[s] + (kPickup[s] - 1) / kSegPoints;
        if ((kPickup[s] - 1) % kSegPoints == r && lane / kLanes == v) p.Picked[s] = p.Y[r][lane];
      }
    }
    ch.smooth = smooth;
    ch.vel = velNext;
    ch.y0 = ch.y1;
    ch.y1 = y2;
  }
}

// Vectors top, top - 1, ..., top - kCount + 1 through all six rows of time
// step T, row by row. Any lane's rows 4 and 5 need rows 0 and 1 of the lane
// after it: in this group they come earlier in the same row order, in a
// higher group they are done already. The last group (which holds vector 0
// and so string 1's first lane) folds the bridge after row 0.
template <bool kMasked, int kCount>
ZV_INLINE void GroupStep(StringPipe& p, const VecFlags& f, int32_t T, int top, bool foldBridge) {
  const D zero = {};
  Chain c[kCount];
#pragma GCC unroll 8
  for (int i = 0; i < kCount; ++i) {
    const int v = top - i;
    const int o = v * kLanes;
    if (f.PluckRows[v] & 1u) RunPlucks(p, v, 0, T);
    if (kMasked) {
      const M32 seg = LoadM32(&p.Segment[o]);
      c[i].active = (seg <= (M32{} + (T - p.First))) & (seg > (M32{} + (T - p.End)));
    }
    c[i].y0 = Wide(LoadF(&p.Y[0][o]));
    c[i].y1 = Wide(LoadF(&p.Y[1][o]));
    c[i].vel = LoadD(&p.CarryVel[o]);
    c[i].smooth = LoadD(&p.CarrySmooth[o]);
    if (f.HasFirst[v]) {
      // Point 1 of the first lanes: its velocity reads Y(0), and V(0) is 0.
      const D y0s = zero + static_cast<double>(p.Y0);
      const D v1 =
          Wide(Narrow(LoadD(&p.V[0][o]) +
                      AddExactProduct(-c[i].y0, y0s + c[i].y1, zero + 0.5) * LoadD(&p.Tension[o])));
      const M64 first = LoadM64(&p.IsFirst64[o]);
      c[i].vel = Select(first, v1, c[i].vel);
      c[i].smooth = Select(first, zero, c[i].smooth);
    }
  }
  ZV_UNROLL(ZELVANOR_KERNEL_UNROLL_ROWS)
  for (int r = 0; r < kSegPoints - 2; ++r) {
    RowStep<kMasked, kCount, -1>(p, f, T, top, r, c);
    if (r == 0 && foldBridge) FoldBridge(p, T);
  }
  RowStep<kMasked, kCount, kSegPoints - 2>(p, f, T, top, kSegPoints - 2, c);
  RowStep<kMasked, kCount, kSegPoints - 1>(p, f, T, top, kSegPoints - 1, c);
  // Hand each chain to the next lane for the next time step.
#pragma GCC unroll 8
  for (int i = 0; i < kCount; ++i) {
    const int o = (top - i) * kLanes;
    StoreD(&p.CarryVel[o + 1], c[i].vel);
    StoreD(&p.CarrySmooth[o + 1], c[i].smooth);
  }
}

// The vectors cut into groups of at most kGroup, as even as they come (two
// sizes at most); the larger ones last, so that the bridge fold overlaps the
// most work.
constexpr int kGroups = (kVecs + kGroup - 1) / kGroup;
constexpr int kSmallGroup = kVecs / kGroups;
constexpr int GroupSize(int g) { return kSmallGroup + (g >= kGroups - kVecs % kGroups); }
static_assert(
    [] {
      int covered = 0;
      for (int g = 0; g < kGroups; ++g) covered += GroupSize(g);
      return covered == kVecs && GroupSize(kGroups - 1) <= kGroup;
    }(),
    "the groups must take every vector once");

template <bool kMasked>
ZV_INLINE void GroupSteps(StringPipe& p, const VecFlags& f, int32_t T) {
  int top = kVecs - 1;
  ZV_UNROLL(ZELVANOR_KERNEL_UNROLL_GROUPS)
  for (int g = 0; g < kGroups; ++g) {
    const bool last = g == kGroups - 1;
    if (GroupSize(g) == kSmallGroup) {
      GroupStep<kMasked, kSmallGroup>(p, f, T, top, last);
    } else {
      GroupStep<kMasked, kSmallGroup + 1>(p, f, T, top, last);
    }
    top -= GroupSize(g);
  }
}

template <bool kMasked>
static void TimeStep(StringPipe& p, const VecFlags& f, int32_t T) {
  if (p.TrackValues != nullptr) {
    // Shifts on through the drain too: lane i must keep sample T - i's value.
    const int first = kFirstLane[p.TrackString];
    for (int lane = kFirstLane[p.TrackString + 1] - 1; lane > first; --lane)
      p.Tension[lane] = p.Tension[lane - 1];
    if (T < p.End) p.Tension[first] = p.TrackValues[T - p.TrackFirst];
  }
  GroupSteps<kMasked>(p, f, T);

  // Points 3 and 5 (strings 1-4) are sample T; point 7 (strings 5, 6) is T - 1.
  static_assert(kPickup[1] <= kSegPoints && kPickup[4] <= kSegPoints);
  static_assert(kPickup[5] > kSegPoints && kPickup[5] <= 2 * kSegPoints);
  static_assert(kPickup[6] > kSegPoints && kPickup[6] <= 2 * kSegPoints);
  if (T - 1 >= p.First && T - 1 < p.End) {
    double out = p.Pending;
    out += p.Picked[5];
    out += p.Picked[6];
    p.Out[T - 1] = static_cast<float>(out);
  }
  if (T >= p.First && T < p.End) {
    double out = 0.0;
    for (int s = 1; s <= 4; ++s) out += p.Picked[s];
    p.Pending = out;
  }
}

void RunPipe(StringPipe& p, int32_t tBegin, int32_t tEnd) {
  const VecFlags f = SumFlags(p);
  for (int32_t T = tBegin; T < tEnd; ++T) {
    // Every lane is inside the block once the last lane has started.
    if (T - kMaxLag >= p.First && T < p.End) {
      TimeStep<false>(p, f, T);
    } else {
      TimeStep<true>(p, f, T);
    }
  }
}

}  // namespace zelvanor::ZELVANOR_KERNEL_NS
