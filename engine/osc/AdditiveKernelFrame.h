// The block frame every additive kernel shares, as templates over the member's axes. Included
// only by the files that instantiate the family (AdditiveKernels2.cpp, AdditiveKernels8.cpp and
// AdditiveKernels8Avx2.cpp); everything else reaches the kernels through osc/AdditiveKernels.h.
// The AVX2 unit defines QV_ADDITIVE_AVX2 first: the same templates compile for that processor
// set in a namespace of their own (no inline function of one set stands in for the other's),
// with the same operations in the same order, so they sound the same bits; its FM phases, 8-point
// reads and output take eight samples a step (each lane the operations of the four-sample step).
//
// A block runs in passes over small arrays on the stack: read phases (integer ramp, FM float
// ramp, PM offsets, sync restarts), table values (2- or 8-point), the combination of two phases,
// and the output with the level ramp, the AM factor and the one-sample latency. Phases wrap in
// unsigned arithmetic; every float turned into an integer is clamped first (NaN to 0). (One pass
// per group of samples, phases straight into the reads, measured slower in a whole voice: the
// reads then wait on the phase arithmetic instead of finding their phases ready.)
#pragma once
#include <emmintrin.h>

#include <cstdint>
#include <cstring>

#include "core/ModAmount.h"
#include "osc/AdditiveKernels.h"
#include "osc/AdditiveWaveTableSynth.h"
#include "params/LookupTables.h"
#include "params/ParameterStore.h"

#if defined(QV_ADDITIVE_AVX2)
#include <immintrin.h>
#define QV_ADDITIVE additive_avx2
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
#else
#define QV_ADDITIVE additive
#endif

