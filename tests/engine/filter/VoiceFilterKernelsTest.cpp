// Properties every one of the 184 kernels shares, swept through SelectRenderKernels, and the
// bounds of the saturating types.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

#include "FilterRig.h"

using namespace qv;
using namespace qvtest;

namespace {

struct Cell {
  int type;
  bool stereo;
  bool mod;
  int path = kVoiceLanesOff;  // how the cell's rigs render (FilterSimdPaths)
};

// Every kernel of every sample-loop path this processor runs.
std::vector<Cell> AllCells() {
  std::vector<Cell> cells;
  for (int path : FilterSimdPaths()) {
    for (int t = 0; t < kFilterTypeCount; ++t) {
      for (bool s : {false, true}) {
        for (bool m : {false, true}) cells.push_back(Cell{t, s, m, path});
      }
    }
  }
  return cells;
}

std::string Name(const Cell& c) {
  return "type " + std::to_string(c.type) + (c.stereo ? " stereo" : " mono") + (c.mod ? " modulated" : "") + " " +
         FilterSimdPathName(c.path);
}

class VoiceFilterKernels : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { BuildFilterTestTables(44100); }
  void TearDown() override { BuildFilterTables(44100, 220); }
};

// A distinct audio block per block number.
void FillAudio(FilterRig& rig, int block, float amp = 0.5f) {
  const Sig x = Noise(size_t(rig.blockSize), amp, 1000u + uint32_t(block));
  for (int i = 0; i < rig.blockSize; ++i) rig.audio[i] = float(x[size_t(i)]);
  for (int i = 0; i < rig.blockSize; ++i) rig.mod[i] = 0.6f + 0.4f * float(i) / float(rig.blockSize);
}

// Parameters that move from block to block, so that every ramp runs.
void MoveParameters(FilterRig& rig, int block) {
  rig.Set(FilterWord::Cutoff, 40 + 17 * block);
  rig.Set(FilterWord::Gain, 50 + 11 * block);
  rig.Set(FilterWord::Resonance, 30 + 9 * block);
  rig.Set(FilterWord::Pan, 20 + 31 * block);
  rig.Set(FilterWord::KeySync, 30 * block);
  rig.env[0] = 300.0f * float(block);
}

bool AllFinite(const float* p, int n) {
  for (int i = 0; i < n; ++i) {
    if (!std::isfinite(p[i])) return false;
  }
  return true;
}

}  // namespace

TEST_F(VoiceFilterKernels, IdleWritesSilenceAndAddTouchesNothing) {
  for (const Cell& c : AllCells()) {
    for (int distortion : {0, 9}) {
      SCOPED_TRACE(Name(c) + " distortion " + std::to_string(distortion));
      FilterSimdPathScope path(c.path);
      FilterRig rig(64);
      rig.Start(c.type, c.stereo, c.mod, 60, 100, distortion);
      FillAudio(rig, 0);
      rig.Render();
      rig.filter.Stop(false);
      const double s1 = rig.filter.Section1State[0], o1 = rig.filter.OnePoleState[0];
      const float prevCutoff = rig.filter.PrevCutoffIndex, prevPan = rig.filter.PrevPan;
      const float prevCoeff = rig.filter.PrevCoeffs[0], key = rig.filter.KeyTrackIndex;
      const int channels = rig.Channels();

      for (float& v : rig.out) v = 7.5f;
      rig.Render(true);
      for (int i = 0; i < 512; ++i) ASSERT_EQ(rig.out[i], 7.5f) << i;
      rig.Render(false);
      for (int i = 0; i < 512; ++i) ASSERT_EQ(rig.out[i], i < 64 * channels ? 0.0f : 7.5f) << i;

      EXPECT_EQ(rig.filter.Section1State[0], s1);
      EXPECT_EQ(rig.filter.OnePoleState[0], o1);
      EXPECT_EQ(rig.filter.PrevCutoffIndex, prevCutoff);
      EXPECT_EQ(rig.filter.PrevPan, prevPan);
      EXPECT_EQ(rig.filter.PrevCoeffs[0], prevCoeff);
      EXPECT_EQ(rig.filter.KeyTrackIndex, key);
    }
  }
}

