#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/core/ModulatorTestEngine.h"
#include "osc/CtrlLfo.h"

using namespace qv;
using qvtest::Lcg;

namespace {

// Each test gets a fresh context and LFO; only the tables built for the suite are shared.
class CtrlLfoTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { qvtest::BuildModulatorTables(44100); }

  void SetUp() override {
    lfo.BindParams(eng.GetUnitBlock(kBlockCtrlLfo1));
    // One Render stands for 64 samples, the basis of the block counts below.
    lfo.SetRateScale(64.0f);
    // With these ends a bipolar wave is centred on 8000 and swings by 7000, which is where those
    // numbers in the expectations come from.
    Raw(CtrlLfoWord::StartValue, 1000);
    Raw(CtrlLfoWord::EndValue, 15000);
  }
  void Raw(int word, int raw) { eng.SetRawWord(kBlockCtrlLfo1, word, raw); }
  void Set(int word, int step) { eng.SetWord(kBlockCtrlLfo1, word, step); }
  void Mode(int step) {
    Set(CtrlLfoWord::WaveType, step);
    lfo.SetMode();
  }
  // Pattern p (1 or 2): step s level at step base + 10 s, so every step is told apart.
  void FillPattern(int block, int base) {
    // Levels rise by 3 per step. Over an output range of 0..12700 neighbours lie 300 apart: base
    // 10 gives 1000, 1300, 1600.
    for (int s = 0; s < 32; ++s) eng.SetWord(block, PatternWord::Step1Level + s, base + 3 * s);
  }

  // Declared before the LFO, which takes its address on construction and is destroyed first.
  qvtest::ModulatorTestContext eng;
  CCtrlLfo lfo{44100, nullptr, &eng};
};

TEST_F(CtrlLfoTest, EveryWaveTypeSelectsItsRoutine) {
  const struct {
    int step;
    CCtrlLfo::Routine routine;
  } rows[] = {
      {0, CCtrlLfo::WaveRoutine},          {1, CCtrlLfo::WaveRoutine},
      {2, CCtrlLfo::WaveRoutine},          {3, CCtrlLfo::WaveRoutine},
      {4, CCtrlLfo::SampledWaveRoutine},   {5, CCtrlLfo::SampledWaveRoutine},
      {6, CCtrlLfo::SampledWaveRoutine},   {7, CCtrlLfo::RandomStepRoutine},
      {8, CCtrlLfo::RandomGlideRoutine},   {9, CCtrlLfo::PatternRoutine<false>},
      {10, CCtrlLfo::PatternRoutine<true>}, {11, CCtrlLfo::PatternRoutine<false>},
      {12, CCtrlLfo::PatternRoutine<true>}, {13, CCtrlLfo::InputEnvelopeRoutine},
  };
  for (const auto& r : rows) {
    Mode(r.step);
    EXPECT_EQ(lfo.GetRoutine(), r.routine) << r.step;
    EXPECT_EQ(lfo.GetMode(), r.step);
  }
  // A step past the list is only recorded.
  Mode(14);
  EXPECT_EQ(lfo.GetMode(), 14);
  // Mode 14 leaves the previous routine in place, so this relies on step 13 being the last row
  // above.
  EXPECT_EQ(lfo.GetRoutine(), CCtrlLfo::InputEnvelopeRoutine);
}

TEST_F(CtrlLfoTest, SyncedRandomStepsChangeEveryTwoBeats) {
  // "1/4" at 120 bpm: 2 beats = 44100 samples = 689.06 blocks of 64.
  Set(CtrlLfoWord::SyncToBeat, 1);
  Set(CtrlLfoWord::BeatMultiplier, 3);
  Mode(kCtrlLfoRandomStep);
  // Seeded after Mode, so the first Lcg result belongs to the first Render.
  lfo.SetRandomState(12345);
  uint32_t x = 12345;
  std::vector<float> expected;
  for (int i = 0; i < 3; ++i) {
    x = Lcg(x);
    // The low 15 bits of the generator state, 0..32767, are spread over the 14000 between start
    // and end; the end value itself is not reached.
    expected.push_back(1000.0f + float(x & 0x7fff) * 14000.0f / 32768.0f);
  }
  std::vector<int> changes;
  // Lies outside 1000..15000, so block 0 counts as a change.
  float last = -1.0f;
  for (int b = 0; b < 2000; ++b) {
    const float v = lfo.Render();
    if (v != last) {
      changes.push_back(b);
      ASSERT_LE(changes.size(), 3u);
      EXPECT_FLOAT_EQ(v, expected[changes.size() - 1]) << b;
    }
    last = v;
  }
  // Samples left over at a change carry into the next step: 690 blocks are 44160 samples, 60 too
  // many, so the second step ends at block 1379 (88256 samples, past 88200). Restarting from a
  // full 44100 each time would give 1380.
  EXPECT_EQ(changes, (std::vector<int>{0, 690, 1379}));
}

