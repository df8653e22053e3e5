// The pipelined string step. Included once per instruction set by
// pipeline_portable.cpp, pipeline_avx2.cpp and pipeline_avx512.cpp, each of
// which names its own namespace (ZELVANOR_KERNEL_NS) so that nothing compiled
// here for one instruction set can be linked into another.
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
// Layout: every string is cut into segments of 6 points (lengths 24, 24, 36,
// 60, 96, 96 give 4+4+6+10+16+16 = 56 segments), one segment per lane, 7
// vectors of 8 lanes. Segment i of string s holds points 6i+1 .. 6i+6 in rows
// 0..5; the last segment's row 5 is the far end, and point 0 is the shared
// value Y0 (the bridge as the strings last saw it).
//
// Schedule (a wavefront): at time step T, lane (s, i) works on sample T - i.
// Within a sample, point j needs of the previous sample only points up to
// j + 2 (velocity of j + 1 reads Y(j + 2)) and of its own sample the smoothed
// velocity of j - 1. Both are ready:
//   - lane i's rows 4 and 5 read rows 0 and 1 of lane i + 1, which in this
//     same time step has just written sample T - i - 1 there; the read is a
//     load one lane along. The vectors run in two groups, 6..4 then 3..0,
//     each group row by row with its vectors side by side (their chains are
//     independent, which hides the chain's latency), so rows 0 and 1 of lane
//     i + 1 always come before rows 4 and 5 of lane i;
//   - the smoothing chain leaves lane i at row 5 and enters lane i + 1 at row
//     0 in the next time step, which works on the same sample (CarryVel and
//     CarrySmooth, stored one lane along).
// So all 56 lanes do useful work, 16 samples are in flight, and one sample
// costs 42 vector steps of independent chains instead of 330 dependent links.
//
// The vectors hold doubles (8 lanes); Y is stored as float and V as the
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

#if defined(__AVX512F__) || defined(__FMA__)
#include <immintrin.h>
#endif

