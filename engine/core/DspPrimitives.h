// Stateless DSP building blocks shared by the engine, the voice modules, the table builders and
// the global effects: ring reads, a nested all-pass, a damped comb, one-pole high-pass and
// band-pass blocks, one-pole coefficient formulas, the 64-byte aligned allocator, table slopes,
// and the curve lookup (the primality test that picks delay lengths is IsOddPrime,
// params/LookupTables.h).
//
// Every block routine keeps its state in a record the caller owns and passes by pointer, so
// calls on different records may run on different threads. Nothing here allocates except
// AllocateAligned, which is for set-up code only. None of the block routines checks its
// arguments (see each routine's contract).
#pragma once
#include <cstdint>

#include "params/ParamTypes.h"

namespace qv {

// v held within lo..hi (lo <= hi).
inline int32_t ClampInt(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The saturation of the "Analog" filter types (voice filter and EQ): w = v - v v v k, k one
// third as a float, then limited to +-L, L two thirds as a float, as (|w + L| - |w - L|) / 2. The
// cubic sees the unlimited value, so a |v| beyond 1 folds back. That difference can round one
// step beyond L (v near -2.65): the result is held within +-L so the states keep their bound (a
// NaN passes). T is double, or a type of lanes with +, - and * and its own Abs, Min and Max.
constexpr double kSoftClipThird = 0.3333333134651184;
constexpr double kSoftClipLimit = 0.6666666865348816;
inline double Abs(double v) { return __builtin_fabs(v); }
inline double Min(double a, double b) { return b < a ? b : a; }  // a when a is NaN
inline double Max(double a, double b) { return b > a ? b : a; }
// Always inlined: the voice filters' lane kernels call it with lanes of a wider processor set
// (core/DoubleLanes.h), which only code compiled for that set may run.
template <class T>
inline __attribute__((always_inline)) T SoftClipCubic(T v) {
  const T limit(kSoftClipLimit);
  const T w = v - v * v * v * T(kSoftClipThird);
  const T c = (Abs(w + limit) - Abs(w - limit)) * T(0.5);
  return Max(Min(c, limit), T(-kSoftClipLimit));
}

// {value, slope} pairs so that one interpolation touches one cache line.
struct TablePair {
  float Value;
  float Slope;
};

struct NestedAllpassState {
  int32_t WritePos;
  int32_t ReadPosA;
  int32_t ReadPosB;
  float* RingA;  // 1024 floats
  float* RingB;  // 1024 floats
  float A;       // outer coefficient
  float B;       // inner coefficient
};

struct DampedCombState {
  int32_t WritePos;
  int32_t ReadPos;
  float* Ring;
  int32_t Mask;  // ring length - 1 (power of two)
  double S;      // loop filter state
  double C;      // output gain
  float K;       // loop coefficient
};

struct HighPassState {
  double S;
  double SPrev;
};

struct BandPassState {
  double Cur;
  double Prev;
};

// Ring reads, 4 floats per step: n a positive multiple of 4, *position a multiple of 4, ring
// 16-byte aligned with length mask + 1 (a power of two). The position is advanced and stored.
void ReadRingScaled(const float* ring, float* dst, int32_t* position, int32_t mask, int32_t n, float gain);
// Gain exactly 0 touches nothing and only advances the position.
void ReadRingScaledAdd(const float* ring, float* dst, int32_t* position, int32_t mask, int32_t n, float gain);

// A ring that a reset does not clear (clearing megabytes would cost the audio thread too much):
// after the reset its writer starts again at position `start` and moves forward, and `fresh`
// positions from there (up to the ring's length mask + 1) hold sound written since. Zeroes those
// of the n positions from pos on that still hold older sound, just before a reader takes them.
// The ring's first `guard` samples are mirrored past its end, for readers that look ahead.
void ClearStaleRing(float* ring, int32_t mask, int32_t guard, int32_t start, int32_t fresh, int32_t pos, int32_t n);

// Rings of exactly 1024 floats.
void NestedAllpassBlock(const float* src, float* dst, NestedAllpassState* state, int32_t n);
void DampedCombBlock(const float* src, float* dst, DampedCombState* state, int32_t n);
void DampedCombBlockAdd(const float* src, float* dst, DampedCombState* state, int32_t n);
// Output lags the input by one sample.
void HighPassBlock(const float* src, float* dst, int32_t n, float a, float b, HighPassState* state);
void BandPassBlock(const float* src, float* dst, int32_t n, float a, float b, float c, float d,
                   BandPassState* state1, BandPassState* state2);

// g = tan(pi * fc / fs), usually from TanWarpTable (filter/FilterTables.h).
void ComputeOnePoleLowpassCoeffs(float g, float gain, float* b0, float* a1);
void ComputeOnePoleLowpassCoeffsDouble(float g, float gain, double* b0, float* a1);
void ComputeOnePoleHighpassCoeffs(float g, float gain, float* b0, float* a1);

// count * size + 64 bytes; *raw receives what must be released (FreeAligned), the result is
// raw rounded up to a multiple of 64. Set-up threads only.
void* AllocateAligned(int32_t count, void** raw, int32_t size);
void FreeAligned(void* raw);
// The rate of the tables the calling thread reads (params/RateSlots.h).
int32_t GetEngineSampleRate();
// slope[i] = (value[i+1] - value[i] + 1e-18) * scale for i < count; pairs holds count + 1 entries
// and the last slope is left as it is.
void ComputeTableSlopes(TablePair* pairs, float scale, int32_t count);
// base[w >> 7] + (w & 127) * slope[w >> 7]; the word is clamped to 0..16256 first. Inline: every
// module's block work calls it a few times.
inline double LookupParamCurve(int32_t word, const float* curve) {
  const int32_t w = ClampParameterWord(word);
  const int32_t i = w >> 7;
  const int32_t f = w & 0x7f;
  return double(curve[i]) + double(f) * double(curve[128 + i]);
}

}  // namespace qv