// The add kernel computes the same signal as the write kernel and adds it to what the output
// held, also through the distortion stage.
TEST_F(VoiceFilterKernels, AddEqualsWritePlusPriorContents) {
  for (const Cell& c : AllCells()) {
    for (int distortion : {0, 6, 17}) {
      SCOPED_TRACE(Name(c) + " distortion " + std::to_string(distortion));
      FilterSimdPathScope path(c.path);
      FilterRig w(64), a(64);
      for (FilterRig* r : {&w, &a}) {
        r->Connect(kPortGainMod);
        r->Connect(kPortResonanceMod);
        r->Connect(kPortPanMod);
        MoveParameters(*r, 0);
        r->Start(c.type, c.stereo, c.mod, 64, 90, distortion);
      }
      for (int block = 0; block < 3; ++block) {
        for (FilterRig* r : {&w, &a}) {
          MoveParameters(*r, block);
          FillAudio(*r, block);
          r->gain[0] = 0.8f + 0.1f * float(block);
          r->res[0] = 1.1f - 0.2f * float(block);
          r->pan[0] = 0.9f;
        }
        float prior[512];
        for (int i = 0; i < 512; ++i) prior[i] = 0.25f * float((i * 37) % 11) - 1.0f;
        std::memcpy(a.out, prior, sizeof prior);
        w.Render(false);
        a.Render(true);
        for (int i = 0; i < 64 * w.Channels(); ++i) ASSERT_EQ(a.out[i], prior[i] + w.out[i]) << block << " " << i;
        for (int i = 64 * w.Channels(); i < 512; ++i) ASSERT_EQ(a.out[i], prior[i]) << block << " " << i;
        ASSERT_TRUE(AllFinite(w.out, 64 * w.Channels()));
      }
    }
  }
}

// With steady parameters the state carries over block boundaries: any block size gives the same
// samples.
TEST_F(VoiceFilterKernels, BlockSizeDoesNotChangeSteadyOutput) {
  constexpr int kTotal = 1280;  // a whole number of blocks of every size
  const Sig x = Noise(kTotal, 0.4L, 99u);
  for (const Cell& c : AllCells()) {
    SCOPED_TRACE(Name(c));
    FilterSimdPathScope path(c.path);
    std::vector<float> reference;
    for (int n : {128, 64, 20, 4}) {
      FilterRig rig(n);
      rig.Set(FilterWord::Cutoff, 70);
      rig.Set(FilterWord::Resonance, 50);
      rig.Set(FilterWord::Gain, 80);
      rig.Set(FilterWord::Pan, 40);
      rig.Set(FilterWord::KeySync, 90);
      rig.env[0] = 250.0f;
      for (float& v : rig.mod) v = 0.75f;
      rig.Start(c.type, c.stereo, c.mod, 67, 100, c.type % 3 == 0 ? 12 : 0);
      std::vector<float> got;
      for (int b = 0; b < kTotal / n; ++b) {
        for (int i = 0; i < n; ++i) rig.audio[i] = float(x[size_t(b * n + i)]);
        rig.Render();
        for (int i = 0; i < n * rig.Channels(); ++i) got.push_back(rig.out[i]);
      }
      if (reference.empty()) {
        reference = got;
        continue;
      }
      // Stereo blocks interleave differently per size: compare channel by channel.
      ASSERT_EQ(got.size(), reference.size()) << n;
      const int ch = rig.Channels();
      for (int s = 0; s < kTotal; ++s) {
        for (int k = 0; k < ch; ++k) {
          const float g = got[size_t((s / n) * n * ch + k * n + s % n)];
          const float r = reference[size_t((s / 128) * 128 * ch + k * 128 + s % 128)];
          ASSERT_EQ(g, r) << "n " << n << " sample " << s << " channel " << k;
        }
      }
    }
  }
}

// Cutoff and resonance sources far outside their ranges, NaN among them, never leave the tables
// and never make the output non-finite.
TEST_F(VoiceFilterKernels, ExtremeEnvelopesAndModulationStayFinite) {
  struct Extreme {
    float env, mod, res, gain;
  };
  const Extreme extremes[] = {
      {1e30f, 1e30f, 1e9f, 4.0f},     {-1e30f, -1e30f, -1e9f, 4.0f}, {1e30f, NAN, NAN, 1.0f},
      {NAN, 1.0f, 1e30f, 0.5f},       {8191.0f, 3.0f, 40.0f, 4.0f},  {-8191.0f, -3.0f, 0.0f, 4.0f},
  };
  for (const Cell& c : AllCells()) {
    for (const Extreme& e : extremes) {
      SCOPED_TRACE(Name(c) + " envelope " + std::to_string(e.env) + " mod " + std::to_string(e.mod));
      FilterSimdPathScope path(c.path);
      FilterRig rig(64);
      rig.Connect(kPortResonanceMod);
      rig.Connect(kPortGainMod);
      rig.Set(FilterWord::Resonance, 127);
      rig.Set(FilterWord::Cutoff, 127);
      rig.Set(FilterWord::KeySync, 127);
      rig.Start(c.type, c.stereo, c.mod, 127);
      for (int block = 0; block < 4; ++block) {
        FillAudio(rig, block, 1.0f);
        rig.env[0] = block % 2 ? e.env : 0.0f;
        for (float& v : rig.mod) v = e.mod;
        rig.res[0] = e.res;
        rig.gain[0] = e.gain;
        rig.Render();
        ASSERT_TRUE(AllFinite(rig.out, 64 * rig.Channels())) << block;
      }
    }
  }
}