namespace zelvanor::ZELVANOR_KERNEL_NS {

typedef double D __attribute__((vector_size(64)));
typedef float F __attribute__((vector_size(32)));
typedef int64_t M64 __attribute__((vector_size(64)));
typedef int32_t M32 __attribute__((vector_size(32)));

#define ZV_INLINE static inline __attribute__((always_inline))

ZV_INLINE F LoadF(const float* p) {
  F f;
  std::memcpy(&f, p, sizeof f);
  return f;
}
ZV_INLINE void StoreF(float* p, F f) { std::memcpy(p, &f, sizeof f); }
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
ZV_INLINE M32 LoadM32(const int32_t* p) {
  M32 m;
  std::memcpy(&m, p, sizeof m);
  return m;
}
#if defined(__AVX512F__)
// GCC splits the generic conversions into halves; these are one instruction.
// (The zero-masked forms with every lane kept: the plain intrinsics trip
// GCC 12's uninitialised-value warning.)
ZV_INLINE D Wide(F f) { return _mm512_maskz_cvtps_pd(0xFF, f); }
ZV_INLINE F Narrow(D d) { return _mm512_maskz_cvtpd_ps(0xFF, d); }
#else
ZV_INLINE D Wide(F f) { return __builtin_convertvector(f, D); }
ZV_INLINE F Narrow(D d) { return __builtin_convertvector(d, F); }
#endif

// Lanes 1..8 of the 16 lanes a:b, i.e. the row one lane along.
ZV_INLINE F OneLaneAlong(const float* row) {
  const F a = LoadF(row);
  const F b = LoadF(row + kVecLanes);
#if defined(__clang__)
  return __builtin_shufflevector(a, b, 1, 2, 3, 4, 5, 6, 7, 8);
#else
  return __builtin_shuffle(a, b, M32{1, 2, 3, 4, 5, 6, 7, 8});
#endif
}

// a + b * c where b * c is exact (a product of two floats, or a halving), so
// fusing changes no bit; without hardware FMA it is the plain expression.
ZV_INLINE D AddExactProduct(D a, D b, D c) {
#if defined(__AVX512F__)
  return _mm512_fmadd_pd(b, c, a);
#elif defined(__FMA__)
  __m256d b2[2], c2[2], a2[2];
  std::memcpy(b2, &b, sizeof b);
  std::memcpy(c2, &c, sizeof c);
  std::memcpy(a2, &a, sizeof a);
  a2[0] = _mm256_fmadd_pd(b2[0], c2[0], a2[0]);
  a2[1] = _mm256_fmadd_pd(b2[1], c2[1], a2[1]);
  D out;
  std::memcpy(&out, a2, sizeof out);
  return out;
#else
  return a + b * c;
#endif
}

static void RunPlucks(StringPipe& p, int v, int r, int32_t T) {
  for (int k = 0; k < p.PluckCount; ++k) {
    const PipePluck& q = p.Plucks[k];
    if (q.HookVec != v || q.HookRow != r) continue;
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

// Lanes 1..8 of the 16 lanes a:b for doubles.
ZV_INLINE D OneLaneAlong(const double* row) {
  const D a = LoadD(row);
  const D b = LoadD(row + kVecLanes);
#if defined(__clang__)
  return __builtin_shufflevector(a, b, 1, 2, 3, 4, 5, 6, 7, 8);
#else
  return __builtin_shuffle(a, b, M64{1, 2, 3, 4, 5, 6, 7, 8});
#endif
}

// The state of one vector while it runs through the rows of a time step.
struct Chain {
  D y0, y1;    // Y(j), Y(j + 1) of the previous sample
  D vel;       // velocity-pass value of j
  D smooth;    // smoothed value of j - 1
  M32 active;  // lanes inside the block (masked time steps only)
};

// Vectors kTop, kTop - 1, ..., kTop - kCount + 1 through all six rows of
// time step T, row by row, so that their kCount smoothing chains are
// independent work side by side. Any lane's rows 4 and 5 need rows 0 and 1
// of the lane after it: in this group they come earlier in the same row
// order, in a higher group they are done already.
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

template <bool kMasked, int kTop, int kCount, bool kFoldBridge>
ZV_INLINE void GroupStep(StringPipe& p, int32_t T) {
  const D zero = {};
  Chain c[kCount];
#pragma GCC unroll 8
  for (int i = 0; i < kCount; ++i) {
    const int v = kTop - i;
    const int o = v * kVecLanes;
    if (p.PluckRows[v] & 1u) RunPlucks(p, v, 0, T);
    if (kMasked) {
      const M32 seg = LoadM32(&p.Segment[o]);
      c[i].active = (seg <= (M32{} + (T - p.First))) & (seg > (M32{} + (T - p.End)));
    }
    c[i].y0 = Wide(LoadF(&p.Y[0][o]));
    c[i].y1 = Wide(LoadF(&p.Y[1][o]));
    c[i].vel = LoadD(&p.CarryVel[o]);
    c[i].smooth = LoadD(&p.CarrySmooth[o]);
    if (p.HasFirst[v]) {
      // Point 1 of the first lanes: its velocity reads Y(0), and V(0) is 0.
      const D y0s = zero + static_cast<double>(p.Y0);
      const D v1 =
          Wide(Narrow(LoadD(&p.V[0][o]) +
                      AddExactProduct(-c[i].y0, y0s + c[i].y1, zero + 0.5) * LoadD(&p.Tension[o])));
      const M64 first = LoadM64(&p.IsFirst64[o]);
      c[i].vel = first ? v1 : c[i].vel;
      c[i].smooth = first ? zero : c[i].smooth;
    }
  }

#pragma GCC unroll 6
  for (int r = 0; r < kSegPoints; ++r) {
#pragma GCC unroll 8
    for (int i = 0; i < kCount; ++i) {
      const int v = kTop - i;
      if (r > 0 && (p.PluckRows[v] & (1u << r))) RunPlucks(p, v, r, T);
    }
#pragma GCC unroll 8
    for (int i = 0; i < kCount; ++i) {
      const int v = kTop - i;
      const int o = v * kVecLanes;
      Chain& ch = c[i];
      const D y2 = Wide(r + 2 < kSegPoints ? LoadF(&p.Y[r + 2][o])
                                           : OneLaneAlong(&p.Y[r + 2 - kSegPoints][o]));
      const D v1 = r + 1 < kSegPoints ? LoadD(&p.V[r + 1][o]) : OneLaneAlong(&p.V[0][o]);
      // Velocity pass of point j + 1.
      D velNext =
          Wide(Narrow(v1 + AddExactProduct(-ch.y1, ch.y0 + y2, zero + 0.5) * LoadD(&p.Tension[o])));
      if (r == kSegPoints - 2 && p.HasLast[v]) {
        // j + 1 is the far end, whose velocity stays 0.
        velNext = LoadM64(&p.IsLast64[o]) ? zero : velNext;
      }
      // Smoothing of point j, in place: the smoothed j - 1 and the unsmoothed j + 1.
      const F smoothF = Narrow(
          AddExactProduct((ch.smooth + velNext) * LoadD(&p.Damp[o]), LoadD(&p.Keep[o]), ch.vel));
      D smooth = Wide(smoothF);
      const F yOld = LoadF(&p.Y[r][o]);
      F yNew = yOld + smoothF;
      if (r == kSegPoints - 1 && p.HasLast[v]) {
        // The far end: V stays 0; Y is kept, or pulled towards Y(L - 1) when muted.
        const F muted = Narrow(Wide(LoadF(&p.Y[r - 1][o])) * 0.1 + Wide(yOld) * 0.9);
        smooth = LoadM64(&p.IsLast64[o]) ? zero : smooth;
        yNew = LoadM32(&p.IsLast32[o]) ? (LoadM32(&p.IsMuted32[o]) ? muted : yOld) : yNew;
      }
      if (p.TouchRows[v] & (1u << r)) yNew = Narrow(Wide(yNew) * LoadD(p.Touch[v][r]));
      if (kMasked) {
        yNew = ch.active ? yNew : yOld;
        smooth = __builtin_convertvector(ch.active, M64) ? smooth : LoadD(&p.V[r][o]);
      }
      StoreF(&p.Y[r][o], yNew);
      StoreD(&p.V[r][o], smooth);
      if (p.PickRows[v] & (1u << r)) {
        for (int s = 1; s <= kStringCount; ++s) {
          const int lane = kFirstLane[s] + (kPickup[s] - 1) / kSegPoints;
          if ((kPickup[s] - 1) % kSegPoints == r && lane / kVecLanes == v)
            p.Picked[s] = p.Y[r][lane];
        }
      }
      ch.smooth = smooth;
      ch.vel = velNext;
      ch.y0 = ch.y1;
      ch.y1 = y2;
    }
    if (kFoldBridge && r == 0) FoldBridge(p, T);
  }
  // Hand each chain to the next lane for the next time step.
#pragma GCC unroll 8
  for (int i = 0; i < kCount; ++i) {
    const int o = (kTop - i) * kVecLanes;
    StoreD(&p.CarryVel[o + 1], c[i].vel);
    StoreD(&p.CarrySmooth[o + 1], c[i].smooth);
  }
}

template <bool kMasked>
static void TimeStep(StringPipe& p, int32_t T) {
  if (p.TrackValues != nullptr) {
    // Shifts on through the drain too: lane i must keep sample T - i's value.
    const int first = kFirstLane[p.TrackString];
    for (int lane = kFirstLane[p.TrackString + 1] - 1; lane > first; --lane)
      p.Tension[lane] = p.Tension[lane - 1];
    if (T < p.End) p.Tension[first] = p.TrackValues[T - p.TrackFirst];
  }
  static_assert(kVecCount == 7);
  // Every first lane (vectors 0, 1, 3, 5) has done row 0 once the second
  // group has: the bridge is folded there.
  static_assert(kFirstLane[6] / kVecLanes >= 4 && kFirstLane[6] / kVecLanes <= 6);
  static_assert(kFirstLane[5] / kVecLanes <= 3);
  GroupStep<kMasked, 6, 3, false>(p, T);
  GroupStep<kMasked, 3, 4, true>(p, T);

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
  for (int32_t T = tBegin; T < tEnd; ++T) {
    // Every lane is inside the block once the last lane has started.
    if (T - kMaxLag >= p.First && T < p.End) {
      TimeStep<false>(p, T);
    } else {
      TimeStep<true>(p, T);
    }
  }
}

}  // namespace zelvanor::ZELVANOR_KERNEL_NS
