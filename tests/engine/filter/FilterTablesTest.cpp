/*
 * Checks the filter coefficient tables against closed formulas and figures worked out apart from
 * the builder. Each test calls BuildFilterTables with a sample rate and the frequency of note 57,
 * then reads the published tables directly or through the Lookup functions. The tables belong to
 * the whole process and outlast a test, so a test builds the rate it needs before reading, and one
 * that needs an empty start frees them first. The warp and normalisation tables follow the rate,
 * while the key-to-index map has to come out alike at the rates tried.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "FilterRig.h"
#include "filter/FilterTables.h"
#include "params/LookupTables.h"

using namespace qv;

namespace {

// Independent grid frequency: f_min * 2^((32/3) i / 8191).
using qvtest::GridFrequency;
using qvtest::kPiL;

class FilterTables : public ::testing::Test {
 protected:
  // Runs once, before the first test; neither builder takes a sample rate, so the tests' rate
  // changes don't call for it again.
  static void SetUpTestSuite() {
    BuildLookupTables();
    BuildShaperTables();  // FractionTable256, which the lookups interpolate by
  }
};

}  // namespace

TEST_F(FilterTables, TanWarpFollowsTheGridAtCommonRates) {
  for (int fs : {44100, 48000, 96000}) {
    SCOPED_TRACE(fs);
    BuildFilterTables(fs, 220);
    for (int i : {0, 1, 777, 4096, 8000, 8190, 8191, 8192}) {
      const long double g = std::tan(kPiL * GridFrequency(i) / fs);
      EXPECT_NEAR(TanWarpTable[i], double(g), double(g) * 2e-6) << i;
      // Squaring doubles a relative error, hence twice the tolerance of the line above.
      EXPECT_NEAR(TanWarpSquaredTable[i], double(g * g), double(g * g) * 4e-6) << i;
      EXPECT_NEAR(TanWarpNormTable[i], double(1 / (1 + g)), 2e-6) << i;
    }
    // f_8191 is 20000 Hz.
    EXPECT_NEAR(TanWarpTable[8191], std::tan(3.14159265358979 * 20000.0 / fs), 2e-6 * TanWarpTable[8191]);
  }
  // Literal values, so that a mistake in GridFrequency, which the loop above relies on, would
  // still show.
  BuildFilterTables(44100, 220);
  EXPECT_NEAR(TanWarpTable[0], 0.00087651, 5e-8);
  EXPECT_NEAR(TanWarpTable[8190], 6.7386, 5e-4);
  BuildFilterTables(96000, 220);
  EXPECT_NEAR(TanWarpTable[8190], 0.76639, 5e-5);
}

TEST_F(FilterTables, KeyCutoffIndexIsRateIndependent) {
  for (int fs : {44100, 48000, 96000, 22050}) {
    SCOPED_TRACE(fs);
    BuildFilterTables(fs, 220);
    // The grid starts near 12.3 Hz, about note 7.08, which rounds to 7: no lower note has an entry
    // of its own, so they share index 0. Note 8 begins at 7.5, and with about 64 entries a
    // semitone that is 0.42 * 64 = 27.1, so index 28.
    for (int n = 0; n <= 7; ++n) EXPECT_EQ(KeyCutoffIndexTable[n], 0.0f) << n;
    EXPECT_EQ(KeyCutoffIndexTable[8], 28.0f);
    EXPECT_EQ(KeyCutoffIndexTable[57], 3163.0f);
    EXPECT_EQ(KeyCutoffIndexTable[60], 3355.0f);
    EXPECT_EQ(KeyCutoffIndexTable[69], 3931.0f);
    EXPECT_EQ(KeyCutoffIndexTable[127], 7643.0f);
    // Independently: the first grid index whose rounded note is n.
    for (int n = 9; n < 128; ++n) {
      int first = -1;
      // Stops at the first hit, since first is no longer negative then.
      for (int i = 0; i < 8193 && first < 0; ++i) {
        const long double x = 57.0L + 12.0L * std::log2(GridFrequency(i) / 220.0L);
        if (int(x + 0.5L) >= n) first = i;
      }
      ASSERT_EQ(KeyCutoffIndexTable[n], float(first)) << n;
    }
  }
}

TEST_F(FilterTables, CurvesSemitonesAndRingSmoothers) {
  BuildFilterTables(44100, 220);
  EXPECT_EQ(CutoffIndexCurve[0], 1.0f);
  EXPECT_FLOAT_EQ(CutoffIndexCurve[127], 8191.0f);
  // The second half doesn't continue the curve: entry 128 is the rise per step, 8190 / 127 = 64.5,
  // divided by 128, about 0.504.
  EXPECT_FLOAT_EQ(CutoffIndexCurve[128], 8190.0f / 127.0f / 128.0f);
  EXPECT_EQ(CutoffIndexCurve[255], 0.0f);
  EXPECT_FLOAT_EQ(ResonanceCurve[0], 0.5f);
  EXPECT_NEAR(ResonanceCurve[127], 100.0, 1e-4);
  EXPECT_NEAR(ResonanceCurve[64], 0.5 * std::pow(200.0, 64.0 / 127.0), 1e-5);
  EXPECT_NEAR(SemitoneFrequencyTable[0], 12.30392, 1e-4);
  EXPECT_NEAR(SemitoneFrequencyTable[127], 18877.5, 0.1);

  // The formula has no usable value at these two: at 0 the tangent's argument is pi/2, and at 12 g
  // is 1, so B is 0 and its logarithm infinite. Entry 24 is regular: B = 0.4142, 7 / 0.8814 =
  // 7.94, so 8.
  EXPECT_EQ(RingSmootherWarmupTable[0], 0);
  EXPECT_EQ(RingSmootherWarmupTable[12], 0);
  EXPECT_EQ(RingSmootherWarmupTable[24], 8);
  const double g24 = std::tan(3.14159265358979 / 8);
  EXPECT_NEAR(RingSmootherGainTable[24], g24 / (1 + g24), 1e-6);
  EXPECT_NEAR(RingSmootherFeedbackTable[24], (1 - g24) / (1 + g24), 1e-6);
  EXPECT_NEAR(RingSmootherFeedbackTable[12], 0.0, 1e-7);
  // Warm-up blocks, worked out by hand: g = tan(pi/2 2^(-j/12)) and B = (1 - g) / (1 + g) in
  // single precision, then the nearest integer of -7 / ln|B|.
  const struct { int j; int32_t blocks; } warmup[] = {{1, 39}, {11, 2}, {13, 2}, {24, 8}, {60, 71}, {127, 3419}};
  for (const auto& w : warmup) EXPECT_EQ(RingSmootherWarmupTable[w.j], w.blocks) << w.j;
}

TEST_F(FilterTables, BiquadNormalisation) {
  BuildFilterTables(48000, 220);
  for (int i : {0, 100, 4000, 8191}) {
    const double g = TanWarpTable[i];
    // The same formula as for row 127 below, with r = 0.5: g + 0.5 (1 + g * g) is (1 + g)^2 / 2.
    EXPECT_NEAR(BiquadNormTables[0][i], 2.0 / ((1 + g) * (1 + g)), 2e-6 * BiquadNormTables[0][i]) << i;
    const double r = ResonanceCurve[127];
    EXPECT_NEAR(BiquadNormTables[127][i], 1.0 / (g + r * (1 + g * g)), 2e-6 * BiquadNormTables[127][i]) << i;
  }
}

TEST_F(FilterTables, CutoffIndexLookupsClampAndInterpolate) {
  BuildFilterTables(44100, 220);
  const float* T = TanWarpTable;
  EXPECT_EQ(LookupTanWarp(-3.0f), T[0]);
  EXPECT_EQ(LookupTanWarp(8190.0f), T[8190]);
  // The index is held at 8190, so even an exact 8191 reads entry 8190, and interpolation has a
  // neighbour above it.
  EXPECT_EQ(LookupTanWarp(8191.0f), T[8190]);
  EXPECT_EQ(LookupTanWarp(1e30f), T[8190]);
  EXPECT_EQ(LookupTanWarp(-1e30f), T[0]);
  // NaN fails every ordered comparison, so the clamp must be written to send it to the bottom
  // before it becomes an array index.
  EXPECT_EQ(LookupTanWarp(std::nanf("")), T[0]);
  EXPECT_FLOAT_EQ(LookupTanWarp(100.5f), T[100] + (T[101] - T[100]) * 0.5f);
  // 1/256 steps, nearest with ties to even: 100 + 1.5/256 rounds to 100 + 2/256.
  EXPECT_FLOAT_EQ(LookupTanWarp(100.0f + 1.5f / 256.0f), T[100] + (T[101] - T[100]) * (2.0f / 256.0f));
  float g, v;
  LookupCutoffCoefficients(2000.25f, BiquadNormTables[5], &g, &v);
  EXPECT_FLOAT_EQ(g, T[2000] + (T[2001] - T[2000]) * 0.25f);
  EXPECT_FLOAT_EQ(v, BiquadNormTables[5][2000] + (BiquadNormTables[5][2001] - BiquadNormTables[5][2000]) * 0.25f);
  // Both outputs must clamp to the same entry, or g and its norm would belong to different
  // cutoffs.
  LookupCutoffCoefficientPair(9000.0f, &g, &v);
  EXPECT_EQ(g, T[8190]);
  EXPECT_EQ(v, TanWarpNormTable[8190]);
}

TEST_F(FilterTables, EveryRateGivesFinitePositiveTablesAndSameRateRebuildsIdentically) {
  std::vector<int> rates;
  for (int fs = 22050; fs <= 192000; fs += 4410) rates.push_back(fs);
  // At 40000 Hz the grid's top, 20000 Hz, falls exactly on half the rate, where the tangent has
  // its pole; 40036 and 40853 lie just above that.
  for (int fs : {32000, 40000, 40036, 40853, 44100, 48000, 88200, 96000, 176400, 192000}) rates.push_back(fs);
  for (int k = int(rates.size()) - 1; k >= 0; --k) rates.push_back(rates[k]);  // and back down
  for (int fs : rates) {
    SCOPED_TRACE(fs);
    FreeFilterTables();  // one set per rate is kept: bound the memory of this sweep
    BuildFilterTables(fs, 220);
    for (int i = 0; i < kCutoffGridSize; ++i) {
      ASSERT_TRUE(std::isfinite(TanWarpTable[i]) && TanWarpTable[i] > 0.0f) << i;
      ASSERT_TRUE(std::isfinite(TanWarpSquaredTable[i]) && TanWarpNormTable[i] > 0.0f) << i;
      if (i > 0) {
        // Equal neighbours are allowed. At 22050 Hz much of the grid's top lies beyond half the
        // rate, where a plain tangent would turn negative, so the table can't simply follow it
        // there.
        ASSERT_GE(TanWarpTable[i], TanWarpTable[i - 1]) << i;
      }
    }
    for (int k = 0; k < kResonanceSteps; k += 9) {
      for (int i = 0; i < kBiquadNormTableSize; i += 7) {
        ASSERT_TRUE(std::isfinite(BiquadNormTables[k][i]) && BiquadNormTables[k][i] > 0.0f) << k << " " << i;
      }
    }
  }
  BuildFilterTables(48000, 220);
  const float* t = TanWarpTable;
  std::vector<float> first(t, t + kCutoffGridSize);
  std::vector<float> norm(BiquadNormTables[77], BiquadNormTables[77] + kBiquadNormTableSize);
  BuildFilterTables(48000, 220);
  EXPECT_EQ(0, std::memcmp(first.data(), TanWarpTable, sizeof(float) * kCutoffGridSize));
  EXPECT_EQ(0, std::memcmp(norm.data(), BiquadNormTables[77], sizeof(float) * kBiquadNormTableSize));
}

// A rate change publishes tables built aside: the old ones stay whole and readable, and a rate
// met before comes back without a rebuild. Before any build and after teardown the tables read
// as zeros, never as released memory.
TEST_F(FilterTables, RateChangesPublishWholeTablesAndReleaseOnlyAtTeardown) {
  // Earlier tests may have left tables behind; this brings back the unbuilt state.
  FreeFilterTables();
  EXPECT_EQ(TanWarpTable[100], 0.0f);
  ASSERT_NE(BiquadNormTables[127], nullptr);
  EXPECT_EQ(BiquadNormTables[127][8191], 0.0f);
  FreeFilterTables();  // no double free
  BuildFilterTables(44100, 220);
  // Raw pointers into the 44100 Hz set, kept across the rate changes below; they stay valid only
  // until FreeFilterTables.
  const float* warp44 = TanWarpTable;
  const float* norm44 = BiquadNormTables[10];
  const std::vector<float> copy44(warp44, warp44 + kCutoffGridSize);
  BuildFilterTables(96000, 220);
  EXPECT_NE(TanWarpTable.Get(), warp44);
  EXPECT_NE(BiquadNormTables[10], norm44);
  EXPECT_EQ(0, std::memcmp(copy44.data(), warp44, sizeof(float) * kCutoffGridSize)) << "old tables left whole";
  EXPECT_GT(norm44[8191], 0.0f);
  BuildFilterTables(44100, 220);
  // The same address, not just equal contents, shows that the kept set was published again.
  EXPECT_EQ(TanWarpTable.Get(), warp44);
  EXPECT_EQ(BiquadNormTables[10], norm44);
  EXPECT_GT(BiquadNormTables[127][8191], 0.0f);
}
