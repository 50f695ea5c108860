// Filter lookup tables: every filter works on a logarithmic grid of 8193 frequencies
// (f_min = 20000 / 2^(32/3) Hz, 64 indices per semitone, f_8191 = 20000 Hz) instead of hertz.
// A cutoff index is a float 0..8190 whose integer part picks a grid point and whose fraction,
// in steps of 1/256, interpolates between neighbours. Per grid point the tables hold the
// bilinear warp g = tan(pi f / fs) and what the one- and two-pole formulas derive from it.
//
// Ownership and threads: the shared engine state calls BuildFilterTables on every sample-rate
// change (UI thread, while other instances may render) and FreeFilterTables at teardown. The
// tables that depend on the rate (the three warp tables and the 128 BiquadNormTables) are built
// aside, one set per rate, and published whole into the rate's slot (params/PublishedTable.h,
// params/RateSlots.h); a rate met before
// republishes its set, and no set is released before teardown, so a reader never sees a torn or
// released table. The others do not depend on the rate and are built once. Render code reads
// without locks through the lookups below, each of which takes a table pointer once.
//
// Grid frequencies at or above 0.49 fs are warped as 0.49 fs, so every g is finite and positive
// at any rate (this only applies below about 40.9 kHz, where the top of the grid passes Nyquist).
#pragma once
#include <xmmintrin.h>

#include <cmath>
#include <cstdint>

#include "core/Distortion.h"
#include "params/LookupTables.h"  // CutoffIndexCurve, ResonanceCurve, SemitoneFrequencyTable
#include "params/PublishedTable.h"

namespace qv {

constexpr int kCutoffGridSize = 8193;
constexpr int kCutoffIndexMax = 8190;       // highest index a lookup reads (fraction 0)
constexpr int kBiquadNormTableSize = 8192;
constexpr int kResonanceSteps = 128;
constexpr double kMaxWarpFraction = 0.49;   // of the sample rate

// Rate-dependent, published per rate; zeros before the first build. Each warp table holds
// kCutoffGridSize floats (64-byte aligned); BiquadNormTables holds kResonanceSteps pointers to
// kBiquadNormTableSize floats each: 1 / (g + R (1 + g^2)).
extern PublishedTable<float> TanWarpTable;
extern PublishedTable<float> TanWarpSquaredTable;
extern PublishedTable<float> TanWarpNormTable;
extern PublishedTable<const float*> BiquadNormTables;
// Built once per reference pitch.
extern float KeyCutoffIndexTable[128];
extern float RingSmootherGainTable[128];
extern float RingSmootherFeedbackTable[128];
extern int32_t RingSmootherWarmupTable[128];

// Publishes the tables for sampleRate (Hz, > 0) and the reference pitch (Hz of note 57), building
// them aside when this rate was not met before. UI thread. Needs BuildLookupTables (the
// resonance curve).
void BuildFilterTables(int32_t sampleRate, int16_t referencePitch);
// Teardown (nothing renders): publishes the zero tables again and releases every set.
void FreeFilterTables();

// Grid position of a cutoff index: nearest 1/256 step (ties to even), clamped to 0..8190.
// Clamped in float first so NaN and huge indices stay defined (NaN reads entry 0).
inline void CutoffIndexPosition(float cutoffIndex, int32_t* index, float* weight) {
  float x = cutoffIndex;
  if (!(x > -1.0f)) x = -1.0f;
  if (x > 8192.0f) x = 8192.0f;
  // lrint inline (nearest, ties to even): the library call would cost more than the lookup.
  const int32_t q = _mm_cvtss_si32(_mm_set_ss(x * 256.0f));
  const int32_t top = kCutoffIndexMax * 256;
  const int32_t qc = (std::abs(q) - std::abs(q - top) + top) >> 1;
  *index = qc >> 8;
  *weight = FractionTable256[qc & 255];
}

inline float LookupTanWarp(float cutoffIndex) {
  int32_t i;
  float w;
  CutoffIndexPosition(cutoffIndex, &i, &w);
  const float* t = TanWarpTable;
  return t[i] + (t[i + 1] - t[i]) * w;
}

inline void LookupCutoffCoefficients(float cutoffIndex, const float* table, float* outTanWarp, float* outTableValue) {
  int32_t i;
  float w;
  CutoffIndexPosition(cutoffIndex, &i, &w);
  const float* t = TanWarpTable;
  *outTanWarp = t[i] + (t[i + 1] - t[i]) * w;
  *outTableValue = table[i] + (table[i + 1] - table[i]) * w;
}

inline void LookupCutoffCoefficientPair(float cutoffIndex, float* outTanWarp, float* outNorm) {
  LookupCutoffCoefficients(cutoffIndex, TanWarpNormTable, outTanWarp, outNorm);
}

}  // namespace qv