// Every type at every layout decays after an impulse, also with the top resonance at the top of
// the grid and at rates where that lies above half the sampling rate.
TEST_F(VoiceFilterKernels, EveryTypeStaysStableAtLowRatesAndTopResonance) {
  for (int fs : {22050, 32000, 44100}) {
    BuildFilterTables(fs, 220);
    for (const Cell& c : AllCells()) {
      for (int resonance : {0, 127}) {
        for (float envelope : {4000.0f, 8190.0f}) {
          SCOPED_TRACE(Name(c) + " rate " + std::to_string(fs) + " resonance " + std::to_string(resonance) +
                       " envelope " + std::to_string(envelope));
          FilterSimdPathScope path(c.path);
          FilterRig rig(32);
          rig.Set(FilterWord::Cutoff, 0);
          rig.Set(FilterWord::Resonance, resonance);
          rig.env[0] = envelope;
          rig.Start(c.type, c.stereo, c.mod);
          float early = 0.0f, late = 0.0f;
          for (int block = 0; block < 240; ++block) {
            for (int i = 0; i < 32; ++i) rig.audio[i] = block == 0 && i == 0 ? 1.0f : 0.0f;
            rig.Render();
            for (int i = 0; i < 32 * rig.Channels(); ++i) {
              ASSERT_TRUE(std::isfinite(rig.out[i])) << block;
              float& peak = block < 8 ? early : late;
              if (block >= 200 || block < 8) peak = std::max(peak, std::fabs(rig.out[i]));
            }
          }
          // Two cascaded R = 100 sections build up for thousands of samples before they decay;
          // a pole outside the unit circle would have grown by e^27 here.
          EXPECT_LT(late, 50.0f * early + 1e-6f);
        }
      }
    }
  }
}

// ---- the bound on the plain two-pole and cascaded recursions ----

bool BoundedType(int type) { return type >= kFilterLowpass12 && type <= kFilterBandstop12; }

// The filtered block of the last render (before the pan: left + right of a stereo rig).
std::vector<double> Filtered(const FilterRig& rig) {
  std::vector<double> y(size_t(rig.blockSize));
  for (int i = 0; i < rig.blockSize; ++i)
    y[size_t(i)] = rig.Channels() == 1 ? rig.out[i] : double(rig.out[i]) + double(rig.out[rig.blockSize + i]);
  return y;
}
double PeakOf(const std::vector<double>& y) {
  double p = 0.0;
  for (double v : y) p = std::max(p, std::fabs(v));
  return p;
}

// The state of a section in units of its output, worked out from the cutoff point `index` and the
// resonance step: kappa max(|h1|, |h2|, |h3|), kappa = 4 R g^2 / (d (1 + g^2)), d = g + R (1 + g^2).
double StateSizeAt(const double* h, long double index, int resonance) {
  const long double g = WarpAt(index), r = ResonanceAt(resonance), d = g + r * (1.0L + g * g);
  const long double kappa = 4.0L * r * g * g / (d * (1.0L + g * g));
  return double(kappa) * std::max({std::fabs(h[0]), std::fabs(h[1]), std::fabs(h[2])});
}

