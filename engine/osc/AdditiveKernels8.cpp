// The computed-table members of the additive kernel family (8-tap windowed-sinc reads) and the
// 8-point hard-sync members, with the two paths of the 8-tap read.
#include <immintrin.h>

#include <array>
#include <utility>

#include "osc/AdditiveKernelFrame.h"

namespace qv {
namespace additive {
namespace {

using Interp8Routine = void (*)(const float* table, const int32_t* read, float* y, int n);

// Sample R's eight table values start at byte 4 (R >> 16) of the table, its weight row at byte
// 32 ((R >> 8) & 255) of the weights: each one shift and one mask (R >= 0, a masked phase).
inline const float* TapsOf(const float* table, int32_t r) {
  return reinterpret_cast<const float*>(reinterpret_cast<const char*>(table) + ((uint32_t(r) >> 14) & ~3u));
}
inline const float* RowOf(int32_t r) {
  return reinterpret_cast<const float*>(reinterpret_cast<const char*>(SincInterpKernel8) + ((uint32_t(r) >> 3) & 0x1FE0u));
}

// y[k] = sum over j = 0..7 of table[i + j] * SincInterpKernel8[r][j], i = R_k >> 16,
// r = (R_k >> 8) & 255. Lanes first hold the four partial products of one sample; four samples
// are then folded together so the lanes hold the sums of four consecutive samples. n is a
// multiple of 4.
inline __m128 Taps8Sse2(const float* table, int32_t r) {
  const float* t = TapsOf(table, r);
  const float* w = RowOf(r);
  return _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(t), _mm_load_ps(w)), _mm_mul_ps(_mm_loadu_ps(t + 4), _mm_load_ps(w + 4)));
}

inline __m128 Fold4(__m128 a0, __m128 a1, __m128 a2, __m128 a3) {
  const __m128 s01 = _mm_add_ps(_mm_unpacklo_ps(a0, a1), _mm_unpackhi_ps(a0, a1));
  const __m128 s23 = _mm_add_ps(_mm_unpacklo_ps(a2, a3), _mm_unpackhi_ps(a2, a3));
  return _mm_add_ps(_mm_movelh_ps(s01, s23), _mm_movehl_ps(s23, s01));
}

void Interp8Sse2(const float* table, const int32_t* read, float* y, int n) {
  for (int k = 0; k < n; k += 4) {
    const __m128 a0 = Taps8Sse2(table, read[k]);
    const __m128 a1 = Taps8Sse2(table, read[k + 1]);
    const __m128 a2 = Taps8Sse2(table, read[k + 2]);
    const __m128 a3 = Taps8Sse2(table, read[k + 3]);
    _mm_storeu_ps(y + k, Fold4(a0, a1, a2, a3));
  }
}

// The same with one sample's eight products in one AVX register, eight samples folded per pass
// (then a tail of four through the SSE2 form). Few registers live at a time, so nothing spills:
// 32-bit Windows stacks are not 32-byte aligned.
__attribute__((target("avx"), always_inline)) inline __m256 Taps8Avx(const float* table, int32_t r) {
  return _mm256_mul_ps(_mm256_loadu_ps(TapsOf(table, r)), _mm256_load_ps(RowOf(r)));
}

__attribute__((target("avx"))) void Interp8Avx(const float* table, const int32_t* read, float* y, int n) {
  int k = 0;
  for (; k + 8 <= n; k += 8) {
    // hadd pairs: q0 lanes 0..3 = taps 0..3 of samples k..k+3, lanes 4..7 = their taps 4..7
    const __m256 h01 = _mm256_hadd_ps(Taps8Avx(table, read[k]), Taps8Avx(table, read[k + 1]));
    const __m256 h23 = _mm256_hadd_ps(Taps8Avx(table, read[k + 2]), Taps8Avx(table, read[k + 3]));
    const __m256 q0 = _mm256_hadd_ps(h01, h23);
    const __m256 h45 = _mm256_hadd_ps(Taps8Avx(table, read[k + 4]), Taps8Avx(table, read[k + 5]));
    const __m256 h67 = _mm256_hadd_ps(Taps8Avx(table, read[k + 6]), Taps8Avx(table, read[k + 7]));
    const __m256 q1 = _mm256_hadd_ps(h45, h67);
    const __m256 lo = _mm256_permute2f128_ps(q0, q1, 0x20);
    const __m256 hi = _mm256_permute2f128_ps(q0, q1, 0x31);
    _mm256_storeu_ps(y + k, _mm256_add_ps(lo, hi));
  }
  if (k < n) Interp8Sse2(table, read + k, y + k, n - k);
}

// The SSE2 form on VEX registers, the second half's products fused into the first's: lanes =
// t[j] w[j] + t[j + 4] w[j + 4] with one rounding fewer.
__attribute__((target("avx,fma"), always_inline)) inline __m128 Taps8Fma(const float* table, int32_t r) {
  const float* t = TapsOf(table, r);
  const float* w = RowOf(r);
  return _mm_fmadd_ps(_mm_loadu_ps(t + 4), _mm_load_ps(w + 4), _mm_mul_ps(_mm_loadu_ps(t), _mm_load_ps(w)));
}

__attribute__((target("avx,fma"))) void Interp8Fma(const float* table, const int32_t* read, float* y, int n) {
  for (int k = 0; k < n; k += 4) {
    const __m128 a0 = Taps8Fma(table, read[k]);
    const __m128 a1 = Taps8Fma(table, read[k + 1]);
    const __m128 a2 = Taps8Fma(table, read[k + 2]);
    const __m128 a3 = Taps8Fma(table, read[k + 3]);
    _mm_storeu_ps(y + k, Fold4(a0, a1, a2, a3));
  }
}

bool ProcessorHasAvx() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx") != 0;
}

