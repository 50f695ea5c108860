/*
 * Compares the equaliser filter's kernels with reference responses built from analog prototypes by
 * the bilinear transform. A test sets the words of band 1, takes a freshly reset and selected
 * unit, and runs audio through the kernel pointers the unit hands out. Those pointers take the
 * unit as first argument and carry its state from block to block, so the order of SelectKernels
 * and kernel calls matters throughout. Besides the responses, the tests cover the write, add and
 * stereo forms, coefficient ramps, the cutoff smoother, and the resets on type and bypass changes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/Distortion.h"
#include "engine/fx/EqTestSupport.h"
#include "fx/EqFilter.h"

using namespace qv;
using namespace qvtest;

namespace {

// Gain runs geometrically from 0.25 at step 1 to 4 at step 127, with step 0 sharing the lowest
// value. Step 64 is exactly 0.25 * 16^(63/126) = 1, and step 80 is about 1.422.
long double GainValue(int step) { return step == 0 ? 0.25L : 0.25L * std::pow(16.0L, (step - 1) / 126.0L); }

// The response each type is built to have, for grid point i, resonance step r and gain step gs.
ZFilter Reference(int type, int i, int r, int gs) {
  // The tangent prewarps the cutoff, so the digital filter meets the analog one exactly at that
  // frequency.
  const long double g = std::tan(kPiL * GridHz(i) / 44100.0L);
  const long double q = ResonanceQ(r), G = GainValue(gs);
  const ZFilter lp1 = Bilinear1(g, 0, 1, 1, 1), hp1 = Bilinear1(g, 1, 0, 1, 1), ap1 = Bilinear1(g, 1, -1, 1, 1);
  const ZFilter lp2 = Bilinear(g, 0, 0, 1, 1, 1 / q, 1), hp2 = Bilinear(g, 1, 0, 0, 1, 1 / q, 1);
  const ZFilter bp2 = Bilinear(g, 0, 1 / q, 0, 1, 1 / q, 1), bs2 = Bilinear(g, 1, 0, 1, 1, 1 / q, 1);
  const ZFilter ap2 = Bilinear(g, 1, -1 / q, 1, 1, 1 / q, 1);
  // Gain sits in both stages, so the cascade scales by G squared. The three samples of delay are
  // part of the expected result and match the latency table in the test below.
  auto squared = [&](const ZFilter& f) { return Delay(Cascade(Scale(f, G), Scale(f, G)), 3); };
  switch (type) {
    case 0: return Scale(lp1, G);
    case 1: return Scale(hp1, G);
    case 2: return Delay(Scale(ap1, G), 1);  // G z^-1 (s - 1) / (s + 1)
    // These two add the filtered signal with the bipolar value of the gain step, which is 0 at
    // step 64, whereas types 8, 9 and 12 use G - 1.
    case 3: return DryPlus(lp1, BipolarValue(gs));
    case 4: return DryPlus(hp1, BipolarValue(gs));
    case 5: return Scale(lp2, G);
    case 6: return Scale(hp2, G);
    case 7: return Delay(Scale(ap2, G), 1);
    case 8: return Delay(DryPlus(lp2, G - 1), 1);
    case 9: return Delay(DryPlus(hp2, G - 1), 1);
    case 10: return Scale(bp2, G);
    case 11: return Scale(bs2, G);
    case 12: return Delay(DryPlus(bp2, G - 1), 1);
    case 13: case 21: return squared(lp2);
    case 14: case 22: return squared(hp2);
    case 15: return squared(bp2);
    case 16: return squared(bs2);
    case 17: return Delay(Scale(lp1, G), 1);
    case 18: return Scale(DryPlus(Delay(lp1, 1), -1), G);
    // A high-pass made by taking the one sample late low-pass from the dry input. The dry part
    // arrives at once, so the latency is 0 although type 17, the low-pass itself, has 1.
    case 19: return Delay(Scale(lp2, G), 1);
    default: return Scale(DryPlus(Delay(lp2, 1), -1), G);
  }
}

class EqFilterTest : public ::testing::Test {
 protected:
  void SetUp() override { BuildEffectTables(44100); }
  // A new unit on band 1's words, reset and selected.
  CEqFilter Bound(int blockSize = 64) {
    // Binding comes first, as the later calls depend on the band's words. Selecting last leaves
    // the unit with the kernels of the type set at that moment, so SetBand has to run before this.
    CEqFilter u;
    u.BindParams(ctx.Block(kBlockEqBand1));
    u.SetBlockSize(blockSize);
    u.Reset();
    u.SelectKernels();
    return u;
  }
  CEqFilter& Fresh(int blockSize = 64) {
    // Overwrites the one shared unit, so a reference from an earlier Fresh call now sees the new
    // state. Tests that need two units at once copy the result.
    unit = Bound(blockSize);
    return unit;
  }
  TestEngineContext ctx{44100, 64};
  CEqFilter unit;
};

std::vector<float> Impulse(size_t length, float amplitude = 1.0f) {
  std::vector<float> x(length, 0.0f);
  x[0] = amplitude;
  return x;
}

TEST_F(EqFilterTest, EveryTypeMatchesItsPrototypeWithItsLatency) {
  struct Case { int type, latency; } cases[] = {
      {0, 0}, {1, 0}, {2, 1}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 1}, {8, 1}, {9, 1}, {10, 0}, {11, 0},
      {12, 1}, {13, 3}, {14, 3}, {15, 3}, {16, 3}, {17, 1}, {18, 0}, {19, 1}, {20, 0}, {21, 3}, {22, 3}};
  const int freqStep = 64, resStep = 20, gainStep = 80;
  for (const Case& c : cases) {
    SetBand(ctx, c.type, freqStep, resStep, gainStep);
    // The analog types saturate: a small impulse keeps them in their linear range.
    const float amp = c.type >= 17 && c.type <= 20 ? 1e-3f : 1.0f;
    const std::vector<float> x = Impulse(512, amp);
    const std::vector<float> y = Render(Fresh(), x);
    const std::vector<long double> want = qvtest::Filter(Reference(c.type, FrequencyIndex(freqStep), resStep, gainStep), x);
    // Tracks the first sample that is not exactly zero. The response check alone has a tolerance,
    // while this pins the latency to the sample.
    int first = -1;
    for (size_t n = 0; n < y.size(); ++n) {
      ASSERT_NEAR(y[n], double(want[n]), 3e-6 * amp) << "type " << c.type << " sample " << n;
      if (first < 0 && y[n] != 0.0f) first = int(n);
    }
    EXPECT_EQ(first, c.latency) << "type " << c.type;
  }
}

TEST_F(EqFilterTest, WriteAndAddAgreeAndBlockSizesDoNotChangeTheSignal) {
  std::vector<float> x(640);
  for (size_t n = 0; n < x.size(); ++n) x[n] = float(std::sin(0.05 * n) * 0.3 + ((n * 7919) % 13) * 0.01);
  for (int type = 0; type < kEqTypeCount; ++type) {
    for (int dist : {0, 5, 18}) {
      SetBand(ctx, type, 70, 30, 90, dist);
      const std::vector<float> ref = Render(Fresh(64), x);
      // The add form adds the same signal onto what the output holds.
      Fresh(64);
      std::vector<float> added(x.size());
      // The output starts with values from -2 to 2, so a kernel that overwrites instead of adding
      // shows up at once.
      for (size_t n = 0; n < x.size(); ++n) added[n] = float(n % 5) - 2.0f;
      for (size_t s = 0; s < x.size(); s += 64) unit.GetAddKernel()(&unit, &x[s], &added[s]);
      for (size_t n = 0; n < x.size(); ++n)
        ASSERT_EQ(added[n], (float(n % 5) - 2.0f) + ref[n]) << "type " << type << " dist " << dist << " " << n;
      // All these sizes divide 640, so each run covers the whole signal. The parameters stay fixed
      // within a run, which leaves the per-block smoothing and ramps nothing to move, and the
      // samples can be compared exactly.
      for (int n : {4, 20, 128}) {
        const std::vector<float> y = Render(Fresh(n), x);
        for (size_t k = 0; k < x.size(); ++k)
          ASSERT_EQ(y[k], ref[k]) << "type " << type << " dist " << dist << " N " << n << " " << k;
      }
    }
  }
}

TEST_F(EqFilterTest, StereoKernelsEqualTwoMonoCalls) {
  std::vector<float> xl(64), xr(64);
  for (int j = 0; j < 64; ++j) {
    xl[size_t(j)] = float(std::sin(0.21 * j)) * 2.5f;
    xr[size_t(j)] = float((j * 29) % 11) * 0.1f - 0.5f;
  }
  for (int type = 0; type < kEqTypeCount; ++type) {
    for (int dist : {0, 7}) {
      for (bool add : {false, true}) {
        SetBand(ctx, type, 60, 50, 100, dist);
        CEqFilter l = Fresh(), r = Fresh();
        // The right unit is a block ahead: its state and coefficient history differ.
        std::vector<float> tmp(64);
        r.GetWriteKernel()(&r, xr.data(), tmp.data());
        // The copies are taken after the right unit's extra block, so each mono unit starts with
        // the same state as its stereo partner.
        CEqFilter ml = l, mr = r;
        for (int blk = 0; blk < 3; ++blk) {
          ctx.SetStep(kBlockEqBand1, EqBandWord::Frequency, 60 + 20 * blk);  // the coefficients ramp
          // The different fill values, 1 and -2, reveal both a write kernel that adds and a stereo
          // kernel that mixes up its two outputs.
          std::vector<float> sl(64, 1.0f), sr(64, -2.0f), wl(64, 1.0f), wr(64, -2.0f);
          // The stereo forms are reached through the kernel row of the left unit. Both units are
          // bound to the same band, so that row suits the right one as well.
          const EqKernelPair* row = l.GetKernelRow();
          (add ? row->stereoAdd : row->stereoWrite)(&l, &r, xl.data(), sl.data(), xr.data(), sr.data());
          (add ? ml.GetAddKernel() : ml.GetWriteKernel())(&ml, xl.data(), wl.data());
          (add ? mr.GetAddKernel() : mr.GetWriteKernel())(&mr, xr.data(), wr.data());
          for (int j = 0; j < 64; ++j) {
            ASSERT_EQ(sl[size_t(j)], wl[size_t(j)]) << "type " << type << " dist " << dist << " add " << add << " " << j;
            ASSERT_EQ(sr[size_t(j)], wr[size_t(j)]) << "type " << type << " dist " << dist << " add " << add << " " << j;
          }
        }
      }
    }
  }
}

TEST_F(EqFilterTest, DistortionShapesTheFilteredBlock) {
  std::vector<float> x(256);
  for (size_t n = 0; n < x.size(); ++n) x[n] = float(std::sin(0.11 * n) * 1.7);
  for (int dist : {1, 7, 12, 18, 25}) {
    // Distortion step 0 gives the plain filter output. Running that through the record's own
    // function in blocks of 64 must equal the built-in path, which shows that shaping comes after
    // the filter and its gain.
    SetBand(ctx, 19, 90, 40, 100, 0);
    const std::vector<float> clean = Render(Fresh(), x);
    SetBand(ctx, 19, 90, 40, 100, dist);
    const std::vector<float> shaped = Render(Fresh(), x);
    const DistortionRecord& rec = GetDistortionRecord(dist);
    std::vector<float> want(x.size());
    for (size_t s = 0; s < x.size(); s += 64) rec.MonoWrite(&clean[s], &want[s], 64, &rec);
    for (size_t n = 0; n < x.size(); ++n) ASSERT_EQ(shaped[n], want[n]) << dist << " " << n;
  }
}

TEST_F(EqFilterTest, NeutralGainPassesTheInputExactly) {
  // Gain step 64: the shelves and the peaking type have nothing to add or take away.
  std::vector<float> x(256);
  for (size_t n = 0; n < x.size(); ++n) x[n] = float((n * 37) % 17) - 8.0f;
  // At step 64 the bipolar value is 0 and G - 1 is 0, so the filtered part is multiplied by
  // exactly zero. What remains is the input, late by the type's latency.
  struct Case { int type, delay; } cases[] = {{3, 0}, {4, 0}, {8, 1}, {9, 1}, {12, 1}};
  for (const Case& c : cases) {
    SetBand(ctx, c.type, 50, 60, 64);
    const std::vector<float> y = Render(Fresh(), x);
    for (size_t n = 0; n < x.size(); ++n)
      ASSERT_EQ(y[n], n >= size_t(c.delay) ? x[n - c.delay] : 0.0f) << "type " << c.type << " " << n;
  }
}

TEST_F(EqFilterTest, AnalogTypesStayWithinTheClipForLoudInput) {
  std::vector<float> x(1024);
  for (size_t n = 0; n < x.size(); ++n) x[n] = float(std::sin(0.03 * n) * 400.0);
  // The bounds are 21.33 and 42.67. With gain step 127, a factor of 4, the input peak of 400 would
  // come out near 1600 if nothing limited it.
  struct Case { int type; double bound; } cases[] = {{17, 16.0 * 4 / 3}, {19, 16.0 * 8 / 3}};
  for (const Case& c : cases) {
    SetBand(ctx, c.type, 100, 127, 127);
    const std::vector<float> y = Render(Fresh(), x);
    double peak = 0.0;
    for (float v : y) {
      ASSERT_TRUE(std::isfinite(v));
      peak = std::max(peak, double(std::fabs(v)));
    }
    EXPECT_LE(peak, c.bound * (1 + 1e-6)) << c.type;
    EXPECT_GT(peak, c.bound * 0.5) << c.type;  // it does saturate
  }
}

TEST_F(EqFilterTest, CoefficientsRampAcrossTheBlockInsteadOfStepping) {
  // A low-pass settled on DC outputs its gain; raising the gain between blocks ramps the output.
  SetBand(ctx, 5, 100, 0, 64);
  CEqFilter& u = Fresh(64);
  std::vector<float> ones(64, 1.0f), y(64);
  // Runs long enough for the filter to settle on the constant input, so that later changes in the
  // output come from the gain alone.
  for (int b = 0; b < 400; ++b) u.GetWriteKernel()(&u, ones.data(), y.data());
  EXPECT_NEAR(y[63], 1.0f, 1e-5);
  ctx.SetStep(kBlockEqBand1, EqBandWord::Gain, 80);  // gain from 1 to GainCurve(80)
  u.GetWriteKernel()(&u, ones.data(), y.data());
  const double g1 = double(GainValue(80));
  // The ramp begins at the previous block's coefficients: sample 0 still has gain 1 and each
  // sample adds 0.422 / 64. Sample 63 is one step short of the target, which the next block holds
  // from its first sample.
  for (int j = 0; j < 64; ++j) EXPECT_NEAR(y[j], 1.0 + j * (g1 - 1.0) / 64.0, 2e-5) << j;
  u.GetWriteKernel()(&u, ones.data(), y.data());
  for (int j = 0; j < 64; ++j) EXPECT_NEAR(y[j], g1, 2e-5) << j;
}

TEST_F(EqFilterTest, CutoffSmootherSeedsItselfThenGlides) {
  // Read the smoothed grid point back from the first-order low-pass calculator: a = (g-1)/(g+1).
  auto indexOf = [](float a) {
    // Undoes the coefficient formula: g = (1 + a) / (1 - a), the arctangent gives the frequency,
    // and the logarithm gives its place on a grid of 8191 equal ratios from about 12.3 Hz to 20
    // kHz.
    const long double g = (1.0L + a) / (1.0L - a);
    const long double f = std::atan(g) * 44100.0L / kPiL;
    const long double fMin = 20000.0L / std::exp2(32.0L / 3.0L);
    return std::log(f / fMin) / std::log(20000.0L / fMin) * 8191.0L;
  };
  CEqFilter& u = Fresh();
  float a, b;
  u.ComputeLowpass1Coeffs(3000.0f, 1.0f, &a, &b);  // seeded: no glide
  EXPECT_NEAR(double(indexOf(a)), 3000.0, 0.05);
  // A one-pole at grid point 2048, clocked per block, carries 3000 towards 6000.
  const long double g = std::tan(kPiL * GridHz(2048) / 44100.0L);
  const long double gain = g / (1 + g), fb = (1 - g) / (1 + g);
  // For a constant input x the state settles at x / (1 - fb), which equals x / (2 * gain).
  // Starting there makes the first output 3000 at once, and the next line leaves the state where
  // it is.
  long double st = 3000.0L / (2 * gain);
  st = 3000.0L + fb * st;  // the seeded block's step
  for (int blk = 0; blk < 200; ++blk) {
    const long double s = 6000.0L + fb * st;
    const long double want = (s + st) * gain;
    st = s;
    u.ComputeLowpass1Coeffs(6000.0f, 1.0f, &a, &b);
    // The smoothed cutoff is rounded to the nearest grid point before the coefficients are read,
    // so the model's value is rounded too.
    ASSERT_NEAR(double(indexOf(a)), std::nearbyint(double(want)), 0.05) << blk;
  }
  // The time constant is about (1 + g) / (2 g), some 89 blocks: after 200 most of the way.
  EXPECT_GT(double(indexOf(a)), 5600.0);
  EXPECT_LT(double(indexOf(a)), 5800.0);
}

TEST_F(EqFilterTest, CutoffOutsideTheGridReadsItsEnds) {
  // Cutoffs go to the nearest grid point, so 0.6 reads 1, and are then held between 0 and 8190.
  // NaN must come out as an index as well, and reads 0.
  struct Case { float cutoff; int index; } cases[] = {
      {-50.0f, 0}, {-0.4f, 0}, {0.6f, 1}, {8189.6f, 8190}, {8190.4f, 8190}, {8191.0f, 8190}, {9000.0f, 8190},
      {std::nanf(""), 0}};
  for (const Case& c : cases) {
    // A new unit for each case, because the smoother takes its first cutoff without gliding; a
    // used one would still be on its way from the case before.
    CEqFilter& u = Fresh();
    float a, b;
    u.ComputeHighpass1Coeffs(c.cutoff, 1.0f, &a, &b);
    const long double g = std::tan(kPiL * std::min(GridHz(c.index), 0.49L * 44100.0L) / 44100.0L);
    // With gain 1 the first-order high-pass has the leading coefficient 1 / (1 + g), which is
    // enough to tell which grid point was read.
    EXPECT_NEAR(b, double(1.0L / (1.0L + g)), 1e-6) << c.cutoff;
  }
}

TEST_F(EqFilterTest, TypeChangesAndSwitchingOnResetButSwitchingOffFreezes) {
  std::vector<float> x(64, 0.0f), y(64);
  x[0] = 1.0f;
  std::vector<float> zeros(64, 0.0f);
  SetBand(ctx, 5, 64, 20, 80);
  CEqFilter& u = Fresh();
  const std::vector<float> fresh = Render(u, x);  // the impulse response's first block
  auto afterImpulse = [&]() {
    u.GetWriteKernel()(&u, x.data(), y.data());  // leaves the state ringing
  };
  // The block is rendered before the reference unit is made, so the order is u first, then a newly
  // bound unit on the same words. Exact equality means that nothing of the earlier ringing was
  // left.
  auto firstBlockMatchesFresh = [&](int type) {
    u.GetWriteKernel()(&u, x.data(), y.data());
    SetBand(ctx, type, 64, 20, 80);
    CEqFilter ref = Bound();
    std::vector<float> want(64);
    ref.GetWriteKernel()(&ref, x.data(), want.data());
    for (int j = 0; j < 64; ++j) EXPECT_EQ(y[j], want[j]) << type << " " << j;
  };
  // A type change resets the state: the next block is the new type's fresh response.
  afterImpulse();
  ctx.SetStep(kBlockEqBand1, EqBandWord::Type, 6);
  u.SelectKernels();
  firstBlockMatchesFresh(6);
  // Back again: reset again.
  afterImpulse();
  ctx.SetStep(kBlockEqBand1, EqBandWord::Type, 5);
  u.SelectKernels();
  firstBlockMatchesFresh(5);
  // Off (one impulse block after the last reset): no reset, and with no buffers the state
  // stays frozen.
  ctx.SetStep(kBlockEqBand1, EqBandWord::Bypass, 1);
  u.SelectKernels();
  EXPECT_TRUE(u.IsBypassed());
  // Ten calls without buffers stand for the blocks that pass while the band is off. They must not
  // touch the filter state, or the ringing checked below would have moved on.
  for (int k = 0; k < 10; ++k) u.GetWriteKernel()(&u, nullptr, nullptr);
  // Re-selecting while still off changes nothing either.
  u.SelectKernels();
  u.GetWriteKernel()(&u, zeros.data(), y.data());
  std::vector<float> ringing(64);
  {
    SetBand(ctx, 5, 64, 20, 80);
    CEqFilter ref = Bound();
    std::vector<float> tmp(64);
    ref.GetWriteKernel()(&ref, x.data(), tmp.data());
    // The second block of a single unit's impulse response: the ringing that the frozen unit has
    // to resume.
    ref.GetWriteKernel()(&ref, zeros.data(), ringing.data());
  }
  for (int j = 0; j < 64; ++j) EXPECT_EQ(y[j], ringing[j]) << j;  // went on where it stopped
  // On again: reset.
  ctx.SetStep(kBlockEqBand1, EqBandWord::Bypass, 1);
  // The reset hangs on the change from off to on that SelectKernels sees, so the unit is selected
  // once while off and then again while on.
  u.SelectKernels();
  ctx.SetStep(kBlockEqBand1, EqBandWord::Bypass, 0);
  u.SelectKernels();
  EXPECT_FALSE(u.IsBypassed());
  u.GetWriteKernel()(&u, x.data(), y.data());
  for (int j = 0; j < 64; ++j) EXPECT_EQ(y[j], fresh[j]) << j;
}

TEST_F(EqFilterTest, TypesPastTheListKeepTheKernelsAndDuplicatesShareThem) {
  SetBand(ctx, 9, 64, 20, 80);
  CEqFilter& u = Fresh();
  const EqKernel w = u.GetWriteKernel(), a = u.GetAddKernel();
  // Types from 23 up have no kernels of their own, so those of type 9 stay in force. GetFilterType
  // still reports the raw step, so it must not be used as an index into the kernel table without a
  // check.
  for (int t : {23, 100, 127}) {
    ctx.SetStep(kBlockEqBand1, EqBandWord::Type, t);
    u.SelectKernels();
    EXPECT_EQ(u.GetWriteKernel(), w) << t;
    EXPECT_EQ(u.GetAddKernel(), a) << t;
    EXPECT_EQ(u.GetFilterType(), t);
  }
  ctx.SetStep(kBlockEqBand1, EqBandWord::Type, 21);
  u.SelectKernels();
  // Types 21 and 22 have the same responses as 13 and 14, and the pointers show that they share
  // the same functions.
  EXPECT_EQ(u.GetWriteKernel(), EqKernels[13].write);
  ctx.SetStep(kBlockEqBand1, EqBandWord::Type, 22);
  u.SelectKernels();
  EXPECT_EQ(u.GetAddKernel(), EqKernels[14].add);
  // A distortion step past the list keeps to the table.
  ctx.SetStep(kBlockEqBand1, EqBandWord::Distortion, 127);
  // The return value is the distortion index in force, so step 127 comes back as 31.
  EXPECT_EQ(u.SelectKernels(), 31);
}

TEST_F(EqFilterTest, KernelsAreValidBeforeTheFirstSelection) {
  CEqFilter u;  // nothing bound, nothing selected
  std::vector<float> x(64, 0.5f), y(64, 9.0f);
  u.GetWriteKernel()(&u, x.data(), y.data());
  for (float v : y) EXPECT_TRUE(std::isfinite(v));
  // A call without buffers must be harmless even on a unit that has no parameters bound.
  u.GetAddKernel()(&u, nullptr, nullptr);
  EXPECT_EQ(u.GetFilterType(), 0);
}

TEST_F(EqFilterTest, NoBuffersMovesOnlyTheSmootherAndHistory) {
  // Two units fed the same parameters: one skips blocks without buffers, then both run again.
  SetBand(ctx, 14, 64, 20, 80);
  CEqFilter& u = Fresh();
  std::vector<float> x(64), y(64), z(64);
  for (int j = 0; j < 64; ++j) x[j] = float(j % 3) - 1.0f;
  u.GetWriteKernel()(&u, x.data(), y.data());
  // The copy carries the filter state, smoother and coefficient history of this moment. From here
  // only u passes through the blocks without buffers.
  CEqFilter copy = u;
  for (int k = 0; k < 5; ++k) u.GetWriteKernel()(&u, nullptr, nullptr);
  u.GetWriteKernel()(&u, x.data(), y.data());
  copy.GetWriteKernel()(&copy, x.data(), z.data());
  // The same filter state and coefficients (nothing changed), so the same block.
  for (int j = 0; j < 64; ++j) EXPECT_EQ(y[j], z[j]) << j;
}

}  // namespace