// A plain two-pole or cascaded kernel keeps every bit while its block stays within its range,
// and renders the block again under the bound as soon as the block leaves it, however little.
// The range, worked out here: 8 times the note's largest input X times the section's gain v and
// its allowance, max(Q, 1) for a cutoff that holds still (the modulated kernels' too, with a
// steady modulation); for a cascade the output's range is 8 X (v max(Q, 1))^2, for a shelf or
// peaking type 8 X (1 + v max(Q, 1)) (it passes its input besides). The modulated kernels also
// hold the state the block leaves, in units of the output before the gain: 8 X max(Q, 1) for a
// section, 8 X v max(Q, 1)^2 for a cascade's second. Three filters hear the same first block;
// then the recursion (the cascades' second section) is set to a ringing state, and the block
// without input rings down: one at a state just inside or just past the edge, one at half that
// state. The recursion is linear, so the first block is exactly twice the second unless the
// bound acted. Every kernel of every path, no resonance and the top one.
TEST_F(VoiceFilterKernels, RecursionIsHeldExactlyFromTheEdgeOfItsRange) {
  for (const Cell& c : AllCells()) {
    if (!BoundedType(c.type)) continue;
    const bool cascade = c.type >= kFilterLowpass24;
    const bool direct = c.type == kFilterLowShelve12 || c.type == kFilterHighShelve12 || c.type == kFilterPeaking6;
    for (int resonance : {0, 127}) {
      for (double edge : {0.97, 1.03}) {
        SCOPED_TRACE(Name(c) + " resonance " + std::to_string(resonance) + " at " + std::to_string(edge));
        FilterSimdPathScope path(c.path);
        // The shelves pass (G - 1) through their sections: "Gain" at its top, G = 4.
        const int gainStep = direct ? 127 : 64;
        const double v = double(direct ? GainAt(gainStep) - 1.0L : GainAt(gainStep));
        const double q = std::max(1.0, double(ResonanceAt(resonance)));
        FilterRig probe(64), a(64), b(64);
        const Sig x = Noise(64, 0.5L, 7u);
        double input = 0.0;
        for (FilterRig* r : {&probe, &a, &b}) {
          r->Set(FilterWord::Cutoff, 90);
          r->Set(FilterWord::Resonance, resonance);
          r->Set(FilterWord::Gain, gainStep);
          r->Start(c.type, c.stereo, c.mod);
          for (int i = 0; i < 64; ++i) r->audio[i] = float(x[size_t(i)]);
          for (float& m : r->mod) m = 1.0f;
          r->Render();
        }
        for (int i = 0; i < 64; ++i) input = std::max(input, double(std::fabs(a.audio[i])));
        // A ringing state, scaled by `s`: the only section, or a cascade's second.
        auto ring = [cascade](FilterRig& r, double s) {
          double* h = cascade ? r.filter.Section2State : r.filter.Section1State;
          h[0] = 1e-3 * s;
          h[1] = -0.5e-3 * s;
          h[2] = 0.0;
          if (cascade) {
            for (double& u : r.filter.Section1State) u = 0.0;
            r.filter.SectionLink = 0.0f;
          }
          for (int i = 0; i < 64; ++i) r.audio[i] = 0.0f;
        };
        ring(probe, 1.0);
        probe.Render();
        const double range = 8.0 * input * (cascade ? v * q * v * q : (direct ? 1.0 + v * q : v * q));
        double scale = range / PeakOf(Filtered(probe));
        if (c.mod) {
          // The cutoff: step 90 of the curve from index 1 to 8191, at its nearest whole index.
          const long double index = std::nearbyint(1.0L + 8190.0L * 90.0L / 127.0L);
          const double* h = cascade ? probe.filter.Section2State : probe.filter.Section1State;
          const double stateRange = 8.0 * input * (cascade ? v * q * q : q);
          scale = std::min(scale, stateRange / StateSizeAt(h, index, resonance));
        }
        const int32_t boundedBefore = a.filter.BoundedBlocks;
        ring(a, edge * scale);
        ring(b, edge * scale * 0.5);
        a.Render();
        b.Render();
        ASSERT_TRUE(AllFinite(a.out, 64 * a.Channels()));
        if (edge < 1.0) {
          EXPECT_EQ(a.filter.BoundedBlocks, boundedBefore);
          for (int i = 0; i < 64 * a.Channels(); ++i) ASSERT_EQ(a.out[i], 2.0f * b.out[i]) << i;
        } else {
          EXPECT_EQ(a.filter.BoundedBlocks, boundedBefore + 1);
          // Held below twice the range, never silenced.
          const double peak = PeakOf(Filtered(a));
          EXPECT_LE(peak, 2.0 * range * 1.0001);
          EXPECT_GT(peak, 0.5 * PeakOf(Filtered(b)));
        }
      }
    }
  }
}