TEST_F(CtrlLfoTest, RandomGlideMovesInStraightLinesFromTargetToTarget) {
  // "1/16": one beat / 2 = 11025 samples per step; the glide starts from 0.
  Set(CtrlLfoWord::SyncToBeat, 1);
  Set(CtrlLfoWord::BeatMultiplier, 5);
  // Seeded before Mode here, so the draw made by SetMode uses up the first value and the first
  // target is the second one.
  lfo.SetRandomState(99);
  Mode(kCtrlLfoRandomGlide);  // draws one value that nobody uses
  uint32_t x = Lcg(99);
  x = Lcg(x);
  const double t1 = 1000.0 + (x & 0x7fff) * 14000.0 / 32768.0;
  x = Lcg(x);
  const double t2 = 1000.0 + (x & 0x7fff) * 14000.0 / 32768.0;
  EXPECT_EQ(lfo.Render(), 0.0f);
  const double step = t1 * 64.0 / 11025.0;
  // 11025 samples are 172.27 blocks, so block 172 is the last one inside the segment. The
  // tolerance widens with b to allow for rounding that adds up.
  for (int b = 1; b <= 172; ++b) EXPECT_NEAR(lfo.Render(), b * step, 1e-3 * b) << b;
  // Block 173 starts the next segment exactly at the first target.
  EXPECT_FLOAT_EQ(lfo.Render(), float(t1));
  EXPECT_NEAR(lfo.Render(), t1 + (t2 - t1) * 64.0 / 11025.0, 1e-3);
}

TEST_F(CtrlLfoTest, PatternLoopStartAfterLoopEndRepeatsTheLoopStartStep) {
  // One step per block: "1/64" of a 512-sample beat is 64 samples.
  Raw(CtrlLfoWord::StartValue, 0);
  Raw(CtrlLfoWord::EndValue, 12700);
  Set(CtrlLfoWord::SyncToBeat, 1);
  Set(CtrlLfoWord::BeatMultiplier, 7);
  eng.samplesPerBeat() = 512;
  for (int pattern : {1, 2}) {
    const int block = pattern == 1 ? kBlockPattern1 : kBlockPattern2;
    const int base = pattern == 1 ? 10 : 40;
    FillPattern(block, base);
    eng.SetWord(block, PatternWord::LoopStart, 4);  // "5"
    eng.SetWord(block, PatternWord::LoopEnd, 2);    // "3"
    Mode(pattern == 1 ? kCtrlLfoPattern1Step : kCtrlLfoPattern2Step);
    std::vector<int> steps;
    for (int b = 0; b < 6; ++b) {
      // After Render the index still names the step whose level was just returned. Index 4 of
      // pattern 1 is level 10 + 12 = 22, so 2200.
      const float v = lfo.Render();
      steps.push_back(lfo.GetStepIndex() + 1);
      // LinearUnitCurve base k / 127 scaled into 0..12700.
      EXPECT_NEAR(v, (base + 3 * lfo.GetStepIndex()) * 100.0, 0.01) << pattern << " block " << b;
    }
    // After the loop end (step 3) play jumps to the loop start (step 5). That already lies past
    // the end, so each further advance lands on step 5 again. Pattern 2 also begins at step 1, so
    // changing the mode resets the index.
    EXPECT_EQ(steps, (std::vector<int>{1, 2, 3, 5, 5, 5})) << pattern;
  }
}

TEST_F(CtrlLfoTest, PatternLoopWordsAboveTheTableAreClamped) {
  Set(CtrlLfoWord::SyncToBeat, 1);
  Set(CtrlLfoWord::BeatMultiplier, 7);
  eng.samplesPerBeat() = 512;
  FillPattern(kBlockPattern1, 10);
  eng.SetWord(kBlockPattern1, PatternWord::LoopStart, 100);
  eng.SetWord(kBlockPattern1, PatternWord::LoopEnd, 127);
  Mode(kCtrlLfoPattern1Step);
  // At one step per block, 40 blocks run through all 32 steps and then 8 blocks beyond.
  for (int b = 0; b < 40; ++b) {
    lfo.Render();
    ASSERT_GE(lfo.GetStepIndex(), 0);
    ASSERT_LE(lfo.GetStepIndex(), 31) << b;
  }
  EXPECT_EQ(lfo.GetStepIndex(), 31);  // 32 steps, then the (clamped) loop start 32 again
}

TEST_F(CtrlLfoTest, PatternGlideStartsFromTheStartValueAndReachesEachStep) {
  Raw(CtrlLfoWord::StartValue, 0);
  Raw(CtrlLfoWord::EndValue, 12700);
  Set(CtrlLfoWord::SyncToBeat, 1);
  Set(CtrlLfoWord::BeatMultiplier, 6);  // "1/32": a quarter of a 512-sample beat = 128 = 2 blocks
  eng.samplesPerBeat() = 512;
  FillPattern(kBlockPattern1, 10);
  // Keeps the loop from turning back within the four blocks rendered here.
  eng.SetWord(kBlockPattern1, PatternWord::LoopEnd, 31);
  Mode(kCtrlLfoPattern1Glide);
  const double start = 10.0 / 127.0;  // the step 1 level in the curve's own range
  EXPECT_NEAR(lfo.Render(), start, 1e-5);
  // Halfway from 0.079 to 1000, about 500.04, since a step lasts two blocks.
  EXPECT_NEAR(lfo.Render(), start + (1000.0 - start) * 0.5, 1e-3);
  EXPECT_NEAR(lfo.Render(), 1000.0, 1e-3);  // step 1 reached, step 2 (1300) next
  EXPECT_NEAR(lfo.Render(), 1150.0, 1e-3);
}

TEST_F(CtrlLfoTest, SawtoothRisesAndRevSawtoothMirrorsIt) {
  Raw(CtrlLfoWord::StartValue, 0);
  Raw(CtrlLfoWord::EndValue, 16256);
  Set(CtrlLfoWord::Rate, 127);  // 10 Hz: 68.9 blocks per cycle
  std::vector<float> saw, rev;
  for (int mode : {kCtrlLfoSawtooth, kCtrlLfoRevSawtooth}) {
    Set(CtrlLfoWord::WaveType, mode);
    // Both runs must begin at the same phase, or value i of one would not mirror value i of the
    // other.
    lfo.Restart();
    lfo.SetMode();
    for (int b = 0; b < 69; ++b) (mode == kCtrlLfoSawtooth ? saw : rev).push_back(lfo.Render());
  }
  // Mirrored around 8128, each pair adds up to 16256. The sum would also hold with the two shapes
  // swapped, so the checks below settle which one rises.
  for (size_t i = 0; i < saw.size(); ++i) EXPECT_NEAR(saw[i] + rev[i], 16256.0f, 0.01f) << i;
  // Rising: the first quarter lies below the third.
  EXPECT_LT(saw[17], saw[51]);
  EXPECT_LT(saw[5], 8128.0f);
  EXPECT_GT(saw[60], 8128.0f);
}

