/*
 * Computes curves, ratios and kernels once into static arrays, and the time tables once per sample
 * rate into heap sets. Two templates, one adding a step and one multiplying by a ratio, fill most
 * parameter curves; curves with a fixed centre or a special first entry are pieced together and
 * get their slopes last. BuildLookupTables reads some tables back while filling others, so the
 * order of its steps matters. Rate tables reach readers through published pointers, which point at
 * static zeros before the first build and again after FreeRateTables.
 */
#include "params/LookupTables.h"

#include <cmath>

namespace qv {

alignas(64) float UnityTable[1040];
alignas(64) float SineTable512[512 + kSineGuard];
alignas(64) float SineTable1024[1024 + kSineGuard];
double BeatRateFactorTable[3];
double BeatLengthFactorTable[3];
float BeatRateTable[16];
float BeatMultiplierTable[16];
alignas(64) float AmountCurve[kCurveLength];
alignas(64) float SemitoneRatioCurve[kCurveLength];
alignas(64) float LinearUnitCurve[kCurveLength];
alignas(64) float BipolarCurve[kCurveLength];
double DecayCoeffTable[1024];
double DecayFractionTable[128];
float KeyTimeScaleTable[64][128];
int16_t HarmonicSemitoneTable[33];
alignas(64) float GainCurve[kCurveLength];
int16_t ReverbLineLengthTable[8192];
int32_t KeyBandTable[128];
int32_t KeyBandWeightTable[128];
int16_t FeedbackRepeatTable[128];
SensitivityCurveRecord SensitivityCurveTable[65];
float LRRatioTable[128];
float VocoderSpacingCurve[128];
float OctaveFractionTable[128];
float SemitoneFrequencyTable[128];
alignas(64) float CutoffIndexCurve[kCurveLength];
alignas(64) float ResonanceCurve[kCurveLength];
int32_t SemitoneStepTable[256];
float CentRatioTable[256];
float PitchBendRatioTable[4096];
float SixteenthCentRatioTable[16];
alignas(64) float CosineInterpWeights[256][2];
alignas(64) float SincInterpKernel8[256][8];
alignas(64) float RatioCurve[kCurveLength];

namespace {
// One set of rate tables per sample rate met, kept until teardown.
struct RateTableSet {
  int32_t rate;
  int32_t envelopeTime[kCurveLength];
  float timeStepDecay[kCurveSteps];
  int32_t shortTime[kCurveLength];
  RateTableSet* next;
};
// Owns the sets: the published pointers aim into them, so a set may be deleted only once nothing
// points at it.
BuiltTableSets<RateTableSet> g_rateSets;
const int32_t kZeroCurveInt[kCurveLength] = {};
const float kZeroSteps[kCurveSteps] = {};
}  // namespace

PublishedTable<int32_t> EnvelopeTimeTable{kZeroCurveInt};
PublishedTable<float> TimeStepDecayTable{kZeroSteps};
PublishedTable<int32_t> ShortTimeTable{kZeroCurveInt};

namespace {

constexpr long double kPiL = 3.141592653589793238462643383279502884L;

// Slopes of a curve of `count` values stored in values[0..count-1]: from the stored values.
template <class T>
void WriteSlopes(T* values, int count) {
  // Neighbours are 128 word steps apart, hence the divisor: base values 0 and 1 give a slope of
  // 1/128. In an integer table the slope truncates, so a difference below 128 gives 0.
  for (int i = 0; i < count - 1; ++i) {
    values[count + i] = T((static_cast<long double>(values[i + 1]) - values[i]) / 128.0L);
  }
  values[2 * count - 1] = T(0);
}

template <class T>
T Store(long double v) {
  return T(v);  // float rounds to nearest; int32 truncates toward zero
}

template <class T>
void LinearTable(T* values, double start, double end, int count, bool withSlopes) {
  const long double step = (static_cast<long double>(end) - start) / (count - 1);
  long double v = start;
  for (int i = 0; i < count; ++i) {
    values[i] = Store<T>(v);
    v += step;
  }
  if (withSlopes) WriteSlopes(values, count);
}

template <class T>
void ExponentialTable(T* values, double start, double end, int count, bool withSlopes) {
  // start must not be zero, and end must have its sign. For 0.1 to 10 over 128 values the ratio is
  // 100^(1/127), about 1.037.
  const long double ratio = std::pow(static_cast<long double>(end) / start, 1.0L / (count - 1));
  long double v = start;
  for (int i = 0; i < count; ++i) {
    values[i] = Store<T>(v);
    v *= ratio;
  }
  if (withSlopes) WriteSlopes(values, count);
}

// The limit value 1 at x = 0 avoids 0/0.
long double Sinc(long double x) { return x == 0.0L ? 1.0L : std::sin(kPiL * x) / (kPiL * x); }

}  // namespace

bool IsOddPrime(int32_t x) {
  if ((x & 1) == 0) return false;
  if (x < 0) return false;
  // A composite has a divisor no larger than its root: for 9 the limit is 3, and 3 divides it.
  const int32_t limit = int32_t(std::sqrt(double(x)));
  for (int32_t d = 2; d <= limit; ++d) {
    if (x % d == 0) return false;
  }
  return true;
}

void BuildLinearTable(float* values, double start, double end, int count, bool withSlopes) {
  LinearTable(values, start, end, count, withSlopes);
}
void BuildLinearTableInt(int32_t* values, double start, double end, int count, bool withSlopes) {
  LinearTable(values, start, end, count, withSlopes);
}
void BuildExponentialTable(float* values, double start, double end, int count, bool withSlopes) {
  ExponentialTable(values, start, end, count, withSlopes);
}
void BuildExponentialTableInt(int32_t* values, double start, double end, int count, bool withSlopes) {
  ExponentialTable(values, start, end, count, withSlopes);
}

void BuildSineTable(float* values, int count) {
  for (int i = 0; i < count; ++i) values[i] = float(std::sin(6.28318530718L * i / count));
  // The guard repeats the start of the period, so a read slightly past the end continues the wave
  // without wrapping. The array must hold count + kSineGuard values.
  for (int i = 0; i < kSineGuard; ++i) values[count + i] = values[i];
}

void FrequencyToNote(double frequency, int16_t referencePitch, int16_t* note, int16_t* cents) {
  long double x = 57.0L + 12.0L * std::log2(static_cast<long double>(frequency) / referencePitch);
  // A zero, negative or non-finite frequency must not reach the integer conversion.
  if (!(x > -30000.0L)) x = -30000.0L;
  if (x > 30000.0L) x = 30000.0L;
  // Adding 0.5 before truncation picks the nearest note for positive x. With reference 440, 450 Hz
  // gives x = 57.39, so note 57 and 39 cents.
  const int n = int(x + 0.5L);
  *note = int16_t(n);
  *cents = int16_t(int((x - n) * 100.0L + 0.5L));
}

double NoteToFrequency(int note, int cents, int16_t referencePitch) {
  // With reference 440, note 69 and 0 cents is 1200 cents up, giving 880.
  return double(referencePitch * std::exp2(((note - 57) * 100.0L + cents) / 1200.0L));
}

void BuildPitchRatioTables() {
  for (int i = -128; i < 128; ++i) {
    // 65536 stands for ratio 1, so i = 12 stores 131072; the largest entry, i = 127, is about
    // 1.0e8 and still fits int32.
    SemitoneStepTable[i + kSemitoneStepBias] = int32_t(std::nearbyint(std::exp2(i / 12.0L) * 65536.0L));
    CentRatioTable[i + kCentRatioBias] = float(std::exp2(i / 1200.0L));
  }
  // 12288 is 12 * 1024, so 1024 steps make a semitone and the table spans about two semitones each
  // way.
  for (int i = -2048; i < 2048; ++i) PitchBendRatioTable[i + kPitchBendBias] = float(std::exp2(i / 12288.0L));
  for (int i = 0; i < 16; ++i) SixteenthCentRatioTable[i] = float(std::exp2(i / 19200.0L));
}

void BuildInterpolationKernels() {
  for (int r = 0; r < 256; ++r) {
    const long double c = std::cos(kPiL * r / 256.0L);
    // The two weights sum to 1 in each row: 1 and 0 at r = 0, one half each at r = 128.
    CosineInterpWeights[r][0] = float(0.5L + 0.5L * c);
    CosineInterpWeights[r][1] = float(0.5L - 0.5L * c);
    for (int j = 0; j < 8; ++j) {
      // Distance from tap j to a read point r/256 of the way from tap 3 to tap 4. At r = 0 tap 3
      // has weight 1 and the others practically 0, so the sample passes through.
      const long double x = std::fabs(j - 3 - r / 256.0L);
      // A raised-cosine window that falls to 0 at distance 4, the edge of the eight taps.
      const long double w = x >= 4.0L ? 0.0L : 0.5L + 0.5L * std::cos(kPiL * x / 4.0L);
      SincInterpKernel8[r][j] = float(w * Sinc(x));
    }
  }
}

void BuildRatioTable() { BuildExponentialTable(RatioCurve, 0.1, 10.0, kCurveSteps, true); }

void BuildLookupTables() {
  for (float& v : UnityTable) v = 1.0f;
  BuildSineTable(SineTable512, 512);
  BuildSineTable(SineTable1024, 1024);

  BeatRateFactorTable[0] = 1.0;
  BeatRateFactorTable[1] = 2.0 / 3.0;
  BeatRateFactorTable[2] = 3.0;
  BeatLengthFactorTable[0] = 1.0;
  BeatLengthFactorTable[1] = 1.5;
  BeatLengthFactorTable[2] = 1.0 / 3.0;
  for (int i = 0; i < 16; ++i) {
    // Entries 8 to 15 all hold the last value. The rate runs from 1/16 at i = 0 through 1 at i = 4
    // to 16, and the multiplier is its reciprocal.
    const int e = i < 8 ? i : 8;
    BeatRateTable[i] = std::ldexp(1.0f, e - 4);
    BeatMultiplierTable[i] = std::ldexp(1.0f, 4 - e);
  }

  // An exponential cannot start at zero, so entry 0 is set apart. The other 127 values double
  // every nine steps: entry 118 is 0.5 and entry 127 is 1.
  AmountCurve[0] = 0.0f;
  BuildExponentialTable(AmountCurve + 1, 1.0 / 16384.0, 1.0, 127, false);
  WriteSlopes(AmountCurve, kCurveSteps);

  {
    const long double up = std::exp2(1.0L / 12.0L);
    long double v = 1.0L;
    // Built outward from the centre, so entry 64 is exactly 1; entry 76 is then 2 and entry 52 is
    // 0.5.
    SemitoneRatioCurve[64] = 1.0f;
    for (int k = 64; k < 127; ++k) SemitoneRatioCurve[k + 1] = float(v *= up);
    v = 1.0L;
    for (int k = 64; k > 0; --k) SemitoneRatioCurve[k - 1] = float(v /= up);
    WriteSlopes(SemitoneRatioCurve, kCurveSteps);
  }

  BuildLinearTable(LinearUnitCurve, 0.0, 1.0, kCurveSteps, true);
  BuildLinearTable(BipolarCurve, -1.0, 0.0, 65, false);
  // Both halves share entry 64, the zero. The lower half moves by 1/64 a step and the upper by
  // 1/63, so that entry 127 reaches 1.
  BuildLinearTable(BipolarCurve + 64, 0.0, 1.0, 64, false);
  WriteSlopes(BipolarCurve, kCurveSteps);

  // Entry 0 is set by hand because the exponent would divide by zero. Multiplying by entry k, 128
  // * k times over, leaves 0.001.
  DecayCoeffTable[0] = 0.5;
  for (int k = 1; k < 1024; ++k) DecayCoeffTable[k] = double(std::pow(0.001L, 1.0L / (128.0L * k)));
  DecayFractionTable[0] = 0.0;
  for (int j = 1; j < 128; ++j) DecayFractionTable[j] = double(std::pow(0.001L, (127.0L - j) / 127.0L));
  for (int r = 0; r < 64; ++r) {
    for (int n = 0; n < 128; ++n) {
      // The distance from note 60 is held within four octaves. In row 32 note 108 gives 0.5^(0.25
      // * 4) = 0.5, and note 12 gives 2; row 0 is 1 throughout.
      const int d = n - 60 < -48 ? -48 : (n - 60 > 48 ? 48 : n - 60);
      KeyTimeScaleTable[r][n] = float(std::pow(0.5L, (r / 128.0L) * d / 12.0L));
    }
  }
  HarmonicSemitoneTable[0] = 0;
  for (int h = 1; h < 33; ++h) HarmonicSemitoneTable[h] = int16_t(int(12.0L * std::log2(static_cast<long double>(h)) + 0.5L));

  BuildExponentialTable(GainCurve + 1, 0.25, 4.0, 127, false);
  // Entry 0 repeats entry 1, which puts gain 1 at entry 64, midway between entries 1 and 127.
  GainCurve[0] = GainCurve[1];
  WriteSlopes(GainCurve, kCurveSteps);

  BuildPitchRatioTables();
  BuildInterpolationKernels();
  BuildRatioTable();

  for (int i = 0; i < 8192; ++i) {
    if (i < 4) {
      ReverbLineLengthTable[i] = int16_t(i);
    } else {
      // Each entry holds the largest odd prime up to i, taken from the entry before when i is not
      // one: 8 and 9 both give 7. This needs ascending order.
      ReverbLineLengthTable[i] = IsOddPrime(i) ? int16_t(i) : ReverbLineLengthTable[i - 1];
    }
  }
  for (int n = 0; n < 128; ++n) {
    KeyBandTable[n] = n / 6;
    // Position within the six-note band on a scale of 512: note 63 is in band 10 with weight 256,
    // halfway.
    KeyBandWeightTable[n] = 2 * ((n % 6) * 256 / 6);
  }
  for (int i = 0; i < 128; ++i) {
    const long double m = std::fabs(static_cast<long double>(BipolarCurve[i]));
    if (i == 64) {
      // Zero feedback leaves a single repeat and must not reach the logarithm below.
      FeedbackRepeatTable[i] = 1;
    } else if (i == 0 || i == 127 || m >= 1.0L || m <= 0.0L) {
      FeedbackRepeatTable[i] = 0;  // feedback of magnitude 1 never dies away
    } else {
      // Counts repeats until the level falls to 0.0005 or below: at magnitude 0.5 the quotient is
      // 10.97, giving 11.
      FeedbackRepeatTable[i] = int16_t(int(std::log(0.0005L) / std::log(m) + 1.0L));
    }
  }

  for (int k = 0; k <= 64; ++k) {
    // Offset + 127 * Slope is 1 for each k, so k only sets the value at input 0: 1 for k = 0, 0.5
    // for k = 32, 0 for k = 64.
    SensitivityCurveTable[k].Slope = float((k / 64.0L) / 127.0L);
    SensitivityCurveTable[k].Offset = float(1.0L - k / 64.0L);
    SensitivityCurveTable[k].Zero = 0.0f;
  }

  BuildExponentialTable(LRRatioTable, 0.25, 1.0, 65, false);
  BuildExponentialTable(LRRatioTable + 64, 1.0, 4.0, 64, false);
  BuildLinearTable(VocoderSpacingCurve, 0.25, 0.5, 65, false);
  BuildLinearTable(VocoderSpacingCurve + 64, 0.5, 1.0, 64, false);
  // The linear values are exponents in octaves, turned into ratios in place: 0.25, 0.5 and 1
  // become about 1.19, 1.41 and 2.
  for (float& v : VocoderSpacingCurve) v = float(std::exp2(static_cast<long double>(v)));
  for (int m = 0; m < 128; ++m) OctaveFractionTable[m] = float(std::exp2(m / 128.0L));
  for (int i = 0; i < 128; ++i) SemitoneFrequencyTable[i] = float(CutoffGridLowestFrequency() * std::exp2(i / 12.0L));
  BuildLinearTable(CutoffIndexCurve, 1.0, 8191.0, kCurveSteps, true);
  BuildExponentialTable(ResonanceCurve, 0.5, 100.0, kCurveSteps, true);
}

void BuildRateTables(int32_t sampleRate) {
  const RateTableSet* set = g_rateSets.FindOrBuild(
      [sampleRate](const RateTableSet& s) { return s.rate == sampleRate; },
      [sampleRate] {
        RateTableSet* s = new RateTableSet();
        s->rate = sampleRate;
        const double fs = sampleRate;
        BuildExponentialTableInt(s->envelopeTime, 0.005 * fs, 20.0 * fs, kCurveSteps, true);
        BuildLinearTableInt(s->shortTime, 0.001 * fs, 0.1 * fs, kCurveSteps, true);
        for (int k = 0; k < kCurveSteps; ++k) {
          const int32_t e = s->envelopeTime[k];
          // e >= 1 at any rate above 200 Hz; a zero time would make 0.001^(1/0) = 0, a plain cut.
          s->timeStepDecay[k] = e > 0 ? float(std::pow(0.001L, 1.0L / e)) : 0.0f;
          // Rounds up to a multiple of 128, after the decay has used the exact time. At 44100 Hz
          // the first entry is 220 and becomes 256.
          s->envelopeTime[k] = (e + 127) & ~127;
        }
        return s;
      });
  const int slot = RateSlotForBuild(sampleRate);
  EnvelopeTimeTable.Publish(slot, set->envelopeTime);
  TimeStepDecayTable.Publish(slot, set->timeStepDecay);
  ShortTimeTable.Publish(slot, set->shortTime);
}

void FreeRateTables() {
  // Readers are moved to the static zeros before the sets are deleted; the other order would leave
  // published pointers dangling.
  EnvelopeTimeTable.PublishEverywhere(kZeroCurveInt);
  TimeStepDecayTable.PublishEverywhere(kZeroSteps);
  ShortTimeTable.PublishEverywhere(kZeroCurveInt);
  g_rateSets.ReleaseAll([](RateTableSet* s) { delete s; });
}

}  // namespace qv