// The modulated plain two-pole and cascaded kernels with their cutoff thrown between the bottom
// and the top of the table every sample, at the top resonance, for 40 blocks of input: the
// recursion would run away within a block. It is held within twice the range of a section
// without allowance (8 X v, a cascade 8 X v^2) and sounds on in every block.
TEST_F(VoiceFilterKernels, RecursionSweptEverySampleIsHeldAndSoundsOn) {
  for (const Cell& c : AllCells()) {
    if (!BoundedType(c.type) || !c.mod) continue;
    SCOPED_TRACE(Name(c));
    FilterSimdPathScope path(c.path);
    const bool direct = c.type == kFilterLowShelve12 || c.type == kFilterHighShelve12 || c.type == kFilterPeaking6;
    const int gainStep = direct ? 127 : 80;
    const double v = double(direct ? GainAt(gainStep) - 1.0L : GainAt(gainStep));
    FilterRig rig(64);
    rig.Set(FilterWord::Cutoff, 90);
    rig.Set(FilterWord::Resonance, 127);
    rig.Set(FilterWord::Gain, gainStep);
    rig.Start(c.type, c.stereo, true);
    for (int i = 0; i < 64; ++i) rig.mod[i] = i % 2 ? 2.0f : 0.0f;
    double input = 0.0;
    for (int block = 0; block < 40; ++block) {
      FillAudio(rig, block);
      for (int i = 0; i < 64; ++i) rig.mod[i] = i % 2 ? 2.0f : 0.0f;
      for (int i = 0; i < 64; ++i) input = std::max(input, double(std::fabs(rig.audio[i])));
      rig.Render();
      ASSERT_TRUE(AllFinite(rig.out, 64 * rig.Channels())) << block;
      const double peak = PeakOf(Filtered(rig));
      const double range = 8.0 * input * (c.type >= kFilterLowpass24 ? v * v : (direct ? 1.0 + v : v));
      ASSERT_LE(peak, 2.0 * range * 1.0001) << block;
      ASSERT_GT(peak, 1e-3 * input) << block;
    }
    EXPECT_GT(rig.filter.BoundedBlocks, 0);
  }
}

// A recursion state that is not a number (nothing the bound can scale) silences its block and
// starts again from rest: the next block plays.
TEST_F(VoiceFilterKernels, RecursionThatIsNotANumberStartsAgainFromRest) {
  for (const Cell& c : AllCells()) {
    if (!BoundedType(c.type)) continue;
    for (int hit : {0, 1}) {  // 0: the (first) section's newest state, 1: a cascade's link
      if (hit == 1 && c.type < kFilterLowpass24) continue;
      SCOPED_TRACE(Name(c) + (hit ? " link" : " state"));
      FilterSimdPathScope path(c.path);
      FilterRig rig(64);
      rig.Set(FilterWord::Cutoff, 90);
      rig.Set(FilterWord::Resonance, 60);
      rig.Start(c.type, c.stereo, c.mod);
      for (int block = 0; block < 4; ++block) {
        FillAudio(rig, block);
        if (block == 2) {
          if (hit == 0) rig.filter.Section1State[0] = std::numeric_limits<double>::quiet_NaN();
          else rig.filter.SectionLink = std::numeric_limits<float>::quiet_NaN();
        }
        rig.Render();
        ASSERT_TRUE(AllFinite(rig.out, 64 * rig.Channels())) << block;
        const double peak = PeakOf(Filtered(rig));
        if (block == 2) {
          EXPECT_EQ(peak, 0.0);
        } else {
          EXPECT_GT(peak, 1e-3) << block;
        }
      }
    }
  }
}

// Stereo kernels: the first block after a reset holds its pan, the next ramps linearly and
// reaches the new position at the following block's first sample (with a distortion stage too).
TEST_F(VoiceFilterKernels, StereoPanHoldsThenRampsToTheNextBlock) {
  for (const Cell& c : AllCells()) {
    if (!c.stereo) continue;
    for (int distortion : {0, 1}) {
      SCOPED_TRACE(Name(c) + " distortion " + std::to_string(distortion));
      FilterSimdPathScope path(c.path);
      FilterRig rig(64);
      rig.Set(FilterWord::Pan, 30);
      rig.Set(FilterWord::Cutoff, 127);
      rig.env[0] = 8190.0f;
      rig.Start(c.type, true, c.mod, 60, 100, distortion);
      const float p[3] = {30.0f / 127.0f, 100.0f / 127.0f, 100.0f / 127.0f};
      for (int block = 0; block < 3; ++block) {
        if (block == 1) rig.Set(FilterWord::Pan, 100);
        for (int i = 0; i < 64; ++i) rig.audio[i] = 0.3f * ((i / 4 + block) % 2 ? 1.0f : -1.0f);
        rig.Render();
        int checked = 0;
        for (int i = 0; i < 64; ++i) {
          const float l = rig.out[i], r = rig.out[64 + i];
          if (std::fabs(l + r) < 1e-3f) continue;
          const float want = block == 1 ? p[0] + float(i) * (p[1] - p[0]) / 64.0f : p[block];
          EXPECT_NEAR(r / (l + r), want, 2e-4f) << block << " " << i;
          ++checked;
        }
        EXPECT_GT(checked, 16) << block;
      }
    }
  }
}