namespace qv {
namespace QV_ADDITIVE {

// ---- integer conversions ----
constexpr float kIntLimit = 2147483520.0f;  // the largest float below 2^31
constexpr double kIntLimitD = 2147483520.0;

inline float ClampForInt(float x) {
  x = x > kIntLimit ? kIntLimit : x;
  x = x < -kIntLimit ? -kIntLimit : x;
  return x == x ? x : 0.0f;
}
inline int32_t TruncToInt(float x) { return int32_t(ClampForInt(x)); }
// Nearest, ties to even (the processor's default rounding, which nothing here changes).
inline int32_t NearestToInt(float x) { return _mm_cvtss_si32(_mm_set_ss(ClampForInt(x))); }
inline int32_t NearestToIntD(double x) {
  x = x > kIntLimitD ? kIntLimitD : x;
  x = x < -kIntLimitD ? -kIntLimitD : x;
  return _mm_cvtsd_si32(_mm_set_sd(x == x ? x : 0.0));
}
template <bool Nearest>
inline int32_t ToInt(float x) {
  return Nearest ? NearestToInt(x) : TruncToInt(x);
}

// Which conversions round to the nearest integer (the others truncate).
enum ConversionBits : int32_t {
  kTargetNearest = 1,      // the integer ramp's target
  kFmNearest = 2,          // the FM advance
  kPmCarriedNearest = 4,   // the PM offset carried from the previous block
  kPmNearest = 8,          // the block's own PM offsets
  kStartNearest = 16,      // the carried increment that starts the integer ramp
  kConvTrunc = 0,
  kConvNearest = kTargetNearest | kFmNearest | kPmCarriedNearest | kPmNearest,
};

// A member's axes.
template <int Points, int Mode, int Modulation, bool Add, int Conversions>
struct Member {
  static constexpr int kPoints = Points;
  static constexpr int kMode = Mode;
  static constexpr bool kAm = Modulation == kAdditiveAm || Modulation == kAdditiveAmFm || Modulation == kAdditiveAmPm;
  static constexpr bool kFm = Modulation == kAdditiveFm || Modulation == kAdditiveAmFm;
  static constexpr bool kPm = Modulation == kAdditivePm || Modulation == kAdditiveAmPm;
  static constexpr bool kAdd = Add;
  static constexpr bool kTargetRound = (Conversions & kTargetNearest) != 0;
  static constexpr bool kFmRound = (Conversions & kFmNearest) != 0;
  static constexpr bool kPmCarriedRound = (Conversions & kPmCarriedNearest) != 0;
  static constexpr bool kPmRound = (Conversions & kPmNearest) != 0;
  static constexpr bool kStartRound = (Conversions & kStartNearest) != 0;
};

// ---- frame steps 1 and 2 ----
// Who is marked Idle when the amplitude envelope has ended: the block frame marks state and hard
// state, the noise kernels the hard state, the level-zero kernels the hard state in the write
// position only.
enum IdleMarking { kMarkStateAndHard, kMarkHard, kMarkHardWhenWriting };

// True when the block ends at the start delay or because the amplitude envelope has ended; a
// write position then stores zeros, an add position leaves the block.
template <bool Add, int Marking>
inline bool EndsSilent(CAdditiveWaveTableSynth* o, float* out, int n) {
  if (o->startDelay > 0) {
    --o->startDelay;
    if (!Add) std::memset(out, 0, sizeof(float) * size_t(n));
    return true;
  }
  const CMIDISynth* amp = o->inputs[0].source;
  if (amp && amp->GetState() == kModuleIdle) {
    if (Marking == kMarkStateAndHard) o->state = kModuleIdle;
    if (Marking != kMarkHardWhenWriting || !Add) o->hardState = kModuleIdle;
    if (!Add) std::memset(out, 0, sizeof(float) * size_t(n));
    return true;
  }
  return false;
}

// ---- phases ----
// P_k = (P_0 + sum of a_j for j < k) & mask with the advance a_j = i0 + j d; returns P_n.
// Four consecutive k per lane; the sums wrap modulo 2^32 as the masked recurrence does.
inline uint32_t IntRampPhases(uint32_t p0, uint32_t i0, uint32_t d, uint32_t mask, int n, int32_t* read) {
  // lane j: P_j, and the next four advances a_j + .. + a_(j+3) = 4 i0 + (4 j + 6) d
  const uint32_t a1 = i0 + d, a2 = i0 + 2u * d;
  __m128i p = _mm_setr_epi32(int32_t(p0), int32_t(p0 + i0), int32_t(p0 + i0 + a1), int32_t(p0 + i0 + a1 + a2));
  __m128i s = _mm_setr_epi32(int32_t(4u * i0 + 6u * d), int32_t(4u * i0 + 10u * d), int32_t(4u * i0 + 14u * d),
                             int32_t(4u * i0 + 18u * d));
  const __m128i s16 = _mm_set1_epi32(int32_t(16u * d));
  const __m128i m = _mm_set1_epi32(int32_t(mask));
  for (int k = 0; k < n; k += 4) {
    _mm_store_si128(reinterpret_cast<__m128i*>(read + k), _mm_and_si128(p, m));
    p = _mm_add_epi32(p, s);
    s = _mm_add_epi32(s, s16);
  }
  return uint32_t(_mm_cvtsi128_si32(p)) & mask;
}

// FM: a_k = FM[k] * f_k (float32) turned into an integer, f_(k+1) = f_k + fstep. With Dual the
// second phase advances by a_k + g. Returns P_n (and Q_n in *q). n is a multiple of 4.
// The f_k are summed one by one first (a steady pitch skips that), then four samples per pass:
// lanes = a_k .. a_(k+3) and the phases before them, P + (0, a_k, a_k + a_(k+1), ..), wrapping
// modulo 2^32 as the masked recurrence does (mask + 1 is a power of two).
template <bool Round, bool Dual>
inline uint32_t FmPhases(uint32_t p, uint32_t* q, int32_t g, float f, float fstep, const float* fm, uint32_t mask,
                         int n, int32_t* readA, int32_t* readB) {
  alignas(16) float inc[kAdditiveMaxBlock];
  if (fstep != 0.0f) {
    for (int k = 0; k < n; ++k) {
      inc[k] = f;
      f += fstep;
    }
  }
  const __m128 steady = _mm_set1_ps(f);
  const __m128 limit = _mm_set1_ps(kIntLimit);
  const __m128i m = _mm_set1_epi32(int32_t(mask));
  const __m128i gv = _mm_set1_epi32(g);
  __m128i pa = _mm_set1_epi32(int32_t(p));
  __m128i pb = _mm_set1_epi32(Dual ? int32_t(*q) : 0);
  // lanes = the sums before each lane of v (exclusive), and v's total in every lane
  auto scan = [](__m128i v, __m128i* total) {
    __m128i e = _mm_slli_si128(v, 4);
    e = _mm_add_epi32(e, _mm_slli_si128(e, 4));
    e = _mm_add_epi32(e, _mm_slli_si128(e, 8));
    *total = _mm_shuffle_epi32(_mm_add_epi32(e, v), _MM_SHUFFLE(3, 3, 3, 3));
    return e;
  };
  int k = 0;
#if defined(QV_ADDITIVE_AVX2)
  if (!Dual) {
    // Eight samples a step: each half scanned as below, the lower half's total carried into the
    // upper half.
    const __m256 steady8 = _mm256_set1_ps(f);
    const __m256 limit8 = _mm256_set1_ps(kIntLimit);
    const __m256i m8 = _mm256_set1_epi32(int32_t(mask));
    __m256i p8 = _mm256_set1_epi32(int32_t(p));
    for (; k + 8 <= n; k += 8) {
      const __m256 fk = fstep != 0.0f ? _mm256_loadu_ps(inc + k) : steady8;
      __m256 x = _mm256_mul_ps(_mm256_loadu_ps(fm + k), fk);
      const __m256 ordered = _mm256_cmp_ps(x, x, _CMP_ORD_Q);
      x = _mm256_max_ps(_mm256_min_ps(x, limit8), _mm256_sub_ps(_mm256_setzero_ps(), limit8));
      x = _mm256_and_ps(x, ordered);
      const __m256i a = Round ? _mm256_cvtps_epi32(x) : _mm256_cvttps_epi32(x);
      __m256i e = _mm256_slli_si256(a, 4);
      e = _mm256_add_epi32(e, _mm256_slli_si256(e, 4));
      e = _mm256_add_epi32(e, _mm256_slli_si256(e, 8));
      const __m256i half = _mm256_shuffle_epi32(_mm256_add_epi32(e, a), _MM_SHUFFLE(3, 3, 3, 3));
      e = _mm256_add_epi32(e, _mm256_permute2x128_si256(half, half, 0x08));  // (0 | lower total)
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(readA + k), _mm256_and_si256(_mm256_add_epi32(p8, e), m8));
      p8 = _mm256_add_epi32(p8, _mm256_add_epi32(_mm256_permute2x128_si256(half, half, 0x00),
                                                 _mm256_permute2x128_si256(half, half, 0x11)));
    }
    pa = _mm256_castsi256_si128(p8);
  }
#endif
  for (; k < n; k += 4) {
    // a = ToInt(fm[k] f_k): clamped to +-kIntLimit, NaN to 0
    const __m128 fk = fstep != 0.0f ? _mm_load_ps(inc + k) : steady;
    __m128 x = _mm_mul_ps(_mm_loadu_ps(fm + k), fk);
    const __m128 ordered = _mm_cmpord_ps(x, x);
    x = _mm_max_ps(_mm_min_ps(x, limit), _mm_sub_ps(_mm_setzero_ps(), limit));
    x = _mm_and_ps(x, ordered);
    const __m128i a = Round ? _mm_cvtps_epi32(x) : _mm_cvttps_epi32(x);
    __m128i total;
    const __m128i ea = scan(a, &total);
    _mm_store_si128(reinterpret_cast<__m128i*>(readA + k), _mm_and_si128(_mm_add_epi32(pa, ea), m));
    pa = _mm_add_epi32(pa, total);
    if (Dual) {
      const __m128i eb = scan(_mm_add_epi32(a, gv), &total);
      _mm_store_si128(reinterpret_cast<__m128i*>(readB + k), _mm_and_si128(_mm_add_epi32(pb, eb), m));
      pb = _mm_add_epi32(pb, total);
    }
  }
  if (Dual) *q = uint32_t(_mm_cvtsi128_si32(pb)) & mask;
  return uint32_t(_mm_cvtsi128_si32(pa)) & mask;
}

// PM: R_k += c(O_k) with O_0 the carried offset and O_k = PM[k - 1] * span.
template <bool CarriedRound, bool Round>
inline void AddPmOffsets(int32_t* read, float carried, const float* pm, float span, uint32_t mask, int n) {
  read[0] = int32_t((uint32_t(read[0]) + uint32_t(ToInt<CarriedRound>(carried))) & mask);
  for (int k = 1; k < n; ++k) {
    read[k] = int32_t((uint32_t(read[k]) + uint32_t(ToInt<Round>(pm[k - 1] * span))) & mask);
  }
}

// ---- values ----
// 2-point: table[i] w0(r) + table[i + 1] w1(r), i = R >> 16, r = (R >> 8) & 255. Four samples
// per pass: the lanes first hold the (table[i], table[i + 1]) pairs of two samples and their
// weight rows, then the two products of each sample are added, lanes = four samples.
struct Interp2 {
  static void Read(const float* table, const int32_t* read, float* y, int n) {
    const float* const rows = CosineInterpWeights[0];
    const __m128i m255 = _mm_set1_epi32(255);
    alignas(16) int32_t at[4], row[4];
    for (int k = 0; k < n; k += 4) {
      // at = R >> 16; row = ((R >> 8) & 255) * 2
      const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(read + k));
      _mm_store_si128(reinterpret_cast<__m128i*>(at), _mm_srli_epi32(r, 16));
      _mm_store_si128(reinterpret_cast<__m128i*>(row), _mm_slli_epi32(_mm_and_si128(_mm_srli_epi32(r, 8), m255), 1));
      const __m128 z = _mm_setzero_ps();
      const __m128 t01 = _mm_loadh_pi(_mm_loadl_pi(z, reinterpret_cast<const __m64*>(table + at[0])),
                                      reinterpret_cast<const __m64*>(table + at[1]));
      const __m128 t23 = _mm_loadh_pi(_mm_loadl_pi(z, reinterpret_cast<const __m64*>(table + at[2])),
                                      reinterpret_cast<const __m64*>(table + at[3]));
      const __m128 w01 = _mm_loadh_pi(_mm_loadl_pi(z, reinterpret_cast<const __m64*>(rows + row[0])),
                                      reinterpret_cast<const __m64*>(rows + row[1]));
      const __m128 w23 = _mm_loadh_pi(_mm_loadl_pi(z, reinterpret_cast<const __m64*>(rows + row[2])),
                                      reinterpret_cast<const __m64*>(rows + row[3]));
      const __m128 p01 = _mm_mul_ps(t01, w01);
      const __m128 p23 = _mm_mul_ps(t23, w23);
      _mm_storeu_ps(y + k, _mm_add_ps(_mm_shuffle_ps(p01, p23, _MM_SHUFFLE(2, 0, 2, 0)),
                                      _mm_shuffle_ps(p01, p23, _MM_SHUFFLE(3, 1, 3, 1))));
    }
  }
};

template <int Mode>
inline void CombinePhases(float* ya, const float* yb, int n) {
  for (int k = 0; k < n; ++k) {
    if (Mode == kAdditiveSum) ya[k] = ya[k] + yb[k];
    if (Mode == kAdditiveDifference) ya[k] = ya[k] - yb[k];
    if (Mode == kAdditiveProduct) ya[k] = ya[k] * yb[k];
  }
}

// ---- output ----
// out[k] (=, +=) y[k] * (l0 + k * step) [* am[k]], four samples per pass. y is 16-byte aligned;
// y[0] is the value carried from the previous block.
template <bool Am, bool Add>
inline void OutputBlock(float* out, const float* y, float l0, float step, const float* am, int n) {
  const __m128 base = _mm_set1_ps(l0);
  const __m128 st = _mm_set1_ps(step);
  const __m128 four = _mm_set1_ps(4.0f);
  __m128 kf = _mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f);
  int k = 0;
#if defined(QV_ADDITIVE_AVX2)
  // Eight samples a step (k stays an exact float).
  const __m256 base8 = _mm256_set1_ps(l0);
  const __m256 st8 = _mm256_set1_ps(step);
  __m256 kf8 = _mm256_setr_ps(0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f);
  for (; k + 8 <= n; k += 8) {
    __m256 v = _mm256_mul_ps(_mm256_loadu_ps(y + k), _mm256_add_ps(base8, _mm256_mul_ps(kf8, st8)));
    if (Am) v = _mm256_mul_ps(v, _mm256_loadu_ps(am + k));
    if (Add) v = _mm256_add_ps(_mm256_loadu_ps(out + k), v);
    _mm256_storeu_ps(out + k, v);
    kf8 = _mm256_add_ps(kf8, _mm256_set1_ps(8.0f));
  }
  kf = _mm256_castps256_ps128(kf8);
