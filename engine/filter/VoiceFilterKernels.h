// The 184 render kernels of CSweepingFilter2, generated from one frame template and a handful of
// designs (section algorithm x coefficient timing). Included only by the kernel translation
// units, which instantiate RenderVoiceFilter explicitly; everyone else reaches the kernels
// through VoiceFilterKernels (SweepingFilter.h).
//
// A design is built from the filter at the start of a block (block values, ramps, coefficient
// sets, the stores of the new block values) and then runs its sample loop into a block of float
// results; the frame hands that block to the output (mono or stereo with the pan ramps, written
// or added, or through the distortion stage). Recursion values are doubles, held in locals
// during the loop; coefficients and ramps are floats. Every output is formed from the values
// stored before the sample's update (one sample of latency per section).
//
// Each sample's dependency chain is one multiply and one add per section (the input and the
// older value are summed first); the two sections of a cascade run as independent chains. The
// coefficient sets of the per-group and per-sample lookups are worked out four at a time before
// the sample loop. The header is compiled twice: once for every x86 processor (SSE2),
// once with QV_VOICE_FILTER_FMA defined for processors with AVX2 and FMA, where that
// multiply-add is fused (one rounding instead of two). SweepingFilter.cpp picks one set at run
// time. Everything of the second set lives in its own namespace, so no inline function of one
// set can stand in for the other's at link time.
#pragma once
#include <emmintrin.h>
#include <immintrin.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "core/Distortion.h"
#include "core/DspPrimitives.h"
#include "core/ModAmount.h"
#include "filter/FilterTables.h"
#include "filter/SweepingFilter.h"
#include "params/LookupTables.h"
#include "params/ParameterStore.h"

#if defined(QV_VOICE_FILTER_FMA)
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,fma"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,fma")
#endif
#define QV_VFK vfk_fma
#else
#define QV_VFK vfk
#endif

namespace qv {
namespace QV_VFK {

// ---- block values -------------------------------------------------------------------------

inline ParameterValue Word(const CSweepingFilter2* f, int i) { return LoadParameterWord(&f->parameterBlock[i]); }

// The block length this filter renders; DistortionBuffer bounds it.
inline int BlockLength(const CMIDISynth* m) {
  const int n = m->blockSize;
  return n < 0 ? 0 : (n > kFilterDistortionBufferSize ? kFilterDistortionBufferSize : n);
}

// Nearest whole cutoff index, clamped to 0..8190 in float first (NaN reads entry 0).
inline int WholeIndex(float x) {
  x = x > 0.0f ? x : 0.0f;
  x = x < float(kCutoffIndexMax) ? x : float(kCutoffIndexMax);
  return _mm_cvtss_si32(_mm_set_ss(x));
}

// States that decay below this are flushed at the end of a block: the sections would otherwise
// spend their decay in denormal doubles (slow on many processors; FTZ/DAZ stay off). States past
// the ceiling (or not numbers) start again from rest: a cutoff swept at audio rate can make the
// recursion unstable, and it must not stay so once the sweep ends.
constexpr double kStateFloor = 1e-30;
constexpr double kStateCeiling = 1e12;
inline double Flushed(double v) {
  const double a = std::fabs(v);
  return a < kStateFloor || !(a <= kStateCeiling) ? 0.0 : v;
}

struct Block {
  CSweepingFilter2* f;
  int n;
  float invN;
  bool ramps;        // RampsStarted at entry
  const float* x;    // port 1
  const float* m;    // port 2
  float c;           // cutoff curve value of the velocity-scaled cutoff word
  float e;           // envelope (port 0 element 0)
  float gc;          // GainCurve value of the velocity-scaled gain word
  float gm;          // port 4 element 0, 1 when unconnected
  int32_t gainWord;  // velocity-scaled gain word
  int r;             // resonance step 0..127
};

// The resonance step of the velocity-scaled resonance word rw, times port 3 when connected.
inline int ResonanceStep(const CSweepingFilter2* f, int32_t rw) {
  const float* p3 = f->InputBuffer(3);
  if (!p3) return rw < 0 ? 0 : (rw >> 7 > 127 ? 127 : rw >> 7);
  // The product can leave the word range either way; clamp in float before converting.
  const float v = float(rw) * p3[0];
  if (!(v > 0.0f)) return 0;
  if (v >= 16384.0f) return 127;
  const int s = int(std::lrint(v)) >> 7;
  return s > 127 ? 127 : s;
}

// The velocity-scaled words and their curve values, worked out again only when they can differ
// from the last block's.
inline const CSweepingFilter2::ScaledWords& ScaledWordsOf(CSweepingFilter2* f) {
  CSweepingFilter2::ScaledWords& s = f->ScaledWordCache;
  const ParameterValue key[6] = {Word(f, FilterWord::Cutoff),    Word(f, FilterWord::CutoffVelSens),
                                 Word(f, FilterWord::Gain),      Word(f, FilterWord::GainVelSens),
                                 Word(f, FilterWord::Resonance), Word(f, FilterWord::ResonanceVelSens)};
  const int16_t v = f->velocity;
  if (s.valid && s.velocity == v && std::memcmp(key, s.key, sizeof key) == 0) return s;
  std::memcpy(s.key, key, sizeof key);
  s.velocity = v;
  s.valid = true;
  const int32_t cw = ScaleModAmount(key[0], key[1] >> 7, v);
  s.gainWord = ScaleModAmount(key[2], key[3] >> 7, v);
  s.resonanceWord = ScaleModAmount(key[4], key[5] >> 7, v);
  s.cutoffCurve = float(LookupParamCurve(cw, CutoffIndexCurve));
  s.gainCurve = float(LookupParamCurve(s.gainWord, GainCurve));
  return s;
}

inline Block LoadBlock(CSweepingFilter2* f, bool withResonance) {
  Block b;
  b.f = f;
  b.n = BlockLength(f);
  b.invN = 1.0f / float(f->blockSize > 0 ? f->blockSize : 1);
  b.ramps = f->RampsStarted;
  b.x = f->InputBuffer(1);
  b.m = f->InputBuffer(2);
  const CSweepingFilter2::ScaledWords& w = ScaledWordsOf(f);
  b.gainWord = w.gainWord;
  b.c = w.cutoffCurve;
  b.gc = w.gainCurve;
  const float* p4 = f->InputBuffer(4);
  b.gm = p4 ? p4[0] : 1.0f;
  const float* p0 = f->InputBuffer(0);
  b.e = p0 ? p0[0] : 0.0f;
  b.r = withResonance ? ResonanceStep(f, w.resonanceWord) : 0;
  return b;
}

// A value ramped per sample (or per group of `span` samples) from the previous block's value.
struct Ramp {
  float v;
  float d;
};
inline Ramp MakeRamp(const Block& b, float prev, float now, float span = 1.0f) {
  return b.ramps ? Ramp{prev, (now - prev) * b.invN * span} : Ramp{now, 0.0f};
}

// The frame's c, E, K and gain term with their ramps; stores the new values as the next
// block's starting points and starts the ramps. `gain` is what PrevGain holds.
struct CutoffRamps {
  Ramp c, e, k, gain;
};
inline CutoffRamps StartCutoffRamps(const Block& b, float gain, float span) {
  CSweepingFilter2* f = b.f;
  const float k = f->KeyTerm();
  CutoffRamps r{MakeRamp(b, f->PrevCutoffIndex, b.c, span), MakeRamp(b, f->PrevEnvelope, b.e, span),
                MakeRamp(b, f->PrevKeyTerm, k, span), MakeRamp(b, f->PrevGain, gain)};
  f->PrevCutoffIndex = b.c;
  f->PrevEnvelope = b.e;
  f->PrevKeyTerm = k;
  f->PrevGain = gain;
  f->RampsStarted = true;
  return r;
}

// Coefficients ramped per sample from PrevCoeffs to a new per-block set (stored for the next
// block); constant in the first block after a reset.
struct CoeffRamps {
  Ramp q[4];
};
inline CoeffRamps StartCoeffRamps(const Block& b, const float (&now)[4]) {
  CSweepingFilter2* f = b.f;
  CoeffRamps r;
  for (int i = 0; i < 4; ++i) {
    r.q[i] = MakeRamp(b, f->PrevCoeffs[i], now[i]);
    f->PrevCoeffs[i] = now[i];
  }
  f->RampsStarted = true;
  return r;
}

// Key term of the unmodulated mono kernels that track the note's own table entry (base value of
// the "Key Sync" step, no fraction): the calculator adds the gliding term on top.
inline float TableKeyTerm(const CSweepingFilter2* f) {
  const int n = f->note < 0 ? 0 : (f->note > 127 ? 127 : f->note);
  return LinearUnitCurve[Word(f, FilterWord::KeySync) >> 7] * KeyCutoffIndexTable[n];
}

// The envelope one block late once the ramps run (the first block of a note uses its own).
inline float LaggedEnvelopeOf(const Block& b) {
  CSweepingFilter2* f = b.f;
  float used = b.e;
  if (b.ramps) used = f->LaggedEnvelope;
  f->LaggedEnvelope = b.e;
  return used;
}

// ---- the sample loops' arithmetic ----------------------------------------------------------

#if defined(QV_VOICE_FILTER_FMA)
// a b + c with one rounding.
inline double MulAdd(double a, double b, double c) {
  return __builtin_fma(a, b, c);
}
#else
inline double MulAdd(double a, double b, double c) { return a * b + c; }
#endif

// ---- output ----------------------------------------------------------------------------------

// out[i] += y[i]; lanes = four samples.
inline void AddBlock(float* out, const float* y, int n) {
  int i = 0;
  for (; i + 4 <= n; i += 4) _mm_storeu_ps(out + i, _mm_add_ps(_mm_loadu_ps(out + i), _mm_load_ps(y + i)));
  for (; i < n; ++i) out[i] += y[i];
}

// left[i] (=, +=) y[i] (gl + i dl), right[i] (=, +=) y[i] (gr + i dr); lanes = four samples.
template <bool Add>
inline void PanBlock(const float* y, float* left, float* right, int n, float gl, float dl, float gr, float dr) {
  const __m128 step = _mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f);
  __m128 k = step;
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128 v = _mm_load_ps(y + i);
    __m128 l = _mm_mul_ps(v, _mm_add_ps(_mm_set1_ps(gl), _mm_mul_ps(k, _mm_set1_ps(dl))));
    __m128 r = _mm_mul_ps(v, _mm_add_ps(_mm_set1_ps(gr), _mm_mul_ps(k, _mm_set1_ps(dr))));
    if (Add) {
      l = _mm_add_ps(_mm_loadu_ps(left + i), l);
      r = _mm_add_ps(_mm_loadu_ps(right + i), r);
    }
    _mm_storeu_ps(left + i, l);
    _mm_storeu_ps(right + i, r);
    k = _mm_add_ps(k, _mm_set1_ps(4.0f));
  }
  for (; i < n; ++i) {
    const float l = y[i] * (gl + float(i) * dl), r = y[i] * (gr + float(i) * dr);
    left[i] = Add ? left[i] + l : l;
    right[i] = Add ? right[i] + r : r;
  }
}