TEST(SoftClipCubic, PinnedValues) {
  // v - v^3 * 0.3333333134651184, limited to +-0.6666666865348816.
  EXPECT_DOUBLE_EQ(SoftClipCubic(0.5), 0.5 - 0.125 * 0.3333333134651184);
  EXPECT_DOUBLE_EQ(SoftClipCubic(1.0), 0.6666666865348816);
  EXPECT_DOUBLE_EQ(SoftClipCubic(2.0), 2.0 - 8.0 * 0.3333333134651184);  // -0.66666651: folded back
  EXPECT_DOUBLE_EQ(SoftClipCubic(3.0), -0.6666666865348816);
  EXPECT_DOUBLE_EQ(SoftClipCubic(-3.0), 0.6666666865348816);
  EXPECT_DOUBLE_EQ(SoftClipCubic(0.0), 0.0);
  // (|w + L| - |w - L|) / 2 rounds one step above L here; the result keeps the bound.
  EXPECT_EQ(SoftClipCubic(-2.6493669149157397), 0.6666666865348816);
}

// Over a dense sweep of inputs the result never leaves +-L, however the limiting difference
// rounds.
TEST(SoftClipCubic, NeverLeavesTheLimit) {
  const double L = 0.6666666865348816;
  for (int i = -600000; i <= 600000; ++i) {
    const double v = i * 5e-6 + i * 1e-13;
    ASSERT_LE(std::fabs(SoftClipCubic(v)), L) << v;
  }
}

// Loud input into the saturating types: the stored values stay within +-2/3 and each filtered
// result within its makeup times four stored values.
TEST_F(VoiceFilterKernels, AnalogTypesStayWithinTheirBounds) {
  const double L = 0.6666666865348816;
  struct Bound {
    int type;
    bool stereo, mod;
    double limit;  // of the filtered result, 0 = direct path, no bound
  };
  const Bound bounds[] = {
      {17, false, false, 8 * L}, {17, false, true, 8 * L},  {17, true, false, 8 * L},  {17, true, true, 8 * L},
      {18, false, false, 0},     {18, true, true, 0},       {19, false, true, 16 * L}, {19, false, false, 32 * L},
      {19, true, false, 16 * L}, {19, true, true, 16 * L},  {20, false, false, 0},     {20, true, true, 0},
      {21, false, true, 16 * L}, {21, false, false, 64 * L}, {21, true, false, 32 * L}, {21, true, true, 32 * L},
      {22, false, false, 0},     {22, true, true, 0},       {22, false, true, 0},      {22, true, false, 0},
  };
  for (int simdPath : FilterSimdPaths()) {
    for (const Bound& b : bounds) {
      SCOPED_TRACE(Name(Cell{b.type, b.stereo, b.mod, simdPath}));
      FilterSimdPathScope path(simdPath);
      double lowest = 0.0, highest = 0.0;
      // The square and its mirror image, so that the stored values meet both limits.
      for (float sign : {1.0f, -1.0f}) {
        FilterRig rig(64);
        rig.Set(FilterWord::Gain, 127);
        rig.Set(FilterWord::Resonance, 127);
        rig.Set(FilterWord::Cutoff, 90);
        rig.Start(b.type, b.stereo, b.mod);
        double peak = 0.0;
        for (int block = 0; block < 40; ++block) {
          for (int i = 0; i < 64; ++i) rig.audio[i] = sign * (((i / 8 + block) % 2 ? 100.0f : -100.0f) + float(i));
          rig.Render();
          for (int i = 0; i < 64; ++i) {
            const double y = b.stereo ? double(rig.out[i]) + rig.out[64 + i] : rig.out[i];
            peak = std::max(peak, std::fabs(y));
          }
          const CSweepingFilter2& f = rig.filter;
          for (const double* state : {f.OnePoleState, f.Section1State, f.Section2State}) {
            for (int k = 0; k < (state == f.OnePoleState ? 2 : 3); ++k) {
              ASSERT_LE(std::fabs(state[k]), L) << block;
              lowest = std::min(lowest, state[k]);
              highest = std::max(highest, state[k]);
            }
          }
        }
        if (b.limit > 0) {
          EXPECT_LE(peak, b.limit * (1 + 1e-6));
          EXPECT_GT(peak, 0.5 * b.limit);  // and the clip is reached, not merely a quiet filter
        }
      }
      // The loud squares drive the stored values to both limits.
      EXPECT_LT(lowest, -L * (1 - 1e-6));
      EXPECT_GT(highest, L * (1 - 1e-6));
    }
  }
}

