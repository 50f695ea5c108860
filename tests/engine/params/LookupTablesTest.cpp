/*
 * Checks the precomputed parameter tables against closed formulas and values worked by hand.
 * BuildLookupTables fills the fixed tables once for the fixture, whose tests then just read them,
 * while BuildRateTables refills the tables that depend on the sample rate and is called again for
 * each rate tested. Curves with slopes share one layout: the values come first, then an equal
 * number of slopes per 1/128 of a step, the last of them zero.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "params/LookupTables.h"

using namespace qv;

namespace {

class LookupTables : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { BuildLookupTables(); }
};

long double Exp2L(long double x) { return std::exp2(x); }

// The tolerance scales with the wanted value. The tiny constant keeps it above zero where that
// value is 0, as at the start of LinearUnitCurve.
void ExpectRel(long double want, double got, double rel, const char* what, int k) {
  EXPECT_NEAR(got, double(want), std::fabs(double(want)) * rel + 1e-30) << what << " [" << k << "]";
}

// Rounds up to a multiple of 128 by clearing the low seven bits: 220 + 127 = 347 becomes 256,
// while 256 stays 256.
int RaiseTo128(int32_t v) { return (v + 127) & ~127; }

}  // namespace

TEST_F(LookupTables, CurvesHoldSlopesOfTheirStoredSteps) {
  struct Curve { const float* c; const char* name; } curves[] = {
      {AmountCurve, "Amount"}, {SemitoneRatioCurve, "SemitoneRatio"}, {LinearUnitCurve, "LinearUnit"},
      {BipolarCurve, "Bipolar"}, {GainCurve, "Gain"}, {RatioCurve, "Ratio"}};
  for (const Curve& c : curves) {
    for (int k = 0; k < 127; ++k) {
      // The slope comes from the stored floats, not from the formula, so value k plus 128 slopes
      // lands on the stored value k + 1.
      EXPECT_FLOAT_EQ(c.c[128 + k], float((double(c.c[k + 1]) - c.c[k]) / 128.0)) << c.name << " " << k;
    }
    // Entry 127 has no successor. A zero slope holds the curve at its last value.
    EXPECT_EQ(c.c[255], 0.0f) << c.name;
  }
}

TEST_F(LookupTables, CurveBaseValuesFollowTheirFormulas) {
  for (int k = 0; k < 128; ++k) {
    ExpectRel(k / 127.0L, LinearUnitCurve[k], 1e-6, "LinearUnit", k);
    ExpectRel(Exp2L((k - 64) / 12.0L), SemitoneRatioCurve[k], 1e-6, "SemitoneRatio", k);
    ExpectRel(0.1L * std::pow(100.0L, k / 127.0L), RatioCurve[k], 1e-6, "Ratio", k);
    // Two pieces, because 64 is the centre of 0..127: 64 steps lead up from -1 and 63 lead on to
    // 1. So 32 gives -0.5 and 127 gives exactly 1.
    const long double bip = k <= 64 ? -1.0L + k / 64.0L : (k - 64) / 63.0L;
    EXPECT_NEAR(BipolarCurve[k], double(bip), 1e-6) << k;
    // These two curves spread over 126 steps starting at entry 1. Entry 0 is set apart: a true
    // zero for AmountCurve, where the formula starts at 2^-14, and a copy of entry 1 for
    // GainCurve. GainCurve[64] is half-way, 0.25 * 16^0.5 = 1.
    if (k >= 1) {
      ExpectRel(Exp2L(-14.0L + 14.0L * (k - 1) / 126.0L), AmountCurve[k], 1e-6, "Amount", k);
      ExpectRel(0.25L * std::pow(16.0L, (k - 1) / 126.0L), GainCurve[k], 1e-6, "Gain", k);
    }
  }
  EXPECT_EQ(AmountCurve[0], 0.0f);
  EXPECT_NEAR(AmountCurve[127], 1.0, 1e-6);
  EXPECT_NEAR(GainCurve[64], 1.0, 1e-6);
  EXPECT_EQ(GainCurve[0], GainCurve[1]);
  EXPECT_EQ(SemitoneRatioCurve[64], 1.0f);
  EXPECT_EQ(BipolarCurve[0], -1.0f);
  EXPECT_NEAR(BipolarCurve[64], 0.0, 1e-7);
}

TEST_F(LookupTables, SineAndUnityTables) {
  for (float v : UnityTable) EXPECT_EQ(v, 1.0f);
  EXPECT_NEAR(SineTable1024[256], 1.0, 1e-7);
  EXPECT_NEAR(SineTable512[384], -1.0, 1e-7);
  EXPECT_NEAR(SineTable1024[100], std::sin(6.28318530718L * 100 / 1024), 1e-7);
  // The first 16 entries are repeated behind the end, so a read that runs a few entries past the
  // last one needs no wrap.
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(SineTable512[512 + i], SineTable512[i]);
    EXPECT_EQ(SineTable1024[1024 + i], SineTable1024[i]);
  }
}

TEST_F(LookupTables, BeatTables) {
  // Rates double from 1/16 up to 16 at index 8 and then hold, so larger indices stay in range. The
  // multipliers are their reciprocals; powers of two are exact in float, which allows the exact
  // comparison.
  const float rates[16] = {0.0625f, 0.125f, 0.25f, 0.5f, 1, 2, 4, 8, 16, 16, 16, 16, 16, 16, 16, 16};
  const float mults[16] = {16, 8, 4, 2, 1, 0.5f, 0.25f, 0.125f, 0.0625f, 0.0625f, 0.0625f, 0.0625f,
                           0.0625f, 0.0625f, 0.0625f, 0.0625f};
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(BeatRateTable[i], rates[i]) << i;
    EXPECT_EQ(BeatMultiplierTable[i], mults[i]) << i;
  }
  // Rate and length factors are reciprocals: 2/3 against 1.5, and 3 against 1/3.
  EXPECT_EQ(BeatRateFactorTable[1], 2.0 / 3.0);
  EXPECT_EQ(BeatRateFactorTable[2], 3.0);
  EXPECT_EQ(BeatLengthFactorTable[1], 1.5);
  EXPECT_EQ(BeatLengthFactorTable[2], 1.0 / 3.0);
}

TEST_F(LookupTables, DecayKeyAndHarmonicTables) {
  // The formula would divide by zero at k = 0, so this entry is a fixed value. Elsewhere the
  // coefficient, applied 128 k times, brings a level down to 0.001.
  EXPECT_EQ(DecayCoeffTable[0], 0.5);
  for (int k : {1, 2, 10, 1023}) ExpectRel(std::pow(0.001L, 1.0L / (128.0L * k)), DecayCoeffTable[k], 1e-14, "Decay", k);
  // The formula 0.001^((127 - k) / 127) would give 0.001 here, but the first entry is a real zero.
  EXPECT_EQ(DecayFractionTable[0], 0.0);
  EXPECT_NEAR(DecayFractionTable[127], 1.0, 1e-15);
  ExpectRel(std::pow(0.001L, 63.0L / 127.0L), DecayFractionTable[64], 1e-14, "DecayFraction", 64);

  for (int n = 0; n < 128; ++n) EXPECT_EQ(KeyTimeScaleTable[0][n], 1.0f);
  // The factor is 0.5^((row / 128) * (note - 60) / 12). Row 32 at note 84 gives 0.5^(0.25 * 2),
  // and below note 60 the exponent turns negative, so the factor exceeds 1.
  EXPECT_NEAR(KeyTimeScaleTable[32][84], std::sqrt(0.5), 1e-6);  // a quarter octave per octave, two octaves up
  EXPECT_NEAR(KeyTimeScaleTable[32][48], std::pow(2.0, 0.25), 1e-6);
  // The key distance is clamped to 48 semitones: 0.5^((63/128) 48/12) = 0.255474 from note 108 up,
  // 0.5^((63/128) 47/12) = 0.262842 at 107; the same below note 12.
  EXPECT_NEAR(KeyTimeScaleTable[63][107], 0.262842, 1e-6);
  EXPECT_NEAR(KeyTimeScaleTable[63][108], 0.255474, 1e-6);
  EXPECT_EQ(KeyTimeScaleTable[63][109], KeyTimeScaleTable[63][108]);
  EXPECT_EQ(KeyTimeScaleTable[63][127], KeyTimeScaleTable[63][108]);
  // Looser than above, because inverting a six-digit constant near 0.26 magnifies its rounding
  // error about fifteen times.
  EXPECT_NEAR(KeyTimeScaleTable[63][13], 1.0 / 0.262842, 2e-5);
  EXPECT_NEAR(KeyTimeScaleTable[63][12], 1.0 / 0.255474, 2e-5);
  EXPECT_EQ(KeyTimeScaleTable[63][11], KeyTimeScaleTable[63][12]);
  EXPECT_EQ(KeyTimeScaleTable[63][0], KeyTimeScaleTable[63][12]);

  // Harmonic h lies 12 log2(h) semitones above the fundamental, rounded to the nearest: h = 3
  // gives 19.02, stored as 19, and h = 7 gives 33.69, stored as 34. Zero has no logarithm and gets
  // 0.
  const int16_t semis[33] = {0, 0, 12, 19, 24, 28, 31, 34, 36, 38, 40, 42, 43, 44, 46, 47, 48,
                             49, 50, 51, 52, 53, 54, 54, 55, 56, 56, 57, 58, 58, 59, 59, 60};
  for (int h = 0; h < 33; ++h) EXPECT_EQ(HarmonicSemitoneTable[h], semis[h]) << h;

  EXPECT_EQ(KeyBandTable[13], 2);
  EXPECT_EQ(KeyBandWeightTable[7], 84);
  EXPECT_EQ(KeyBandWeightTable[11], 2 * 213);
  EXPECT_EQ(KeyBandWeightTable[12], 0);
}

TEST(OddPrime, PicksOddNumbersWithoutDivisors) {
  // Not the textbook definition: 1 passes, while 2 and negative numbers fail. The squares 9 and 25
  // catch a divisor search that stops short of the root, and 8189 = 19 * 431 has no small divisor.
  struct Case { int32_t x; bool want; } cases[] = {
      {1, true}, {2, false}, {3, true}, {9, false}, {25, false}, {97, true}, {8191, true}, {8189, false}, {-3, false}};
  for (const Case& c : cases) EXPECT_EQ(IsOddPrime(c.x), c.want) << c.x;
}

// Entry i itself counts when it is prime, as 101 shows, so a length never exceeds the one asked
// for.
TEST_F(LookupTables, ReverbLineLengthsAreTheLargestOddPrimeBelow) {
  EXPECT_EQ(ReverbLineLengthTable[0], 0);
  EXPECT_EQ(ReverbLineLengthTable[3], 3);
  EXPECT_EQ(ReverbLineLengthTable[4], 3);
  EXPECT_EQ(ReverbLineLengthTable[100], 97);
  EXPECT_EQ(ReverbLineLengthTable[101], 101);
  // Independent sieve for the rest.
  std::vector<bool> composite(8192, false);
  // Marking starts at p * p because smaller multiples of p already have a smaller prime factor.
  for (int p = 2; p * p < 8192; ++p)
    if (!composite[p])
      for (int q = p * p; q < 8192; q += p) composite[q] = true;
  int last = 3;
  for (int i = 4; i < 8192; ++i) {
    if ((i & 1) && !composite[i]) last = i;
    ASSERT_EQ(ReverbLineLengthTable[i], last) << i;
  }
}

TEST_F(LookupTables, FeedbackRepeatsUntilBelowHalfAPermille) {
  // At the centre the feedback is 0, whose logarithm does not exist, and the single pass is stored
  // as 1. At both ends its magnitude is 1 and never fades, which would divide by log(1) = 0; those
  // entries hold 0.
  EXPECT_EQ(FeedbackRepeatTable[64], 1);
  EXPECT_EQ(FeedbackRepeatTable[0], 0);
  EXPECT_EQ(FeedbackRepeatTable[127], 0);
  for (int i = 1; i < 127; ++i) {
    if (i == 64) continue;
    const long double m = i < 64 ? 1.0L - i / 64.0L : (i - 64) / 63.0L;
    // Solves m^(repeats - 1) = 0.0005. For entry 1, m = 63/64 gives 483.65, stored as 483; the
    // tolerance of 1 allows for the dropped fraction.
    const long double repeats = std::log(0.0005L) / std::log(m) + 1.0L;
    EXPECT_NEAR(FeedbackRepeatTable[i], double(repeats), 1.0) << i;
    EXPECT_GE(FeedbackRepeatTable[i], 1) << i;
  }
  EXPECT_EQ(FeedbackRepeatTable[1], 483);  // |feedback| 63/64
  EXPECT_EQ(FeedbackRepeatTable[65], 2);   // 1/63
}

TEST_F(LookupTables, SensitivityRatioAndVocoderTables) {
  // Read as Offset + Slope * v with v in 0..127: entry 0 is constantly 1, entry 64 is v / 127 and
  // entry 32 runs from 0.5 to 1. These three lines meet at 1 for v = 127.
  EXPECT_EQ(SensitivityCurveTable[0].Slope, 0.0f);
  EXPECT_EQ(SensitivityCurveTable[0].Offset, 1.0f);
  EXPECT_FLOAT_EQ(SensitivityCurveTable[64].Slope, 1.0f / 127.0f);
  EXPECT_EQ(SensitivityCurveTable[64].Offset, 0.0f);
  EXPECT_FLOAT_EQ(SensitivityCurveTable[32].Slope, 0.5f / 127.0f);
  EXPECT_EQ(SensitivityCurveTable[32].Offset, 0.5f);

  // Like BipolarCurve, the scale has its centre at 64: two octaves down at 0, one at 32, and two
  // up at 127.
  EXPECT_FLOAT_EQ(LRRatioTable[0], 0.25f);
  EXPECT_NEAR(LRRatioTable[64], 1.0, 1e-6);
  EXPECT_NEAR(LRRatioTable[127], 4.0, 4e-6);
  EXPECT_NEAR(LRRatioTable[32], 0.5, 1e-6);
  EXPECT_NEAR(VocoderSpacingCurve[0], std::pow(2.0, 0.25), 1e-6);
  EXPECT_NEAR(VocoderSpacingCurve[64], std::sqrt(2.0), 1e-6);
  EXPECT_NEAR(VocoderSpacingCurve[127], 2.0, 2e-6);
  EXPECT_NEAR(OctaveFractionTable[64], std::sqrt(2.0), 1e-6);
}

TEST_F(LookupTables, PitchRatioTables) {
  // Ratios are integers with 65536 standing for 1, rounded to the nearest. The bias shifts the
  // index so that offsets from -128 up to 127 can address an array that starts at 0.
  EXPECT_EQ(SemitoneStepTable[kSemitoneStepBias + 0], 65536);
  EXPECT_EQ(SemitoneStepTable[kSemitoneStepBias + 12], 131072);
  EXPECT_EQ(SemitoneStepTable[kSemitoneStepBias - 12], 32768);
  EXPECT_EQ(SemitoneStepTable[kSemitoneStepBias + 1], 69433);  // 65536 * 1.0594631 = 69432.97
  // The ends of the table: 65536 2^(-128/12) = 40.317 and 65536 2^(127/12) = 100549685.85.
  EXPECT_EQ(SemitoneStepTable[kSemitoneStepBias - 128], 40);
  EXPECT_EQ(SemitoneStepTable[kSemitoneStepBias + 127], 100549686);
  EXPECT_FLOAT_EQ(CentRatioTable[kCentRatioBias + 100], float(Exp2L(1.0L / 12.0L)));
  EXPECT_FLOAT_EQ(CentRatioTable[kCentRatioBias - 128], float(Exp2L(-128.0L / 1200.0L)));
  // 1024 steps make a semitone and 12288 an octave, so entry 0 is 2048 steps, or two semitones,
  // down.
  EXPECT_FLOAT_EQ(PitchBendRatioTable[kPitchBendBias + 1024], float(Exp2L(1.0L / 12.0L)));
  EXPECT_FLOAT_EQ(PitchBendRatioTable[0], float(Exp2L(-2048.0L / 12288.0L)));
  // Sixteen steps make one cent and 19200 an octave. The 16 entries cover the fractions between
  // two neighbouring entries of CentRatioTable.
  EXPECT_EQ(SixteenthCentRatioTable[0], 1.0f);
  EXPECT_FLOAT_EQ(SixteenthCentRatioTable[15], float(Exp2L(15.0L / 19200.0L)));
}

TEST_F(LookupTables, InterpolationKernels) {
  // The row is the position between two points in 1/256 steps: row 0 takes the first point alone,
  // row 128 mixes both equally.
  EXPECT_EQ(CosineInterpWeights[0][0], 1.0f);
  EXPECT_EQ(CosineInterpWeights[0][1], 0.0f);
  EXPECT_FLOAT_EQ(CosineInterpWeights[128][0], 0.5f);
  EXPECT_FLOAT_EQ(CosineInterpWeights[128][1], 0.5f);
  // With no fraction the kernel must pass tap 3 through unchanged. The other taps get a tolerance,
  // since the sine of a multiple of pi is not exactly 0 in floating point.
  for (int j = 0; j < 8; ++j) EXPECT_NEAR(SincInterpKernel8[0][j], j == 3 ? 1.0 : 0.0, 1e-7) << j;
  EXPECT_EQ(SincInterpKernel8[0][3], 1.0f);
  // Half-way row: x = 0.5 for taps 3 and 4, 1.5 for 2 and 5 (window 0.5 + 0.5 cos(pi x / 4)).
  const double pi = 3.14159265358979323846;
  EXPECT_NEAR(SincInterpKernel8[128][3], (0.5 + 0.5 * std::cos(pi / 8)) * (2.0 / pi), 1e-6);
  EXPECT_FLOAT_EQ(SincInterpKernel8[128][3], SincInterpKernel8[128][4]);
  EXPECT_NEAR(SincInterpKernel8[128][5], (0.5 + 0.5 * std::cos(1.5 * pi / 4)) * std::sin(1.5 * pi) / (1.5 * pi), 1e-6);
  EXPECT_FLOAT_EQ(SincInterpKernel8[128][2], SincInterpKernel8[128][5]);
}

TEST(PitchConversion, FrequencyToNoteAndBack) {
  // The results fit adding a half and truncating toward zero, for the note and again for the
  // cents. 86.1328125 Hz is note 40.7655: 41.2655 gives 41, and the remaining -23.45 cents become
  // -22.95, hence -22 and not -23.
  struct Case { double f; int note, cents; } cases[] = {
      {440.0, 69, 0}, {86.1328125, 41, -22}, {43.06640625, 29, -22}, {46.875, 30, 23},
      {93.75, 42, 23}, {220.0, 57, 0}, {12.303906, 7, 8}};
  for (const Case& c : cases) {
    int16_t n, ct;
    FrequencyToNote(c.f, 220, &n, &ct);
    EXPECT_EQ(n, c.note) << c.f;
    EXPECT_EQ(ct, c.cents) << c.f;
  }
  // No frequency makes the conversion undefined: the note is held at -30000..30000 first.
  const struct { double f; int note, cents; } extremes[] = {
      {0.0, -29999, -99}, {-5.0, -29999, -99}, {std::nan(""), -29999, -99},
      {1e300, 11923, -43},  // 57 + 12 log2(1e300 / 220) = 11922.5648
      {std::numeric_limits<double>::infinity(), 30000, 0}};
  for (const auto& e : extremes) {
    int16_t n = 0, ct = 0;
    FrequencyToNote(e.f, 220, &n, &ct);
    EXPECT_EQ(n, e.note) << e.f;
    EXPECT_EQ(ct, e.cents) << e.f;
  }
  EXPECT_EQ(NoteToFrequency(57, 0, 220), 220.0);
  // 100 cents make a semitone, so note 69 with 100 cents is one semitone above 440 Hz.
  EXPECT_NEAR(NoteToFrequency(69, 100, 220), 440.0 * std::pow(2.0, 1.0 / 12.0), 1e-10);
  EXPECT_NEAR(NoteToFrequency(69, 0, 220), 440.0, 1e-10);
}

TEST(RateTables, TimesAndDecaysAtCommonRates) {
  for (int fs : {44100, 48000, 96000, 22050, 192000}) {
    BuildRateTables(fs);
    SCOPED_TRACE(fs);
    std::vector<int32_t> raw(128);
    for (int k = 0; k < 128; ++k) {
      // Independent closed form: 0.005 fs * 4000^(k / 127).
      const long double e = 0.005L * fs * std::pow(4000.0L, k / 127.0L);
      const int32_t t = int32_t(e);
      EXPECT_EQ(EnvelopeTimeTable[k] % 128, 0) << k;
      // The table may come out one sample lower than this formula. Near a multiple of 128 that
      // moves the raised value a whole step, so both results are accepted.
      EXPECT_GE(EnvelopeTimeTable[k], RaiseTo128(t - 1)) << k;
      EXPECT_LE(EnvelopeTimeTable[k], RaiseTo128(t)) << k;
      raw[k] = t;
      // The per-sample factor that reaches 0.001 after t samples, with t taken before it is raised
      // to a multiple of 128.
      ExpectRel(std::pow(0.001L, 1.0L / t), TimeStepDecayTable[k], 2e-6, "TimeStepDecay", k);
      // Short times grow linearly from 1 ms to 100 ms.
      const long double s = 0.001L * fs + (0.1L - 0.001L) * fs * k / 127.0L;
      EXPECT_NEAR(ShortTimeTable[k], double(s), 1.0) << k;
    }
    for (int k = 0; k < 127; ++k) {
      // Slopes from the times before they were raised.
      EXPECT_NEAR(EnvelopeTimeTable[128 + k], (raw[k + 1] - raw[k]) / 128.0, 1.0) << k;
    }
    EXPECT_EQ(EnvelopeTimeTable[255], 0);
    EXPECT_EQ(ShortTimeTable[255], 0);
    EXPECT_EQ(EnvelopeTimeTable[127], RaiseTo128(20 * fs));
    EXPECT_EQ(ShortTimeTable[0], int32_t(0.001 * fs));
  }
  BuildRateTables(44100);
  // 0.005 * 44100 = 220.5 is cut to 220 and raised to 256. At the other end 882000 becomes 882048,
  // while 960000 at 48000 Hz is already a multiple of 128 and stays.
  EXPECT_EQ(EnvelopeTimeTable[0], 256);
  EXPECT_EQ(EnvelopeTimeTable[127], 882048);
  EXPECT_EQ(ShortTimeTable[0], 44);
  EXPECT_FLOAT_EQ(TimeStepDecayTable[0], float(std::pow(0.001L, 1.0L / 220)));
  BuildRateTables(48000);
  EXPECT_EQ(EnvelopeTimeTable[0], 256);
  EXPECT_EQ(EnvelopeTimeTable[127], 960000);
  BuildRateTables(96000);
  EXPECT_EQ(EnvelopeTimeTable[0], 512);
  EXPECT_EQ(ShortTimeTable[0], 96);
}

TEST(TableBuilders, LinearAndExponentialWithSlopes) {
  // Room for four values and their four slopes; a builder asked for slopes writes twice the count
  // it is given.
  float lin[8];
  BuildLinearTable(lin, 0.0, 3.0, 4, true);
  EXPECT_EQ(lin[0], 0.0f);
  EXPECT_FLOAT_EQ(lin[3], 3.0f);
  EXPECT_FLOAT_EQ(lin[4], 1.0f / 128.0f);
  EXPECT_EQ(lin[7], 0.0f);
  int32_t li[8];
  BuildLinearTableInt(li, 0.0, 1000.0, 4, true);
  // 1000 / 3 = 333.33 is truncated, not rounded.
  EXPECT_EQ(li[1], 333);
  EXPECT_EQ(li[4], 2);  // trunc(333 / 128)
  float ex[8];
  BuildExponentialTable(ex, 1.0, 8.0, 4, true);
  EXPECT_FLOAT_EQ(ex[1], 2.0f);
  EXPECT_FLOAT_EQ(ex[3], 8.0f);
  // Slope 2 of the values 1, 2, 4, 8 sits at index 4 + 2 and covers the step from 4 to 8.
  EXPECT_FLOAT_EQ(ex[6], 4.0f / 128.0f);
  EXPECT_EQ(ex[7], 0.0f);
}
