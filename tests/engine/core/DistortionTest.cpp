/*
 * Runs the shaping routines held in DistortionTable against closed formulas, against each other
 * and against extreme input. A record carries four routines, mono and stereo in write and add
 * form, and each call passes the record back as the routine's last argument or arguments before
 * the gains. The suite builds the tables once before its first test, since the routines and the
 * direct reads of Table entries depend on them. Most tests go through Mono, which shapes one
 * sample; the stereo tests also follow the gain ramps and the left-then-right output layout.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/Distortion.h"
#include "support/Pi.h"

using namespace qv;

namespace {

class Distortion : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { BuildShaperTables(); }
  // The step must be at least 1, because record 0 has a null MonoWrite. The preset -123 matches no
  // expected value in the case list, so a routine that stored nothing would fail there.
  static float Mono(int step, float x) {
    float y = -123.0f;
    DistortionTable[step].MonoWrite(&x, &y, 1, &DistortionTable[step]);
    return y;
  }
};

using qvtest::kPi;

}  // namespace

TEST_F(Distortion, ClosedFormAndTableShapesAtPointsOfTheTypeList) {
  // A tolerance of 0 demands the exact value. The quantizing steps drop towards zero: at step 16,
  // 0.3 * 32 = 9.6 becomes 9/32, and at step 13, -0.3 gives -0.25 where flooring to quarters would
  // give -0.5. For step 10 at input 5, the last slope is about 0.24994 per unit, so the line from
  // 2 at input 4 reaches about 2.24994, not the true root 2.236.
  struct Case { int step; float x; double want; double tol; } cases[] = {
      {1, 2.5f, 1, 0}, {1, -3, -1, 0}, {1, 0.25f, 0.25, 0},
      {2, -0.5f, 0, 0}, {2, 150, 150, 0},
      {3, 1.5f, 1, 0}, {3, -0.5f, 0, 0}, {3, 0.5f, 0.5, 0},
      {4, -0.75f, 0.75, 0}, {5, -1.5f, 1, 0}, {5, -0.5f, 0.5, 0},
      {6, -3, 9, 0}, {7, -3, 1, 0}, {7, 0.5f, 0.25, 0},
      {8, -3, -9, 0}, {9, -3, -1, 0}, {9, 0.5f, 0.25, 0},
      {10, 2.25f, 1.5, 1e-6}, {10, -1, -1, 1e-6},
      {10, 5, 2 + (std::sqrt(4.00390625) - 2) * 256, 1e-5},  // straight continuation past the table
      {10, -5, -2 - (2 - std::sqrt(3.99609375)) * 256, 1e-5},  // and below it, along the first step
      {11, -3, -1, 0}, {11, 0.25f, 0.5, 1e-6}, {11, 2, 1, 0},
      {12, 1.5f, 1, 0}, {12, 0.5f, std::sin(kPi / 4), 1e-5}, {12, -2, -1, 0},
      {13, 0.2f, 0, 1e-12}, {13, -0.3f, -0.25, 1e-7}, {13, 0.6f, 0.5, 1e-7},
      {14, 0.3f, 0.25, 1e-7}, {15, -0.3f, -0.25, 1e-7}, {16, 0.3f, 9.0 / 32, 1e-7},
      {17, 1, std::tanh(1.0), 1e-5}, {17, -0.5f, std::tanh(-0.5), 1e-5},
      {18, 1, 0.5, 1e-5}, {18, -3, std::atan(-3.0) * 2 / kPi, 1e-5},
  };
  for (const Case& c : cases) EXPECT_NEAR(Mono(c.step, c.x), c.want, c.tol) << c.step << " " << c.x;
}

TEST_F(Distortion, TableContinuesAsStraightLinesOutsideItsRange) {
  for (int step : {10, 17, 18}) {
    const DistortionRecord& r = DistortionTable[step];
    // Both points lie beyond the table's end at 4 and are two units apart, so half their
    // difference is the slope per unit of input.
    const float a = Mono(step, 6), b = Mono(step, 8);
    const float c = Mono(step, -6), d = Mono(step, -8);
    EXPECT_NEAR((b - a) / 2, r.HighSlope, 1e-5) << step;
    EXPECT_NEAR(Mono(step, 4.5f), r.HighValue + 0.5f * r.HighSlope, 1e-5) << step;
    // Entry slopes are per table step. The 2048 steps span -4 to 4, which makes 256 steps per
    // unit, hence the factor.
    EXPECT_NEAR((c - d) / 2, 256.0f * r.Table[0].Slope, 1e-5) << step;  // the first step's slope continues
    EXPECT_EQ(r.LowValue, r.Table[0].Value);
    EXPECT_EQ(r.HighValue, r.Table[2048].Value);
  }
  const DistortionRecord& q = DistortionTable[13];
  EXPECT_EQ(q.HighSlope, 0.0f);
  EXPECT_EQ(q.HighValue, 1.0f);
  EXPECT_EQ(q.LowValue, -1.0f);
}

TEST_F(Distortion, InputJustBelowTheTopReadsTheLastEntryWithZeroSlope) {
  const DistortionRecord& r = DistortionTable[12];
  // With a zero slope the fractional position adds nothing, so the result must equal the entry
  // exactly. The input 1 - 2^-20 fits a float without rounding up to 1.
  EXPECT_EQ(r.Table[512].Slope, 0.0f);
  EXPECT_EQ(Mono(12, 1.0f - 1.0f / 1048576.0f), r.Table[512].Value);
}

TEST_F(Distortion, HalfWaveStereoAlsoLimitsTo100) {
  float x = 150.0f, out[2];
  EXPECT_EQ(Mono(2, 150.0f), 150.0f);
  // Unit gains with zero ramps leave the shaped sample unchanged, so the 100 can only come from
  // the stereo routine's own limit.
  DistortionTable[2].StereoWrite(&x, out, 1, &DistortionTable[2], 1.0f, 0.0f, 1.0f, 0.0f);
  EXPECT_EQ(out[0], 100.0f);
  EXPECT_EQ(out[1], 100.0f);
}

TEST_F(Distortion, StereoGainRampsAndPlanarLayout) {
  const int n = 8;
  std::vector<float> src(n, 0.5f), dst(2 * n);
  // The input 0.5 passes the limiter unchanged, which leaves just the gains visible. The left gain
  // falls by 1/8 after each sample, so the last one uses 1 - 7/8 and gives 0.0625; the right stays
  // at 0.5 * 0.5.
  DistortionTable[1].StereoWrite(src.data(), dst.data(), n, &DistortionTable[1], 1.0f, -1.0f / n, 0.5f, 0.0f);
  for (int i = 0; i < n; ++i) {
    EXPECT_FLOAT_EQ(dst[i], 0.5f * (1.0f - float(i) / n)) << i;
    EXPECT_FLOAT_EQ(dst[n + i], 0.25f) << i;
  }
  EXPECT_FLOAT_EQ(dst[n - 1], 0.5f / n);
}

// Every routine of every step through the same properties.
TEST_F(Distortion, EveryStepMonoMatchesStereoAndAddIsWritePlusPrior) {
  const int n = 64;
  std::vector<float> src(n);
  // The sweep from -5 to about 5 crosses the limits at -1 and 1 and both ends of the wide tables
  // at -4 and 4. The small repeating offset makes the spacing uneven.
  for (int i = 0; i < n; ++i) src[i] = -5.0f + 10.0f * i / (n - 1) + 0.001f * (i % 3);
  for (int step = 1; step < kDistortionRecordCount; ++step) {
    SCOPED_TRACE(step);
    const DistortionRecord& r = DistortionTable[step];
    // This has to stop the test on failure, since the calls below go through these pointers.
    ASSERT_TRUE(r.MonoWrite && r.MonoAdd && r.StereoWrite && r.StereoAdd);
    std::vector<float> mono(n), st(2 * n), prior(2 * n), monoAdd(n), stAdd(2 * n);
    for (int i = 0; i < 2 * n; ++i) prior[i] = 0.1f * float(i % 7) - 0.3f;
    r.MonoWrite(src.data(), mono.data(), n, &r);
    const float gL = 0.75f, dL = 0.01f, gR = 0.25f, dR = -0.002f;
    r.StereoWrite(src.data(), st.data(), n, &r, gL, dL, gR, dR);
    for (int i = 0; i < n; ++i) monoAdd[i] = prior[i];
    stAdd = prior;
    r.MonoAdd(src.data(), monoAdd.data(), n, &r);
    r.StereoAdd(src.data(), stAdd.data(), n, &r, gL, dL, gR, dR);
    // Gains advance after a sample is used: sample 0 has the start gain, and sample 63 has 0.75 +
    // 63 * 0.01 = 1.38 on the left.
    float gl = gL, gr = gR;
    for (int i = 0; i < n; ++i) {
      ASSERT_FLOAT_EQ(st[i], mono[i] * gl) << i;
      ASSERT_FLOAT_EQ(st[n + i], mono[i] * gr) << i;
      ASSERT_FLOAT_EQ(monoAdd[i], prior[i] + mono[i]) << i;
      ASSERT_FLOAT_EQ(stAdd[i], prior[i] + st[i]) << i;
      ASSERT_FLOAT_EQ(stAdd[n + i], prior[n + i] + st[n + i]) << i;
      gl += dL;
      gr += dR;
    }
    // In place, as the filter kernels use it.
    std::vector<float> inplace(2 * n);
    // Only the first half holds input. The left output overwrites it while the right output fills
    // the second half, so a routine must read a sample before storing over it.
    for (int i = 0; i < n; ++i) inplace[i] = src[i];
    r.StereoWrite(inplace.data(), inplace.data(), n, &r, gL, dL, gR, dR);
    for (int i = 0; i < 2 * n; ++i) ASSERT_EQ(inplace[i], st[i]) << i;
  }
}

TEST_F(Distortion, HostileInputsGiveDefinedOutputs) {
  const float inf = std::numeric_limits<float>::infinity();
  const float in[] = {std::nanf(""), inf, -inf, 1e30f, -1e30f, 3e38f, -3e38f, 1e-40f};
  const int n = int(sizeof(in) / sizeof(in[0]));
  for (int step = 1; step < kDistortionRecordCount; ++step) {
    SCOPED_TRACE(step);
    const DistortionRecord& r = DistortionTable[step];
    float out[n], st[2 * n];
    r.MonoWrite(in, out, n, &r);
    r.StereoWrite(in, st, n, &r, 1.0f, 0.0f, 1.0f, 0.0f);
    // Just NaN is ruled out for every step here; finite output is demanded separately, for the
    // steps that continue as lines.
    for (int i = 0; i < n; ++i) {
      EXPECT_FALSE(std::isnan(out[i])) << i;
      EXPECT_FALSE(std::isnan(st[i])) << i;
    }
    EXPECT_EQ(out[0], Mono(step, 0.0f)) << "NaN is shaped as 0";
    if (step >= 11 && step <= 16) {  // bounded table types
      EXPECT_EQ(out[1], 1.0f);
      EXPECT_EQ(out[2], -1.0f);
    }
  }
  // The huge-input clamp keeps the line continuations finite.
  for (int step : {10, 17, 18}) EXPECT_TRUE(std::isfinite(Mono(step, std::numeric_limits<float>::infinity())));
}

TEST_F(Distortion, StepsAbove18BehaveAsAtanSoftClipper) {
  for (int step = 19; step < kDistortionRecordCount; ++step) {
    const DistortionRecord& r = DistortionTable[step];
    const DistortionRecord& a = DistortionTable[18];
    EXPECT_EQ(r.Table, a.Table);
    EXPECT_EQ(r.MonoWrite, a.MonoWrite);
    EXPECT_EQ(r.StereoAdd, a.StereoAdd);
    for (float x : {-6.0f, -0.3f, 0.7f, 5.0f}) EXPECT_EQ(Mono(step, x), Mono(18, x));
  }
  // Out-of-range numbers clamp to the nearest end, and comparing addresses shows that the table's
  // own record is returned. A negative number therefore yields record 0, which has no mono write
  // routine to call.
  EXPECT_EQ(&GetDistortionRecord(40), &DistortionTable[31]);
  EXPECT_EQ(&GetDistortionRecord(-2), &DistortionTable[0]);
  EXPECT_EQ(DistortionTable[0].MonoWrite, nullptr);
}

TEST_F(Distortion, NamedRoutinesAreTheTableEntries) {
  EXPECT_EQ(DistortionTable[1].MonoWrite, ShapeLimiterMonoWrite);
  EXPECT_EQ(DistortionTable[9].StereoAdd, ShapeSignedSquareLimitedStereoAdd);
  EXPECT_EQ(DistortionTable[12].StereoWrite, ShapeTableStereoWrite);
  // Each i / 256 is exact in a float, so plain equality holds.
  for (int i = 0; i < 256; ++i) EXPECT_EQ(FractionTable256[i], float(i) / 256.0f);
}
