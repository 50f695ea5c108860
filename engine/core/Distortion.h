// Distortion shapers: one process-wide table of 32 records indexed by a module's distortion step
// (voice filters' "Distortion", oscillators' "EQ: Clip", EQ bands' "Distortion"). Record 0 is
// "No Distortion" and has no routines; records 19..31 repeat record 18 so any 5-bit step finds a
// valid record. Each record carries an optional {value, slope} shaping table and four block
// routines: mono write/add and stereo write/add (the stereo ones apply two gain ramps and write
// the left block then the right block).
//
// BuildShaperTables runs once at start-up (from BuildLookupTables, params/LookupTables.h) on the
// set-up thread; afterwards everything here is read-only and read by every engine's audio thread
// without locks. The routines take no locks and allocate nothing.
//
// Inputs are never trusted: a NaN sample is shaped as 0, and the table shaper clamps huge inputs
// before converting to an index, so no input reads outside a table.
#pragma once
#include <cstdint>

#include "core/DspPrimitives.h"

namespace qv {

struct DistortionRecord;

using ShapeMonoRoutine = void (*)(const float* src, float* dst, int32_t n, const DistortionRecord* record);
// gain of sample i = gainL + i * dGainL (resp. R); dst receives n left then n right samples.
using ShapeStereoRoutine = void (*)(const float* src, float* dst, int32_t n, const DistortionRecord* record,
                                    float gainL, float dGainL, float gainR, float dGainR);

struct DistortionRecord {
  TablePair* Table;      // count + 1 pairs, or null
  float HighSlope;       // slope per unit of input above the table's range
  float HighValue;       // the table's last value
  float LowSlopeFactor;  // below the range: LowValue - s * LowSlopeFactor
  float LowValue;        // the table's first value
  float Offset;          // the table covers -Offset .. +Offset
  ShapeMonoRoutine MonoWrite;
  ShapeMonoRoutine MonoAdd;
  ShapeStereoRoutine StereoWrite;
  ShapeStereoRoutine StereoAdd;
};

constexpr int kDistortionTypeCount = 19;
constexpr int kDistortionRecordCount = 32;

extern DistortionRecord DistortionTable[kDistortionRecordCount];
alignas(64) extern float FractionTable256[256];

// The record for a distortion step; steps outside 0..31 are clamped (a guarded `word >> 7`).
inline const DistortionRecord& GetDistortionRecord(int32_t step) {
  return DistortionTable[step < 0 ? 0 : (step >= kDistortionRecordCount ? kDistortionRecordCount - 1 : step)];
}

// Fills FractionTable256, records 0..18 and their tables, then copies record 18 into 19..31.
// Start-up only; later calls rebuild the same values in place.
void BuildShaperTables();

// The named routines (function pointers into one template per shape).
extern const ShapeMonoRoutine ShapeLimiterMonoWrite, ShapeLimiterMonoAdd;
extern const ShapeStereoRoutine ShapeLimiterStereoWrite, ShapeLimiterStereoAdd;
extern const ShapeMonoRoutine ShapeHalfWaveMonoWrite, ShapeHalfWaveMonoAdd;
extern const ShapeStereoRoutine ShapeHalfWaveStereoWrite, ShapeHalfWaveStereoAdd;
extern const ShapeMonoRoutine ShapeHalfWaveLimitedMonoWrite, ShapeHalfWaveLimitedMonoAdd;
extern const ShapeStereoRoutine ShapeHalfWaveLimitedStereoWrite, ShapeHalfWaveLimitedStereoAdd;
extern const ShapeMonoRoutine ShapeFullWaveMonoWrite, ShapeFullWaveMonoAdd;
extern const ShapeStereoRoutine ShapeFullWaveStereoWrite, ShapeFullWaveStereoAdd;
extern const ShapeMonoRoutine ShapeFullWaveLimitedMonoWrite, ShapeFullWaveLimitedMonoAdd;
extern const ShapeStereoRoutine ShapeFullWaveLimitedStereoWrite, ShapeFullWaveLimitedStereoAdd;
extern const ShapeMonoRoutine ShapeSquareMonoWrite, ShapeSquareMonoAdd;
extern const ShapeStereoRoutine ShapeSquareStereoWrite, ShapeSquareStereoAdd;
extern const ShapeMonoRoutine ShapeSquareLimitedMonoWrite, ShapeSquareLimitedMonoAdd;
extern const ShapeStereoRoutine ShapeSquareLimitedStereoWrite, ShapeSquareLimitedStereoAdd;
extern const ShapeMonoRoutine ShapeSignedSquareMonoWrite, ShapeSignedSquareMonoAdd;
extern const ShapeStereoRoutine ShapeSignedSquareStereoWrite, ShapeSignedSquareStereoAdd;
extern const ShapeMonoRoutine ShapeSignedSquareLimitedMonoWrite, ShapeSignedSquareLimitedMonoAdd;
extern const ShapeStereoRoutine ShapeSignedSquareLimitedStereoWrite, ShapeSignedSquareLimitedStereoAdd;
extern const ShapeMonoRoutine ShapeTableMonoWrite, ShapeTableMonoAdd;
extern const ShapeStereoRoutine ShapeTableStereoWrite, ShapeTableStereoAdd;

}  // namespace qv