// ---- table lookups ---------------------------------------------------------------------

// The interpolated lookups of LookupCutoffCoefficients (FilterTables.h) at the four cutoff points
// pos[0..4): *g = the values of warp (TanWarpTable), *n = those of norm; lanes = four points.
// Inlined into its loops, so g and n stay in registers.
__attribute__((always_inline)) inline void LookupFour(const float* pos, const float* warp, const float* norm,
                                                      __m128* g, __m128* n) {
  alignas(16) int32_t at[4];
  // x clamped to -1..8192 (NaN to -1); q = nearest(x 256) clamped to 0..8190 * 256 without
  // branches: (|q| - |q - top| + top) / 2; i = q >> 8, weight = (q & 255) / 256
  __m128 x = _mm_max_ps(_mm_loadu_ps(pos), _mm_set1_ps(-1.0f));
  x = _mm_min_ps(x, _mm_set1_ps(8192.0f));
  const __m128i q = _mm_cvtps_epi32(_mm_mul_ps(x, _mm_set1_ps(256.0f)));
  const __m128i top = _mm_set1_epi32(kCutoffIndexMax * 256);
  const __m128i qt = _mm_sub_epi32(q, top);
  const __m128i sq = _mm_srai_epi32(q, 31), st = _mm_srai_epi32(qt, 31);
  const __m128i aq = _mm_sub_epi32(_mm_xor_si128(q, sq), sq), at2 = _mm_sub_epi32(_mm_xor_si128(qt, st), st);
  const __m128i qc = _mm_srai_epi32(_mm_add_epi32(_mm_sub_epi32(aq, at2), top), 1);
  _mm_store_si128(reinterpret_cast<__m128i*>(at), _mm_srai_epi32(qc, 8));
  const __m128 w = _mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(qc, _mm_set1_epi32(255))), _mm_set1_ps(1.0f / 256.0f));
  // the pairs (T[i], T[i + 1]) of four points, then lanes = the four T[i] and the four T[i + 1]
  auto pairs = [&at](const float* t, __m128* lo, __m128* hi) {
    const __m128 z = _mm_setzero_ps();
    const __m128 p01 = _mm_loadh_pi(_mm_loadl_pi(z, reinterpret_cast<const __m64*>(t + at[0])),
                                    reinterpret_cast<const __m64*>(t + at[1]));
    const __m128 p23 = _mm_loadh_pi(_mm_loadl_pi(z, reinterpret_cast<const __m64*>(t + at[2])),
                                    reinterpret_cast<const __m64*>(t + at[3]));
    *lo = _mm_shuffle_ps(p01, p23, _MM_SHUFFLE(2, 0, 2, 0));
    *hi = _mm_shuffle_ps(p01, p23, _MM_SHUFFLE(3, 1, 3, 1));
  };
  __m128 t0, t1, n0, n1;
  pairs(warp, &t0, &t1);
  pairs(norm, &n0, &n1);
  // g = T[i] + (T[i + 1] - T[i]) w, the same for the norm
  *g = _mm_add_ps(t0, _mm_mul_ps(_mm_sub_ps(t1, t0), w));
  *n = _mm_add_ps(n0, _mm_mul_ps(_mm_sub_ps(n1, n0), w));
}

// ---- one-pole designs (types 0..4, 17, 18) ------------------------------------------------

