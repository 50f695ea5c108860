// Filter lookup tables: every filter works on a logarithmic grid of 8193 frequencies
// (f_min = 20000 / 2^(32/3) Hz, 64 indices per semitone, f_8191 = 20000 Hz) instead of hertz.
// A cutoff index is a float 0..8190 whose integer part picks a grid point and whose fraction,
// in steps of 1/256, interpolates between neighbours. Per grid point the tables hold the
// bilinear warp g = tan(pi f / fs) and what the one- and two-pole formulas derive from it.
//
// Ownership and threads: the shared engine state allocates the 128 BiquadNormTables once
// (AllocateBiquadNormTables), calls BuildFilterTables on every sample-rate change (set-up thread,
// while no engine renders) and frees them at teardown. All other tables are fixed-size static
// arrays rebuilt in place, so a reader never sees released memory. Render code reads without
// locks through the lookups below.
//
// Grid frequencies at or above 0.49 fs are warped as 0.49 fs, so every g is finite and positive
// at any rate (this only applies below about 40.9 kHz, where the top of the grid passes Nyquist).
#pragma once
#include <cmath>
#include <cstdint>

#include "core/Distortion.h"
#include "params/LookupTables.h"  // CutoffIndexCurve, ResonanceCurve, SemitoneFrequencyTable

namespace qv {

constexpr int kCutoffGridSize = 8193;
constexpr int kCutoffIndexMax = 8190;       // highest index a lookup reads (fraction 0)
constexpr int kBiquadNormTableSize = 8192;
constexpr int kResonanceSteps = 128;
constexpr double kMaxWarpFraction = 0.49;   // of the sample rate

alignas(64) extern float TanWarpTable[kCutoffGridSize];
alignas(64) extern float TanWarpSquaredTable[kCutoffGridSize];
alignas(64) extern float TanWarpNormTable[kCutoffGridSize];
extern float KeyCutoffIndexTable[128];
extern float* BiquadNormTables[kResonanceSteps];  // each 8192 floats: 1 / (g + R (1 + g^2))
extern float RingSmootherGainTable[128];
extern float RingSmootherFeedbackTable[128];
extern int32_t RingSmootherWarmupTable[128];

// Set-up thread. Allocate is idempotent; Free releases once and leaves the pointers null.
void AllocateBiquadNormTables();
void FreeBiquadNormTables();
// Fills every table above for sampleRate (Hz, > 0) and the reference pitch (Hz of note 57).
// Allocates the normalisation tables first if the state has not.
void BuildFilterTables(int32_t sampleRate, int16_t referencePitch);

// Grid position of a cutoff index: nearest 1/256 step (ties to even), clamped to 0..8190.
// Clamped in float first so NaN and huge indices stay defined (NaN reads entry 0).
inline void CutoffIndexPosition(float cutoffIndex, int32_t* index, float* weight) {
  float x = cutoffIndex;
  if (!(x > -1.0f)) x = -1.0f;
  if (x > 8192.0f) x = 8192.0f;
  const int32_t q = int32_t(std::lrint(x * 256.0f));
  const int32_t top = kCutoffIndexMax * 256;
  const int32_t qc = (std::abs(q) - std::abs(q - top) + top) >> 1;
  *index = qc >> 8;
  *weight = FractionTable256[qc & 255];
}

inline float LookupTanWarp(float cutoffIndex) {
  int32_t i;
  float w;
  CutoffIndexPosition(cutoffIndex, &i, &w);
  return TanWarpTable[i] + (TanWarpTable[i + 1] - TanWarpTable[i]) * w;
}

inline void LookupCutoffCoefficients(float cutoffIndex, const float* table, float* outTanWarp, float* outTableValue) {
  int32_t i;
  float w;
  CutoffIndexPosition(cutoffIndex, &i, &w);
  *outTanWarp = TanWarpTable[i] + (TanWarpTable[i + 1] - TanWarpTable[i]) * w;
  *outTableValue = table[i] + (table[i + 1] - table[i]) * w;
}

inline void LookupCutoffCoefficientPair(float cutoffIndex, float* outTanWarp, float* outNorm) {
  LookupCutoffCoefficients(cutoffIndex, TanWarpNormTable, outTanWarp, outNorm);
}

}  // namespace qv