TEST_F(CtrlLfoTest, RestartPutsTheTriangleAtThreeQuartersOfItsCycle) {
  Mode(kCtrlLfoTriangle);
  lfo.Restart();
  // Restart forgets the mode, so SetMode has to run again before the next Render.
  EXPECT_EQ(lfo.GetMode(), kCtrlLfoNoMode);
  // The phase is a table position in 0..1023 with 16 fraction bits below it; 768 is three quarters
  // of 1024.
  EXPECT_EQ(lfo.GetPhase(), 768 << 16);
  const WaveTableRecord* r = GetWaveTableRecord(kWaveBank1024, 1, 0);
  const double expected = 1000.0 + 7000.0 + 7000.0 * qvtest::CosineRead(r->ReadTable, 768u << 16);
  lfo.SetMode();
  EXPECT_NEAR(lfo.Render(), expected, 0.01);
  // The sampled triangle starts there too.
  Mode(kCtrlLfoTriangleSH);
  lfo.Restart();
  EXPECT_EQ(lfo.GetPhase(), 768 << 16);
  // The stepped modes restart their countdown; the next SetMode starts the mode afresh.
  Mode(kCtrlLfoRandomStep);
  lfo.Render();
  lfo.Restart();
  EXPECT_EQ(lfo.GetCountdown(), 64);
  EXPECT_EQ(lfo.GetPhase(), 0);
}

TEST_F(CtrlLfoTest, TableModesReadTheirFamilyWithTheirSign) {
  const struct { int mode, family; double sign; } rows[] = {
      {kCtrlLfoTriangle, 1, 1.0}, {kCtrlLfoSawtooth, 3, 1.0}, {kCtrlLfoRevSawtooth, 3, -1.0},
      {kCtrlLfoSquare, 2, 1.0}, {kCtrlLfoTriangleSH, 1, 1.0}, {kCtrlLfoSawtoothSH, 3, 1.0},
      {kCtrlLfoRevSawtoothSH, 3, -1.0},
  };
  for (const auto& r : rows) {
    Set(CtrlLfoWord::WaveType, r.mode);
    lfo.Restart();
    lfo.SetMode();
    // A phase inside the first half, where the three shapes differ.
    const uint32_t phase = uint32_t(lfo.GetPhase());
    // Render reads the table at the current phase and advances afterwards, so the phase is fetched
    // before the call.
    const double w = qvtest::CosineRead(GetWaveTableRecord(kWaveBank1024, r.family, 0)->ReadTable, phase);
    EXPECT_NEAR(lfo.Render(), 8000.0 + r.sign * 7000.0 * w, 0.01) << r.mode;
    Set(CtrlLfoWord::Rate, 127);
    // At 10 Hz a block moves the phase by 14.86 table positions, so nine blocks move it by about
    // 134.
    for (int b = 0; b < 9; ++b) lfo.Render();
    const uint32_t later = uint32_t(lfo.GetPhase());
    const double w2 = qvtest::CosineRead(GetWaveTableRecord(kWaveBank1024, r.family, 0)->ReadTable, later);
    // The sampled modes may still hold an earlier value, so the current phase does not predict
    // their output.
    if (r.mode <= kCtrlLfoSquare) {
      EXPECT_NEAR(lfo.Render(), 8000.0 + r.sign * 7000.0 * w2, 0.01) << r.mode;
    }
    Set(CtrlLfoWord::Rate, 64);
  }
}

TEST_F(CtrlLfoTest, SyncedWaveRateFollowsTheRateStep) {
  Set(CtrlLfoWord::SyncToBeat, 1);
  Set(CtrlLfoWord::BeatMultiplier, 4);   // BeatRateTable 1
  Set(CtrlLfoWord::BeatMultiplier2, 1);  // times 2/3
  eng.beatsPerSecond() = 3.0f;
  Mode(kCtrlLfoTriangle);
  // From step 64 up the multiplier is step - 63, so 66 gives 3; below that it is 1 / (65 - step),
  // so 63 gives 1/2 and 0 gives 1/65.
  const struct { int step; double m; } rows[] = {{64, 1.0}, {66, 3.0}, {127, 64.0}, {63, 0.5}, {0, 1.0 / 65.0}};
  for (const auto& r : rows) {
    Set(CtrlLfoWord::Rate, r.step);
    const int32_t before = lfo.GetPhase();
    lfo.Render();
    // The beat words give 1 * 2/3 * 3 = 2 Hz before the multiplier; step 66 makes it 6 Hz.
    const double rate = 1.0 * (2.0 / 3.0) * 3.0 * r.m;
    EXPECT_NEAR(lfo.GetLastRate(), rate, 1e-6 * rate) << r.step;
    // Phase step: trunc(N * 65536 / (44100 / 1024) * rate).
    const int32_t step = int32_t(64.0 * 65536.0 * 1024.0 / 44100.0 * rate);
    // The mask takes the difference modulo one cycle, in case the phase wrapped during the block.
    EXPECT_NEAR(double((lfo.GetPhase() - before) & ((1024 << 16) - 1)), double(step), 2.0) << r.step;
  }
}