// Every lane set renders each kernel's exact bits: the same notes through the filter's own
// kernels and through the lanes, with every ramp moving and the resonance at the top and in the
// middle, in lane groups of one and of several voices with different notes and sounds. Some
// voices hold their parameters from the third block on and all from the seventh: a steady
// cutoff works out one coefficient set for the block, alone and in groups where other voices'
// cutoffs still move; a steady gain converts its value once, also while the cutoffs move.
TEST_F(VoiceFilterKernels, LaneSetsRenderTheKernelsBitForBit) {
  const std::vector<int> paths = FilterSimdPaths();
  constexpr int kVoices = 11;  // more than a group of eight, and not a whole number of groups
  for (int t = 0; t < kFilterTypeCount; ++t) {
    for (bool mod : {false, true}) {
      SCOPED_TRACE(Name(Cell{t, true, mod}));
      std::vector<std::vector<float>> heard(paths.size());
      for (size_t p = 0; p < paths.size(); ++p) {
        FilterSimdPathScope scope(paths[p]);
        std::vector<std::unique_ptr<FilterRig>> rigs;
        for (int v = 0; v < kVoices; ++v) {
          rigs.emplace_back(new FilterRig(64));
          MoveParameters(*rigs.back(), v % 4);
          rigs.back()->Start(t, true, mod, 40 + 5 * v, 30 + 8 * v);
          if (paths[p] != kVoiceLanesOff) {
            ASSERT_TRUE(rigs.back()->filter.HasLaneKernel());
          }
        }
        for (int block = 0; block < 10; ++block) {
          std::vector<CSweepingFilter2*> group;
          for (int v = 0; v < kVoices; ++v) {
            FilterRig& r = *rigs[size_t(v)];
            const bool held = (v % 3 == 0 && block >= 2) || block >= 6;
            MoveParameters(r, held ? v % 4 : (block + v) % 4);
            // From the ninth block only the envelope moves, once: the gain holds while the cutoff
            // moves, then both hold.
            if (block >= 8) r.env[0] += 7.0f * float(v + 1);
            r.Set(FilterWord::Resonance, block < 4 ? 127 : 60 + v);
            FillAudio(r, block * kVoices + v, 0.2f + 0.05f * float(v));
            r.filter.addToOutput = false;
            if (paths[p] == kVoiceLanesOff) {
              r.filter.Render();
            } else {
              r.filter.PrepareLane(r.laneOut);
              group.push_back(&r.filter);
            }
          }
          if (!group.empty()) RunVoiceFilterLanes(group.data(), int(group.size()));
          for (int v = 0; v < kVoices; ++v) {
            FilterRig& r = *rigs[size_t(v)];
            if (paths[p] != kVoiceLanesOff) r.filter.MixLaneOutput(r.out, false);
            heard[p].insert(heard[p].end(), r.out, r.out + 128);
          }
        }
      }
      for (size_t p = 1; p < paths.size(); ++p) {
        ASSERT_EQ(heard[p].size(), heard[0].size());
        EXPECT_EQ(std::memcmp(heard[p].data(), heard[0].data(), sizeof(float) * heard[0].size()), 0)
            << FilterSimdPathName(paths[p]);
      }
    }
  }
}

// Only stereo kernels without a distortion stage run in lanes.
TEST_F(VoiceFilterKernels, LaneKernelsAreTheStereoCellsWithoutDistortion) {
  for (int t = 0; t < kFilterTypeCount; ++t) {
    for (bool stereo : {false, true}) {
      for (int distortion : {0, 3}) {
        FilterRig rig(64);
        rig.Start(t, stereo, t % 2 == 0, 60, 100, distortion);
        EXPECT_EQ(rig.filter.HasLaneKernel(), stereo && distortion == 0) << t << " " << stereo << " " << distortion;
      }
    }
  }
  FilterRig odd(62);
  odd.Start(5, true, false);
  EXPECT_FALSE(odd.filter.HasLaneKernel());
}

TEST(VoiceLaneSet, RefusesSetsTheProcessorLacksAndUnknownOnes) {
  const int32_t was = GetVoiceLaneSet();
  const int32_t widest = WidestVoiceLaneSet();
  EXPECT_GE(widest, kVoiceLanesSse2);  // every x86 processor of the product has SSE2
  for (int32_t set = kVoiceLanesOff; set <= widest; ++set) {
    ASSERT_TRUE(SetVoiceLaneSet(set));
    EXPECT_EQ(GetVoiceLaneSet(), set);
  }
  for (int32_t bad : {-1, widest + 1, 1000}) {
    EXPECT_FALSE(SetVoiceLaneSet(bad)) << bad;
    EXPECT_EQ(GetVoiceLaneSet(), widest) << bad;
  }
  SetVoiceLaneSet(was);
}

