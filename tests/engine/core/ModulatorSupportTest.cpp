// The engine pitch offset the oscillators read, and the shared smoothing coefficient.
#include <gtest/gtest.h>

#include <cmath>

#include "ModulatorTestEngine.h"
#include "core/DecayCoeff.h"
#include "core/EngineParams.h"
#include "core/ModulatorMath.h"

#include <vector>

using namespace qv;

TEST(PitchOffset, TuningSpreadAndUnison) {
  BuildLookupTables();
  const struct {
    int master, micro, spread;
    bool unison;
    int unisonIndex, random, note, expected;
  } rows[] = {
      // 16 (master + microtune - 128) + random mod d + index * spread, d = spread/4+1 (unison) or spread/2+1.
      {64, 64, 0, false, 0, 12345, 60, 0},
      {65, 64, 0, false, 0, 12345, 60, 16},     // one cent up
      {64, 63, 0, false, 0, 0, 60, -16},        // the note's microtune, one cent down
      {70, 60, 10, true, 3, 11, 60, 32 + 2 + 30},
      {70, 60, 10, false, 3, 11, 60, 32 + 5 + 30},
      {64, 64, 3, true, 7, 32767, 60, 21},  // d = 1: no random part; index 7 * 3
      {64, 64, 3, false, 1, 32767, 60, 1 + 3},      // d = 2
      {127, 127, 0, false, 0, 0, 60, 16 * 126},
      {0, 0, 0, false, 0, 0, 60, -16 * 128},
  };
  for (const auto& r : rows) {
    qvtest::ModulatorTestContext e;
    e.SetParam(kParamMasterTune, r.master);
    e.SetWord(kBlockMicrotune, r.note, r.micro);
    e.SetParam(kParamTuneSpread, r.spread);
    e.unison() = r.unison;
    EXPECT_EQ(e.GetPitchOffset(r.note, r.unisonIndex, r.random), r.expected)
        << r.master << " " << r.micro << " " << r.spread << " " << r.unison << " " << r.random;
  }
}

TEST(PitchOffset, NotesOutsideTheMicrotuneTableTakeTheNearestNote) {
  qvtest::ModulatorTestContext e;
  e.SetWord(kBlockMicrotune, 0, 60);
  e.SetWord(kBlockMicrotune, 127, 70);
  e.SetWord(kBlockMicrotune, 1, 50);
  const struct { int note, expected; } rows[] = {
      {-1, -64}, {-200, -64}, {0, -64}, {1, -224}, {127, 96}, {128, 96}, {1000, 96}};
  for (const auto& r : rows) EXPECT_EQ(e.GetPitchOffset(r.note, 0, 0), r.expected) << r.note;
}

TEST(DecayCoeff, InterpolatesTheTableByTheFractionWeights) {
  BuildLookupTables();
  const long double c1 = std::pow(0.001L, 1.0L / 128.0L);
  const long double c5 = std::pow(0.001L, 1.0L / (128.0L * 5));
  const long double c6 = std::pow(0.001L, 1.0L / (128.0L * 6));
  const long double c1022 = std::pow(0.001L, 1.0L / (128.0L * 1022));
  const struct { int32_t x; long double expected; } rows[] = {
      {0, 0.5L},
      {-7, 0.5L},
      {64, 0.5L + (c1 - 0.5L) * std::pow(0.001L, 63.0L / 127.0L)},
      {128, c1},
      {5 * 128 + 127, c5 + (c6 - c5)},  // weight 0.001^0 = 1
      {1022 * 128 + 127, c1022 + (std::pow(0.001L, 1.0L / (128.0L * 1023)) - c1022)},
      {1023 * 128, c1022},
      {1023 * 128 + 99, c1022},
      {2000000000, c1022},
  };
  for (const auto& r : rows) EXPECT_NEAR(LookupDecayCoeff(r.x), double(r.expected), 1e-12) << r.x;
  // For long times the factor decays a difference by 60 dB over x steps.
  EXPECT_NEAR(std::pow(LookupDecayCoeff(1280), 1280.0), 0.001, 1e-6);
}

TEST(ModulatorMath, RoundingIsNearestEvenWithinTheLimit) {
  const double nan = std::nan("");
  const struct { double x; int32_t expected; } rows[] = {
      {0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {-2.5, -2}, {2.4999, 2}, {-3.75, -4},
      {1073741823.4, 1073741823}, {1073741824.0, 1073741824}, {5e9, 1073741824}, {-5e9, -1073741824},
      {1e300, 1073741824}, {nan, 0},
  };
  for (const auto& r : rows) EXPECT_EQ(RoundClamped(r.x, kMaxPhaseStep), r.expected) << r.x;
  EXPECT_EQ(TruncClamped(-2.9, kMaxPhaseStep), -2);
  EXPECT_EQ(TruncClamped(nan, kMaxPhaseStep), 0);
  EXPECT_EQ(TruncClamped(-1e20, kMaxPhaseStep), -1073741824);
}

TEST(ModulatorMath, HoldCountdownTakesAStepPerPeriodAndStaysBounded) {
  // A period longer than the block: a step when the countdown reaches 0 or below.
  int32_t c = 64;
  std::vector<int> steps;
  for (int b = 0; b < 12; ++b)
    if (CountdownStep(&c, 64, 150)) steps.push_back(b);
  EXPECT_EQ(steps, (std::vector<int>{0, 3, 5, 8, 10}));
  // Shorter than the block: every block, and the countdown never runs away.
  c = 64;
  for (int b = 0; b < 1000; ++b) {
    EXPECT_TRUE(CountdownStep(&c, 64, 5));
    ASSERT_GE(c, 0);
  }
  EXPECT_EQ(HoldPeriod(0.4), 1);
  EXPECT_EQ(HoldPeriod(-7.0), 1);
  EXPECT_EQ(HoldPeriod(std::nan("")), 1);
  EXPECT_EQ(HoldPeriod(2.5), 2);
  EXPECT_EQ(HoldPeriod(1e12), 1073741824);
}
