// Small pieces the modulator oscillators and the controller LFOs share: their random generator,
// the two-point raised-cosine table read, clamped rounding and the beat-clock periods.
// Everything is inline and allocation-free; render code calls it per block or per sample.
#pragma once
#include <cmath>
#include <cstdint>

#include "params/LookupTables.h"
#include "params/ParamTypes.h"
#include "params/ParameterStore.h"

namespace qv {

// The modulators' linear congruential generator (32-bit wrap).
inline uint32_t NextModRandom(uint32_t x) { return x * 196314165u + 907633515u; }

// Table value at a 16.16 phase: sample phase >> 16 and its successor (guard samples make the last
// one safe), weighed by the CosineInterpWeights row of bits 8..15.
inline float InterpolateCosine(const float* table, uint32_t phase) {
  const uint32_t k = phase >> 16;
  const float* w = CosineInterpWeights[(phase >> 8) & 0xff];
  return table[k] * w[0] + table[k + 1] * w[1];
}

// Nearest integer (ties to even) of x kept within -limit..limit (limit < 2^51) first, so huge or
// non-finite values convert without undefined behaviour; NaN gives 0. Adding and removing
// 1.5 * 2^52 rounds in the FPU's nearest-even mode, as nearbyint does, without a library call in
// the per-sample loops (SSE2 has no rounding instruction of its own); without -ffast-math the
// compiler keeps the pair.
inline int32_t RoundClamped(double x, double limit) {
  if (!(x == x)) return 0;
  if (x > limit) x = limit;
  if (x < -limit) x = -limit;
  constexpr double kRoundingShift = 6755399441055744.0;  // 1.5 * 2^52
  return int32_t((x + kRoundingShift) - kRoundingShift);
}
// Truncation toward zero with the same guard.
inline int32_t TruncClamped(double x, double limit) {
  if (!(x == x)) return 0;
  if (x > limit) x = limit;
  if (x < -limit) x = -limit;
  return int32_t(x);
}

// Phase increments and hold periods never need more than this; it keeps sums in int32.
constexpr double kMaxPhaseStep = 1073741824.0;  // 2^30

// Step of a parameter word read in place, kept within 0..maxStep (tables are indexed by it).
inline int32_t WordStep(const ParameterValue* word, int32_t maxStep) {
  const int32_t s = LoadParameterWord(word) >> 7;
  return s < 0 ? 0 : (s > maxStep ? maxStep : s);
}

// "Beat Multiplier" steps index 16-entry tables; "Beat Multiplier2" steps 3-entry tables.
inline int32_t BeatMultiplierStep(const ParameterValue* word) { return WordStep(word, 15); }
inline int32_t BeatFactorStep(const ParameterValue* word) { return WordStep(word, 2); }

// Samples of one hold step of a synced random or pattern wave: samplesPerBeat times the beat
// length of the two multiplier words, divided by a rate factor (> 0).
inline double BeatHoldSamples(int32_t samplesPerBeat, const ParameterValue* multiplier,
                              const ParameterValue* multiplier2, double rateFactor) {
  return double(samplesPerBeat) * double(BeatMultiplierTable[BeatMultiplierStep(multiplier)]) *
         BeatLengthFactorTable[BeatFactorStep(multiplier2)] / rateFactor;
}
// Beat-clock rate in hertz of the two multiplier words.
inline double BeatRateHz(float beatsPerSecond, const ParameterValue* multiplier,
                         const ParameterValue* multiplier2) {
  return double(BeatRateTable[BeatMultiplierStep(multiplier)]) *
         BeatRateFactorTable[BeatFactorStep(multiplier2)] * double(beatsPerSecond);
}

// A hold period in samples: nearest integer of x, at least one sample and at most 2^30, so a
// countdown neither stalls nor overflows.
inline int32_t HoldPeriod(double x) {
  const int32_t h = RoundClamped(x, kMaxPhaseStep);
  return h < 1 ? 1 : h;
}

// One countdown step of a hold: true when a new step is due. The countdown stays within
// -N..2^30 however long it runs: a period shorter than the block takes a step every block.
inline bool CountdownStep(int32_t* countdown, int32_t n, int32_t period) {
  *countdown -= n;
  if (*countdown > 0) return false;
  *countdown += period;
  if (*countdown < 0) *countdown = 0;
  return true;
}

}  // namespace qv