// Each note's velocity scales the cutoff, gain and resonance words anew: a filter that played a
// soft note renders a loud one exactly as a filter that only ever played the loud one.
TEST_F(VoiceFilterKernels, EachNoteScalesItsWordsByItsOwnVelocity) {
  for (int type : {0, 5, 13, 19, 21}) {
    for (bool stereo : {false, true}) {
      SCOPED_TRACE(Name(Cell{type, stereo, false}));
      FilterRig played(64), fresh(64);
      for (FilterRig* r : {&played, &fresh}) {
        r->Set(FilterWord::Cutoff, 70);
        r->Set(FilterWord::Resonance, 60);
        r->Set(FilterWord::Gain, 80);
        r->Set(FilterWord::CutoffVelSens, 127);
        r->Set(FilterWord::ResonanceVelSens, 0);
        r->Set(FilterWord::GainVelSens, 110);
      }
      played.Start(type, stereo, false, 60, 20);
      for (int block = 0; block < 2; ++block) {
        FillAudio(played, block);
        played.Render();
      }
      played.Start(type, stereo, false, 60, 120);
      fresh.Start(type, stereo, false, 60, 120);
      for (int block = 0; block < 3; ++block) {
        for (FilterRig* r : {&played, &fresh}) {
          FillAudio(*r, 10 + block);
          r->Render();
        }
        for (int i = 0; i < 64 * played.Channels(); ++i) ASSERT_EQ(played.out[i], fresh.out[i]) << block << " " << i;
      }
    }
  }
}

// The Analog kernels saturate through SoftClipCubic: a single sample into a reset type 17 filter
// (cutoff index 5000 exactly, gain 1) is stored as SoftClipCubic(v), v = n g x / 4, and comes
// out one sample later made up by 4; from the gentle bend to the fold-back beyond |v| = 1.
TEST_F(VoiceFilterKernels, AnalogKernelsSaturateThroughTheSoftClip) {
  const double g = TanWarpTable[5000], norm = TanWarpNormTable[5000];
  for (int path : FilterSimdPaths()) {
    for (double v : {0.3, -0.9, 1.5, -2.5}) {
      SCOPED_TRACE(::testing::Message() << FilterSimdPathName(path) << " v " << v);
      FilterSimdPathScope scope(path);
      FilterRig rig(64);
      rig.Set(FilterWord::Cutoff, 0);
      rig.env[0] = 4999.0f;
      rig.Start(17, false, true);
      const float x = float(v / (norm * g * 0.25));
      for (int i = 0; i < 64; ++i) rig.audio[i] = i == 0 ? x : 0.0f;
      rig.Render();
      const double stored = double(float(norm)) * (double(float(g) * 0.25f) * double(x));
      EXPECT_EQ(rig.out[0], 0.0f);
      EXPECT_NEAR(rig.out[1], 4.0 * SoftClipCubic(stored), 1e-6 * std::fabs(4.0 * SoftClipCubic(stored)));
    }
  }
}

// The grouped kernels interpolate their coefficient sets between two table entries by the
// cutoff position's 1/256 steps exactly as LookupCutoffCoefficients does: at the last step
// before the next entry (255/256) the first output of an impulse into a reset type 5 filter is
// its gain times b = R g^2 / d at that point.
TEST_F(VoiceFilterKernels, GroupedCoefficientsInterpolateByTheCutoffFraction) {
  for (int path : FilterSimdPaths()) {
    for (bool stereo : {false, true}) {
      SCOPED_TRACE(::testing::Message() << FilterSimdPathName(path) << (stereo ? " stereo" : " mono"));
      FilterSimdPathScope scope(path);
      FilterRig rig(64);
      rig.Set(FilterWord::Cutoff, 0);
      rig.env[0] = 4999.99609375f;
      rig.Start(5, stereo, false);
      for (int i = 0; i < 64; ++i) rig.audio[i] = i == 0 ? 1.0f : 0.0f;
      rig.Render();
      const CSweepingFilter2& f = rig.filter;
      const float pos = f.PrevCutoffIndex + f.PrevKeyTerm + f.PrevEnvelope;
      ASSERT_EQ(pos - std::floor(pos), 255.0f / 256.0f);
      float g = 0.0f, invd = 0.0f;
      LookupCutoffCoefficients(pos, BiquadNormTables[0], &g, &invd);
      const float b = ResonanceCurve[0] * (g * g) * invd;
      const float y = float(double(f.PrevGain) * double(b));
      EXPECT_EQ(rig.out[0], 0.0f);
      if (stereo) {
        // panned: the left and right halves sum to the filtered value
        EXPECT_NEAR(double(rig.out[1]) + rig.out[64 + 1], y, 1e-6 * std::fabs(y));
      } else {
        EXPECT_EQ(rig.out[1], y);
      }
    }
  }
}
