// The 184 render kernels of CSweepingFilter2, generated from one frame template and a handful of
// designs (section algorithm x coefficient timing), and the lane kernels of the stereo cells.
// Included only by the kernel translation units, which instantiate RenderVoiceFilter and the
// lane preparations explicitly, and by the lane units; everyone else reaches the kernels through
// VoiceFilterKernels and the lane functions of SweepingFilter.h.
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
// the sample loop.
//
// Lanes: every sample loop is written once over a numeric pack P: ScalarPack (one voice, double
// and float) or LanePack<W> (W voices, one per lane of a vector of doubles and a vector of
// floats). A lane performs exactly the operations of the scalar loop in the same order, so a voice
// sounds the same bits whichever way it runs. The per-voice work before the loop (block values,
// lookups into coefficient sets) stays scalar and writes its results with a stride of W, one
// lane per voice. The lane units compile this header again for AVX2 and AVX-512 (defining
// QV_VFK_AVX2 or QV_VFK_AVX512 first); everything of such a set lives in its own namespace, so
// no inline function of one set can stand in for another's at link time.
#pragma once
#include <emmintrin.h>
#include <immintrin.h>

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>

#include "core/Distortion.h"
#include "core/DoubleLanes.h"
#include "core/DspPrimitives.h"
#include "core/ModAmount.h"
#include "filter/FilterTables.h"
#include "filter/SweepingFilter.h"
#include "params/LookupTables.h"
#include "params/ParameterStore.h"

// The lane packs pass wide vectors only between inlined functions of one set: the note that
// their calling convention differs between sets does not apply (and comes at the end of a unit).
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

#if defined(QV_VFK_AVX512) || defined(QV_VFK_AVX2)
#define QV_VFK_TARGET 1
#if defined(QV_VFK_AVX512)
#define QV_VFK vfk_avx512
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,avx512f,avx512dq,avx512vl"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,avx512f,avx512dq,avx512vl")
#endif
#else
#define QV_VFK vfk_avx2
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
#endif
#else
#define QV_VFK vfk
#endif

#define QV_LANE_INLINE inline __attribute__((always_inline))
// Whether the eight-voice gather and scatter move eight samples at a time (the AVX sets).
#if defined(QV_VFK_TARGET)
#define QV_VFK_WIDE_IO 1
#else
#define QV_VFK_WIDE_IO 0
#endif