// Cutoff modulation connected: one whole table entry per sample.
template <int Type>
struct OnePoleMod {
  Block b;
  CutoffRamps r;
  explicit OnePoleMod(CSweepingFilter2* f) : b(LoadBlock(f, false)) {
    f->AdvanceKeyGlide();
    const float g = b.gc * b.gm;
    const float t = Type <= 2 ? g : Type <= 4 ? (b.gc - 1.0f) * b.gm : Type == 17 ? g * 0.25f : g * 4.0f;
    r = StartCutoffRamps(b, t, 1.0f);
  }
  // The linear types look up the cutoff of every sample first, four at a time, then run the
  // section; the Analog ones look up as they go, where the lookups hide behind the clip's long
  // dependency chain.
  static constexpr bool kLookUpFirst = Type <= 4;
  void Run(float* out) {
    constexpr int kRoom = kFilterDistortionBufferSize + 4;
    const int n = b.n;
    alignas(16) float gs[kLookUpFirst ? kRoom : 4], ns[kLookUpFirst ? kRoom : 4];
    float c = r.c.v, e = r.e.v, k = r.k.v, t = r.gain.v;
    const float dc = r.c.d, de = r.e.d, dk = r.k.d;
    const float* warp = TanWarpTable;
    const float* norm = TanWarpNormTable;
    if constexpr (kLookUpFirst) {
      alignas(16) float pos[kRoom];
      for (int i = 0; i < n; ++i) {
        pos[i] = b.m[i] * c + k + e;
        c += dc;
        e += de;
        k += dk;
      }
      for (int i = n; i < ((n + 3) & ~3); ++i) pos[i] = 0.0f;
      alignas(16) int32_t at[4];
      for (int j = 0; j < n; j += 4) {
        // the nearest whole index, clamped to 0..8190 in float first (NaN to 0); lanes = four samples
        __m128 v = _mm_max_ps(_mm_load_ps(pos + j), _mm_setzero_ps());
        v = _mm_min_ps(v, _mm_set1_ps(float(kCutoffIndexMax)));
        _mm_store_si128(reinterpret_cast<__m128i*>(at), _mm_cvtps_epi32(v));
        _mm_store_ps(gs + j, _mm_setr_ps(warp[at[0]], warp[at[1]], warp[at[2]], warp[at[3]]));
        _mm_store_ps(ns + j, _mm_setr_ps(norm[at[0]], norm[at[1]], norm[at[2]], norm[at[3]]));
      }
    }
    double s1 = b.f->OnePoleState[0], s2 = b.f->OnePoleState[1];
    for (int i = 0; i < n; ++i) {
      float g, nr;
      if constexpr (kLookUpFirst) {
        g = gs[i];
        nr = ns[i];
      } else {
        const int idx = WholeIndex(b.m[i] * c + k + e);
        g = warp[idx];
        nr = norm[idx];
        c += dc;
        e += de;
        k += dk;
      }
      const double x = b.x[i];
      double y;
      if constexpr (Type == 17) {
        // y = 4 (s1 + s2); s1 = clip(n ((1 - g) s1 + g T x))
        y = 4.0 * (s1 + s2);
        const double v = double(nr) * MulAdd(double(1.0f - g), s1, double(g * t) * x);
        s2 = s1;
        s1 = SoftClipCubic(v);
      } else if constexpr (Type == 18) {
        // y = T (x/4 - s1 - s2); s1 = clip(n ((1 - g) s1 + g x/4))
        const double u = 0.25 * x;
        y = double(t) * (u - s1 - s2);
        const double v = double(nr) * MulAdd(double(1.0f - g), s1, double(g) * u);
        s2 = s1;
        s1 = SoftClipCubic(v);
      } else {
        const float p = (1.0f - g) * nr;
        if constexpr (Type == 0) y = double(t * g * nr) * (s1 + s2);
        if constexpr (Type == 1) y = double(t * nr) * (s1 - s2);
        if constexpr (Type == 2) y = double(t) * (double(p) * s1 - s2);
        if constexpr (Type == 3) y = x + double(t * g * nr) * (s1 + s2);
        if constexpr (Type == 4) y = x + double(t * nr) * (s1 - s2);
        // w = x + p s1
        const double w = MulAdd(double(p), s1, x);
        s2 = s1;
        s1 = w;
      }
      out[i] = float(y);
      t += r.gain.d;
    }
    b.f->OnePoleState[0] = Flushed(s1);
    b.f->OnePoleState[1] = Flushed(s2);
  }
};