#endif
  for (; k < n; k += 4) {
    // v = y[k] * (l0 + k * step), then * am[k], then + out[k]
    __m128 v = _mm_mul_ps(_mm_load_ps(y + k), _mm_add_ps(base, _mm_mul_ps(kf, st)));
    if (Am) v = _mm_mul_ps(v, _mm_loadu_ps(am + k));
    if (Add) v = _mm_add_ps(_mm_loadu_ps(out + k), v);
    _mm_storeu_ps(out + k, v);
    kf = _mm_add_ps(kf, four);
  }
}

// ---- the block frame of the stored- and computed-table members ----
template <class K, class Interp>
void RenderFrame(CMIDISynth* module) {
  auto* o = static_cast<CAdditiveWaveTableSynth*>(module);
  const int n = o->blockSize;
  float* const out = o->outputBuffer;
  if (K::kPoints == 8) o->RunControlStep();
  if (EndsSilent<K::kAdd, kMarkStateAndHard>(o, out, n)) return;

  constexpr bool kDual = K::kMode != kAdditiveSingle;
  const float levelNew = o->InputBuffer(0)[0];
  const float incNew = o->InputBuffer(1)[0];
  const uint32_t mask = uint32_t(o->phaseMask);
  alignas(16) int32_t readA[kAdditiveMaxBlock];
  alignas(16) int32_t readB[kDual ? kAdditiveMaxBlock : 4];
  // Masking here keeps a phase carried from a longer table inside the current one.
  uint32_t pA = uint32_t(o->phaseA) & mask;
  uint32_t pB = uint32_t(o->phaseB) & mask;

  // Phase B follows "Wave 2: Phase" over one block.
  int32_t g = 0;
  if (kDual) {
    const ParameterValue* b = o->parameterBlock;
    const int32_t s = ScaleModAmount(LoadParameterWord(b + OscWord::Wave1 + 6 + OscWord::WavePhase),
                                     LoadParameterWord(b + OscWord::PhaseVelocitySensitivity) >> 7, o->velocity);
    const int32_t dNew = s * o->table.Length * 4;
    g = int32_t((int64_t(dNew) - o->phaseBOffset) / n);
    o->phaseBOffset = dNew;
  }

  if (K::kFm) {
    const float fstep = (incNew - o->carriedIncrement) * o->invBlockSize;
    pA = FmPhases<K::kFmRound, kDual>(pA, &pB, g, o->carriedIncrement, fstep, o->InputBuffer(3), mask, n, readA,
                                     readB);
    o->carriedIncrement = incNew;
  } else {
    const int32_t i0 = ToInt<K::kStartRound>(o->carriedIncrement);
    const int32_t target = ToInt<K::kTargetRound>(incNew);
    const int32_t d = int32_t((int64_t(target) - i0) / n);
    pA = IntRampPhases(pA, uint32_t(i0), uint32_t(d), mask, n, readA);
    if (kDual) pB = IntRampPhases(pB, uint32_t(i0) + uint32_t(g), uint32_t(d), mask, n, readB);
    // The 2-point members carry the integer target, the 8-point members the float increment.
    o->carriedIncrement = K::kPoints == 2 ? float(target) : incNew;
  }
  if (K::kPm) {
    const float* pm = o->InputBuffer(4);
    AddPmOffsets<K::kPmCarriedRound, K::kPmRound>(kDual ? readB : readA, o->carriedPmOffset, pm, o->phaseSpan, mask,
                                                  n);
    o->carriedPmOffset = pm[n - 1] * o->phaseSpan;
  }

  alignas(16) float ya[kAdditiveMaxBlock + 4];
  const float* table = o->table.ReadTable;
  ya[0] = o->carriedA;
  Interp::Read(table, readA, ya + 1, n);
  o->carriedA = ya[n];
  if (kDual) {
    alignas(16) float yb[kAdditiveMaxBlock + 4];
    yb[0] = o->carriedB;
    Interp::Read(table, readB, yb + 1, n);
    o->carriedB = yb[n];
    CombinePhases<K::kMode>(ya, yb, n);
  }
  OutputBlock<K::kAm, K::kAdd>(out, ya, o->carriedLevel, (levelNew - o->carriedLevel) * o->invBlockSize,
                               K::kAm ? o->InputBuffer(2) : nullptr, n);
  o->carriedLevel = levelNew;
  o->phaseA = int32_t(pA);
  if (kDual) o->phaseB = int32_t(pB);
}

