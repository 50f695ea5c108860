// Process-wide lookup tables: parameter curves, pitch ratios, interpolation kernels and the
// sample-rate dependent time tables.
//
// Who builds what: the shared engine state calls BuildLookupTables() once at start-up (after
// opening the log; the log and the version text are the state's own steps), while no engine
// renders: those tables are fixed-size static arrays built once. BuildRateTables(rate) runs on
// every sample-rate change, while other instances may render: its tables are built aside, one
// set per rate, and published whole into the rate's slot (params/PublishedTable.h,
// params/RateSlots.h); a rate met before republishes its set. FreeRateTables releases the sets at teardown. Render code reads without locks.
//
// Curve convention: 128 base values (one per parameter step) followed by 128 slopes,
// slope[k] = (base[k+1] - base[k]) / 128, slope[127] = 0; a word w reads
// base[w >> 7] + (w & 127) * slope[w >> 7] (LookupParamCurve, core/DspPrimitives.h).
//
// Tables indexed by a signed quantity store entry i at [i + bias]; the bias is named beside each.
#pragma once
#include <cmath>
#include <cstdint>

#include "params/PublishedTable.h"

namespace qv {

constexpr int kCurveSteps = 128;
constexpr int kCurveLength = 256;  // 128 base values + 128 slopes
constexpr int kSineGuard = 16;     // guard samples after every playable table

struct SensitivityCurveRecord {
  float Slope;   // (k / 64) / 127
  float Offset;  // 1 - k / 64
  float Zero;
};

// ---- built by BuildLookupTables ----
alignas(64) extern float UnityTable[1040];
alignas(64) extern float SineTable512[512 + kSineGuard];
alignas(64) extern float SineTable1024[1024 + kSineGuard];
extern double BeatRateFactorTable[3];    // "Beat Multiplier2" item: 1, 2/3, 3
extern double BeatLengthFactorTable[3];  // 1, 1.5, 1/3
extern float BeatRateTable[16];
extern float BeatMultiplierTable[16];
alignas(64) extern float AmountCurve[kCurveLength];
alignas(64) extern float SemitoneRatioCurve[kCurveLength];
alignas(64) extern float LinearUnitCurve[kCurveLength];
alignas(64) extern float BipolarCurve[kCurveLength];
extern double DecayCoeffTable[1024];
extern double DecayFractionTable[128];
extern float KeyTimeScaleTable[64][128];  // [row][note]
extern int16_t HarmonicSemitoneTable[33];
alignas(64) extern float GainCurve[kCurveLength];
extern int16_t ReverbLineLengthTable[8192];
extern int32_t KeyBandTable[128];
extern int32_t KeyBandWeightTable[128];
extern int16_t FeedbackRepeatTable[128];
extern SensitivityCurveRecord SensitivityCurveTable[65];
extern float LRRatioTable[128];
extern float VocoderSpacingCurve[128];
extern float OctaveFractionTable[128];
// The lowest frequency of the filters' cutoff grid (filter/FilterTables.h), 20000 / 2^(32/3) Hz,
// and the frequencies a semitone apart from it: grid point 64 i (displays and the filters).
inline double CutoffGridLowestFrequency() { return 20000.0 / std::exp2(32.0 / 3.0); }
extern float SemitoneFrequencyTable[128];
alignas(64) extern float CutoffIndexCurve[kCurveLength];  // curve: cutoff index 1 .. 8191
alignas(64) extern float ResonanceCurve[kCurveLength];    // curve: 0.5 .. 100

// BuildPitchRatioTables
constexpr int kSemitoneStepBias = 128;  // SemitoneStepTable[i + 128], i = -128..127
extern int32_t SemitoneStepTable[256];  // nearest integer of 2^(i/12) * 65536
constexpr int kCentRatioBias = 128;     // CentRatioTable[i + 128], i = -128..127
extern float CentRatioTable[256];
constexpr int kPitchBendBias = 2048;    // PitchBendRatioTable[i + 2048], i = -2048..2047
extern float PitchBendRatioTable[4096];
extern float SixteenthCentRatioTable[16];

// BuildInterpolationKernels
alignas(64) extern float CosineInterpWeights[256][2];
alignas(64) extern float SincInterpKernel8[256][8];

// BuildRatioTable: 0.1 .. 10, exponential (LFO rates in Hz, reverb time in s).
alignas(64) extern float RatioCurve[kCurveLength];

// ---- built by BuildRateTables(sampleRate); zeros before the first build ----
extern PublishedTable<int32_t> EnvelopeTimeTable;   // [256] samples, raised to multiples of 128; + slopes
extern PublishedTable<float> TimeStepDecayTable;    // [128] 0.001^(1 / time before raising)
extern PublishedTable<int32_t> ShortTimeTable;      // [256] samples; + slopes

// ---- builders (UI/set-up thread; never while an engine renders) ----
// Accumulations run in long double and are stored in the table's type. count >= 2.
void BuildLinearTable(float* values, double start, double end, int count, bool withSlopes);
void BuildLinearTableInt(int32_t* values, double start, double end, int count, bool withSlopes);
void BuildExponentialTable(float* values, double start, double end, int count, bool withSlopes);
void BuildExponentialTableInt(int32_t* values, double start, double end, int count, bool withSlopes);
// count sine values and kSineGuard guard values repeating entries 0..15.
void BuildSineTable(float* values, int count);
// False for even x; true otherwise unless a divisor 2..trunc(sqrt(x)) exists (1 counts). Picks
// the delay lengths of ReverbLineLengthTable.
bool IsOddPrime(int32_t x);

// Pitch conversions around the reference pitch (Hz of MIDI note 57).
void FrequencyToNote(double frequency, int16_t referencePitch, int16_t* note, int16_t* cents);
double NoteToFrequency(int note, int cents, int16_t referencePitch);

void BuildPitchRatioTables();
void BuildInterpolationKernels();
void BuildRatioTable();
// Every table above that does not depend on the rate. The shared state builds the shaper
// tables (core/Distortion.h) beside it; opening the log and the version text are its own steps.
void BuildLookupTables();
// EnvelopeTimeTable, ShortTimeTable and TimeStepDecayTable for sampleRate (Hz, > 0), built aside
// and published; UI thread. FreeRateTables (teardown, nothing renders) publishes the zeros again
// and releases every set.
void BuildRateTables(int32_t sampleRate);
void FreeRateTables();

}  // namespace qv