bool ProcessorHasFma() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx") != 0 && __builtin_cpu_supports("fma") != 0;
}

Interp8Routine gInterp8 = ProcessorHasFma() ? Interp8Fma : ProcessorHasAvx() ? Interp8Avx : Interp8Sse2;

struct Interp8 {
  static void Read(const float* table, const int32_t* read, float* y, int n) { gInterp8(table, read, y, n); }
};

// Conversions of the 8-point members: the PM members round target and offsets, and the write
// member with AM and PM also rounds the carried increment that starts its ramp.
constexpr int Conversions8(int modulation, bool add) {
  if (modulation == kAdditivePm) return kConvNearest;
  if (modulation == kAdditiveAmPm) return add ? kConvNearest : kConvNearest | kStartNearest;
  return kConvTrunc;
}

template <int Modulation>
constexpr AdditiveKernelPair Pair8() {
  return {RenderFrame<Member<8, kAdditiveSingle, Modulation, false, Conversions8(Modulation, false)>, Interp8>,
          RenderFrame<Member<8, kAdditiveSingle, Modulation, true, Conversions8(Modulation, true)>, Interp8>};
}

template <int... Modulations>
constexpr std::array<AdditiveKernelPair, kAdditiveModulations> Row8(std::integer_sequence<int, Modulations...>) {
  return {{Pair8<Modulations>()...}};
}

const std::array<AdditiveKernelPair, kAdditiveModulations> kTable8 =
    Row8(std::make_integer_sequence<int, kAdditiveModulations>{});

const AdditiveKernelPair kSync8[2][2] = {
    {{RenderSync<8, false, false, false, Interp8>, RenderSync<8, false, false, true, Interp8>},
     {RenderSync<8, false, true, false, Interp8>, RenderSync<8, false, true, true, Interp8>}},
    {{RenderSync<8, true, false, false, Interp8>, RenderSync<8, true, false, true, Interp8>},
     {RenderSync<8, true, true, false, Interp8>, RenderSync<8, true, true, true, Interp8>}}};

}  // namespace
}  // namespace additive

AdditiveKernelPair GetAdditive8PointKernels(int32_t modulation) {
  const int32_t d = modulation < 0 ? 0 : (modulation >= kAdditiveModulations ? kAdditiveModulations - 1 : modulation);
  return additive::kTable8[size_t(d)];
}

AdditiveKernelPair GetAdditiveSyncKernels(bool eightPoint, bool am, bool fm) {
  return eightPoint ? additive::kSync8[am][fm] : GetAdditiveSync2PointKernels(am, fm);
}

int32_t GetAdditiveSimdPath() {
  if (additive::gInterp8 == additive::Interp8Fma) return kAdditiveSimdFma;
  return additive::gInterp8 == additive::Interp8Avx ? kAdditiveSimdAvx : kAdditiveSimdSse2;
}

bool SetAdditiveSimdPath(int32_t path) {
  if (path == kAdditiveSimdSse2) {
    additive::gInterp8 = additive::Interp8Sse2;
    return true;
  }
  if (path == kAdditiveSimdAvx && additive::ProcessorHasAvx()) {
    additive::gInterp8 = additive::Interp8Avx;
    return true;
  }
  if (path == kAdditiveSimdFma && additive::ProcessorHasFma()) {
    additive::gInterp8 = additive::Interp8Fma;
    return true;
  }
  return false;
}

}  // namespace qv