namespace qv {
namespace QV_VFK {

// ---- block values -------------------------------------------------------------------------

inline ParameterValue Word(const CSweepingFilter2* f, int i) { return LoadParameterWord(&f->parameterBlock[i]); }

inline int BlockLength(const CMIDISynth* m) { return FilterBlockLength(m); }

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
// from the last block's: from the six words (cutoff, gain, resonance and their sensitivities)
// and the velocity v.
__attribute__((noinline)) inline const CSweepingFilter2::ScaledWords& RefreshScaledWords(CSweepingFilter2* f,
                                                                                      const ParameterValue* key,
                                                                                      int16_t v) {
  CSweepingFilter2::ScaledWords& s = f->ScaledWordCache;
  std::memcpy(s.key, key, sizeof s.key);
  s.velocity = v;
  s.valid = true;
  const int32_t cw = ScaleModAmount(key[0], key[1] >> 7, v);
  s.gainWord = ScaleModAmount(key[2], key[3] >> 7, v);
  s.resonanceWord = ScaleModAmount(key[4], key[5] >> 7, v);
  s.cutoffCurve = float(LookupParamCurve(cw, CutoffIndexCurve));
  s.gainCurve = float(LookupParamCurve(s.gainWord, GainCurve));
  return s;
}
inline const CSweepingFilter2::ScaledWords& ScaledWordsOf(CSweepingFilter2* f) {
  const CSweepingFilter2::ScaledWords& s = f->ScaledWordCache;
  const ParameterValue c = Word(f, FilterWord::Cutoff), cv = Word(f, FilterWord::CutoffVelSens);
  const ParameterValue g = Word(f, FilterWord::Gain), gv = Word(f, FilterWord::GainVelSens);
  const ParameterValue r = Word(f, FilterWord::Resonance), rv = Word(f, FilterWord::ResonanceVelSens);
  const int16_t v = f->velocity;
  // Word by word in registers (a loop over a key stored first ran word by word from memory).
  if (s.valid && ((s.velocity ^ v) | (s.key[0] ^ c) | (s.key[1] ^ cv) | (s.key[2] ^ g) | (s.key[3] ^ gv) |
                  (s.key[4] ^ r) | (s.key[5] ^ rv)) == 0)
    return s;
  const ParameterValue key[6] = {c, cv, g, gv, r, rv};
  return RefreshScaledWords(f, key, v);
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
// The larger magnitude of a per-sample ramp's ends over n samples.
inline float RampReach(const Ramp& r, int n) {
  const float a = std::fabs(r.v), e = std::fabs(r.v + r.d * float(n));
  return e > a ? e : a;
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

// One voice: the loops' doubles and floats as they are.
struct ScalarPack {
  static constexpr int kWidth = 1;
  using D = double;
  using F = float;
  static QV_LANE_INLINE D ToD(F v) { return double(v); }
  static QV_LANE_INLINE F ToF(D v) { return float(v); }
  static QV_LANE_INLINE D Splat(double v) { return v; }
  static QV_LANE_INLINE F SplatF(float v) { return v; }
  static QV_LANE_INLINE F LoadF(const float* p) { return *p; }
  static QV_LANE_INLINE void StoreF(float* p, F v) { *p = v; }
  static QV_LANE_INLINE D LoadD(const double* p) { return *p; }
};

// W voices, voice j in lane j: of the doubles (DoubleLanes) and of one float vector F. Lane-wise
// IEEE arithmetic, so each lane computes what ScalarPack computes. The conversions between the
// two take the processor's own instructions.
template <int W>
struct LanePack;
// The DoubleLanes of these vectors, built here so that wide vectors pass only to functions of
// this unit's processor set (clang refuses a call that passes them to one of no set).
template <class D, class... Vs>
QV_LANE_INLINE D LanesOf(Vs... vs) {
  D r;
  int k = 0;
  ((r.v[k++] = vs), ...);
  return r;
}
typedef float Floats8 __attribute__((vector_size(32)));
typedef int32_t Ints4 __attribute__((vector_size(16)));
typedef int32_t Ints8 __attribute__((vector_size(32)));
#if defined(QV_VFK_AVX512)
template <>
struct LanePack<8> {
  static constexpr int kWidth = 8;
  using D = DoubleLanes<Doubles8, 1>;
  using F = __m256;
  static QV_LANE_INLINE D ToD(F v) { return LanesOf<D>(__builtin_convertvector((Floats8)v, Doubles8)); }
  static QV_LANE_INLINE F ToF(const D& v) { return (F)__builtin_convertvector(v.v[0], Floats8); }
  static QV_LANE_INLINE F LoadF(const float* p) { return _mm256_loadu_ps(p); }
  static QV_LANE_INLINE void StoreF(float* p, F v) { _mm256_storeu_ps(p, v); }
  static QV_LANE_INLINE D LoadD(const double* p) { return LanesOf<D>((Doubles8)_mm512_loadu_pd(p)); }
  using I = Ints8;
  static QV_LANE_INLINE F Max(F a, F b) { return _mm256_max_ps(a, b); }
  static QV_LANE_INLINE F Min(F a, F b) { return _mm256_min_ps(a, b); }
  static QV_LANE_INLINE I Nearest(F v) { return (I)_mm256_cvtps_epi32(v); }
  static QV_LANE_INLINE F ToFloat(I v) { return _mm256_cvtepi32_ps((__m256i)v); }
#elif defined(QV_VFK_AVX2)
template <>
struct LanePack<8> {
  static constexpr int kWidth = 8;
  using D = DoubleLanes<Doubles4, 2>;
  using F = __m256;
  static QV_LANE_INLINE D ToD(F v) {
    return LanesOf<D>((Doubles4)_mm256_cvtps_pd(_mm256_castps256_ps128(v)),
              (Doubles4)_mm256_cvtps_pd(_mm256_extractf128_ps(v, 1)));
  }
  static QV_LANE_INLINE F ToF(const D& v) {
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm256_cvtpd_ps((__m256d)v.v[0])),
                                _mm256_cvtpd_ps((__m256d)v.v[1]), 1);
  }
  static QV_LANE_INLINE F LoadF(const float* p) { return _mm256_loadu_ps(p); }
  static QV_LANE_INLINE void StoreF(float* p, F v) { _mm256_storeu_ps(p, v); }
  static QV_LANE_INLINE D LoadD(const double* p) {
    return LanesOf<D>((Doubles4)_mm256_loadu_pd(p), (Doubles4)_mm256_loadu_pd(p + 4));
  }
  using I = Ints8;
  static QV_LANE_INLINE F Max(F a, F b) { return _mm256_max_ps(a, b); }
  static QV_LANE_INLINE F Min(F a, F b) { return _mm256_min_ps(a, b); }
  static QV_LANE_INLINE I Nearest(F v) { return (I)_mm256_cvtps_epi32(v); }
  static QV_LANE_INLINE F ToFloat(I v) { return _mm256_cvtepi32_ps((__m256i)v); }
#else
template <>
struct LanePack<4> {
  static constexpr int kWidth = 4;
  using D = DoubleLanes<Doubles2, 2>;
  using F = __m128;
  static QV_LANE_INLINE D ToD(F v) { return LanesOf<D>((Doubles2)_mm_cvtps_pd(v), (Doubles2)_mm_cvtps_pd(_mm_movehl_ps(v, v))); }
  static QV_LANE_INLINE F ToF(const D& v) {
    return _mm_movelh_ps(_mm_cvtpd_ps((__m128d)v.v[0]), _mm_cvtpd_ps((__m128d)v.v[1]));
  }
  static QV_LANE_INLINE F LoadF(const float* p) { return _mm_loadu_ps(p); }
  static QV_LANE_INLINE void StoreF(float* p, F v) { _mm_storeu_ps(p, v); }
  static QV_LANE_INLINE D LoadD(const double* p) { return LanesOf<D>((Doubles2)_mm_loadu_pd(p), (Doubles2)_mm_loadu_pd(p + 2)); }
  using I = Ints4;
  static QV_LANE_INLINE F Max(F a, F b) { return _mm_max_ps(a, b); }
  static QV_LANE_INLINE F Min(F a, F b) { return _mm_min_ps(a, b); }
  static QV_LANE_INLINE I Nearest(F v) { return (I)_mm_cvtps_epi32(v); }
  static QV_LANE_INLINE F ToFloat(I v) { return _mm_cvtepi32_ps((__m128i)v); }
#endif
  static QV_LANE_INLINE D Splat(double v) { return D::Splat(v); }
  static QV_LANE_INLINE F SplatF(float v) { return F{} + v; }
  static QV_LANE_INLINE void StoreD(double* p, const D& v) { std::memcpy(p, &v, sizeof v); }
};

// a b + c, rounded twice as written.
template <class T>
QV_LANE_INLINE T MulAdd(T a, T b, T c) {
  return a * b + c;
}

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

// The lane path's output step: the filtered blocks ys[0, count) panned (pans[c] = {gl, dl, gr,
// dr}) into out one after another, the first written or added, the others added; K samples at
// a time (a register of this unit's set) and every block in one pass over out. Each sample takes
// PanBlock's operations in the blocks' order (its ramp position k is a whole number either way),
// so the result is that of PanBlock for each block in turn.
typedef float Floats4 __attribute__((vector_size(16)));
typedef float Floats16 __attribute__((vector_size(64)));
template <int K>
void MixLaneBlocks(const float* const* ys, const float* const* pans, int count, float* out, int n, bool add) {
  using V = std::conditional_t<K == 4, Floats4, std::conditional_t<K == 8, Floats8, Floats16>>;
  static_assert(sizeof(V) == sizeof(float) * K, "K floats a register");
  float* left = out;
  float* right = out + n;
  V base;
  for (int j = 0; j < K; ++j) base[j] = float(j);
  int i = 0;
  for (; i + K <= n; i += K) {
    const V k = base + float(i);
    auto panned = [&](int c, V* pl, V* pr) {
      const float* pan = pans[c];
      V v;
      std::memcpy(&v, ys[c] + i, sizeof v);
      *pl = v * (pan[0] + k * pan[1]);
      *pr = v * (pan[2] + k * pan[3]);
    };
    V l, r;
    panned(0, &l, &r);
    if (add) {
      V a, b;
      std::memcpy(&a, left + i, sizeof a);
      std::memcpy(&b, right + i, sizeof b);
      l = a + l;
      r = b + r;
    }
    for (int c = 1; c < count; ++c) {
      V pl, pr;
      panned(c, &pl, &pr);
      l = l + pl;
      r = r + pr;
    }
    std::memcpy(left + i, &l, sizeof l);
    std::memcpy(right + i, &r, sizeof r);
  }
  for (; i < n; ++i) {
    for (int c = 0; c < count; ++c) {
      const float* pan = pans[c];
      const float y = ys[c][i];
      const float l = y * (pan[0] + float(i) * pan[1]), r = y * (pan[2] + float(i) * pan[3]);
      const bool a = add || c > 0;
      left[i] = a ? left[i] + l : l;
      right[i] = a ? right[i] + r : r;
    }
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


// ---- coefficient stores ------------------------------------------------------------------------

// The four lanes of v as doubles at p[0], p[s], p[2 s], p[3 s].
QV_LANE_INLINE void StoreFourDoubles(double* p, int s, __m128 v) {
  const __m128d lo = _mm_cvtps_pd(v), hi = _mm_cvtps_pd(_mm_movehl_ps(v, v));
  if (s == 1) {
    _mm_storeu_pd(p, lo);
    _mm_storeu_pd(p + 2, hi);
    return;
  }
  _mm_storel_pd(p, lo);
  _mm_storeh_pd(p + s, lo);
  _mm_storel_pd(p + 2 * s, hi);
  _mm_storeh_pd(p + 3 * s, hi);
}

// The four lanes of v at p[0], p[s], p[2 s], p[3 s].
QV_LANE_INLINE void StoreFourFloats(float* p, int s, __m128 v) {
  if (s == 1) {
    _mm_storeu_ps(p, v);
    return;
  }
  alignas(16) float f[4];
  _mm_store_ps(f, v);
  for (int k = 0; k < 4; ++k) p[k * s] = f[k];
}

// ---- one-pole designs (types 0..4, 17, 18) ------------------------------------------------
// The designs that stereo kernels use also run in lanes: Prepare writes one voice's per-sample
// or per-group values into lane `lane` of arrays holding `width` lanes per entry, Loop runs the
// recursion of P::kWidth voices, RunLanes takes the designs of a lane group (the frame built
// them, see PrepareLane) and stores every voice's state and output.

// The filters' blocks gathered into lanes, dst[i W + j] = src[j][i], and scattered back,
// dst[j][i] = src[i W + j] for the first `lanes` voices; four samples of four voices at a time
// (n is a multiple of 4).
QV_LANE_INLINE void Transpose4(__m128& r0, __m128& r1, __m128& r2, __m128& r3) {
  const __m128 t0 = _mm_unpacklo_ps(r0, r1), t1 = _mm_unpackhi_ps(r0, r1);
  const __m128 t2 = _mm_unpacklo_ps(r2, r3), t3 = _mm_unpackhi_ps(r2, r3);
  r0 = _mm_movelh_ps(t0, t2);
  r1 = _mm_movehl_ps(t2, t0);
  r2 = _mm_movelh_ps(t1, t3);
  r3 = _mm_movehl_ps(t3, t1);
}
#if defined(QV_VFK_TARGET)
// Eight rows of eight floats transposed: row k becomes (r0[k], r1[k], ..., r7[k]). Written out
// so that the rows stay in registers.
QV_LANE_INLINE void Transpose8(__m256& r0, __m256& r1, __m256& r2, __m256& r3, __m256& r4, __m256& r5, __m256& r6,
                               __m256& r7) {
  const __m256 t0 = _mm256_unpacklo_ps(r0, r1), t1 = _mm256_unpackhi_ps(r0, r1);
  const __m256 t2 = _mm256_unpacklo_ps(r2, r3), t3 = _mm256_unpackhi_ps(r2, r3);
  const __m256 t4 = _mm256_unpacklo_ps(r4, r5), t5 = _mm256_unpackhi_ps(r4, r5);
  const __m256 t6 = _mm256_unpacklo_ps(r6, r7), t7 = _mm256_unpackhi_ps(r6, r7);
  const __m256 u0 = _mm256_shuffle_ps(t0, t2, 0x44), u1 = _mm256_shuffle_ps(t0, t2, 0xee);
  const __m256 u2 = _mm256_shuffle_ps(t1, t3, 0x44), u3 = _mm256_shuffle_ps(t1, t3, 0xee);
  const __m256 u4 = _mm256_shuffle_ps(t4, t6, 0x44), u5 = _mm256_shuffle_ps(t4, t6, 0xee);
  const __m256 u6 = _mm256_shuffle_ps(t5, t7, 0x44), u7 = _mm256_shuffle_ps(t5, t7, 0xee);
  r0 = _mm256_permute2f128_ps(u0, u4, 0x20);
  r1 = _mm256_permute2f128_ps(u1, u5, 0x20);
  r2 = _mm256_permute2f128_ps(u2, u6, 0x20);
  r3 = _mm256_permute2f128_ps(u3, u7, 0x20);
  r4 = _mm256_permute2f128_ps(u0, u4, 0x31);
  r5 = _mm256_permute2f128_ps(u1, u5, 0x31);
  r6 = _mm256_permute2f128_ps(u2, u6, 0x31);
  r7 = _mm256_permute2f128_ps(u3, u7, 0x31);
}
#endif
template <int W>
QV_LANE_INLINE void GatherLanes(const float* const* src, int n, float* dst) {
#if defined(QV_VFK_TARGET)
  // Eight voices: eight samples of all of them at a time, then the last four as below.
  if constexpr (W % 8 == 0) {
    for (int j = 0; j < W; j += 8) {
      const float *s0 = src[j], *s1 = src[j + 1], *s2 = src[j + 2], *s3 = src[j + 3];
      const float *s4 = src[j + 4], *s5 = src[j + 5], *s6 = src[j + 6], *s7 = src[j + 7];
      for (int i = 0; i + 8 <= n; i += 8) {
        __m256 r0 = _mm256_loadu_ps(s0 + i), r1 = _mm256_loadu_ps(s1 + i), r2 = _mm256_loadu_ps(s2 + i);
        __m256 r3 = _mm256_loadu_ps(s3 + i), r4 = _mm256_loadu_ps(s4 + i), r5 = _mm256_loadu_ps(s5 + i);
        __m256 r6 = _mm256_loadu_ps(s6 + i), r7 = _mm256_loadu_ps(s7 + i);
        Transpose8(r0, r1, r2, r3, r4, r5, r6, r7);
        float* d = dst + i * W + j;
        _mm256_storeu_ps(d, r0);
        _mm256_storeu_ps(d + W, r1);
        _mm256_storeu_ps(d + 2 * W, r2);
        _mm256_storeu_ps(d + 3 * W, r3);
        _mm256_storeu_ps(d + 4 * W, r4);
        _mm256_storeu_ps(d + 5 * W, r5);
        _mm256_storeu_ps(d + 6 * W, r6);
        _mm256_storeu_ps(d + 7 * W, r7);
      }
    }
    if ((n & 7) == 0) return;
  }
#endif
  for (int j = 0; j < W; j += 4) {
    for (int i = W % 8 == 0 && QV_VFK_WIDE_IO ? n & ~7 : 0; i < n; i += 4) {
      __m128 r0 = _mm_loadu_ps(src[j] + i), r1 = _mm_loadu_ps(src[j + 1] + i);
      __m128 r2 = _mm_loadu_ps(src[j + 2] + i), r3 = _mm_loadu_ps(src[j + 3] + i);
      Transpose4(r0, r1, r2, r3);
      _mm_storeu_ps(dst + i * W + j, r0);
      _mm_storeu_ps(dst + (i + 1) * W + j, r1);
      _mm_storeu_ps(dst + (i + 2) * W + j, r2);
      _mm_storeu_ps(dst + (i + 3) * W + j, r3);
    }
  }
}
template <int W>
QV_LANE_INLINE void ScatterLanes(const float* src, int n, float* const* dst, int lanes) {
#if defined(QV_VFK_TARGET)
  if constexpr (W % 8 == 0) {
    for (int j = 0; j < lanes; j += 8) {
      const int here = lanes - j < 8 ? lanes - j : 8;
      for (int i = 0; i + 8 <= n; i += 8) {
        const float* p = src + i * W + j;
        __m256 r0 = _mm256_loadu_ps(p), r1 = _mm256_loadu_ps(p + W), r2 = _mm256_loadu_ps(p + 2 * W);
        __m256 r3 = _mm256_loadu_ps(p + 3 * W), r4 = _mm256_loadu_ps(p + 4 * W), r5 = _mm256_loadu_ps(p + 5 * W);
        __m256 r6 = _mm256_loadu_ps(p + 6 * W), r7 = _mm256_loadu_ps(p + 7 * W);
        Transpose8(r0, r1, r2, r3, r4, r5, r6, r7);
        if (here == 8) {
          _mm256_storeu_ps(dst[j] + i, r0);
          _mm256_storeu_ps(dst[j + 1] + i, r1);
          _mm256_storeu_ps(dst[j + 2] + i, r2);
          _mm256_storeu_ps(dst[j + 3] + i, r3);
          _mm256_storeu_ps(dst[j + 4] + i, r4);
          _mm256_storeu_ps(dst[j + 5] + i, r5);
          _mm256_storeu_ps(dst[j + 6] + i, r6);
          _mm256_storeu_ps(dst[j + 7] + i, r7);
          continue;
        }
        const __m256 r[8] = {r0, r1, r2, r3, r4, r5, r6, r7};
        for (int k = 0; k < here; ++k) _mm256_storeu_ps(dst[j + k] + i, r[k]);
      }
    }
    if ((n & 7) == 0) return;
  }
#endif
  for (int j = 0; j < lanes; j += 4) {
    for (int i = W % 8 == 0 && QV_VFK_WIDE_IO ? n & ~7 : 0; i < n; i += 4) {
      __m128 r0 = _mm_loadu_ps(src + i * W + j), r1 = _mm_loadu_ps(src + (i + 1) * W + j);
      __m128 r2 = _mm_loadu_ps(src + (i + 2) * W + j), r3 = _mm_loadu_ps(src + (i + 3) * W + j);
      Transpose4(r0, r1, r2, r3);
      if (j + 4 <= lanes) {
        _mm_storeu_ps(dst[j] + i, r0);
        _mm_storeu_ps(dst[j + 1] + i, r1);
        _mm_storeu_ps(dst[j + 2] + i, r2);
        _mm_storeu_ps(dst[j + 3] + i, r3);
        continue;
      }
      const __m128 r[4] = {r0, r1, r2, r3};
      for (int k = 0; j + k < lanes; ++k) _mm_storeu_ps(dst[j + k] + i, r[k]);
    }
  }
}

// The longest block the lane path runs (the voices' pool blocks).
constexpr int kLaneMaxBlock = kMaxEngineBlock;

// The plain two-pole and cascaded types: recursions a moving cutoff can drive out of range (the
// bound on the recursions, below).
template <int Type>
constexpr bool CanRunAway() {
  return Type >= 5 && Type <= 16;
}

// What a lane group of any design moves in and out: the input blocks in lanes, the outputs in
// lanes, and where each voice's output goes. The runner keeps it for all its groups and reads
// the blocks in lanes again after the design ran (the bound on the recursions).
template <int W>
struct LaneIo {
  alignas(64) float x[kLaneMaxBlock * W];
  alignas(64) float y[kLaneMaxBlock * W];
  const float* in[W];
  float* out[W];
  // The section types' recursion state as the block found it, lane by lane (state k of voice j at
  // start[k W + j]): a voice held in range renders again from it.
  alignas(64) double start[7 * W];
  template <class Design>
  void Gather(const Design* d, int n) {
    for (int j = 0; j < W; ++j) {
      in[j] = d[j].b.x;
      out[j] = d[j].b.f->LaneOutput;
    }
    GatherLanes<W>(in, n, x);
  }
  void Scatter(int n, int lanes) { ScatterLanes<W>(y, n, out, lanes); }
};

// PeakMagnitude of every lane of a block in lanes (src[i W + j], n samples): peak[j] is the
// largest magnitude of voice j's samples, NaN when one is not a number. The largest of a set does
// not depend on the order it is taken in, so each lane gets the per-voice result.
template <class P>
QV_LANE_INLINE void LanePeaks(const float* src, int n, float* peak) {
  using F = typename P::F;
  using I = typename P::I;
  constexpr int W = P::kWidth;
  // Four running maxima (n is a multiple of 4), so that no step waits on the one before; named
  // one by one so that they stay in registers.
  const I mask = I{} + 0x7fffffff;
  F m0 = P::SplatF(0.0f), m1 = m0, m2 = m0, m3 = m0;
  I bad = I{};
  for (int i = 0; i < n; i += 4) {
    const float* p = src + i * W;
    const F a0 = (F)((I)P::LoadF(p) & mask), a1 = (F)((I)P::LoadF(p + W) & mask);
    const F a2 = (F)((I)P::LoadF(p + 2 * W) & mask), a3 = (F)((I)P::LoadF(p + 3 * W) & mask);
    m0 = P::Max(m0, a0);
    m1 = P::Max(m1, a1);
    m2 = P::Max(m2, a2);
    m3 = P::Max(m3, a3);
    bad |= (a0 != a0) | (a1 != a1) | (a2 != a2) | (a3 != a3);
  }
  const F top = P::Max(P::Max(m0, m1), P::Max(m2, m3));
  for (int j = 0; j < W; ++j) peak[j] = bad[j] ? std::numeric_limits<float>::quiet_NaN() : top[j];
}

// The one-pole state s1, s2 of W voices.
template <class P>
struct OnePoleLanes {
  typename P::D s1, s2;
  void Load(const CSweepingFilter2* f, int j) {
    s1.Set(j, f->OnePoleState[0]);
    s2.Set(j, f->OnePoleState[1]);
  }
  void Store(CSweepingFilter2* f, int j) const {
    f->OnePoleState[0] = Flushed(s1.Get(j));
    f->OnePoleState[1] = Flushed(s2.Get(j));
  }
};

// Cutoff modulation connected: one whole table entry per sample.
template <int Type>
struct OnePoleMod {
  Block b;
  // What LoadBlock reads for it, and whether it calls a coefficient calculator (PrepareVoiceFilterLane).
  static constexpr bool kResonance = false, kCalculator = false;
  CutoffRamps r;
  OnePoleMod() = default;
  explicit OnePoleMod(CSweepingFilter2* f) : b(LoadBlock(f, false)) {
    f->AdvanceKeyGlide();
    const float g = b.gc * b.gm;
    const float t = Type <= 2 ? g : Type <= 4 ? (b.gc - 1.0f) * b.gm : Type == 17 ? g * 0.25f : g * 4.0f;
    r = StartCutoffRamps(b, t, 1.0f);
  }
  // The cutoff index of every sample, then g and n at its nearest whole index, four at a time.
  void Prepare(float* gs, float* ns, int lane, int width) const {
    constexpr int kRoom = kFilterDistortionBufferSize + 4;
    const int n = b.n;
    alignas(16) float pos[kRoom];
    float c = r.c.v, e = r.e.v, k = r.k.v;
    const float dc = r.c.d, de = r.e.d, dk = r.k.d;
    for (int i = 0; i < n; ++i) {
      pos[i] = b.m[i] * c + k + e;
      c += dc;
      e += de;
      k += dk;
    }
    for (int i = n; i < ((n + 3) & ~3); ++i) pos[i] = 0.0f;
    const float* warp = TanWarpTable;
    const float* norm = TanWarpNormTable;
    alignas(16) int32_t at[4];
    for (int j = 0; j < n; j += 4) {
      // the nearest whole index, clamped to 0..8190 in float first (NaN to 0); lanes = four samples
      __m128 v = _mm_max_ps(_mm_load_ps(pos + j), _mm_setzero_ps());
      v = _mm_min_ps(v, _mm_set1_ps(float(kCutoffIndexMax)));
      _mm_store_si128(reinterpret_cast<__m128i*>(at), _mm_cvtps_epi32(v));
      StoreFourFloats(gs + j * width + lane, width, _mm_setr_ps(warp[at[0]], warp[at[1]], warp[at[2]], warp[at[3]]));
      StoreFourFloats(ns + j * width + lane, width, _mm_setr_ps(norm[at[0]], norm[at[1]], norm[at[2]], norm[at[3]]));
    }
  }
  template <class P>
  static QV_LANE_INLINE void Loop(typename P::D& s1, typename P::D& s2, const float* gs, const float* ns,
                                  typename P::F t, typename P::F dt, const float* x, float* out, int n) {
    using D = typename P::D;
    using F = typename P::F;
    constexpr int W = P::kWidth;
    for (int i = 0; i < n; ++i) {
      const F g = P::LoadF(gs + i * W), nr = P::LoadF(ns + i * W);
      const D xv = P::ToD(P::LoadF(x + i * W));
      D y;
      if constexpr (Type == 17) {
        // y = 4 (s1 + s2); s1 = clip(n ((1 - g) s1 + g T x))
        y = 4.0 * (s1 + s2);
        const D v = P::ToD(nr) * MulAdd<D>(P::ToD(1.0f - g), s1, P::ToD(g * t) * xv);
        s2 = s1;
        s1 = SoftClipCubic(v);
      } else if constexpr (Type == 18) {
        // y = T (x/4 - s1 - s2); s1 = clip(n ((1 - g) s1 + g x/4))
        const D u = 0.25 * xv;
        y = P::ToD(t) * (u - s1 - s2);
        const D v = P::ToD(nr) * MulAdd<D>(P::ToD(1.0f - g), s1, P::ToD(g) * u);
        s2 = s1;
        s1 = SoftClipCubic(v);
      } else {
        const F p = (1.0f - g) * nr;
        if constexpr (Type == 0) y = P::ToD(t * g * nr) * (s1 + s2);
        if constexpr (Type == 1) y = P::ToD(t * nr) * (s1 - s2);
        if constexpr (Type == 2) y = P::ToD(t) * (P::ToD(p) * s1 - s2);
        if constexpr (Type == 3) y = xv + P::ToD(t * g * nr) * (s1 + s2);
        if constexpr (Type == 4) y = xv + P::ToD(t * nr) * (s1 - s2);
        // w = x + p s1
        const D w = MulAdd<D>(P::ToD(p), s1, xv);
        s2 = s1;
        s1 = w;
      }
      P::StoreF(out + i * W, P::ToF(y));
      t += dt;
    }
  }
  void Run(float* out) {
    constexpr int kRoom = kFilterDistortionBufferSize + 4;
    alignas(16) float gs[kRoom], ns[kRoom];
    Prepare(gs, ns, 0, 1);
    double s1 = b.f->OnePoleState[0], s2 = b.f->OnePoleState[1];
    Loop<ScalarPack>(s1, s2, gs, ns, r.gain.v, r.gain.d, b.x, out, b.n);
    b.f->OnePoleState[0] = Flushed(s1);
    b.f->OnePoleState[1] = Flushed(s2);
    if (b.n > 0) b.f->OnePoleFeedback = (1.0f - gs[b.n - 1]) * ns[b.n - 1];
  }
  template <class P>
  static void RunLanes(const OnePoleMod* d, int lanes, LaneIo<P::kWidth>& io) {
    constexpr int W = P::kWidth;
    const int n = d[0].b.n;
    alignas(64) float gs[(kLaneMaxBlock + 4) * W], ns[(kLaneMaxBlock + 4) * W];
    OnePoleLanes<P> s;
    typename P::F t, dt;
    for (int j = 0; j < W; ++j) {
      d[j].Prepare(gs, ns, j, W);
      s.Load(d[j].b.f, j);
      t[j] = d[j].r.gain.v;
      dt[j] = d[j].r.gain.d;
    }
    io.Gather(d, n);
    Loop<P>(s.s1, s.s2, gs, ns, t, dt, io.x, io.y, n);
    for (int j = 0; j < lanes; ++j) {
      s.Store(d[j].b.f, j);
      if (n > 0) d[j].b.f->OnePoleFeedback = (1.0f - gs[(n - 1) * W + j]) * ns[(n - 1) * W + j];
    }
    io.Scatter(n, lanes);
  }
};

// Without modulation, one coefficient set per block from the calculator, the coefficients
// ramped from PrevCoeffs (a in slot 0, b in slot 2, the all-pass's c in slot 3).
template <int Type>
struct OnePoleBlock {
  Block b;
  static constexpr bool kResonance = false, kCalculator = true;
  CoeffRamps q;
  float direct = 0.0f;  // type 18: the gained input, unramped
  OnePoleBlock() = default;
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
  // a, b and c each ramped by its own step. steady: every step is zero. After the first sample
  // the ramped values then stay as they are (adding a zero step changes at most a -0 into +0,
  // once), so the loop takes the first sample's and the second's values and converts them once.
  template <class P>
  static QV_LANE_INLINE void Loop(typename P::D& s1, typename P::D& s2, typename P::F a, typename P::F bb,
                                  typename P::F c, typename P::F da, typename P::F db, typename P::F dc,
                                  typename P::D dg, const float* x, float* out, int n, bool steady = false) {
    using D = typename P::D;
    if (steady && n > 0) {
      Step<P>(s1, s2, P::ToD(a), P::ToD(bb), P::ToD(c), dg, x, out, 0);
      a += da;
      bb += db;
      c += dc;
      const D ad = P::ToD(a), bd = P::ToD(bb), cd = P::ToD(c);
      for (int i = 1; i < n; ++i) Step<P>(s1, s2, ad, bd, cd, dg, x, out, i);
      return;
    }
    for (int i = 0; i < n; ++i) {
      Step<P>(s1, s2, P::ToD(a), P::ToD(bb), P::ToD(c), dg, x, out, i);
      a += da;
      bb += db;
      c += dc;
    }
  }
  // Sample i at the coefficients ad, bd, cd.
  template <class P>
  static QV_LANE_INLINE void Step(typename P::D& s1, typename P::D& s2, typename P::D ad, typename P::D bd,
                                  typename P::D cd, typename P::D dg, const float* x, float* out, int i) {
    using D = typename P::D;
    constexpr int W = P::kWidth;
    {
      const D xv = P::ToD(P::LoadF(x + i * W));
      D y, w;
      if constexpr (Type == 2) {
        y = bd * s1 + cd * s2;
        w = MulAdd<D>(ad, s1, xv);  // x + a s1
      } else {
        if constexpr (Type == 0) y = bd * (s1 + s2);
        if constexpr (Type == 1) y = bd * (s1 - s2);
        if constexpr (Type == 3) y = xv + bd * (s1 + s2);
        if constexpr (Type == 4) y = xv + bd * (s1 - s2);
        if constexpr (Type == 18) {
          // the gained input minus four times the saturating low-pass at a quarter of the gain
          y = dg * xv - 4.0 * (s1 + s2);
          w = SoftClipCubic(MulAdd<D>(-ad, s1, bd * xv));  // clip(b x - a s1)
        } else {
          w = MulAdd<D>(-ad, s1, xv);  // x - a s1
        }
      }
      s2 = s1;
      s1 = w;
      P::StoreF(out + i * W, P::ToF(y));
    }
  }
  void Run(float* out) {
    double s1 = b.f->OnePoleState[0], s2 = b.f->OnePoleState[1];
    Loop<ScalarPack>(s1, s2, q.q[0].v, q.q[2].v, q.q[3].v, q.q[0].d, q.q[2].d, q.q[3].d, direct, b.x, out, b.n);
    b.f->OnePoleState[0] = Flushed(s1);
    b.f->OnePoleState[1] = Flushed(s2);
  }
  template <class P>
  static void RunLanes(const OnePoleBlock* d, int lanes, LaneIo<P::kWidth>& io) {
    constexpr int W = P::kWidth;
    const int n = d[0].b.n;
    OnePoleLanes<P> s;
    typename P::F a, bb, c, da, db, dc;
    typename P::D dg;
    bool steady = true;
    for (int j = 0; j < W; ++j) {
      const CoeffRamps& q = d[j].q;
      s.Load(d[j].b.f, j);
      a[j] = q.q[0].v;
      bb[j] = q.q[2].v;
      c[j] = q.q[3].v;
      da[j] = q.q[0].d;
      db[j] = q.q[2].d;
      dc[j] = q.q[3].d;
      dg.Set(j, d[j].direct);
      steady = steady && q.q[0].d == 0.0f && q.q[2].d == 0.0f && q.q[3].d == 0.0f;
    }
    io.Gather(d, n);
    Loop<P>(s.s1, s.s2, a, bb, c, da, db, dc, dg, io.x, io.y, n, steady);
    for (int j = 0; j < lanes; ++j) s.Store(d[j].b.f, j);
    io.Scatter(n, lanes);
  }
};

// Type 17 without modulation: one interpolated lookup per pair of samples, c, E, K and the
// drive ramped like the modulated kernels.
struct OnePoleAnalogPairs {
  static constexpr int kPairs = kFilterDistortionBufferSize / 2 + 4;
  Block b;
  static constexpr bool kResonance = false, kCalculator = false;
  CutoffRamps r;
  OnePoleAnalogPairs() = default;
  explicit OnePoleAnalogPairs(CSweepingFilter2* f) : b(LoadBlock(f, false)) {
    f->AdvanceKeyGlide();
    r = StartCutoffRamps(b, b.gc * b.gm * 0.25f, 2.0f);
  }
  // As SectionsGrouped::Steady: without a step in c, E and K every pair has the first pair's values.
  bool Steady() const { return r.c.d == 0.0f && r.e.d == 0.0f && r.k.d == 0.0f; }
  // The pairs' lookups (LookupCutoffCoefficientPair, four pairs at a time); only the first pair's
  // when `steady` says it stands for all. Returns the stride of a pair's values (width, or 0).
  int Prepare(float* gs, float* ns, int lane, int width, bool steady) const {
    const int pairs = steady ? 1 : (b.n + 1) / 2;
    alignas(16) float pos[kPairs];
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
      StoreFourFloats(gs + p * width + lane, width, g);
      StoreFourFloats(ns + p * width + lane, width, nr);
    }
    return steady ? 0 : width;
  }
  // Pair p's values at p gq.
  template <class P>
  static QV_LANE_INLINE void Loop(typename P::D& s1, typename P::D& s2, const float* gs, const float* ns, int gq,
                                  typename P::F t, typename P::F dt, const float* x, float* out, int n) {
    using D = typename P::D;
    using F = typename P::F;
    constexpr int W = P::kWidth;
    for (int i = 0; i < n; ++i) {
      const F g = P::LoadF(gs + (i / 2) * gq), nr = P::LoadF(ns + (i / 2) * gq);
      P::StoreF(out + i * W, P::ToF(4.0 * (s1 + s2)));
      // v = n ((1 - g) s1 + g T x)
      const D v = P::ToD(nr) * MulAdd<D>(P::ToD(1.0f - g), s1, P::ToD(g * t) * P::ToD(P::LoadF(x + i * W)));
      s2 = s1;
      s1 = SoftClipCubic(v);
      t += dt;
    }
  }
  void Run(float* out) {
    alignas(16) float gs[kPairs], ns[kPairs];
    const int gq = Prepare(gs, ns, 0, 1, Steady());
    double s1 = b.f->OnePoleState[0], s2 = b.f->OnePoleState[1];
    Loop<ScalarPack>(s1, s2, gs, ns, gq, r.gain.v, r.gain.d, b.x, out, b.n);
    b.f->OnePoleState[0] = Flushed(s1);
    b.f->OnePoleState[1] = Flushed(s2);
  }
  template <class P>
  static void RunLanes(const OnePoleAnalogPairs* d, int lanes, LaneIo<P::kWidth>& io) {
    constexpr int W = P::kWidth;
    const int n = d[0].b.n;
    alignas(64) float gs[(kLaneMaxBlock / 2 + 4) * W], ns[(kLaneMaxBlock / 2 + 4) * W];
    OnePoleLanes<P> s;
    typename P::F t, dt;
    // Steady cutoffs in every lane: each lane's first pair stands for all (stride 0).
    bool steady = true;
    for (int j = 0; j < W; ++j) steady = steady && d[j].Steady();
    for (int j = 0; j < W; ++j) {
      d[j].Prepare(gs, ns, j, W, steady);
      s.Load(d[j].b.f, j);
      t[j] = d[j].r.gain.v;
      dt[j] = d[j].r.gain.d;
    }
    io.Gather(d, n);
    Loop<P>(s.s1, s.s2, gs, ns, steady ? 0 : W, t, dt, io.x, io.y, n);
    for (int j = 0; j < lanes; ++j) s.Store(d[j].b.f, j);
    io.Scatter(n, lanes);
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

// The bound of a recursion being brought back into range (see RecursionBound below): the largest
// magnitude the output of one section may keep, and that of a cascade's second section.
struct SectionBounds {
  double section, output;
};
// The factor that brings a section whose output would be p back within the bound l (l >= 0; at 0
// the section falls silent): 1 within it; past it, the output becomes l (2 - l / |p|), which leaves
// l with the slope it had (no corner in the waveform) and stays below 2 l however far p went. A
// NaN passes unchanged.
inline double BoundFactor(double p, double l) {
  const double a = std::fabs(p);
  if (!(a > l)) return 1.0;
  const double r = l / a;
  return r * (2.0 - r);
}

// A coefficient set at one cutoff point: the recursion w = x + a1 w1 + a2 w2 and the type's
// feed-forward factor b (low-pass R g^2/d, high-pass R/d, band-pass g/d, band-stop R(1+g^2)/d),
// computed in float and held as doubles for the sample loop.
template <class P>
struct BiquadOf {
  typename P::D a1, a2, b;
};
using Biquad = BiquadOf<ScalarPack>;
// The coefficient sets at four cutoff points (lanes = four points, in float), stored as doubles at
// a1, a2 and b with a stride of s:
//   a1 = (2R - 2R g2) / d, a2 = (g - R (g2 + 1)) / d,
//   b = R g2 / d (low-pass and the Analog types), R / d (high-pass), g / d (band-pass),
//       R (1 + g2) / d (band-stop); the all-pass reads no b.
template <int Type>
inline void StoreBiquads(__m128 g, __m128 g2, __m128 invd, float res, double* a1, double* a2, double* b, int s) {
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
  StoreFourDoubles(a1, s, va1);
  StoreFourDoubles(a2, s, va2);
  StoreFourDoubles(b, s, vb);
}

// The coefficient sets at the interpolated cutoff points pos[0..count) (lanes = four groups)
// into a1, a2 and b with a stride of s. Works in whole fours: pos, a1, a2 and b have room for
// count rounded up to a multiple of 4.
template <int Type>
inline void BiquadsAt(const float* pos, int count, const float* norm, float res, double* a1, double* a2,
                      double* b, int s) {
  const float* warp = TanWarpTable;
  for (int j = 0; j < count; j += 4) {
    __m128 g, invd;
    LookupFour(pos + j, warp, norm, &g, &invd);
    StoreBiquads<Type>(g, _mm_mul_ps(g, g), invd, res, a1 + j * s, a2 + j * s, b + j * s, s);
  }
}

// The coefficient sets at the whole cutoff indices nearest to pos[0..count) (WholeIndex, no
// interpolation; lanes = four samples) into a1, a2 and b; in whole fours like BiquadsAt.
template <int Type>
inline void BiquadsAtWhole(const float* pos, int count, const float* norm, float res, double* a1, double* a2,
                           double* b, int s) {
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
    StoreBiquads<Type>(g, g2, invd, res, a1 + j * s, a2 + j * s, b + j * s, s);
  }
}

// The filtered part of a plain two-pole type (5..12) or one plain cascaded section (13..16),
// before the gain, from the three values stored before this sample's update.
template <int Type>
constexpr int PlainShape() {
  return Type == 13 ? 5 : Type == 14 ? 6 : Type == 15 ? 10 : Type == 16 ? 11 : Type;
}
template <int Type, class P>
QV_LANE_INLINE typename P::D SectionSum(const BiquadOf<P>& q, typename P::D w1, typename P::D w2,
                                        typename P::D w3) {
  constexpr int t = PlainShape<Type>();
  if constexpr (t == 5 || t == 8) return q.b * (w1 + 2.0 * w2 + w3);
  if constexpr (t == 6 || t == 9) return q.b * (w1 - 2.0 * w2 + w3);
  if constexpr (t == 7) return w3 - q.a2 * w1 - q.a1 * w2;
  if constexpr (t == 10 || t == 12) return q.b * (w1 - w3);
  if constexpr (t == 11) return q.b * (w1 + w3) - q.a1 * w2;
  return P::Splat(0.0);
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
template <int Type, bool Mod, class P>
QV_LANE_INLINE typename P::D TwoPoleStep(const BiquadOf<P>& q, typename P::D& w1, typename P::D& w2,
                                         typename P::D& w3, typename P::D x, typename P::D v) {
  using D = typename P::D;
  D y, w0;
  if constexpr (Type == 19 || Type == 20) {
    // q = section input; s = w1 + 2 w2 + w3; w0 = clip(b q + a2 w2 + a1 w1)
    D in;
    if constexpr (Type == 20 && Mod) {
      in = 0.25 * x;
    } else {
      in = v * x;
    }
    const D s = w1 + 2.0 * w2 + w3;
    if constexpr (Type == 19) y = 4.0 * s;
    if constexpr (Type == 20 && !Mod) y = 4.0 * (in - s);
    if constexpr (Type == 20 && Mod) y = v * (in - s);
    w0 = SoftClipCubic(MulAdd<D>(q.a1, w1, MulAdd<D>(q.a2, w2, q.b * in)));
  } else {
    y = v * SectionSum<Type, P>(q, w1, w2, w3);
    if constexpr (IsShelfOrPeak(Type)) y += x;
    // w0 = (x + a2 w2) + a1 w1: the newest value last keeps the chain one multiply-add long
    w0 = MulAdd<D>(q.a1, w1, MulAdd<D>(q.a2, w2, x));
  }
  w3 = w2;
  w2 = w1;
  w1 = w0;
  return y;
}

// The single section of the two-pole types as a policy of the section loops below. S<P> holds
// the state of P::kWidth voices: only doubles, the first at States().
template <int Type, bool Mod>
struct OneSection {
  using Gain = TwoPoleGain<Type, Mod>;
  template <class P>
  struct S {
    using D = typename P::D;
    static constexpr int kStates = 3;
    D w1, w2, w3;
    D* States() { return &w1; }
    const D* States() const { return &w1; }
    void Load(const CSweepingFilter2* f) {
      w1 = f->Section1State[0];
      w2 = f->Section1State[1];
      w3 = f->Section1State[2];
    }
    void Store(CSweepingFilter2* f) const {
      f->Section1State[0] = Flushed(w1);
      f->Section1State[1] = Flushed(w2);
      f->Section1State[2] = Flushed(w3);
    }
    // The ramped gain as Step takes it.
    static QV_LANE_INLINE D GainOf(typename P::F v) { return P::ToD(v * Gain::kFactor); }
    QV_LANE_INLINE D Step(const BiquadOf<P>& q, D x, D v) { return TwoPoleStep<Type, Mod, P>(q, w1, w2, w3, x, v); }
    // Before Step, one voice: the state scaled so that the filtered part of this sample's output
    // (the shelves add their input to it) stays within the bound.
    void Bound(const BiquadOf<P>& q, D v, const SectionBounds& l) {
      const double k = BoundFactor(v * SectionSum<Type, P>(q, w1, w2, w3), l.section);
      if (k == 1.0) return;
      w1 *= k;
      w2 *= k;
      w3 *= k;
    }
  };
  static float StoredGain(const Block& b) { return Gain::Stored(b); }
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
// The two sections run as two chains: section 2 takes only the link, so neither recursion waits
// on the other.

template <class P>
struct CascadeState {
  using D = typename P::D;
  static constexpr int kStates = 7;
  D u1, u2, u3, w1, w2, w3;
  D link;  // a float's value
  D* States() { return &u1; }
  const D* States() const { return &u1; }
  void Load(const CSweepingFilter2* f) {
    u1 = f->Section1State[0];
    u2 = f->Section1State[1];
    u3 = f->Section1State[2];
    w1 = f->Section2State[0];
    w2 = f->Section2State[1];
    w3 = f->Section2State[2];
    link = f->SectionLink;
  }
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
  QV_LANE_INLINE void Advance(D in1, D in2, D a1, D a2, D s) {
    D u0 = MulAdd<D>(a1, u1, MulAdd<D>(a2, u2, in1));
    D w0 = MulAdd<D>(a1, w1, MulAdd<D>(a2, w2, in2));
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
    link = P::ToD(P::ToF(s));
  }
  // The Analog types' low-pass sums h1 + 2 h2 + h3 of each section.
  QV_LANE_INLINE D LowpassU() const { return u1 + 2.0 * u2 + u3; }
  QV_LANE_INLINE D LowpassW() const { return w1 + 2.0 * w2 + w3; }
};

// A cascade's sections scaled by k1 (section 1) and k2 (section 2), one voice.
inline void ScaleCascade(CascadeState<ScalarPack>& s, double k1, double k2) {
  if (k1 != 1.0) {
    s.u1 *= k1;
    s.u2 *= k1;
    s.u3 *= k1;
  }
  if (k2 != 1.0) {
    s.w1 *= k2;
    s.w2 *= k2;
    s.w3 *= k2;
  }
}

// One sample of the stereo Analog cascade: input x g/8, both sections clipped, made up by 8.
template <int Type, class P>
QV_LANE_INLINE typename P::D AnalogCascadeStep(const BiquadOf<P>& q, CascadeState<P>& s, typename P::D x,
                                               typename P::D v) {
  using D = typename P::D;
  const D in = x * (v * 0.125);
  const D s1 = s.LowpassU(), s2 = s.LowpassW();
  s.template Advance<true>(q.b * in, q.b * s.link, q.a1, q.a2, s1);
  if constexpr (Type == 21) {
    return 8.0 * s2;
  } else {
    return 8.0 * (in - s2);
  }
}

// The mono Analog cascade with modulation: gain t = G/2 into both sections (type 21), or the
// input at a quarter and t = 4G after the second section (type 22).
template <int Type, class P>
QV_LANE_INLINE typename P::D AnalogCascadeMonoModStep(const BiquadOf<P>& q, CascadeState<P>& s, typename P::D x,
                                                      typename P::D t) {
  using D = typename P::D;
  const D lu = s.LowpassU(), lw = s.LowpassW();
  const D z = s.link;
  if constexpr (Type == 21) {
    const D bt = q.b * t;
    s.template Advance<true>(bt * x, bt * z, q.a1, q.a2, lu);
    return 4.0 * lw;
  } else {
    const D in = 0.25 * x;
    s.template Advance<true>(q.b * in, q.b * z, q.a1, q.a2, in - lu);
    return t * (z - lw);
  }
}

// Which per-sample step an Analog cascaded design runs.
template <int Type, bool Stereo>
struct CascadeKind {
  template <class P>
  static QV_LANE_INLINE typename P::D Step(const BiquadOf<P>& q, CascadeState<P>& s, typename P::D x,
                                           typename P::D v) {
    if constexpr (Stereo) {
      return AnalogCascadeStep<Type, P>(q, s, x, v);
    } else {
      return AnalogCascadeMonoModStep<Type, P>(q, s, x, v);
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
struct TwoSections {
  using Kind = CascadeKind<Type, Stereo>;
  template <class P>
  struct S : CascadeState<P> {
    static QV_LANE_INLINE typename P::D GainOf(typename P::F v) { return P::ToD(v); }
    QV_LANE_INLINE typename P::D Step(const BiquadOf<P>& q, typename P::D x, typename P::D v) {
      return Kind::template Step<P>(q, *this, x, v);
    }
  };
  static float StoredGain(const Block& b) { return Kind::Gain(b); }
};

// The two sections of the plain cascaded types (13..16) as a policy of the section loops below.
template <int Type>
struct PlainTwoSections {
  template <class P>
  struct S : CascadeState<P> {
    static QV_LANE_INLINE typename P::D GainOf(typename P::F v) { return P::ToD(v); }
    // Both sections with the gain v in their output factors.
    QV_LANE_INLINE typename P::D Step(const BiquadOf<P>& q, typename P::D x, typename P::D v) {
      using D = typename P::D;
      const D y = v * SectionSum<Type, P>(q, this->w1, this->w2, this->w3);
      const D s1 = v * SectionSum<Type, P>(q, this->u1, this->u2, this->u3);
      this->template Advance<false>(x, this->link, q.a1, q.a2, s1);
      return y;
    }
    // Before Step, one voice: each section's state scaled so that its output (section 1's the
    // link, section 2's the result) stays within its bound.
    void Bound(const BiquadOf<P>& q, typename P::D v, const SectionBounds& l) {
      ScaleCascade(*this, BoundFactor(v * SectionSum<Type, P>(q, this->u1, this->u2, this->u3), l.section),
                   BoundFactor(v * SectionSum<Type, P>(q, this->w1, this->w2, this->w3), l.output));
    }
  };
  static float StoredGain(const Block& b) { return b.gc * b.gm; }
};

// The section state and gain ramp of a lane group's voices, moved in and out through each
// voice's own scalar load and store (the same flush at the block's end).
template <class Kind, class P, class Design>
QV_LANE_INLINE void LoadSectionLanes(const Design* d, typename Kind::template S<P>* s, typename P::F* v,
                                     typename P::F* dv) {
  for (int j = 0; j < P::kWidth; ++j) {
    typename Kind::template S<ScalarPack> one;
    one.Load(d[j].b.f);
    for (int k = 0; k < one.kStates; ++k) s->States()[k].Set(j, one.States()[k]);
    (*v)[j] = d[j].r.gain.v;
    (*dv)[j] = d[j].r.gain.d;
  }
}
// The lane state as loaded, kept in io.start.
template <class Kind, class P>
QV_LANE_INLINE void KeepSectionStart(const typename Kind::template S<P>& s, LaneIo<P::kWidth>& io) {
  using S = typename Kind::template S<P>;
  static_assert(sizeof(typename P::D) == sizeof(double) * P::kWidth && S::kStates <= 7, "lane j at j");
  std::memcpy(io.start, s.States(), sizeof(typename P::D) * S::kStates);
}
// Voice j's starting state, from io.start, back into its filter as it was (a value that is not a
// number stays one: the bound then starts the recursion again from rest).
template <class Kind, int W>
struct SectionLaneStart {
  const double* start;
  int j;
  void Restore(CSweepingFilter2* f) const {
    constexpr int kStates = Kind::template S<ScalarPack>::kStates;
    for (int k = 0; k < 3; ++k) f->Section1State[k] = start[k * W + j];
    if constexpr (kStates == 7) {
      for (int k = 0; k < 3; ++k) f->Section2State[k] = start[(3 + k) * W + j];
      f->SectionLink = float(start[6 * W + j]);
    }
  }
};
template <class Kind, class P, class Design>
QV_LANE_INLINE void StoreSectionLanes(const typename Kind::template S<P>& s, const Design* d, int lanes) {
  for (int j = 0; j < lanes; ++j) {
    typename Kind::template S<ScalarPack> one;
    for (int k = 0; k < one.kStates; ++k) one.States()[k] = s.States()[k].Get(j);
    one.Store(d[j].b.f);
  }
}

// Section types with cutoff modulation: whole table entries every sample.
template <class Kind, int Type>
struct SectionsMod {
  static constexpr int kRoom = kFilterDistortionBufferSize + 4;
  Block b;
  static constexpr bool kResonance = true, kCalculator = false;
  CutoffRamps r;
  SectionsMod() = default;
  explicit SectionsMod(CSweepingFilter2* f) : b(LoadBlock(f, true)) {
    f->AdvanceKeyGlide();
    r = StartCutoffRamps(b, Kind::StoredGain(b), 1.0f);
  }
  // The cutoff index of every sample (pos, n rounded up to a multiple of 4, zeros past n).
  QV_LANE_INLINE void Places(float* pos) const {
    const int n = b.n;
    float c = r.c.v, e = r.e.v, k = r.k.v;
    const float dc = r.c.d, de = r.e.d, dk = r.k.d;
    for (int i = 0; i < n; ++i) {
      pos[i] = b.m[i] * c + k + e;
      c += dc;
      e += de;
      k += dk;
    }
    for (int i = n; i < ((n + 3) & ~3); ++i) pos[i] = 0.0f;
  }
  // The cutoff index of every sample, then their coefficient sets four at a time.
  QV_LANE_INLINE void Prepare(double* a1, double* a2, double* bq, int lane, int width) const {
    alignas(16) float pos[kRoom];
    Places(pos);
    BiquadsAtWhole<Type>(pos, b.n, BiquadNormTables[b.r], ResonanceCurve[b.r], a1 + lane, a2 + lane, bq + lane,
                         width);
  }
  template <class P, class Section>
  static QV_LANE_INLINE void Loop(Section& s, const double* a1, const double* a2, const double* bq,
                                  typename P::F v, typename P::F dv, const float* x, float* out, int n) {
    constexpr int W = P::kWidth;
    for (int i = 0; i < n; ++i) {
      const BiquadOf<P> q{P::LoadD(a1 + i * W), P::LoadD(a2 + i * W), P::LoadD(bq + i * W)};
      P::StoreF(out + i * W, P::ToF(s.Step(q, P::ToD(P::LoadF(x + i * W)), Section::GainOf(v))));
      v += dv;
    }
  }
  void Run(float* out) {
    alignas(16) double a1[kRoom], a2[kRoom], bq[kRoom];
    Prepare(a1, a2, bq, 0, 1);
    typename Kind::template S<ScalarPack> s;
    s.Load(b.f);
    Loop<ScalarPack>(s, a1, a2, bq, r.gain.v, r.gain.d, b.x, out, b.n);
    s.Store(b.f);
  }
  // The largest magnitude of the ramped gain in this block.
  float GainReach() const { return RampReach(r.gain, b.n); }
  // The gain as the state-variable form ramps it, sample by sample.
  Ramp SweptGain() const { return r.gain; }
  static constexpr bool kModulated = true;
  using StateKind = Kind;
  template <class P>
  static void RunLanes(const SectionsMod* d, int lanes, LaneIo<P::kWidth>& io) {
    constexpr int W = P::kWidth;
    const int n = d[0].b.n;
    alignas(64) double a1[(kLaneMaxBlock + 4) * W], a2[(kLaneMaxBlock + 4) * W], bq[(kLaneMaxBlock + 4) * W];
    typename Kind::template S<P> s;
    typename P::F v, dv;
    for (int j = 0; j < W; ++j) d[j].Prepare(a1, a2, bq, j, W);
    LoadSectionLanes<Kind, P>(d, &s, &v, &dv);
    if constexpr (CanRunAway<Type>()) KeepSectionStart<Kind, P>(s, io);
    io.Gather(d, n);
    Loop<P>(s, a1, a2, bq, v, dv, io.x, io.y, n);
    StoreSectionLanes<Kind, P>(s, d, lanes);
    io.Scatter(n, lanes);
  }
};

// Section types without modulation: one interpolated set per group of Span samples at the
// ramped cutoff of the group's first sample (4 for the plain two-pole types, 2 for the stereo
// Analog two-pole and the stereo cascaded types); the gain still ramps every sample.
template <class Kind, int Type, int Span>
struct SectionsGrouped {
  static constexpr int kGroups = kFilterDistortionBufferSize / Span + 4;
  Block b;
  static constexpr bool kResonance = true, kCalculator = false;
  CutoffRamps r;
  SectionsGrouped() = default;
  explicit SectionsGrouped(CSweepingFilter2* f) : b(LoadBlock(f, true)) {
    f->AdvanceKeyGlide();
    r = StartCutoffRamps(b, Kind::StoredGain(b), float(Span));
  }
  // The cutoff index of every sample: its group's place, as Prepare works it out (pos, n rounded
  // up to a multiple of 4, zeros past n).
  QV_LANE_INLINE void Places(float* pos) const {
    const int n = b.n;
    float c = r.c.v, e = r.e.v, k = r.k.v;
    for (int grp = 0; grp * Span < n; ++grp) {
      const float at = c + k + e;
      for (int j = grp * Span; j < grp * Span + Span && j < n; ++j) pos[j] = at;
      c += r.c.d;
      e += r.e.d;
      k += r.k.d;
    }
    for (int i = n; i < ((n + 3) & ~3); ++i) pos[i] = 0.0f;
  }
  Ramp SweptGain() const { return r.gain; }
  // Whether the cutoff holds still all block (Steady), and where.
  QV_LANE_INLINE bool HoldsStill(float* place) const {
    *place = r.c.v + r.k.v + r.e.v;
    return Steady();
  }
  // The first and the last group's places (the last as Prepare reaches it, but for rounding).
  void Ends(float* first, float* last) const {
    const float steps = float((b.n - 1) / Span);
    *first = r.c.v + r.k.v + r.e.v;
    *last = (r.c.v + steps * r.c.d) + (r.k.v + steps * r.k.d) + (r.e.v + steps * r.e.d);
  }
  // Whether the cutoff stays put all block (c, E and K without a step): every group then has
  // the first group's set. A zero step leaves a ramped value as it is (or changes only the sign
  // of a zero, which the lookup reads as the same point), so one set stands for all.
  bool Steady() const { return r.c.d == 0.0f && r.e.d == 0.0f && r.k.d == 0.0f; }
  // The groups' coefficient sets, four groups at a time; returns the stride of a group's set in
  // the arrays (width, or 0 when the one set of a steady cutoff stands for every group).
  QV_LANE_INLINE int Prepare(double* a1, double* a2, double* bq, int lane, int width) const {
    const bool steady = Steady();
    const int groups = steady ? 1 : (b.n + Span - 1) / Span;
    alignas(16) float pos[kGroups];
    float c = r.c.v, e = r.e.v, k = r.k.v;
    for (int grp = groups; grp < ((groups + 3) & ~3); ++grp) pos[grp] = 0.0f;  // BiquadsAt reads whole fours
    for (int grp = 0; grp < groups; ++grp) {
      pos[grp] = c + k + e;
      c += r.c.d;
      e += r.e.d;
      k += r.k.d;
    }
    BiquadsAt<Type>(pos, groups, BiquadNormTables[b.r], ResonanceCurve[b.r], a1 + lane, a2 + lane, bq + lane,
                    width);
    return steady ? 0 : width;
  }
  // The sections sample by sample; group grp's sets at grp qs. SteadyGain: every lane's gain
  // step is zero, so after the first sample the ramped gain stays as it is (adding a zero step
  // changes at most a -0 into +0, once): the first sample's gain and the one after a step are
  // converted once instead of every sample.
  // Bounded: one voice, its sections held within *l (RecursionBound).
  template <class P, class Section, bool SteadyGain = false, bool Bounded = false>
  static QV_LANE_INLINE void Loop(Section& s, const double* a1, const double* a2, const double* bq, int qs,
                                  typename P::F v, typename P::F dv, const float* x, float* out, int n,
                                  const SectionBounds* l = nullptr) {
    using D = typename P::D;
    D g = Section::GainOf(v), later = g;
    if constexpr (SteadyGain) later = Section::GainOf(v + dv);
    // This sample's gain; the ramp moves on.
    auto gain = [&]() -> D {
      const D now = g;
      if constexpr (SteadyGain) {
        g = later;
      } else {
        v += dv;
        g = Section::GainOf(v);
      }
      return now;
    };
    const int whole = n / Span;
    for (int grp = 0; grp < whole; ++grp) {
      const BiquadOf<P> q{P::LoadD(a1 + grp * qs), P::LoadD(a2 + grp * qs), P::LoadD(bq + grp * qs)};
#pragma GCC unroll 4
      for (int j = 0; j < Span; ++j) Sample<P, Bounded>(s, q, gain, x, out, grp * Span + j, l);
    }
    for (int i = whole * Span; i < n; ++i) {
      const BiquadOf<P> q{P::LoadD(a1 + whole * qs), P::LoadD(a2 + whole * qs), P::LoadD(bq + whole * qs)};
      Sample<P, Bounded>(s, q, gain, x, out, i, l);
    }
  }
  // Sample i at the set q and the ramped gain, held within *l first when Bounded.
  template <class P, bool Bounded, class Section, class Gain>
  static QV_LANE_INLINE void Sample(Section& s, const BiquadOf<P>& q, Gain& gain, const float* x, float* out, int i,
                                    const SectionBounds* l) {
    constexpr int W = P::kWidth;
    if constexpr (Bounded) {
      const typename P::D gv = gain();
      s.Bound(q, gv, *l);
      P::StoreF(out + i * W, P::ToF(s.Step(q, P::ToD(P::LoadF(x + i * W)), gv)));
    } else {
      P::StoreF(out + i * W, P::ToF(s.Step(q, P::ToD(P::LoadF(x + i * W)), gain())));
    }
  }
  template <bool Bounded = false>
  void Run(float* out, const SectionBounds* l = nullptr) {
    alignas(16) double a1[kGroups], a2[kGroups], bq[kGroups];
    const int qs = Prepare(a1, a2, bq, 0, 1);
    typename Kind::template S<ScalarPack> s;
    s.Load(b.f);
    Loop<ScalarPack, decltype(s), false, Bounded>(s, a1, a2, bq, qs, r.gain.v, r.gain.d, b.x, out, b.n, l);
    s.Store(b.f);
  }
  void RunBounded(float* out, const SectionBounds& l) { Run<true>(out, &l); }
  // The gain this block ramps to (the one it starts from was the last block's).
  float GainReach() const { return std::fabs(Kind::StoredGain(b)); }
  // Without a modulation input the cutoff moves only on its ramps.
  static constexpr bool kModulated = false;
  using StateKind = Kind;
  // Prepare for the voices of a lane group at once: each lane the operations of LookupFour and
  // StoreBiquads for its own voice. Returns the stride of a group's sets as Prepare does (0 when
  // every voice's cutoff is steady).
  template <class P>
  static int PrepareLanes(const SectionsGrouped* d, double* a1, double* a2, double* bq) {
    constexpr int W = P::kWidth;
    using F = typename P::F;
    using I = typename P::I;
    bool steady = true;
    for (int j = 0; j < W; ++j) steady = steady && d[j].Steady();
    const int groups = steady ? 1 : (d[0].b.n + Span - 1) / Span;
    F c, e, k, dc, de, dk, res;
    const float* norm[W];
    for (int j = 0; j < W; ++j) {
      c[j] = d[j].r.c.v;
      e[j] = d[j].r.e.v;
      k[j] = d[j].r.k.v;
      dc[j] = d[j].r.c.d;
      de[j] = d[j].r.e.d;
      dk[j] = d[j].r.k.d;
      res[j] = ResonanceCurve[d[j].b.r];
      norm[j] = BiquadNormTables[d[j].b.r];
    }
    const float* warp = TanWarpTable;
    const I top = I{} + kCutoffIndexMax * 256;
    for (int grp = 0; grp < groups; ++grp) {
      const F pos = c + k + e;
      c += dc;
      e += de;
      k += dk;
      // LookupFour, lane by lane
      F x = P::Max(pos, P::SplatF(-1.0f));
      x = P::Min(x, P::SplatF(8192.0f));
      const I q = P::Nearest(x * 256.0f);
      const I qt = q - top;
      const I sq = q >> 31, st = qt >> 31;
      const I qc = (((q ^ sq) - sq) - ((qt ^ st) - st) + top) >> 1;
      const I at = qc >> 8;
      const F w = P::ToFloat(qc & 255) * (1.0f / 256.0f);
      F t0, t1, n0, n1;
      for (int j = 0; j < W; ++j) {
        t0[j] = warp[at[j]];
        t1[j] = warp[at[j] + 1];
        n0[j] = norm[j][at[j]];
        n1[j] = norm[j][at[j] + 1];
      }
      const F g = t0 + (t1 - t0) * w;
      const F invd = n0 + (n1 - n0) * w;
      // StoreBiquads, lane by lane
      const F g2 = g * g;
      const F va1 = (2.0f * res - (2.0f * res) * g2) * invd;
      const F va2 = (g - res * (g2 + 1.0f)) * invd;
      constexpr int t = (Type == 13 || Type >= 19) ? 5 : Type == 14 ? 6 : Type == 15 ? 10 : Type == 16 ? 11 : Type;
      F vb = P::SplatF(0.0f);
      if constexpr (t == 5 || t == 8) vb = (res * g2) * invd;
      if constexpr (t == 6 || t == 9) vb = res * invd;
      if constexpr (t == 10 || t == 12) vb = g * invd;
      if constexpr (t == 11) vb = (res * (1.0f + g2)) * invd;
      P::StoreD(a1 + grp * W, P::ToD(va1));
      P::StoreD(a2 + grp * W, P::ToD(va2));
      P::StoreD(bq + grp * W, P::ToD(vb));
    }
    return steady ? 0 : W;
  }
  template <class P>
  static void RunLanes(const SectionsGrouped* d, int lanes, LaneIo<P::kWidth>& io) {
    constexpr int W = P::kWidth;
    constexpr int kLaneGroups = kLaneMaxBlock / Span + 4;
    const int n = d[0].b.n;
    alignas(64) double a1[kLaneGroups * W], a2[kLaneGroups * W], bq[kLaneGroups * W];
    typename Kind::template S<P> s;
    typename P::F v, dv;
    const int qs = PrepareLanes<P>(d, a1, a2, bq);
    LoadSectionLanes<Kind, P>(d, &s, &v, &dv);
    if constexpr (CanRunAway<Type>()) KeepSectionStart<Kind, P>(s, io);
    bool steadyGain = true;
    for (int j = 0; j < W; ++j) steadyGain = steadyGain && dv[j] == 0.0f;
    io.Gather(d, n);
    if (steadyGain) {
      Loop<P, decltype(s), true>(s, a1, a2, bq, qs, v, dv, io.x, io.y, n);
    } else {
      Loop<P>(s, a1, a2, bq, qs, v, dv, io.x, io.y, n);
    }
    StoreSectionLanes<Kind, P>(s, d, lanes);
    io.Scatter(n, lanes);
  }
};

// Mono plain cascaded types without modulation: the type's calculator once per block (at the
// lagged envelope plus the note's table key term), its a1, a2, c0, c1 ramped from PrevCoeffs.
template <int Type>
struct CascadeMonoBlock {
  Block b;
  CoeffRamps q;
  float from = 0.0f, to = 0.0f;
  Ramp gain{0.0f, 0.0f};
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
    // Where the calculator set the cutoff (its key term after the glide's step), and the gain:
    // the state-variable form ramps both from the last block's (the bound's last place).
    to = f->KeyTerm() + pos;
    from = b.ramps && f->SweepEnd == f->SweepEnd ? f->SweepEnd : to;
    gain = MakeRamp(b, f->PrevGain, g);
    f->PrevGain = g;
  }
  // The cutoff index of every sample: from the last block's place to this block's, reached at
  // the last sample (pos, n rounded up to a multiple of 4, zeros past n).
  QV_LANE_INLINE void Places(float* pos) const {
    const int n = b.n;
    const float step = (to - from) * b.invN;
    for (int i = 0; i < n; ++i) pos[i] = i + 1 == n ? to : from + step * float(i + 1);
    for (int i = n; i < ((n + 3) & ~3); ++i) pos[i] = 0.0f;
  }
  Ramp SweptGain() const { return gain; }
  void Ends(float* first, float* last) const {
    *first = b.n > 1 ? from + (to - from) * b.invN : to;
    *last = to;
  }
  QV_LANE_INLINE bool HoldsStill(float* place) const {
    *place = to;
    return from == to;
  }
  // Bounded: each section held within *l (RecursionBound).
  template <bool Bounded = false>
  void Run(float* out, const SectionBounds* l = nullptr) {
    CascadeState<ScalarPack> s;
    s.Load(b.f);
    // lanes {a1, a2, c0, c1}, each ramped by its own step
    __m128 co = _mm_setr_ps(q.q[0].v, q.q[1].v, q.q[2].v, q.q[3].v);
    const __m128 step = _mm_setr_ps(q.q[0].d, q.q[1].d, q.q[2].d, q.q[3].d);
    for (int i = 0; i < b.n; ++i) {
      const __m128d a = _mm_cvtps_pd(co), c = _mm_cvtps_pd(_mm_movehl_ps(co, co));
      const double a1 = _mm_cvtsd_f64(a), a2 = _mm_cvtsd_f64(_mm_unpackhi_pd(a, a));
      const double c0 = _mm_cvtsd_f64(c), c1 = _mm_cvtsd_f64(_mm_unpackhi_pd(c, c));
      // S(h1, h2, h3) = c0 (h1 + h3) + c1 h2, or c0 (h1 - h3) for the band-pass
      auto sum = [&](double h1, double h2, double h3) { return Type == 15 ? c0 * (h1 - h3) : c0 * (h1 + h3) + c1 * h2; };
      if constexpr (Bounded) {
        ScaleCascade(s, BoundFactor(sum(s.u1, s.u2, s.u3), l->section), BoundFactor(sum(s.w1, s.w2, s.w3), l->output));
      }
      const double y = sum(s.w1, s.w2, s.w3);
      const double s1 = sum(s.u1, s.u2, s.u3);
      s.Advance<false>(double(b.x[i]), s.link, a1, a2, s1);
      out[i] = float(y);
      co = _mm_add_ps(co, step);
    }
    s.Store(b.f);
  }
  void RunBounded(float* out, const SectionBounds& l) { Run<true>(out, &l); }
  // The gain sits in the ramped coefficients: this block's.
  float GainReach() const { return std::fabs(b.gc * b.gm); }
  static constexpr bool kModulated = false;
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
    CascadeState<ScalarPack> s;
    s.Load(b.f);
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

#include "filter/VoiceFilterBound.h"  // the bound on the recursions: a part of this file

// ---- the frame and the kernel table --------------------------------------------------------

// The one-pole and Analog types with a modulation input (HoldSweptLevel), what their filtered
// part is scaled by, and whether their input passes on top (the one-pole shelves).
template <class Design>
struct IsSectionsMod : std::false_type {};
template <class Kind, int Type>
struct IsSectionsMod<SectionsMod<Kind, Type>> : std::true_type {};
template <class Design>
struct IsOnePoleMod : std::false_type {};
template <int Type>
struct IsOnePoleMod<OnePoleMod<Type>> : std::true_type {};
template <int Type, class Design>
constexpr bool kLevelHeld = (Type >= 19 && IsSectionsMod<Design>::value) || IsOnePoleMod<Design>::value;
template <int Type>
constexpr bool kDryOnTop = Type == 3 || Type == 4;
template <int Type>
inline float HeldGainOf(const Block& b) {
  return kDryOnTop<Type> ? (b.gc - 1.0f) * b.gm : b.gc * b.gm;
}
// The direct form's values a design starts its block from and the feedback they were made at
// (the plain one-poles' form may change after the block: VoiceFilterBound.h).
template <int Type, class Design>
inline void HoldLevelOf(const Design& d, float* y, const double* start) {
  HoldOnePoleOrAnalog<Type>(d, y, HeldGainOf<Type>(d.b), kDryOnTop<Type>, start);
}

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

// After the filtered block y of a released note: its peak, the loudest of the release and of its
// last 5 ms (the voice plays on while a filter still rings after its layers ended), and the fade
// that ends such a voice, sample by sample.
inline void AfterReleasedBlock(CSweepingFilter2* f, float* y, int n) {
  if (f->TailStep < 1.0f) {
    float g = f->TailGain;
    const float k = f->TailStep;
    for (int i = 0; i < n; ++i) {
      g *= k;
      y[i] *= g;
    }
    f->TailGain = g < 1e-3f ? 0.0f : g;
  }
  const float peak = PeakMagnitude(y, n);
  f->LastPeak = peak;
  if (peak > f->ReleasePeak) f->ReleasePeak = peak;
  if (f->WindowLeft <= 0) {
    f->RecentPeak = f->WindowPeak;
    f->WindowPeak = 0.0f;
    f->WindowLeft = int32_t(0.005 * double(f->sampleRate > 0 ? f->sampleRate : 44100));
  }
  if (peak > f->WindowPeak) f->WindowPeak = peak;
  f->WindowLeft -= n;
}

// The filtered block goes straight into a mono write output; otherwise into a block of its own,
// from which it is added, panned or shaped. The two-pole and cascaded types hold the block in
// range first.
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
  f->LaneDesignSteady = false;  // this kernel moves the ramps on its own
  Design d(f);
  RecursionStart<Type> start;
  if constexpr (CanRunAway<Type>()) start.Take(f);
  // The filtered block goes to out or y; the two-pole and cascaded types then hold it in range
  // (a modulated block held onward after a held one is not rendered the direct way first).
  auto run = [&](float* to) {
    if constexpr (!CanRunAway<Type>()) {
      const double start[3] = {f->OnePoleState[0], f->OnePoleState[1], f->OnePoleFeedback};
      d.Run(to);
      if constexpr (kLevelHeld<Type, Design>) HoldLevelOf<Type>(d, to, start);
    } else {
      SweepPlan plan;
      PlanBlock<Type>(d, plan);
      RenderInForm<Type>(d, to, plan, PeakMagnitude(d.b.x, n), start);
    }
  };
  if (!Stereo && !Add && f->DistortionStep <= 0) {
    run(out);
    if (f->Released) AfterReleasedBlock(f, out, n);
    return;
  }
  alignas(16) float y[kFilterDistortionBufferSize];
  run(y);
  if (f->Released) AfterReleasedBlock(f, y, n);
  if (f->DistortionStep > 0) {
    const DistortionRecord& rec = GetDistortionRecord(f->DistortionStep);
    if (Stereo) {
      (Add ? rec.StereoAdd : rec.StereoWrite)(y, out, n, &rec, gl, dl, gr, dr);
    } else {
      (Add ? rec.MonoAdd : rec.MonoWrite)(y, out, n, &rec);
    }
    return;
  }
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

// ---- lanes -----------------------------------------------------------------------------------
// A stereo cell without distortion runs its frame in two halves around the sample loop. The first
// (PrepareVoiceFilterLane) is the frame up to the loop: the pan gains and the design, kept in
// the filter. The lane runner then runs the sample loops of a group of such filters together and
// writes each one's filtered block to its LaneOutput; MixVoiceFilterLane pans that block into
// the output as the frame would have.

// Bitwise equality of two blocks' values (a float compared by its bits: -0 is not +0, and a NaN
// equals only itself).
inline bool SameBits(float a, float b) {
  uint32_t x, y;
  std::memcpy(&x, &a, sizeof x);
  std::memcpy(&y, &b, sizeof y);
  return x == y;
}
inline bool SameBlock(const Block& a, const Block& b) {
  return a.f == b.f && a.n == b.n && SameBits(a.invN, b.invN) && a.ramps == b.ramps && a.x == b.x && a.m == b.m &&
         SameBits(a.c, b.c) && SameBits(a.e, b.e) && SameBits(a.gc, b.gc) && SameBits(a.gm, b.gm) &&
         a.gainWord == b.gainWord && a.r == b.r;
}

// What a stereo design reads of its filter besides the Block and writes back: the ramps' starting
// points, the key glide, whether the ramps run.
struct DesignState {
  uint32_t bits[10];
  int32_t glideBlocks;
  bool ramps;
  explicit DesignState(const CSweepingFilter2* f) {
    const float v[10] = {f->PrevCutoffIndex, f->PrevEnvelope, f->PrevGain,      f->PrevKeyTerm,  f->PrevCoeffs[0],
                         f->PrevCoeffs[1],   f->PrevCoeffs[2], f->PrevCoeffs[3], f->KeyTrackIndex, f->KeyGlideStep};
    std::memcpy(bits, v, sizeof bits);
    glideBlocks = f->KeyGlideBlocksLeft;
    ramps = f->RampsStarted;
  }
  bool operator==(const DesignState& o) const {
    int diff = glideBlocks ^ o.glideBlocks;
    for (int i = 0; i < 10; ++i) diff |= int(bits[i] ^ o.bits[i]);
    return diff == 0 && ramps == o.ramps;
  }
};

// Whether the design in LaneDesign (LaneDesignSteady) is the one to build again: its "Key Sync"
// word and its Block (every stereo design starts with it) are this block's. Out of line: one copy
// for all the designs of a unit.
__attribute__((noinline)) inline bool SteadyLaneDesignHolds(CSweepingFilter2* f, bool withResonance,
                                                            ParameterValue keySync) {
  if (!f->LaneDesignSteady || keySync != f->LaneKeySync) return false;
  Block stored;
  std::memcpy(static_cast<void*>(&stored), f->LaneDesign, sizeof stored);
  return SameBlock(LoadBlock(f, withResonance), stored);
}

template <int Type, bool Mod>
void PrepareVoiceFilterLane(CSweepingFilter2* f) {
  using Design = typename DesignOf<Type, true, Mod>::Type;
  static_assert(std::is_trivially_copyable<Design>::value, "a design is kept as bytes");
  static_assert(sizeof(Design) <= sizeof f->LaneDesign, "LaneDesign holds every stereo design");
  static_assert(alignof(Design) <= 8, "LaneDesign is aligned for every stereo design");
  f->ComputePanGains(&f->LanePan[0], &f->LanePan[1], &f->LanePan[2], &f->LanePan[3]);
  const ParameterValue keySync = Word(f, FilterWord::KeySync);
  // A design that left the filter as it found it is built again from the same state: when its
  // Block and the key term's word are those of last time too, it comes out the same, bit for bit,
  // and so do its stores. Whatever else moves the ramps (NoteOn, the per-voice kernels, a new
  // kernel or sample rate) clears LaneDesignSteady.
  static_assert(offsetof(Design, b) == 0, "a stereo design starts with its Block");
  if (SteadyLaneDesignHolds(f, Design::kResonance, keySync)) {
    if constexpr (Design::kCalculator) f->hardState = kModuleHeld;
    return;
  }
  const DesignState before(f);
  // Built in place: the runner copies it out as bytes.
  ::new (static_cast<void*>(f->LaneDesign)) Design(f);
  f->LaneDesignSteady = DesignState(f) == before;
  f->LaneKeySync = keySync;
}

template <int W, int Type, class Design>
void RunLaneGroups(CSweepingFilter2* const* filters, int count, LaneIo<W>& io);

// AfterReleasedBlock of each released filter of a lane group, on its block.
inline void AfterReleasedLanes(CSweepingFilter2* const* filters, int count) {
  for (int j = 0; j < count; ++j) {
    CSweepingFilter2* f = filters[j];
    if (f->Released) AfterReleasedBlock(f, f->LaneOutput, BlockLength(f));
  }
}

template <int W, int Type, bool Mod>
void RunVoiceFilterLanes(CSweepingFilter2* const* filters, int count) {
  using Design = typename DesignOf<Type, true, Mod>::Type;
  using P = LanePack<W>;
  LaneIo<W> io;
  if constexpr (CanRunAway<Type>()) {
    // Each voice chooses its form as its own kernel does; the direct ones run in lanes, the
    // others (the state-variable form, a change of form fading) alone.
    SweepPlan plan[W];
    for (int at = 0; at < count; at += W) {
      const int group = count - at < W ? count - at : W;
      Design all[W];
      if constexpr (!Mod) {
        // A group whose cutoffs all hold still with nothing to plan runs as the lanes always ran.
        bool quiet = true;
        for (int j = 0; j < W; ++j) {
          std::memcpy(&all[j], filters[at + (j < group ? j : group - 1)]->LaneDesign, sizeof(Design));
          quiet = quiet && RampIsQuiet(all[j]);
        }
        if (quiet) {
          Design::template RunLanes<P>(all, group, io);
          float xPeak[W], yPeak[W];
          LanePeaks<P>(io.x, all[0].b.n, xPeak);
          LanePeaks<P>(io.y, all[0].b.n, yPeak);
          for (int j = 0; j < group; ++j)
            QuietBound<Type>(all[j], all[j].b.f->LaneOutput, plan[j], xPeak[j], yPeak[j],
                             SectionLaneStart<typename Design::StateKind, W>{io.start, j});
          AfterReleasedLanes(filters + at, group);
          continue;
        }
      }
      int direct[W], ways = 0;
      for (int j = 0; j < group; ++j) {
        if constexpr (Mod) std::memcpy(&all[j], filters[at + j]->LaneDesign, sizeof(Design));
        CSweepingFilter2* f = all[j].b.f;
        PlanBlock<Type>(all[j], plan[j]);
        if (!plan[j].swept && f->FadeLeft <= 0) {
          direct[ways++] = j;
          continue;
        }
        RecursionStart<Type> start;
        start.Take(f);
        RenderInForm<Type>(all[j], f->LaneOutput, plan[j], PeakMagnitude(all[j].b.x, all[j].b.n), start);
      }
      if (ways == 0) {
        AfterReleasedLanes(filters + at, group);
        continue;
      }
      // Lanes past the direct voices repeat the last of them; nothing of theirs is stored.
      Design moved[W];
      Design* d = all;
      if (ways < group) {
        d = moved;
        for (int j = 0; j < W; ++j) std::memcpy(&d[j], &all[direct[j < ways ? j : ways - 1]], sizeof(Design));
      } else {
        for (int j = group; j < W; ++j) std::memcpy(&d[j], &all[group - 1], sizeof(Design));
      }
      Design::template RunLanes<P>(d, ways, io);
      float xPeak[W], yPeak[W] = {};
      LanePeaks<P>(io.x, d[0].b.n, xPeak);
      if constexpr (!Design::kModulated) LanePeaks<P>(io.y, d[0].b.n, yPeak);
      for (int j = 0; j < ways; ++j)
        RenderInForm<Type>(d[j], d[j].b.f->LaneOutput, plan[direct[j]], xPeak[j],
                           SectionLaneStart<typename Design::StateKind, W>{io.start, j}, true, yPeak[j]);
      AfterReleasedLanes(filters + at, group);
    }
  } else {
    RunLaneGroups<W, Type, Design>(filters, count, io);
  }
}

// The lane groups of a cell whose voices all run in lanes; the plain two-pole and cascaded types
// then hold each voice's block in range.
template <int W, int Type, class Design>
void RunLaneGroups(CSweepingFilter2* const* filters, int count, LaneIo<W>& io) {
  using P = LanePack<W>;
  for (int at = 0; at < count; at += W) {
    const int lanes = count - at < W ? count - at : W;
    // Lanes past the group's voices repeat its last voice; nothing of theirs is stored.
    Design d[W];
    for (int j = 0; j < W; ++j) std::memcpy(&d[j], filters[at + (j < lanes ? j : lanes - 1)]->LaneDesign, sizeof(Design));
    double start[W][3];
    if constexpr (kLevelHeld<Type, Design>) {
      for (int j = 0; j < lanes; ++j) {
        start[j][0] = d[j].b.f->OnePoleState[0];
        start[j][1] = d[j].b.f->OnePoleState[1];
        start[j][2] = d[j].b.f->OnePoleFeedback;
      }
    }
    Design::template RunLanes<P>(d, lanes, io);
    // Each voice's block is held in range as its own kernel holds it, from the peaks of the
    // group's blocks in lanes; a voice brought back renders again alone, as in its own kernel.
    if constexpr (kLevelHeld<Type, Design>) {
      for (int j = 0; j < lanes; ++j) HoldLevelOf<Type>(d[j], d[j].b.f->LaneOutput, start[j]);
    }
    AfterReleasedLanes(filters + at, lanes);
  }
}

}  // namespace QV_VFK
}  // namespace qv

// A lane set's table of runners (ns: its namespace, w: voices a group).
#define QV_FILTER_LANE_CELL(ns, w, t) \
  { &qv::ns::RunVoiceFilterLanes<w, t, false>, &qv::ns::RunVoiceFilterLanes<w, t, true> }
#define QV_FILTER_LANE_TABLE_OF(ns, w, k)                                                                     \
  {                                                                                                           \
    {QV_FILTER_LANE_CELL(ns, w, 0), QV_FILTER_LANE_CELL(ns, w, 1), QV_FILTER_LANE_CELL(ns, w, 2),              \
        QV_FILTER_LANE_CELL(ns, w, 3), QV_FILTER_LANE_CELL(ns, w, 4), QV_FILTER_LANE_CELL(ns, w, 5),          \
        QV_FILTER_LANE_CELL(ns, w, 6), QV_FILTER_LANE_CELL(ns, w, 7), QV_FILTER_LANE_CELL(ns, w, 8),          \
        QV_FILTER_LANE_CELL(ns, w, 9), QV_FILTER_LANE_CELL(ns, w, 10), QV_FILTER_LANE_CELL(ns, w, 11),        \
        QV_FILTER_LANE_CELL(ns, w, 12), QV_FILTER_LANE_CELL(ns, w, 13), QV_FILTER_LANE_CELL(ns, w, 14),       \
        QV_FILTER_LANE_CELL(ns, w, 15), QV_FILTER_LANE_CELL(ns, w, 16), QV_FILTER_LANE_CELL(ns, w, 17),       \
        QV_FILTER_LANE_CELL(ns, w, 18), QV_FILTER_LANE_CELL(ns, w, 19), QV_FILTER_LANE_CELL(ns, w, 20),       \
        QV_FILTER_LANE_CELL(ns, w, 21), QV_FILTER_LANE_CELL(ns, w, 22)},                                      \
        &qv::ns::MixLaneBlocks<k>                                                                             \
  }

// The types of the two kernel units.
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
  template void qv::QV_VFK::RenderVoiceFilter<t, true, true, true>(qv::CMIDISynth*);    \
  template void qv::QV_VFK::PrepareVoiceFilterLane<t, false>(qv::CSweepingFilter2*);   \
  template void qv::QV_VFK::PrepareVoiceFilterLane<t, true>(qv::CSweepingFilter2*)

#if defined(QV_VFK_TARGET)
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif
