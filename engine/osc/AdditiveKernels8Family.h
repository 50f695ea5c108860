// The computed-table members of the additive kernel family (8-tap windowed-sinc reads) and the
// 8-point hard-sync members, as tables of kernel pairs. Included after osc/AdditiveKernelFrame.h
// by the SSE2 unit (AdditiveKernels8.cpp) and the AVX2 unit (AdditiveKernels8Avx2.cpp), each
// into its own namespace (QV_ADDITIVE).
#pragma once
#include <array>
#include <utility>

#if defined(QV_ADDITIVE_AVX2)
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
#endif

namespace qv {
namespace QV_ADDITIVE {
namespace {

// Sample R's eight table values start at byte 4 (R >> 16) of the table, its weight row at byte
// 32 ((R >> 8) & 255) of the weights: each one shift and one mask (R >= 0, a masked phase).
inline const float* TapsOf(const float* table, int32_t r) {
  return reinterpret_cast<const float*>(reinterpret_cast<const char*>(table) + ((uint32_t(r) >> 14) & ~3u));
}
inline const float* RowOf(int32_t r) {
  return reinterpret_cast<const float*>(reinterpret_cast<const char*>(SincInterpKernel8) + ((uint32_t(r) >> 3) & 0x1FE0u));
}

// y[k] = sum over j = 0..7 of table[i + j] * SincInterpKernel8[r][j], i = R_k >> 16,
// r = (R_k >> 8) & 255. Lanes first hold the four partial sums t[j] w[j] + t[j + 4] w[j + 4] of
// one sample; four samples are then folded together so the lanes hold the sums of four
// consecutive samples. n is a multiple of 4.
inline __m128 Taps8Sse2(const float* table, int32_t r) {
  const float* t = TapsOf(table, r);
  const float* w = RowOf(r);
#if defined(QV_ADDITIVE_AVX2)
  // The eight products in one register, then the same sums of its halves.
  const __m256 p = _mm256_mul_ps(_mm256_loadu_ps(t), _mm256_loadu_ps(w));
  return _mm_add_ps(_mm256_castps256_ps128(p), _mm256_extractf128_ps(p, 1));
#else
  return _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(t), _mm_load_ps(w)), _mm_mul_ps(_mm_loadu_ps(t + 4), _mm_load_ps(w + 4)));
#endif
}

inline __m128 Fold4(__m128 a0, __m128 a1, __m128 a2, __m128 a3) {
  const __m128 s01 = _mm_add_ps(_mm_unpacklo_ps(a0, a1), _mm_unpackhi_ps(a0, a1));
  const __m128 s23 = _mm_add_ps(_mm_unpacklo_ps(a2, a3), _mm_unpackhi_ps(a2, a3));
  return _mm_add_ps(_mm_movelh_ps(s01, s23), _mm_movehl_ps(s23, s01));
}

__attribute__((always_inline)) inline void Interp8Sse2(const float* table, const int32_t* read, float* y, int n) {
  int k = 0;
#if defined(QV_ADDITIVE_AVX2)
  // Eight samples a step: the products of samples k + j and k + j + 4 share a register and move
  // their halves together, then one fold for all eight (lane for lane the sums above).
  for (; k + 8 <= n; k += 8) {
    auto pair = [&](int j) {
      const int32_t r = read[k + j], s = read[k + j + 4];
      const __m256 p = _mm256_mul_ps(_mm256_loadu_ps(TapsOf(table, r)), _mm256_loadu_ps(RowOf(r)));
      const __m256 q = _mm256_mul_ps(_mm256_loadu_ps(TapsOf(table, s)), _mm256_loadu_ps(RowOf(s)));
      return _mm256_add_ps(_mm256_permute2f128_ps(p, q, 0x20), _mm256_permute2f128_ps(p, q, 0x31));
    };
    const __m256 a0 = pair(0), a1 = pair(1), a2 = pair(2), a3 = pair(3);
    const __m256 s01 = _mm256_add_ps(_mm256_unpacklo_ps(a0, a1), _mm256_unpackhi_ps(a0, a1));
    const __m256 s23 = _mm256_add_ps(_mm256_unpacklo_ps(a2, a3), _mm256_unpackhi_ps(a2, a3));
    _mm256_storeu_ps(y + k, _mm256_add_ps(_mm256_shuffle_ps(s01, s23, _MM_SHUFFLE(1, 0, 1, 0)),
                                          _mm256_shuffle_ps(s01, s23, _MM_SHUFFLE(3, 2, 3, 2))));
  }
#endif
  for (; k < n; k += 4) {
    const __m128 a0 = Taps8Sse2(table, read[k]);
    const __m128 a1 = Taps8Sse2(table, read[k + 1]);
    const __m128 a2 = Taps8Sse2(table, read[k + 2]);
    const __m128 a3 = Taps8Sse2(table, read[k + 3]);
    _mm_storeu_ps(y + k, Fold4(a0, a1, a2, a3));
  }
}

struct Interp8 {
  __attribute__((always_inline)) static void Read(const float* table, const int32_t* read, float* y, int n) {
    Interp8Sse2(table, read, y, n);
  }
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
}  // namespace QV_ADDITIVE
}  // namespace qv

#if defined(QV_ADDITIVE_AVX2)
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif
