/*
 * Checks how the EQ routing wires eight bands on two channels into a chosen structure, by building
 * a routing over real units and running it. The fixture owns the units and buffers, and a global
 * table lets a recording kernel find a unit's channel and band from its pointer alone. Two tests
 * swap the stage kernels for that recorder, which leaves both a computed output and a call log.
 * The others keep the real kernels and compare samples or stage pointers. Parameter words are set
 * before a routing is built, and the log is cleared before a counted run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/TestEngineContext.h"
#include "engine/fx/EqTestSupport.h"
#include "fx/EqRouting.h"

using namespace qv;
using qvtest::TestEngineContext;

namespace {

// Recording bands: band b multiplies by its own prime, so the output tells which bands ran in
// which order and whether they wrote or added.
const float kBandGain[kEqBandCount] = {2, 3, 5, 7, 11, 13, 17, 19};
// SetUp refills this for the current fixture. Rig units are not entered here, so Record must not
// be installed on a Rig.
CEqFilter* gUnits[2][kEqBandCount];
struct Call { int channel, band; bool add, buffers; };
std::vector<Call> gCalls;

// An unknown unit gives -1 and leaves *channel untouched; Record uses the result as an index, so
// it needs a registered unit.
int BandOf(CEqFilter* u, int* channel) {
  for (int c = 0; c < 2; ++c)
    for (int b = 0; b < kEqBandCount; ++b)
      if (gUnits[c][b] == u) { *channel = c; return b; }
  return -1;
}

template <bool Add>
void Record(CEqFilter* u, const float* in, float* out) {
  int c = 0;
  const int b = BandOf(u, &c);
  gCalls.push_back({c, b, Add, in != nullptr});
  // The call is logged before this exit, so a band that is run without buffers still counts.
  if (!in || !out) return;
  for (int j = 0; j < u->GetBlockSize(); ++j) out[j] = (Add ? out[j] : 0.0f) + in[j] * kBandGain[b];
}

class EqRoutingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qvtest::BuildEffectTables(44100);
    for (int c = 0; c < 2; ++c)
      for (int b = 0; b < kEqBandCount; ++b) {
        CEqFilter& u = units[c][b];
        u.BindParams(ctx.Block(kBlockEqBand1 + b));
        u.SetBlockSize(kN);
        u.Reset();
        gUnits[c][b] = &u;
      }
  }
  // Bypass is the inverse of the mask bit: 0x0E writes 0 for indices 1 to 3 and 1 for the rest.
  void SetActive(unsigned mask) {
    for (int b = 0; b < kEqBandCount; ++b) ctx.SetStep(kBlockEqBand1 + b, EqBandWord::Bypass, (mask >> b) & 1 ? 0 : 1);
  }
  // The result points into the fixture's units and vectors, so those must not be resized or
  // outlived.
  EqRouting Build(int structure) {
    CEqFilter* ptrs[2][kEqBandCount];
    for (int c = 0; c < 2; ++c)
      for (int b = 0; b < kEqBandCount; ++b) ptrs[c][b] = &units[c][b];
    EqRouting r;
    BuildEqRouting(structure, ptrs, mix.data(), work.data(), sum.data(), kN, &r);
    return r;
  }
  static constexpr int kN = 16;
  TestEngineContext ctx{44100, kN};
  CEqFilter units[2][kEqBandCount];
  // Both channels share one vector: left in the first kN floats, right in the next kN.
  std::vector<float> mix = std::vector<float>(2 * kN), work = std::vector<float>(2 * kN), sum = std::vector<float>(2 * kN);
};

TEST_F(EqRoutingTest, EveryStructureAndBypassPatternWiresTheBands) {
  const unsigned patterns[] = {0xFF, 0x01, 0x00, 0xFE, 0xAA, 0x55, 0x81, 0x0E, 0xF0, 0x80, 0x11, 0x1F};
  for (int structure = 0; structure <= 4; ++structure) {
    for (unsigned active : patterns) {
      SetActive(active);
      EqRouting r = Build(structure);
      // The real kernel's identity tells adding stages from writing ones, so the stereo check
      // below can only test for Record<true> after this swap.
      for (int c = 0; c < 2; ++c)
        for (EqStage& s : r.stages[c]) s.kernel = s.kernel == s.unit->GetAddKernel() ? &Record<true> : &Record<false>;
      // Both units of a band share a row, so the stereo form would run: record the mono ones.
      for (int b = 0; b < kEqBandCount; ++b) {
        EXPECT_EQ(r.stereo[b], r.stages[0][b].kernel == &Record<true> ? units[0][b].GetKernelRow()->stereoAdd
                                                                        : units[0][b].GetKernelRow()->stereoWrite);
        r.stereo[b] = nullptr;
      }
      for (int j = 0; j < kN; ++j) {
        // Different levels per channel make a left/right mix-up show in the output.
        mix[j] = 1.0f;
        mix[kN + j] = 0.5f;
        work[j] = work[kN + j] = sum[j] = sum[kN + j] = -1000.0f;  // stale contents must not leak
      }
      gCalls.clear();
      const float* out = RunEqRouting(r, true);
      ASSERT_EQ(out, r.output[0]);
      const double gains[kEqBandCount] = {kBandGain[0], kBandGain[1], kBandGain[2], kBandGain[3],
                                          kBandGain[4], kBandGain[5], kBandGain[6], kBandGain[7]};
      // For example, kEqFourParFourSer with 0x1F gives (2 + 3 + 5 + 7) * 11 = 187 on the left and
      // 93.5 on the right.
      const double want = qvtest::EqStructureGain(structure, active, gains);
      for (int j = 0; j < kN; ++j) {
        // Exact comparison holds because the largest result, 1 plus the product of all eight
        // primes, is 9699691, below 2^24, and so is exact in a float, as is its half.
        ASSERT_EQ(r.output[0][j], float(want)) << "structure " << structure << " active " << std::hex << active;
        ASSERT_EQ(r.output[1][j], float(want * 0.5)) << "structure " << structure << " active " << std::hex << active;
      }
      // Every band's kernel runs once per channel in band order, with buffers only where routed.
      ASSERT_EQ(gCalls.size(), 16u);
      // The log interleaves channels within a band: entry 5 is the right channel of index 2.
      for (int k = 0; k < 16; ++k) {
        const Call& call = gCalls[size_t(k)];
        EXPECT_EQ(call.channel, k % 2);
        EXPECT_EQ(call.band, k / 2);
        // Index 0 stays routed even when bypassed, except in kEqOnePlusEightSeries, where its bit
        // decides as for the others.
        const bool routed = (structure != kEqOnePlusEightSeries && call.band == 0) || ((active >> call.band) & 1);
        EXPECT_EQ(call.buffers, routed) << "structure " << structure << " band " << call.band;
      }
    }
  }
}

TEST_F(EqRoutingTest, MonoMixRunsTheLeftUnitsOnly) {
  SetActive(0x0F);
  EqRouting r = Build(kEqSeries);
  for (int c = 0; c < 2; ++c)
    for (EqStage& s : r.stages[c]) s.kernel = s.kernel == s.unit->GetAddKernel() ? &Record<true> : &Record<false>;
  for (EqStereoKernel& k : r.stereo) k = nullptr;
  for (int j = 0; j < 2 * kN; ++j) mix[j] = 1.0f;
  gCalls.clear();
  RunEqRouting(r, false);
  ASSERT_EQ(gCalls.size(), 8u);
  for (const Call& c : gCalls) EXPECT_EQ(c.channel, 0);
  gCalls.clear();
  // Advancing calls the kernels of both channels with null input, so no audio is produced.
  AdvanceEqRouting(r, true);
  ASSERT_EQ(gCalls.size(), 16u);
  for (const Call& c : gCalls) EXPECT_FALSE(c.buffers);
}

// Sixteen units and their blocks, bound to the fixture's words.
struct Rig {
  CEqFilter units[2][kEqBandCount];
  std::vector<float> mix = std::vector<float>(2 * 16), work = std::vector<float>(2 * 16), sum = std::vector<float>(2 * 16);
  // Holds raw pointers into this Rig's own units and vectors; a copied Rig would still point at
  // the original.
  EqRouting routing;
  Rig(TestEngineContext& ctx, int structure) {
    CEqFilter* ptrs[2][kEqBandCount];
    for (int c = 0; c < 2; ++c)
      for (int b = 0; b < kEqBandCount; ++b) {
        units[c][b].BindParams(ctx.Block(kBlockEqBand1 + b));
        units[c][b].SetBlockSize(16);
        units[c][b].Reset();
        ptrs[c][b] = &units[c][b];
      }
    BuildEqRouting(structure, ptrs, mix.data(), work.data(), sum.data(), 16, &routing);
  }
};

TEST_F(EqRoutingTest, StereoRunGivesTheBlocksOfLeftThenRight) {
  // Real units, every structure: band by band with the stereo kernels, against all left units
  // then all right units through the mono kernels.
  for (int structure = 0; structure <= 4; ++structure) {
    SetActive(0xB7);
    for (int b = 0; b < kEqBandCount; ++b) {
      // Steps of 5 modulo 23 give the eight bands distinct types: structure 0 yields 0, 5, 10, 15,
      // 20, 2, 7, 12.
      ctx.SetStep(kBlockEqBand1 + b, EqBandWord::Type, (b * 5 + structure) % 23);
      ctx.SetStep(kBlockEqBand1 + b, EqBandWord::Frequency, 30 + 10 * b);
      ctx.SetStep(kBlockEqBand1 + b, EqBandWord::Distortion, b == 3 ? 4 : 0);
    }
    // Separate units keep separate filter state while reading the same parameter words, so the two
    // run orders can be compared over several blocks.
    Rig a(ctx, structure), m(ctx, structure);
    for (int blk = 0; blk < 5; ++blk) {
      for (int j = 0; j < 2 * kN; ++j) a.mix[size_t(j)] = m.mix[size_t(j)] = float(std::sin(0.3 * (j + 40 * blk)) + (j < kN ? 0.0 : 0.25));
      RunEqRouting(a.routing, true);
      for (int c = 0; c < 2; ++c) {
        // The dry block has to be in place before the stages run, since "1 + 8 Series" adds its
        // chain to it; a null target means there is nothing to copy.
        if (m.routing.dryCopyTo[c]) std::copy(m.routing.dryCopyFrom[c], m.routing.dryCopyFrom[c] + kN, m.routing.dryCopyTo[c]);
        for (const EqStage& st : m.routing.stages[c]) st.kernel(st.unit, st.in, st.out);
      }
      for (int c = 0; c < 2; ++c)
        for (int j = 0; j < kN; ++j)
          ASSERT_EQ(a.routing.output[c][j], m.routing.output[c][j]) << structure << " block " << blk << " " << c << " " << j;
    }
  }
}

TEST_F(EqRoutingTest, OnePlusEightSeriesWithEveryBandOffPassesTheDryBlock) {
  SetActive(0x00);
  EqRouting r = Build(kEqOnePlusEightSeries);
  for (int j = 0; j < 2 * kN; ++j) {
    mix[j] = float(j) * 0.37f - 3.0f;
    // Stale values that would show if the dry block were added to the old contents or not copied
    // at all.
    sum[j] = 123.0f;
  }
  RunEqRouting(r, true);
  for (int j = 0; j < kN; ++j) {
    EXPECT_EQ(r.output[0][j], mix[j]);
    EXPECT_EQ(r.output[1][j], mix[kN + j]);
  }
}

TEST_F(EqRoutingTest, ParallelKeepsBandOneWhateverItsBypassWord) {
  SetActive(0x00);  // band 1 "Off (Bypassed)" too
  EqRouting r = Build(kEqParallel);
  EXPECT_EQ(r.stages[0][0].in, mix.data());
  EXPECT_EQ(r.stages[0][0].out, work.data());
  EXPECT_EQ(r.stages[1][0].in, mix.data() + kN);
  EXPECT_EQ(r.stages[0][0].kernel, units[0][0].GetWriteKernel());
  // With the other bands off nothing is left to combine, so the output is the block that the first
  // stage wrote.
  EXPECT_EQ(r.output[0], work.data());
  // A structure step past the list counts as the last structure.
  EqRouting last = Build(9);
  EXPECT_EQ(last.output[0], sum.data());
}

}  // namespace
