#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/DspPrimitives.h"

using namespace qv;

TEST(DspPrimitives, RingReadWrapsToTheStartAfterTheLastGroup) {
  alignas(16) float ring[16];
  for (int i = 0; i < 16; ++i) ring[i] = float(i + 1);
  float dst[8];
  int32_t pos = 12;
  ReadRingScaled(ring, dst, &pos, 15, 8, 2.0f);
  const float want[8] = {26, 28, 30, 32, 2, 4, 6, 8};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(dst[i], want[i]) << i;
  EXPECT_EQ(pos, 4);

  ReadRingScaledAdd(ring, dst, &pos, 15, 8, 1.0f);  // 5..12 added
  for (int i = 0; i < 8; ++i) EXPECT_EQ(dst[i], want[i] + float(5 + i)) << i;
  EXPECT_EQ(pos, 12);
}

TEST(DspPrimitives, RingReadAddWithZeroGainOnlyAdvances) {
  alignas(16) float ring[128];
  for (float& v : ring) v = std::nanf("");  // would poison dst if read
  float dst[64];
  for (int i = 0; i < 64; ++i) dst[i] = float(i);
  int32_t pos = 100;
  ReadRingScaledAdd(ring, dst, &pos, 127, 64, 0.0f);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(dst[i], float(i));
  EXPECT_EQ(pos, (100 + 64) & 127);
}

TEST(DspPrimitives, AllocateAlignedGivesA64ByteBoundaryInsideTheBlock) {
  for (int32_t count : {10, 1, 0, 1000}) {
    void* raw = nullptr;
    void* p = AllocateAligned(count, &raw, 4);
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u);
    const char* r = static_cast<const char*>(raw);
    const char* q = static_cast<const char*>(p);
    EXPECT_GE(q, r);
    EXPECT_LE(q + count * 4, r + count * 4 + 64);
    // The usable bytes are writable (ASan checks the bounds).
    for (int32_t i = 0; i < count * 4; ++i) static_cast<char*>(p)[i] = char(i);
    FreeAligned(raw);
  }
}

TEST(DspPrimitives, CurveLookupInterpolatesAndGuardsTheWord) {
  float curve[256];
  for (int i = 0; i < 128; ++i) curve[i] = float(i * 10);
  for (int i = 0; i < 128; ++i) curve[128 + i] = i < 127 ? 10.0f / 128.0f : 0.0f;
  EXPECT_EQ(LookupParamCurve(16256, curve), curve[127]);
  EXPECT_DOUBLE_EQ(LookupParamCurve(129, curve), double(curve[1]) + curve[129]);
  EXPECT_DOUBLE_EQ(LookupParamCurve(64 * 128 + 64, curve), 640.0 + 64 * (10.0 / 128.0));
  // Words from outside the parameter range read the ends, never outside the curve.
  EXPECT_EQ(LookupParamCurve(-1, curve), curve[0]);
  EXPECT_EQ(LookupParamCurve(-32768, curve), curve[0]);
  EXPECT_EQ(LookupParamCurve(32767, curve), curve[127]);
}

TEST(DspPrimitives, TableSlopesCarryTheTinyOffsetAndLeaveTheLastSlope) {
  // Five slopes: one group of four, then one more; the sixth pair's slope is not touched.
  TablePair p[6] = {{0, -7}, {1, -7}, {1, -7}, {3, -7}, {6, -7}, {10, -7}};
  ComputeTableSlopes(p, 0.5f, 5);
  const float want[5] = {0.5f, 5e-19f, 1.0f, 1.5f, 2.0f};  // equal neighbours give 1e-18 * scale
  for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(p[i].Slope, want[i]) << i;
  EXPECT_GT(p[1].Slope, 0.0f);
  EXPECT_EQ(p[5].Slope, -7.0f);
}

TEST(DspPrimitives, OnePoleCoefficients) {
  float b0, a1;
  ComputeOnePoleLowpassCoeffs(1.0f, 0.8f, &b0, &a1);
  EXPECT_FLOAT_EQ(b0, 0.4f);
  EXPECT_EQ(a1, 0.0f);
  ComputeOnePoleLowpassCoeffs(0.5f, 2.0f, &b0, &a1);
  EXPECT_FLOAT_EQ(b0, 2.0f / 3.0f);
  EXPECT_FLOAT_EQ(a1, 1.0f / 3.0f);
  double bd;
  ComputeOnePoleLowpassCoeffsDouble(0.25f, 1.0f, &bd, &a1);
  EXPECT_DOUBLE_EQ(bd, 0.2);
  EXPECT_FLOAT_EQ(a1, 0.6f);
  ComputeOnePoleHighpassCoeffs(0.25f, 1.0f, &b0, &a1);
  EXPECT_FLOAT_EQ(b0, 0.8f);
  EXPECT_FLOAT_EQ(a1, 0.6f);
  // A tiny g gives a pole close to 1 and a small gain: a slow smoother.
  ComputeOnePoleLowpassCoeffs(1e-4f, 1.0f, &b0, &a1);
  EXPECT_NEAR(a1, 0.9998, 1e-6);
  EXPECT_NEAR(b0, 1e-4, 1e-7);
}