// Without modulation, one coefficient set per block from the calculator, the coefficients
// ramped from PrevCoeffs (a in slot 0, b in slot 2, the all-pass's c in slot 3).
template <int Type>
struct OnePoleBlock {
  Block b;
  CoeffRamps q;
  float direct = 0.0f;  // type 18: the gained input, unramped
  explicit OnePoleBlock(CSweepingFilter2* f) : b(LoadBlock(f, false)) {
    const float g = b.gc * b.gm;
    const float cutoff = b.c + b.e;
    float now[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    if constexpr (Type == 2) {
      f->ComputeAllpass1Coeffs(cutoff, g, &now[0], &now[2], &now[3]);
    } else if constexpr (Type == 1 || Type == 4) {
      f->ComputeHighpass1Coeffs(cutoff, Type == 1 ? g : (b.gc - 1.0f) * b.gm, &now[0], &now[2]);
    } else {
      const float gain = Type == 0 ? g : Type == 3 ? (b.gc - 1.0f) * b.gm : g * 0.25f;
      f->ComputeLowpass1Coeffs(cutoff, gain, &now[0], &now[2]);
    }
    direct = g;
    q = StartCoeffRamps(b, now);
  }
  void Run(float* out) {
    double s1 = b.f->OnePoleState[0], s2 = b.f->OnePoleState[1];
    // lanes {a, b, c, -}, each ramped by its own step
    __m128 co = _mm_setr_ps(q.q[0].v, q.q[2].v, q.q[3].v, 0.0f);
    const __m128 step = _mm_setr_ps(q.q[0].d, q.q[2].d, q.q[3].d, 0.0f);
    const double dg = direct;
    for (int i = 0; i < b.n; ++i) {
      const __m128d ab = _mm_cvtps_pd(co);
      const double a = _mm_cvtsd_f64(ab), bb = _mm_cvtsd_f64(_mm_unpackhi_pd(ab, ab));
      const double x = b.x[i];
      double y, w;
      if constexpr (Type == 2) {
        y = bb * s1 + double(_mm_cvtss_f32(_mm_movehl_ps(co, co))) * s2;
        w = MulAdd(a, s1, x);  // x + a s1
      } else {
        if constexpr (Type == 0) y = bb * (s1 + s2);
        if constexpr (Type == 1) y = bb * (s1 - s2);
        if constexpr (Type == 3) y = x + bb * (s1 + s2);
        if constexpr (Type == 4) y = x + bb * (s1 - s2);
        if constexpr (Type == 18) {
          // the gained input minus four times the saturating low-pass at a quarter of the gain
          y = dg * x - 4.0 * (s1 + s2);
          w = SoftClipCubic(MulAdd(-a, s1, bb * x));  // clip(b x - a s1)
        } else {
          w = MulAdd(-a, s1, x);  // x - a s1
        }
      }
      s2 = s1;
      s1 = w;
      out[i] = float(y);
      co = _mm_add_ps(co, step);
    }
    b.f->OnePoleState[0] = Flushed(s1);
    b.f->OnePoleState[1] = Flushed(s2);
  }
};

// Type 17 without modulation: one interpolated lookup per pair of samples, c, E, K and the
// drive ramped like the modulated kernels.
struct OnePoleAnalogPairs {
  Block b;
  CutoffRamps r;
  explicit OnePoleAnalogPairs(CSweepingFilter2* f) : b(LoadBlock(f, false)) {
    f->AdvanceKeyGlide();
    r = StartCutoffRamps(b, b.gc * b.gm * 0.25f, 2.0f);
  }
  // The pairs' lookups first (LookupCutoffCoefficientPair, four pairs at a time), then the
  // section sample by sample.
  void Run(float* out) {
    constexpr int kPairs = kFilterDistortionBufferSize / 2 + 4;
    const int n = b.n;
    const int pairs = (n + 1) / 2;
    alignas(16) float pos[kPairs], gs[kPairs], ns[kPairs];
    float c = r.c.v, e = r.e.v, k = r.k.v;
    for (int p = 0; p < pairs; ++p) {
      pos[p] = c + k + e;
      c += r.c.d;
      e += r.e.d;
      k += r.k.d;
    }
    for (int p = pairs; p < ((pairs + 3) & ~3); ++p) pos[p] = 0.0f;  // LookupFour reads whole fours
    const float* warp = TanWarpTable;
    const float* norm = TanWarpNormTable;
    for (int p = 0; p < pairs; p += 4) {
      __m128 g, nr;
      LookupFour(pos + p, warp, norm, &g, &nr);
      _mm_store_ps(gs + p, g);
      _mm_store_ps(ns + p, nr);
    }
    double s1 = b.f->OnePoleState[0], s2 = b.f->OnePoleState[1];
    float t = r.gain.v;
    for (int i = 0; i < n; ++i) {
      const float g = gs[i / 2], nr = ns[i / 2];
      out[i] = float(4.0 * (s1 + s2));
      // v = n ((1 - g) s1 + g T x)
      const double v = double(nr) * MulAdd(double(1.0f - g), s1, double(g * t) * double(b.x[i]));
      s2 = s1;
      s1 = SoftClipCubic(v);
      t += r.gain.d;
    }
    b.f->OnePoleState[0] = Flushed(s1);
    b.f->OnePoleState[1] = Flushed(s2);
  }
};

// Mono all-pass and shelves without modulation: one unramped set per block, the envelope one
// block late and the note's table key term added to the calculator's own.
template <int Type>
struct OnePoleMonoPlain {
  Block b;
  float a = 0.0f, bb = 0.0f, cc = 0.0f;
  explicit OnePoleMonoPlain(CSweepingFilter2* f) : b(LoadBlock(f, false)) {
    const float cutoff = LaggedEnvelopeOf(b) + b.c + TableKeyTerm(f);
    if constexpr (Type == 2) {
      f->ComputeAllpass1Coeffs(cutoff, b.gc * b.gm, &a, &bb, &cc);
    } else {
      const float gain = float(LookupParamCurve(b.gainWord, BipolarCurve)) * b.gm;
      if constexpr (Type == 3) f->ComputeLowpass1Coeffs(cutoff, gain, &a, &bb);
      if constexpr (Type == 4) f->ComputeHighpass1Coeffs(cutoff, gain, &a, &bb);
    }
  }
  void Run(float* out) {
    double s1 = b.f->OnePoleState[0], s2 = b.f->OnePoleState[1];
    const double da = a, db = bb, dc = cc;
    for (int i = 0; i < b.n; ++i) {
      const double x = b.x[i];
      if constexpr (Type == 2) {
        out[i] = float(db * s1 + dc * s2);
        const double w = MulAdd(da, s1, x);  // x + a s1
        s2 = s1;
        s1 = w;
      } else {
        // The undelayed bilinear section: w[n] and w[n-1] of the low-pass or high-pass.
        const double w = MulAdd(-da, s1, x);  // x - a s1
        out[i] = float(Type == 3 ? x + db * (w + s1) : x + db * (w - s1));
        s2 = s1;
        s1 = w;
      }
    }
    b.f->OnePoleState[0] = Flushed(s1);
    b.f->OnePoleState[1] = Flushed(s2);
  }
};

// ---- second-order sections ----------------------------------------------------------------

// A coefficient set at one cutoff point: the recursion w = x + a1 w1 + a2 w2 and the type's
// feed-forward factor b (low-pass R g^2/d, high-pass R/d, band-pass g/d, band-stop R(1+g^2)/d),
// computed in float and held as doubles for the sample loop.
struct Biquad {
  double a1, a2, b;
};
// The coefficient sets at four cutoff points (lanes = four points, in float), stored as doubles at
// a1, a2 and b:
//   a1 = (2R - 2R g2) / d, a2 = (g - R (g2 + 1)) / d,
//   b = R g2 / d (low-pass and the Analog types), R / d (high-pass), g / d (band-pass),
//       R (1 + g2) / d (band-stop); the all-pass reads no b.
template <int Type>
inline void StoreBiquads(__m128 g, __m128 g2, __m128 invd, float res, double* a1, double* a2, double* b) {
  const __m128 r = _mm_set1_ps(res);
  const __m128 two = _mm_set1_ps(2.0f), one = _mm_set1_ps(1.0f);
  const __m128 va1 = _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(two, r), _mm_mul_ps(_mm_mul_ps(two, r), g2)), invd);
  const __m128 va2 = _mm_mul_ps(_mm_sub_ps(g, _mm_mul_ps(r, _mm_add_ps(g2, one))), invd);
  constexpr int t = (Type == 13 || Type >= 19) ? 5 : Type == 14 ? 6 : Type == 15 ? 10 : Type == 16 ? 11 : Type;
  __m128 vb = _mm_setzero_ps();
  if constexpr (t == 5 || t == 8) vb = _mm_mul_ps(_mm_mul_ps(r, g2), invd);
  if constexpr (t == 6 || t == 9) vb = _mm_mul_ps(r, invd);
  if constexpr (t == 10 || t == 12) vb = _mm_mul_ps(g, invd);
  if constexpr (t == 11) vb = _mm_mul_ps(_mm_mul_ps(r, _mm_add_ps(one, g2)), invd);
  _mm_storeu_pd(a1, _mm_cvtps_pd(va1));
  _mm_storeu_pd(a1 + 2, _mm_cvtps_pd(_mm_movehl_ps(va1, va1)));
  _mm_storeu_pd(a2, _mm_cvtps_pd(va2));
  _mm_storeu_pd(a2 + 2, _mm_cvtps_pd(_mm_movehl_ps(va2, va2)));
  _mm_storeu_pd(b, _mm_cvtps_pd(vb));
  _mm_storeu_pd(b + 2, _mm_cvtps_pd(_mm_movehl_ps(vb, vb)));
}

// The coefficient sets at the interpolated cutoff points pos[0..count) (lanes = four groups)
// into a1, a2 and b. Works in whole fours: pos, a1, a2 and b have room for count rounded up to a
// multiple of 4.
template <int Type>
inline void BiquadsAt(const float* pos, int count, const float* norm, float res, double* a1, double* a2,
                      double* b) {
  const float* warp = TanWarpTable;
  for (int j = 0; j < count; j += 4) {
    __m128 g, invd;
    LookupFour(pos + j, warp, norm, &g, &invd);
    StoreBiquads<Type>(g, _mm_mul_ps(g, g), invd, res, a1 + j, a2 + j, b + j);
  }
}