TEST_F(CtrlLfoTest, RateScaleFollowsARenegotiatedBlockSize) {
  Set(CtrlLfoWord::Rate, 100);
  Mode(kCtrlLfoTriangle);
  eng.blockSize() = 20;
  lfo.SetBlockSize(25);
  // The scale comes from the engine's block size, 20, not from the 25 passed in.
  EXPECT_EQ(lfo.GetRateScale(), 20.0f);
  const int32_t before = lfo.GetPhase();
  lfo.Render();
  // Unsynced, the rate runs exponentially from 0.1 Hz at step 0 to 10 Hz at step 127; step 100 is
  // about 3.76 Hz.
  const double step = 20.0 * 65536.0 * 1024.0 / 44100.0 * (0.1 * std::pow(100.0, 100.0 / 127.0));
  EXPECT_NEAR(double(lfo.GetPhase() - before), step, step * 1e-5);
}

TEST_F(CtrlLfoTest, SampledWaveAtRateZeroTakesASampleEveryBlockForEver) {
  Set(CtrlLfoWord::Rate, 0);
  Set(CtrlLfoWord::BeatMultiplier, 4);  // 1 beat per second at 120 bpm: 2 Hz
  Mode(kCtrlLfoSawtoothSH);
  const WaveTableRecord* r = GetWaveTableRecord(kWaveBank1024, 3, 0);
  // The phase keeps moving at the beat rate although Rate is 0: about 2.97 table positions per
  // block.
  const uint32_t step = uint32_t(std::nearbyint(2.0 * 64.0 * 65536.0 * 1024.0 / 44100.0));
  uint32_t phase = uint32_t(lfo.GetPhase());
  // Without refilling, a countdown losing 64 per block would stand near -1280000 at the end.
  for (int b = 0; b < 20000; ++b) {
    const float v = lfo.Render();
    if (b < 50) {
      EXPECT_NEAR(v, 1000.0 + 7000.0 + 7000.0 * qvtest::CosineRead(r->ReadTable, phase), 0.02) << b;
    }
    phase = (phase + step) & ((1024u << 16) - 1);
    // The countdown stays bounded however long the LFO runs.
    ASSERT_GE(lfo.GetCountdown(), -64) << b;
  }
}

TEST_F(CtrlLfoTest, AudioInputEnvelopeScalesAndClamps) {
  Mode(kCtrlLfoInputEnvelope);
  // The result is a + e * (b - a), limited to -16383..16383: 1000 + 0.7 * 8000 = 6600. Equal ends
  // ignore the envelope, and a falling range can hit the negative limit.
  const struct { int a, b; float e; float v; } rows[] = {
      {1000, 9000, 0.7f, 6600.0f},     {1000, 9000, 0.0f, 1000.0f},
      {5000, 5000, 0.9f, 5000.0f},     {0, 16256, 100.0f, 16383.0f},
      {16256, 0, 100.0f, -16383.0f},   {0, 16256, 1.0f, 16256.0f},
  };
  for (const auto& r : rows) {
    Raw(CtrlLfoWord::StartValue, r.a);
    Raw(CtrlLfoWord::EndValue, r.b);
    eng.envelopeBlock[0] = r.e;
    EXPECT_FLOAT_EQ(lfo.Render(), r.v) << r.a << " " << r.b << " " << r.e;
  }
}

TEST_F(CtrlLfoTest, BeatMultiplierWordsAboveTheListStayInsideTheTables) {
  Set(CtrlLfoWord::SyncToBeat, 1);
  Set(CtrlLfoWord::BeatMultiplier, 127);
  Set(CtrlLfoWord::BeatMultiplier2, 127);
  Mode(kCtrlLfoRandomStep);
  lfo.Render();
  // Entry 15 (1/16 of a beat) times "divided by 3": 22050 / 16 / 3 = 459.4 samples.
  EXPECT_EQ(lfo.GetCountdown(), 459);
}

}  // namespace