TEST(DspPrimitives, HighPassSettlesOnConstantInputAndLagsOneSample) {
  HighPassState st{0.0, 0.0};
  std::vector<float> in(400, 1.0f), out(400);
  HighPassBlock(in.data(), out.data(), 400, 0.9f, 0.95f, &st);
  EXPECT_EQ(out[0], 0.0f);
  EXPECT_NEAR(out[1], 0.95, 1e-6);
  EXPECT_NEAR(out[399], 0.0, 1e-6);
}

TEST(DspPrimitives, BandPassImpulseStartsAfterTwoSamples) {
  BandPassState s1{0, 0}, s2{0, 0};
  float in[512] = {1.0f}, out[512];
  const float a = 0.9f, b = 0.3f, c = 0.8f, d = 0.7f;
  BandPassBlock(in, out, 512, a, b, c, d, &s1, &s2);
  EXPECT_EQ(out[0], 0.0f);
  EXPECT_EQ(out[1], 0.0f);
  EXPECT_FLOAT_EQ(out[2], d * b);  // f: 0 -> b * (0 + 1)
  // A constant input gives no output once settled (the output differences the second stage).
  BandPassState t1{0, 0}, t2{0, 0};
  std::vector<float> ones(2000, 1.0f), o2(2000);
  BandPassBlock(ones.data(), o2.data(), 2000, a, b, c, d, &t1, &t2);
  EXPECT_NEAR(o2[1999], 0.0, 1e-5);
}

TEST(DspPrimitives, NestedAllpassKeepsImpulseEnergy) {
  std::vector<float> ringA(1024, 0.0f), ringB(1024, 0.0f);
  NestedAllpassState st{0, (0 - 37) & 1023, (0 - 11) & 1023, ringA.data(), ringB.data(), 0.5f, 0.3f};
  std::vector<float> in(8192, 0.0f), out(8192);
  in[0] = 1.0f;
  // In blocks, so the positions must carry over between calls.
  for (int i = 0; i < 8192; i += 64) NestedAllpassBlock(&in[i], &out[i], &st, 64);
  EXPECT_FLOAT_EQ(out[0], -0.5f);  // -a * x
  for (int i = 1; i < 37; ++i) EXPECT_EQ(out[i], 0.0f) << i;
  EXPECT_NE(out[37], 0.0f);  // ring A returns its input write - readA samples later
  double energy = 0;
  for (float v : out) energy += double(v) * v;
  EXPECT_NEAR(energy, 1.0, 1e-4);
  EXPECT_EQ(st.WritePos, 8192 & 1023);
}

TEST(DspPrimitives, DampedCombDelayAndFeedback) {
  const int D = 10;
  std::vector<float> ring(64, 0.0f);
  DampedCombState st{0, (0 + 1 - D) & 63, ring.data(), 63, 0.0, 0.5, 0.0f};
  std::vector<float> in(64, 0.0f), out(64);
  in[0] = 1.0f;
  DampedCombBlock(in.data(), out.data(), &st, 64);
  for (int i = 0; i < D; ++i) EXPECT_EQ(out[i], 0.0f) << i;
  EXPECT_FLOAT_EQ(out[D], 0.5f);      // c * (s + d), the loop's one-pole with k = 0: (1 + z^-1)
  EXPECT_FLOAT_EQ(out[D + 1], 0.5f);
  EXPECT_FLOAT_EQ(out[2 * D], 0.25f); // back round the loop
  EXPECT_FLOAT_EQ(out[2 * D + 1], 0.5f);  // 0.25 + 0.25 of the second tap

  // Add form: write + prior contents, same state evolution.
  std::vector<float> ring2(64, 0.0f);
  DampedCombState st2{0, (0 + 1 - D) & 63, ring2.data(), 63, 0.0, 0.5, 0.0f};
  std::vector<float> prior(64), added(64);
  for (int i = 0; i < 64; ++i) prior[i] = added[i] = float(i) * 0.01f;
  DampedCombBlockAdd(in.data(), added.data(), &st2, 64);
  for (int i = 0; i < 64; ++i) EXPECT_FLOAT_EQ(added[i], prior[i] + out[i]) << i;
  EXPECT_EQ(st2.WritePos, st.WritePos);
  EXPECT_EQ(st2.ReadPos, st.ReadPos);
}

TEST(DspPrimitives, DampedCombWithLowpassLoopDecays) {
  // Loop coefficients from the one-pole formula: feedback 0.7 through a low-pass.
  double c;
  float k;
  ComputeOnePoleLowpassCoeffsDouble(0.3f, 0.7f, &c, &k);
  std::vector<float> ring(256, 0.0f);
  DampedCombState st{0, (1 - 50) & 255, ring.data(), 255, 0.0, c, k};
  std::vector<float> in(4096, 0.0f), out(4096);
  in[0] = 1.0f;
  DampedCombBlock(in.data(), out.data(), &st, 4096);
  float early = 0, late = 0;
  for (int i = 0; i < 200; ++i) early = std::fmax(early, std::fabs(out[i]));
  for (int i = 3500; i < 4096; ++i) late = std::fmax(late, std::fabs(out[i]));
  EXPECT_GT(early, 0.1f);
  EXPECT_LT(late, early * 1e-3f);
  for (float v : out) ASSERT_TRUE(std::isfinite(v));
}
