/*
 * Checks the low-frequency oscillator behind tremolo, chorus and vibrato against sine values
 * computed in double precision. Each test fills the words of one effect block, binds an LFO to it,
 * resets it and then renders one value, or one stereo pair, per internal block. The expected phase
 * is a whole-number step per block in 16.16 table positions, so both the output and the phase
 * getters can be predicted. Further tests cover tempo sync, sample rate changes, wave selection,
 * bypass and an LFO that was never bound.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fx/EffectLfo.h"
#include "engine/core/TestEngineContext.h"
#include "support/Pi.h"

using namespace qv;
using qvtest::TestEngineContext;

namespace {

using qvtest::kPi;

// 16.16 phase of one cycle of the 1024-sample table.
constexpr double kCycle = 1024.0 * 65536.0;

// Rates run geometrically from 0.1 Hz at step 0 to 10 Hz at step 127.
double RatioHz(int step) { return 0.1 * std::pow(100.0, step / 127.0); }

// Phase step per internal block of N samples for a rate, nearest integer.
uint32_t BlockStep(double hz, int n, int fs) { return uint32_t(std::llround(hz * n * kCycle / fs)); }

// The sine as an LFO reads it at a 16.16 phase: exact sine samples of a 1024-sample cycle,
// crossfaded by a raised cosine of the fraction's top 8 bits.
double SineAt(uint64_t phase) {
  // One cycle is 2^26 phase units: the bits from 16 up are the table index, and of the fraction
  // only the upper 8 bits count. The modulo lets callers pass a phase that has run through many
  // cycles.
  const uint64_t p = phase % uint64_t(kCycle);
  const double i = double(p >> 16);
  const double w = 0.5 - 0.5 * std::cos(kPi * double((p >> 8) & 255) / 256.0);
  return std::sin(2 * kPi * i / 1024.0) * (1.0 - w) + std::sin(2 * kPi * (i + 1.0) / 1024.0) * w;
}

class EffectLfoTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { qvtest::BuildEffectTables(44100); }
  // One test rebuilds the shared tables for other sample rates, so each test begins by building
  // those for 44100 again.
  void SetUp() override { qvtest::BuildEffectTables(44100); }

  // Words of an LFO section: unsynced, sine, no bypass.
  void Configure(int32_t block, int rateStep, int amountStep, int phaseStep, int ratioStep) {
    ctx.SetStep(block, EffectLfoWord::SyncToBeat, 0);
    ctx.SetStep(block, EffectLfoWord::Rate, rateStep);
    ctx.SetStep(block, EffectLfoWord::Amount, amountStep);
    ctx.SetStep(block, EffectLfoWord::WaveType, 0);
    ctx.SetStep(block, EffectLfoWord::PhaseDiff, phaseStep);
    ctx.SetStep(block, EffectLfoWord::FreqRatio, ratioStep);
    // The chorus block has no bypass parameter at this place, so the word is left alone there.
    if (block != kBlockChorus) ctx.SetStep(block, EffectLfoWord::Bypass, 0);
  }

  TestEngineContext ctx{44100, 64};
};

TEST_F(EffectLfoTest, TremoloIsASineAroundOneWithItsRateDepthAndPhaseDifference) {
  struct Case { int rate, amount, phase, ratio; double ratioValue; } cases[] = {
      {100, 127, 32, 64, 1.0},   // right a quarter cycle ahead
      {127, 127, 0, 0, 0.25},    // 10 Hz, right at a quarter of the rate
      {64, 127, 96, 127, 4.0},   // right at four times the rate, three quarters ahead
  };
  for (const Case& c : cases) {
    Configure(kBlockTremolo, c.rate, c.amount, c.phase, c.ratio);
    CEffectLfo lfo(EffectLfoKind::kTremolo, 44100, nullptr, &ctx);
    lfo.BindParams(ctx.Block(kBlockTremolo));
    lfo.Reset();
    const double hz = RatioHz(c.rate);
    const uint64_t stepL = BlockStep(hz, 64, 44100), stepR = BlockStep(hz * c.ratioValue, 64, 44100);
    // Phase steps are 128ths of a cycle, so step 32 gives 2^26 / 4 = 16777216. The highest step,
    // 127, stays just short of a full turn.
    const uint64_t ahead = uint64_t(c.phase) * 1024 * 65536 / 128;
    for (int j = 0; j < 300; ++j) {
      float out[2];
      lfo.RenderStereo(out);
      // The first value is read at phase 0 and the phase moves on afterwards, so block j sits at j
      // steps. Full amount swings the gain between 0.5 and 1.5.
      ASSERT_NEAR(out[0], 1.0 + 0.5 * SineAt(j * stepL), 1e-6) << "rate " << c.rate << " block " << j;
      ASSERT_NEAR(out[1], 1.0 + 0.5 * SineAt(j * stepR + ahead), 1e-6) << "rate " << c.rate << " block " << j;
      // The quantised phase stays on the continuous sine within the interpolation's error.
      const double t = j * 64.0 / 44100.0;
      // The bound is wider here because the raised cosine crossfade strays from a straight line by
      // up to 0.105 of a table step. At the sine's steepest point that is 0.105 * 0.5 * 2 pi /
      // 1024, about 3.2e-4.
      ASSERT_NEAR(out[0], 1.0 + 0.5 * std::sin(2 * kPi * hz * t), 4e-4) << j;
    }
  }
}

TEST_F(EffectLfoTest, HalfCyclePhaseDifferenceMirrorsTheLeftSide) {
  // Phase step 64 is half a cycle and ratio step 64 is equal speed, so the two sides stay opposite
  // in every block.
  Configure(kBlockTremolo, 90, 100, 64, 64);
  CEffectLfo lfo(EffectLfoKind::kTremolo, 44100, nullptr, &ctx);
  lfo.BindParams(ctx.Block(kBlockTremolo));
  lfo.Reset();
  for (int j = 0; j < 200; ++j) {
    float out[2];
    lfo.RenderStereo(out);
    ASSERT_NEAR(out[1] - 1.0f, -(out[0] - 1.0f), 1e-5) << j;
  }
}

TEST_F(EffectLfoTest, BypassedTremoloAndVibratoOutputTheirOffsetExactly) {
  Configure(kBlockTremolo, 127, 127, 17, 64);
  Configure(kBlockVibrato, 127, 127, 0, 64);
  ctx.SetStep(kBlockTremolo, EffectLfoWord::Bypass, 1);
  ctx.SetStep(kBlockVibrato, EffectLfoWord::Bypass, 1);
  CEffectLfo trem(EffectLfoKind::kTremolo, 44100, nullptr, &ctx);
  trem.BindParams(ctx.Block(kBlockTremolo));
  trem.Reset();
  CEffectLfo vib(EffectLfoKind::kVibrato, 44100, nullptr, &ctx);
  vib.BindParams(ctx.Block(kBlockVibrato));
  // Vibrato renders a run of values per call: the block size is their number, and the scale is the
  // count of samples that each value stands for.
  vib.SetBlockSize(8);
  vib.SetScale(64.0f);
  vib.Reset();
  for (int j = 0; j < 50; ++j) {
    float out[2];
    trem.RenderStereo(out);
    // Exact comparison is intended: a bypassed tremolo has to leave the gain at precisely 1,
    // whatever rate and amount are set.
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(out[1], 1.0f);
    float v[8];
    vib.RenderBlock(v);
    for (float x : v) EXPECT_EQ(x, 0.0f);
  }
}

TEST_F(EffectLfoTest, ChorusIsNotSilencedByTheWordAtTheBypassPlace) {
  Configure(kBlockChorus, 127, 127, 0, 64);
  ctx.Block(kBlockChorus)[EffectLfoWord::Bypass] = 128;  // no chorus parameter lives there
  CEffectLfo lfo(EffectLfoKind::kChorus, 44100, nullptr, &ctx);
  lfo.BindParams(ctx.Block(kBlockChorus));
  lfo.Reset();
  int32_t lo = 1 << 30, hi = 0;
  for (int j = 0; j < 100; ++j) {
    int32_t inc[2];
    lfo.RenderStereoInt(inc);
    // The increment is 16.16 fixed point, where 65536 means normal speed. A semitone up adds 65536
    // * (2^(1/12) - 1), about 3897. The output is an integer, hence the tolerance of just over one
    // half.
    const double want = 65536.0 + 65536.0 * (std::pow(2.0, 1.0 / 12.0) - 1.0) * SineAt(j * BlockStep(10.0, 64, 44100));
    ASSERT_NEAR(inc[0], want, 0.51) << j;
    lo = std::min(lo, inc[0]);
    hi = std::max(hi, inc[0]);
  }
  // A full cycle of 10 Hz within 100 blocks reaches a semitone either way.
  EXPECT_NEAR(lo, 65536 - 3897, 2);
  EXPECT_NEAR(hi, 65536 + 3897, 2);
}

TEST_F(EffectLfoTest, SyncedRateFollowsTheBeatAndIgnoresInvalidTempos) {
  // The rate is the product of the first multiplier, the second one and the beats per second.
  // Steps 7 and 1 at 2 beats per second give 8 * 2/3 * 2, about 10.67 Hz.
  struct Case { int mult, mult2; float bps; double hz; } cases[] = {
      {3, 0, 2.0f, 1.0},              // "1/4" times 1 at 120 bpm
      {0, 0, 2.0f, 0.0625 * 2.0},     // "2/1"
      {7, 1, 2.0f, 8.0 * 2.0 / 3.0 * 2.0},
      {6, 2, 1.5f, 4.0 * 3.0 * 1.5},
      {15, 0, 2.0f, 16.0 * 2.0},      // past the list: the table's last entry
  };
  for (const Case& c : cases) {
    Configure(kBlockTremolo, 0, 127, 0, 64);
    ctx.SetStep(kBlockTremolo, EffectLfoWord::SyncToBeat, 1);
    ctx.SetStep(kBlockTremolo, EffectLfoWord::BeatMultiplier, c.mult);
    ctx.SetStep(kBlockTremolo, EffectLfoWord::BeatMultiplier2, c.mult2);
    // The loop below leaves an invalid tempo in the context, so a valid one has to be set before
    // each new LFO is made.
    ctx.SetBeatsPerSecond(c.bps);
    CEffectLfo lfo(EffectLfoKind::kTremolo, 44100, nullptr, &ctx);
    lfo.BindParams(ctx.Block(kBlockTremolo));
    lfo.Reset();
    const uint32_t step = uint32_t(std::llround(c.hz * 64.0 * kCycle / 44100.0));
    float out[2];
    lfo.RenderStereo(out);
    // Reset put the phase at 0, so after one block it equals the step itself.
    EXPECT_EQ(uint32_t(lfo.GetLeftPhase()), step % uint32_t(kCycle)) << c.hz;
    // Tempos of 0, below 0 and NaN leave the last valid tempo in force.
    for (float bad : {0.0f, -3.0f, std::nanf("")}) {
      ctx.SetBeatsPerSecond(bad);
      const uint32_t before = uint32_t(lfo.GetLeftPhase());
      lfo.RenderStereo(out);
      // The cycle is a power of two, so masking the unsigned difference gives the right step even
      // when the phase wrapped in between.
      EXPECT_EQ((uint32_t(lfo.GetLeftPhase()) - before) & (uint32_t(kCycle) - 1), step % uint32_t(kCycle))
          << c.hz << " tempo " << bad;
      EXPECT_TRUE(std::isfinite(out[0]));
    }
  }
}

TEST_F(EffectLfoTest, RatesFollowASampleRateChangeAtTheNextWaveformUpdate) {
  Configure(kBlockChorus, 127, 127, 0, 64);  // 10 Hz
  CEffectLfo lfo(EffectLfoKind::kChorus, 44100, nullptr, &ctx);
  lfo.BindParams(ctx.Block(kBlockChorus));
  lfo.Reset();
  int32_t inc[2];
  for (int fs : {96000, 22050, 44100}) {
    qvtest::BuildEffectTables(fs);
    // The step per block depends on the sample rate: 10 Hz needs 973915 units at 44100 but 447392
    // at 96000. The phase is read after this call, so the difference below is purely the next
    // block's movement.
    lfo.SetWaveform();  // the engine does this every host block
    const uint32_t before = uint32_t(lfo.GetLeftPhase());
    lfo.RenderStereoInt(inc);
    EXPECT_EQ((uint32_t(lfo.GetLeftPhase()) - before) & (uint32_t(kCycle) - 1), BlockStep(10.0, 64, fs)) << fs;
  }
}

TEST_F(EffectLfoTest, VibratoFillsOneValuePerInternalBlockWithATruncatedStep) {
  Configure(kBlockVibrato, 127, 127, 0, 64);
  ctx.SetStep(kBlockVibrato, EffectLfoWord::Amount, 100);  // AmountCurve below 1
  CEffectLfo lfo(EffectLfoKind::kVibrato, 44100, nullptr, &ctx);
  lfo.BindParams(ctx.Block(kBlockVibrato));
  lfo.SetBlockSize(8);
  lfo.SetScale(64.0f);
  lfo.Reset();
  // Step 100 gives 2^(-14 * 27 / 126) = 2^-3, an eighth of the full semitone depth.
  const double amount = std::pow(2.0, -14.0 * (127.0 - 100.0) / 126.0);  // 2^-14 .. 1 over steps 1..127
  // The product is 973915.49, and the fraction is cut off.
  const double step = std::floor(64.0 * kCycle / 44100.0 * 10.0);
  for (int h = 0; h < 20; ++h) {
    float v[8];
    lfo.RenderBlock(v);
    for (int j = 0; j < 8; ++j) {
      // The index h * 8 + j runs on over the calls, so the phase must carry from one RenderBlock
      // to the next. The factor 0.059463095 is 2^(1/12) - 1, one semitone.
      const double want = 0.059463095 * amount * SineAt(uint64_t((h * 8 + j) * step));
      ASSERT_NEAR(v[j], want, 1e-8) << h << "," << j;
    }
  }
  EXPECT_NEAR(lfo.GetLastRate(), 10.0f, 1e-4);
}

TEST_F(EffectLfoTest, WaveTypeSelectsTheFamilyAndKeepsThePhase) {
  Configure(kBlockTremolo, 60, 127, 0, 64);
  CEffectLfo lfo(EffectLfoKind::kTremolo, 44100, nullptr, &ctx);
  lfo.BindParams(ctx.Block(kBlockTremolo));
  lfo.Reset();
  float out[2];
  // Moves the phase away from 0, so that a wave change which restarted it would be noticed.
  for (int j = 0; j < 37; ++j) lfo.RenderStereo(out);
  // Steps 0..3 are the four families; a step past the list reads the last of them.
  for (int wave : {2, 1, 3, 0, 9}) {
    ctx.SetStep(kBlockTremolo, EffectLfoWord::WaveType, wave);
    const uint32_t phase = uint32_t(lfo.GetLeftPhase());
    lfo.SetWaveform();
    EXPECT_EQ(uint32_t(lfo.GetLeftPhase()), phase);
    EXPECT_EQ(lfo.GetWaveformNumber(), wave > 3 ? 3 : wave);
    lfo.RenderStereo(out);
    const float* table = GetWaveTableRecord(kWaveBank1024, wave > 3 ? 3 : wave, 0)->ReadTable;
    const uint32_t i = phase >> 16;
    const double w = 0.5 - 0.5 * std::cos(kPi * ((phase >> 8) & 255) / 256.0);
    // Reading table[i + 1] needs no wrap here: after some forty blocks at 0.88 Hz the phase is
    // only about a twentieth of the way through the cycle.
    const double wave01 = table[i] * (1.0 - w) + table[i + 1] * w;
    EXPECT_NEAR(out[0], 1.0 + 0.5 * wave01, 1e-6) << wave;
  }
  lfo.Reset();
  EXPECT_EQ(lfo.GetLeftPhase(), 0);
  EXPECT_EQ(lfo.GetRightPhase(), 0);
}

// Without BindParams there are no words to read, yet both render calls must give their neutral
// values: a gain of 1 and an increment of 65536, normal speed in 16.16.
TEST_F(EffectLfoTest, AnUnboundLfoOutputsItsOffset) {
  CEffectLfo trem(EffectLfoKind::kTremolo, 44100, nullptr, &ctx);
  CEffectLfo chorus(EffectLfoKind::kChorus, 44100, nullptr, &ctx);
  float g[2];
  int32_t inc[2];
  trem.RenderStereo(g);
  chorus.RenderStereoInt(inc);
  EXPECT_EQ(g[0], 1.0f);
  EXPECT_EQ(g[1], 1.0f);
  EXPECT_EQ(inc[0], 65536);
  EXPECT_EQ(inc[1], 65536);
}

}  // namespace