// ---- hard sync: the phase restarts whenever the shadow of the sync master's phase wraps ----
template <int Points, bool Am, bool Fm, bool Add, class Interp>
void RenderSync(CMIDISynth* module) {
  auto* o = static_cast<CAdditiveWaveTableSynth*>(module);
  const int n = o->blockSize;
  float* const out = o->outputBuffer;
  if (Points == 8) o->RunControlStep();
  if (EndsSilent<Add, kMarkStateAndHard>(o, out, n)) return;

  const float levelNew = o->InputBuffer(0)[0];
  const float incNew = o->InputBuffer(1)[0];
  const uint32_t mask = uint32_t(o->phaseMask);
  const CAdditiveWaveTableSynth* master = o->syncMaster;
  const float masterInc = master->InputBuffer(1)[0];
  const uint32_t m = uint32_t(NearestToInt(masterInc));
  // A master at rest never wraps, so the ratio is needed only when it moves.
  const float kr = m != 0 ? o->syncRatio / masterInc : 0.0f;
  const uint32_t masterMask = uint32_t(master->phaseMask);
  const float* fm = Fm ? o->InputBuffer(3) : nullptr;
  uint32_t s = uint32_t(o->shadowMasterPhase) & masterMask;
  uint32_t p = uint32_t(o->phaseA) & mask;
  float f = o->carriedIncrement;
  const float fstep = (incNew - f) * o->invBlockSize;
  alignas(16) int32_t read[kAdditiveMaxBlock];
  for (int k = 0; k < n; ++k) {
    read[k] = int32_t(p);
    const uint32_t s2 = (s + m) & masterMask;
    if (s2 < s) {
      // Restart at the part of this sample the master ran past its wrap, in own phase units.
      if (Points == 2) {
        double x = double(s2);
        if (Fm) x *= double(fm[k]);
        p = uint32_t(NearestToIntD(x * double(kr) * double(f))) & mask;
      } else {
        float x = float(s2);
        if (Fm) x *= fm[k];
        x *= kr;
        x *= f;
        p = uint32_t(NearestToInt(x)) & mask;
      }
    } else {
      p = (p + uint32_t(NearestToInt(Fm ? fm[k] * f : f))) & mask;
    }
    s = s2;
    f += fstep;
  }

  alignas(16) float y[kAdditiveMaxBlock + 4];
  y[0] = o->carriedA;
  Interp::Read(o->table.ReadTable, read, y + 1, n);
  o->carriedA = y[n];
  OutputBlock<Am, Add>(out, y, o->carriedLevel, (levelNew - o->carriedLevel) * o->invBlockSize,
                       Am ? o->InputBuffer(2) : nullptr, n);
  o->carriedLevel = levelNew;
  o->carriedIncrement = incNew;
  o->phaseA = int32_t(p);
  o->shadowMasterPhase = int32_t(s);
}

}  // namespace QV_ADDITIVE
}  // namespace qv

#if defined(QV_ADDITIVE_AVX2)
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif

namespace qv {

// The 2-point sync members, for GetAdditiveSyncKernels in the 8-point file.
AdditiveKernelPair GetAdditiveSync2PointKernels(bool am, bool fm);

}  // namespace qv