// The coefficient sets at the whole cutoff indices nearest to pos[0..count) (WholeIndex, no
// interpolation; lanes = four samples) into a1, a2 and b; in whole fours like BiquadsAt.
template <int Type>
inline void BiquadsAtWhole(const float* pos, int count, const float* norm, float res, double* a1, double* a2,
                           double* b) {
  const float* warp = TanWarpTable;
  const float* warp2 = TanWarpSquaredTable;
  alignas(16) int32_t at[4];
  for (int j = 0; j < count; j += 4) {
    // clamped to 0..8190 in float first (NaN to 0), then the nearest whole index
    __m128 x = _mm_max_ps(_mm_loadu_ps(pos + j), _mm_setzero_ps());
    x = _mm_min_ps(x, _mm_set1_ps(float(kCutoffIndexMax)));
    _mm_store_si128(reinterpret_cast<__m128i*>(at), _mm_cvtps_epi32(x));
    const __m128 g = _mm_setr_ps(warp[at[0]], warp[at[1]], warp[at[2]], warp[at[3]]);
    const __m128 g2 = _mm_setr_ps(warp2[at[0]], warp2[at[1]], warp2[at[2]], warp2[at[3]]);
    const __m128 invd = _mm_setr_ps(norm[at[0]], norm[at[1]], norm[at[2]], norm[at[3]]);
    StoreBiquads<Type>(g, g2, invd, res, a1 + j, a2 + j, b + j);
  }
}

// The filtered part of a plain two-pole type (5..12) or one plain cascaded section (13..16),
// before the gain, from the three values stored before this sample's update.
template <int Type>
constexpr int PlainShape() {
  return Type == 13 ? 5 : Type == 14 ? 6 : Type == 15 ? 10 : Type == 16 ? 11 : Type;
}
template <int Type>
inline double SectionSum(const Biquad& q, double w1, double w2, double w3) {
  constexpr int t = PlainShape<Type>();
  if constexpr (t == 5 || t == 8) return q.b * (w1 + 2.0 * w2 + w3);
  if constexpr (t == 6 || t == 9) return q.b * (w1 - 2.0 * w2 + w3);
  if constexpr (t == 7) return w3 - q.a2 * w1 - q.a1 * w2;
  if constexpr (t == 10 || t == 12) return q.b * (w1 - w3);
  if constexpr (t == 11) return q.b * (w1 + w3) - q.a1 * w2;
  return 0.0;
}

constexpr bool IsShelfOrPeak(int t) { return t == 8 || t == 9 || t == 12; }

// The gain that a two-pole type ramps (PrevGain) and the factor its kernels apply to it. Type
// 20 keeps the plain gain in PrevGain so that its two kernels, which use it at different
// levels, can follow each other mid-note without a jump.
template <int Type, bool Mod>
struct TwoPoleGain {
  static float Stored(const Block& b) {
    if constexpr (IsShelfOrPeak(Type)) return (b.gc - 1.0f) * b.gm;
    if constexpr (Type == 19) return b.gc * b.gm * 0.25f;
    return b.gc * b.gm;
  }
  static constexpr float kFactor = Type == 20 ? (Mod ? 4.0f : 0.25f) : 1.0f;
};

// One sample of a two-pole type: returns y and updates the state.
template <int Type, bool Mod>
inline double TwoPoleStep(const Biquad& q, double& w1, double& w2, double& w3, double x, double v) {
  double y, w0;
  if constexpr (Type == 19 || Type == 20) {
    // q = section input; s = w1 + 2 w2 + w3; w0 = clip(b q + a2 w2 + a1 w1)
    const double in = (Type == 20 && Mod) ? 0.25 * x : v * x;
    const double s = w1 + 2.0 * w2 + w3;
    if constexpr (Type == 19) y = 4.0 * s;
    if constexpr (Type == 20 && !Mod) y = 4.0 * (in - s);
    if constexpr (Type == 20 && Mod) y = v * (in - s);
    w0 = SoftClipCubic(MulAdd(q.a1, w1, MulAdd(q.a2, w2, q.b * in)));
  } else {
    y = v * SectionSum<Type>(q, w1, w2, w3);
    if constexpr (IsShelfOrPeak(Type)) y += x;
    // w0 = (x + a2 w2) + a1 w1: the newest value last keeps the chain one multiply-add long
    w0 = MulAdd(q.a1, w1, MulAdd(q.a2, w2, x));
  }
  w3 = w2;
  w2 = w1;
  w1 = w0;
  return y;
}

// The single section of the two-pole types as a policy of the section loops below.
template <int Type, bool Mod>
struct OneSection {
  using Gain = TwoPoleGain<Type, Mod>;
  double w1, w2, w3;
  explicit OneSection(const CSweepingFilter2* f)
      : w1(f->Section1State[0]), w2(f->Section1State[1]), w3(f->Section1State[2]) {}
  void Store(CSweepingFilter2* f) const {
    f->Section1State[0] = Flushed(w1);
    f->Section1State[1] = Flushed(w2);
    f->Section1State[2] = Flushed(w3);
  }
  static float StoredGain(const Block& b) { return Gain::Stored(b); }
  double Step(const Biquad& q, double x, float v) {
    return TwoPoleStep<Type, Mod>(q, w1, w2, w3, x, double(v * Gain::kFactor));
  }
};

// Mono Analog two-pole types without modulation: one low-pass set per block from the
// calculator at an eighth of the gain, ramped from PrevCoeffs (a1, a2, b0, b1).
template <int Type>
struct TwoPoleAnalogBlock {
  Block b;
  CoeffRamps q;
  float gain = 0.0f;
  explicit TwoPoleAnalogBlock(CSweepingFilter2* f) : b(LoadBlock(f, true)) {
    gain = b.gc * b.gm;
    float now[4];
    f->ComputeLowpass2Coeffs(b.c + b.e, gain * 0.125f, &now[0], &now[1], &now[2], &now[3], int16_t(b.r));
    q = StartCoeffRamps(b, now);
  }
  void Run(float* out) {
    double* st = b.f->Section1State;
    double w1 = st[0], w2 = st[1], w3 = st[2];
    float a1 = q.q[0].v, a2 = q.q[1].v, b0 = q.q[2].v;
    const float d1 = q.q[0].d, d2 = q.q[1].d, d0 = q.q[2].d;
    const double g = gain;
    for (int i = 0; i < b.n; ++i) {
      const double x = b.x[i];
      const double s = w1 + 2.0 * w2 + w3;
      out[i] = float(Type == 19 ? 8.0 * s : g * x - 8.0 * s);
      // w0 = clip((b0 x + a2 w2) + a1 w1)
      const double w0 = SoftClipCubic(MulAdd(double(a1), w1, MulAdd(double(a2), w2, double(b0) * x)));
      w3 = w2;
      w2 = w1;
      w1 = w0;
      a1 += d1;
      a2 += d2;
      b0 += d0;
    }
    st[0] = Flushed(w1);
    st[1] = Flushed(w2);
    st[2] = Flushed(w3);
  }
};

// ---- cascaded sections (types 13..16, 21, 22) ---------------------------------------------
// Section 1 filters the input, section 2 the link (section 1's output of the previous sample,
// held as a float); the result is section 2's output: three samples behind the textbook cascade.
// The two sections run as two scalar chains: section 2 takes only the link, so neither
// recursion waits on the other (in the two lanes of one register they would).

struct CascadeState {
  double u1, u2, u3, w1, w2, w3;
  double link;  // a float's value
  explicit CascadeState(const CSweepingFilter2* f)
      : u1(f->Section1State[0]), u2(f->Section1State[1]), u3(f->Section1State[2]),
        w1(f->Section2State[0]), w2(f->Section2State[1]), w3(f->Section2State[2]), link(f->SectionLink) {}
  void Store(CSweepingFilter2* f) const {
    f->Section1State[0] = Flushed(u1);
    f->Section1State[1] = Flushed(u2);
    f->Section1State[2] = Flushed(u3);
    f->Section2State[0] = Flushed(w1);
    f->Section2State[1] = Flushed(w2);
    f->Section2State[2] = Flushed(w3);
    const float l = float(link);
    f->SectionLink = std::fabs(l) < float(kStateFloor) ? 0.0f : l;
  }
  // u0 = (in1 + a2 u2) + a1 u1 and w0 = (in2 + a2 w2) + a1 w1, clipped for the Analog types;
  // shifts both histories and hands s (section 1's output, rounded to a float) to section 2.
  template <bool Clipped>
  void Advance(double in1, double in2, double a1, double a2, double s) {
    double u0 = MulAdd(a1, u1, MulAdd(a2, u2, in1));
    double w0 = MulAdd(a1, w1, MulAdd(a2, w2, in2));
    if (Clipped) {
      u0 = SoftClipCubic(u0);
      w0 = SoftClipCubic(w0);
    }
    u3 = u2;
    u2 = u1;
    u1 = u0;
    w3 = w2;
    w2 = w1;
    w1 = w0;
    link = double(float(s));
  }
  // The Analog types' low-pass sums h1 + 2 h2 + h3 of each section.
  double LowpassU() const { return u1 + 2.0 * u2 + u3; }
  double LowpassW() const { return w1 + 2.0 * w2 + w3; }
};

// One sample of the stereo Analog cascade: input x g/8, both sections clipped, made up by 8.
template <int Type>
inline double AnalogCascadeStep(const Biquad& q, CascadeState& s, double x, double v) {
  const double in = x * (v * 0.125);
  const double s1 = s.LowpassU(), s2 = s.LowpassW();
  s.Advance<true>(q.b * in, q.b * s.link, q.a1, q.a2, s1);
  return Type == 21 ? 8.0 * s2 : 8.0 * (in - s2);
}

// The mono Analog cascade with modulation: gain t = G/2 into both sections (type 21), or the
// input at a quarter and t = 4G after the second section (type 22).
template <int Type>
inline double AnalogCascadeMonoModStep(const Biquad& q, CascadeState& s, double x, double t) {
  const double lu = s.LowpassU(), lw = s.LowpassW();
  const double z = s.link;
  if constexpr (Type == 21) {
    const double bt = q.b * t;
    s.Advance<true>(bt * x, bt * z, q.a1, q.a2, lu);
    return 4.0 * lw;
  } else {
    const double in = 0.25 * x;
    s.Advance<true>(q.b * in, q.b * z, q.a1, q.a2, in - lu);
    return t * (z - lw);
  }
}

// Which per-sample step an Analog cascaded design runs.
template <int Type, bool Stereo>
struct CascadeKind {
  static double Step(const Biquad& q, CascadeState& s, double x, double v) {
    if constexpr (Stereo) {
      return AnalogCascadeStep<Type>(q, s, x, v);
    } else {
      return AnalogCascadeMonoModStep<Type>(q, s, x, v);
    }
  }
  // What PrevGain holds: the frame's gain, except the mono Analog modulated kernels' own forms.
  static float Gain(const Block& b) {
    const float g = b.gc * b.gm;
    if constexpr (Type == 21 && !Stereo) return g * 0.5f;
    if constexpr (Type == 22 && !Stereo) return g * 4.0f;
    return g;
  }
};

// The two sections of the Analog cascaded types as a policy of the section loops below.
template <int Type, bool Stereo>
struct TwoSections : CascadeState {
  using Kind = CascadeKind<Type, Stereo>;
  explicit TwoSections(const CSweepingFilter2* f) : CascadeState(f) {}
  static float StoredGain(const Block& b) { return Kind::Gain(b); }
  double Step(const Biquad& q, double x, float v) { return Kind::Step(q, *this, x, double(v)); }
};

// The two sections of the plain cascaded types (13..16) as two scalar chains: section 2 takes
// only the link, so neither recursion waits on the other (in one register they would).
template <int Type>
struct PlainTwoSections : CascadeState {
  explicit PlainTwoSections(const CSweepingFilter2* f) : CascadeState(f) {}
  static float StoredGain(const Block& b) { return b.gc * b.gm; }
  // Both sections with the gain v in their output factors.
  double Step(const Biquad& q, double x, float gain) {
    const double v = gain;
    const double y = v * SectionSum<Type>(q, w1, w2, w3);
    const double s1 = v * SectionSum<Type>(q, u1, u2, u3);
    Advance<false>(x, link, q.a1, q.a2, s1);
    return y;
  }
};

// Section types with cutoff modulation: whole table entries every sample.
template <class Section, int Type>
struct SectionsMod {
  Block b;
  CutoffRamps r;
  explicit SectionsMod(CSweepingFilter2* f) : b(LoadBlock(f, true)) {
    f->AdvanceKeyGlide();
    r = StartCutoffRamps(b, Section::StoredGain(b), 1.0f);
  }
  // The cutoff index of every sample, then their coefficient sets four at a time, then the
  // sections sample by sample.
  void Run(float* out) {
    constexpr int kRoom = kFilterDistortionBufferSize + 4;
    const int n = b.n;
    alignas(16) float pos[kRoom];
    alignas(16) double a1[kRoom], a2[kRoom], bq[kRoom];
    float c = r.c.v, e = r.e.v, k = r.k.v;
    const float dc = r.c.d, de = r.e.d, dk = r.k.d;
    for (int i = 0; i < n; ++i) {
      pos[i] = b.m[i] * c + k + e;
      c += dc;
      e += de;
      k += dk;
    }
    for (int i = n; i < ((n + 3) & ~3); ++i) pos[i] = 0.0f;  // BiquadsAtWhole reads whole fours
    BiquadsAtWhole<Type>(pos, n, BiquadNormTables[b.r], ResonanceCurve[b.r], a1, a2, bq);
    Section s(b.f);
    float v = r.gain.v;
    const float dv = r.gain.d;
    for (int i = 0; i < n; ++i) {
      out[i] = float(s.Step(Biquad{a1[i], a2[i], bq[i]}, b.x[i], v));
      v += dv;
    }
    s.Store(b.f);
  }
};

// Section types without modulation: one interpolated set per group of Span samples at the
// ramped cutoff of the group's first sample (4 for the plain two-pole types, 2 for the stereo
// Analog two-pole and the stereo cascaded types); the gain still ramps every sample.
template <class Section, int Type, int Span>
struct SectionsGrouped {
  Block b;
  CutoffRamps r;
  explicit SectionsGrouped(CSweepingFilter2* f) : b(LoadBlock(f, true)) {
    f->AdvanceKeyGlide();
    r = StartCutoffRamps(b, Section::StoredGain(b), float(Span));
  }
  // The groups' coefficient sets first, four groups at a time, then the sections sample by
  // sample.
  void Run(float* out) {
    constexpr int kGroups = kFilterDistortionBufferSize / Span + 4;
    const int n = b.n;
    const int groups = (n + Span - 1) / Span;
    alignas(16) float pos[kGroups];
    alignas(16) double a1[kGroups], a2[kGroups], bq[kGroups];
    float c = r.c.v, e = r.e.v, k = r.k.v;
    for (int grp = groups; grp < ((groups + 3) & ~3); ++grp) pos[grp] = 0.0f;  // BiquadsAt reads whole fours
    for (int grp = 0; grp < groups; ++grp) {
      pos[grp] = c + k + e;
      c += r.c.d;
      e += r.e.d;
      k += r.k.d;
    }
    BiquadsAt<Type>(pos, groups, BiquadNormTables[b.r], ResonanceCurve[b.r], a1, a2, bq);
    Section s(b.f);
    const float* x = b.x;
    float v = r.gain.v;
    const float dv = r.gain.d;
    const int whole = n / Span;
    for (int grp = 0; grp < whole; ++grp) {
      const Biquad q{a1[grp], a2[grp], bq[grp]};
#pragma GCC unroll 4
      for (int j = 0; j < Span; ++j) {
        const int i = grp * Span + j;
        out[i] = float(s.Step(q, x[i], v));
        v += dv;
      }
    }
    for (int i = whole * Span; i < n; ++i) {
      out[i] = float(s.Step(Biquad{a1[whole], a2[whole], bq[whole]}, x[i], v));
      v += dv;
    }
    s.Store(b.f);
  }
};

// Mono plain cascaded types without modulation: the type's calculator once per block (at the
// lagged envelope plus the note's table key term), its a1, a2, c0, c1 ramped from PrevCoeffs.
template <int Type>
struct CascadeMonoBlock {
  Block b;
  CoeffRamps q;
  explicit CascadeMonoBlock(CSweepingFilter2* f) : b(LoadBlock(f, true)) {
    const float pos = TableKeyTerm(f) + b.c + LaggedEnvelopeOf(b);
    const float g = b.gc * b.gm;
    const int16_t rs = int16_t(b.r);
    float now[4];
    if constexpr (Type == 13) f->ComputeLowpass2Coeffs(pos, g, &now[0], &now[1], &now[2], &now[3], rs);
    if constexpr (Type == 14) f->ComputeHighpass2Coeffs(pos, g, &now[0], &now[1], &now[2], &now[3], rs);
    if constexpr (Type == 15) f->ComputeBandpass2Coeffs(pos, g, &now[0], &now[1], &now[2], &now[3], rs);
    if constexpr (Type == 16) f->ComputeBandstop2Coeffs(pos, g, &now[0], &now[1], &now[2], &now[3], rs);
    q = StartCoeffRamps(b, now);
  }
  void Run(float* out) {
    CascadeState s(b.f);
    // lanes {a1, a2, c0, c1}, each ramped by its own step
    __m128 co = _mm_setr_ps(q.q[0].v, q.q[1].v, q.q[2].v, q.q[3].v);
    const __m128 step = _mm_setr_ps(q.q[0].d, q.q[1].d, q.q[2].d, q.q[3].d);
    for (int i = 0; i < b.n; ++i) {
      const __m128d a = _mm_cvtps_pd(co), c = _mm_cvtps_pd(_mm_movehl_ps(co, co));
      const double a1 = _mm_cvtsd_f64(a), a2 = _mm_cvtsd_f64(_mm_unpackhi_pd(a, a));
      const double c0 = _mm_cvtsd_f64(c), c1 = _mm_cvtsd_f64(_mm_unpackhi_pd(c, c));
      // S(h1, h2, h3) = c0 (h1 + h3) + c1 h2, or c0 (h1 - h3) for the band-pass
      const double y = Type == 15 ? c0 * (s.w1 - s.w3) : c0 * (s.w1 + s.w3) + c1 * s.w2;
      const double s1 = Type == 15 ? c0 * (s.u1 - s.u3) : c0 * (s.u1 + s.u3) + c1 * s.u2;
      s.Advance<false>(double(b.x[i]), s.link, a1, a2, s1);
      out[i] = float(y);
      co = _mm_add_ps(co, step);
    }
    s.Store(b.f);
  }
};

// Mono Analog cascaded types without modulation: one low-pass set per block at a quarter
// (type 21) or an eighth (type 22) of the gain, ramped from PrevCoeffs.
template <int Type>
struct CascadeAnalogMonoBlock {
  Block b;
  CoeffRamps q;
  float gain = 0.0f;
  explicit CascadeAnalogMonoBlock(CSweepingFilter2* f) : b(LoadBlock(f, true)) {
    gain = b.gc * b.gm;
    float now[4];
    f->ComputeLowpass2Coeffs(b.c + b.e, gain * (Type == 21 ? 0.25f : 0.125f), &now[0], &now[1], &now[2], &now[3],
                             int16_t(b.r));
    q = StartCoeffRamps(b, now);
  }
  void Run(float* out) {
    CascadeState s(b.f);
    float a1 = q.q[0].v, a2 = q.q[1].v, b0 = q.q[2].v;
    const float d1 = q.q[0].d, d2 = q.q[1].d, d0 = q.q[2].d;
    const double g = gain;
    for (int i = 0; i < b.n; ++i) {
      const double x = b.x[i], z = s.link;
      const double lu = s.LowpassU(), lw = s.LowpassW();
      // type 21: y = 16 lw, s1 = lu; type 22: y = g z - 8 lw, s1 = g x - 8 lu
      const double y = Type == 21 ? 16.0 * lw : g * z - 8.0 * lw;
      const double s1 = Type == 21 ? lu : g * x - 8.0 * lu;
      const double bd = b0;
      s.Advance<true>(bd * x, bd * z, double(a1), double(a2), s1);
      out[i] = float(y);
      a1 += d1;
      a2 += d2;
      b0 += d0;
    }
    s.Store(b.f);
  }
};

// ---- the runaway check (plain two-pole and cascaded types, once per block) ----------------
// A recursion whose cutoff moves every sample can turn unstable, and even a stable one cannot be
// trusted with such a sweep. A stable second-order section of quality factor Q (ResonanceCurve)
// and gain v answers an input within X with an output within about v max(Q, 1) X (the sum of
// the magnitudes of its impulse response lies within 4/pi of its peak response); a cascade is
// two such sections (its link carries the first one's output), and a shelf or peaking type adds
// its input. RunawayCheck holds the block's result, and a cascade's link, against
// kRunawayMargin times what the note's input and gain reached so far: past that (or not a
// number) the block is silenced and the recursion restarts from rest. The one-pole types cannot
// grow (their feedback stays below 1 in magnitude) and the Analog types' states are clipped.

constexpr float kRunawayMargin = 8.0f;
constexpr float kRunawayFloor = 1e-6f;  // a level below any sound: silence stays allowed

template <int Type>
constexpr bool CanRunAway() {
  return Type >= 5 && Type <= 16;
}

// The largest magnitude in p[0, n); NaN when a sample is not a number. Lanes = four samples.
inline float PeakMagnitude(const float* p, int n) {
  const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
  __m128 peak = _mm_setzero_ps(), bad = _mm_setzero_ps();
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128 v = _mm_and_ps(_mm_loadu_ps(p + i), absMask);
    peak = _mm_max_ps(peak, v);
    bad = _mm_or_ps(bad, _mm_cmpunord_ps(v, v));
  }
  alignas(16) float lanes[4];
  _mm_store_ps(lanes, peak);
  float m = std::fmax(std::fmax(lanes[0], lanes[1]), std::fmax(lanes[2], lanes[3]));
  for (; i < n; ++i) {
    const float a = std::fabs(p[i]);
    if (a != a) return a;
    m = a > m ? a : m;
  }
  return _mm_movemask_ps(bad) != 0 ? std::numeric_limits<float>::quiet_NaN() : m;
}

// The block-end check of a design's result block y (before it is panned, added or shaped).
template <int Type>
inline void RunawayCheck(CSweepingFilter2* f, const Block& b, float* y) {
  constexpr bool kCascade = Type >= 13;
  constexpr bool kDirect = IsShelfOrPeak(Type);
  const float q = ResonanceCurve[b.r] > 1.0f ? ResonanceCurve[b.r] : 1.0f;
  const float v = (kDirect ? std::fabs(b.gc - 1.0f) : b.gc) * std::fabs(b.gm) * q;
  const float x = PeakMagnitude(b.x, b.n);
  if (x > f->ReachInput) f->ReachInput = x;
  if (v > f->ReachGain) f->ReachGain = v;
  const float reach = kRunawayMargin * f->ReachInput, g = f->ReachGain;
  const float limit = reach * (kCascade ? g * g : (kDirect ? 1.0f + g : g)) + kRunawayFloor;
  const float peak = PeakMagnitude(y, b.n);
  // The section-link check: the first section's output within what one section reaches.
  const bool linkHeld = !kCascade || std::fabs(f->SectionLink) <= reach * g + kRunawayFloor;
  if (peak <= limit && linkHeld) return;
  std::memset(y, 0, sizeof(float) * size_t(b.n));
  for (double& s : f->Section1State) s = 0.0;
  for (double& s : f->Section2State) s = 0.0;
  f->SectionLink = 0.0f;
}

// ---- the frame and the kernel table --------------------------------------------------------

template <int T, bool Stereo, bool Mod>
struct DesignOf {
  static constexpr bool kOnePole = T <= 4 || T == 17 || T == 18;
  static constexpr bool kTwoPole = (T >= 5 && T <= 12) || T == 19 || T == 20;
  using OnePole = std::conditional_t<
      Mod, OnePoleMod<T>,
      std::conditional_t<T == 17, OnePoleAnalogPairs,
                         std::conditional_t<(T >= 2 && T <= 4 && !Stereo), OnePoleMonoPlain<T>, OnePoleBlock<T>>>>;
  using TwoPole = std::conditional_t<
      Mod, SectionsMod<OneSection<T, true>, T>,
      std::conditional_t<(T <= 12), SectionsGrouped<OneSection<T, false>, T, 4>,
                         std::conditional_t<Stereo, SectionsGrouped<OneSection<T, false>, T, 2>,
                                            TwoPoleAnalogBlock<T>>>>;
  using Sections = std::conditional_t<(T <= 16), PlainTwoSections<T>, TwoSections<T, Stereo>>;
  using Cascaded = std::conditional_t<
      Mod, SectionsMod<Sections, T>,
      std::conditional_t<Stereo, SectionsGrouped<Sections, T, 2>,
                         std::conditional_t<(T <= 16), CascadeMonoBlock<T>, CascadeAnalogMonoBlock<T>>>>;
  using Type = std::conditional_t<kOnePole, OnePole, std::conditional_t<kTwoPole, TwoPole, Cascaded>>;
};

// The filtered block goes straight into a mono write output; otherwise into a block of its own
// (or DistortionBuffer), from which it is added, panned or shaped.
template <int Type, class Design, bool Stereo, bool Add>
void Frame(CMIDISynth* module) {
  CSweepingFilter2* f = static_cast<CSweepingFilter2*>(module);
  const int n = BlockLength(f);
  float* out = f->outputBuffer;
  if (f->state == kModuleIdle) {
    if (!Add) std::memset(out, 0, sizeof(float) * size_t(Stereo ? 2 * n : n));
    return;
  }
  float gl = 0.0f, dl = 0.0f, gr = 0.0f, dr = 0.0f;
  if (Stereo) f->ComputePanGains(&gl, &dl, &gr, &dr);  // before the design starts the ramps
  Design d(f);
  if (f->DistortionStep > 0) {
    d.Run(f->DistortionBuffer);
    if constexpr (CanRunAway<Type>()) RunawayCheck<Type>(f, d.b, f->DistortionBuffer);
    const DistortionRecord& rec = GetDistortionRecord(f->DistortionStep);
    if (Stereo) {
      (Add ? rec.StereoAdd : rec.StereoWrite)(f->DistortionBuffer, out, n, &rec, gl, dl, gr, dr);
    } else {
      (Add ? rec.MonoAdd : rec.MonoWrite)(f->DistortionBuffer, out, n, &rec);
    }
    return;
  }
  if (!Stereo && !Add) {
    d.Run(out);
    if constexpr (CanRunAway<Type>()) RunawayCheck<Type>(f, d.b, out);
    return;
  }
  alignas(16) float y[kFilterDistortionBufferSize];
  d.Run(y);
  if constexpr (CanRunAway<Type>()) RunawayCheck<Type>(f, d.b, y);
  if (Stereo) {
    PanBlock<Add>(y, out, out + n, n, gl, dl, gr, dr);
  } else {
    AddBlock(out, y, n);
  }
}

template <int Type, bool Stereo, bool Mod, bool Add>
void RenderVoiceFilter(CMIDISynth* module) {
  Frame<Type, typename DesignOf<Type, Stereo, Mod>::Type, Stereo, Add>(module);
}

}  // namespace QV_VFK
}  // namespace qv

// The types of the two kernel units (each compiled again for the AVX2/FMA set).
#define QV_VOICE_FILTER_FIRST_SECOND_TYPES(X) \
  X(0);                                        \
  X(1);                                        \
  X(2);                                        \
  X(3);                                        \
  X(4);                                        \
  X(5);                                        \
  X(6);                                        \
  X(7);                                        \
  X(8);                                        \
  X(9);                                        \
  X(10);                                       \
  X(11);                                       \
  X(12);                                       \
  X(17);                                       \
  X(18);                                       \
  X(19);                                       \
  X(20)
#define QV_VOICE_FILTER_CASCADED_TYPES(X) \
  X(13);                                   \
  X(14);                                   \
  X(15);                                   \
  X(16);                                   \
  X(21);                                   \
  X(22)

#define QV_INSTANTIATE_VOICE_FILTER_TYPE(t)                                          \
  template void qv::QV_VFK::RenderVoiceFilter<t, false, false, false>(qv::CMIDISynth*); \
  template void qv::QV_VFK::RenderVoiceFilter<t, false, false, true>(qv::CMIDISynth*);  \
  template void qv::QV_VFK::RenderVoiceFilter<t, false, true, false>(qv::CMIDISynth*);  \
  template void qv::QV_VFK::RenderVoiceFilter<t, false, true, true>(qv::CMIDISynth*);   \
  template void qv::QV_VFK::RenderVoiceFilter<t, true, false, false>(qv::CMIDISynth*);  \
  template void qv::QV_VFK::RenderVoiceFilter<t, true, false, true>(qv::CMIDISynth*);   \
  template void qv::QV_VFK::RenderVoiceFilter<t, true, true, false>(qv::CMIDISynth*);   \
  template void qv::QV_VFK::RenderVoiceFilter<t, true, true, true>(qv::CMIDISynth*)

#if defined(QV_VOICE_FILTER_FMA)
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif
