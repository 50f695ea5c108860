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
bool CascadeType(int type) { return type >= kFilterLowpass24 && type <= kFilterBandstop12; }
bool DirectType(int type) { return type == kFilterLowShelve12 || type == kFilterHighShelve12 || type == kFilterPeaking6; }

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

// The shape a plain type's sections have: 5 low-pass, 6 high-pass, 7 all-pass, 10 band-pass, 11
// band-stop (the shelves and the peaking type add their input to a low-pass, high-pass or
// band-pass section; the cascades are two sections of their shape).
int ShapeOf(int type) {
  switch (type) {
    case kFilterLowShelve12: case kFilterLowpass24: return kFilterLowpass12;
    case kFilterHighShelve12: case kFilterHighpass24: return kFilterHighpass12;
    case kFilterPeaking6: case kFilterBandpass12: return kFilterBandpass6;
    case kFilterBandstop12: return kFilterBandstop6;
    default: return type;
  }
}

// What the bound allows a section of each shape to make of an input within 1 (its reach):
// low-pass and high-pass 1.3 Q + 1.7, band-pass 1.52, band-stop 2.47, all-pass 3.94. The test
// below holds these to the sections' own impulse responses.
double Reach(int type, double q) {
  switch (ShapeOf(type)) {
    case kFilterLowpass12: case kFilterHighpass12: return 1.3 * q + 1.7;
    case kFilterBandpass6: return 1.52;
    case kFilterBandstop6: return 2.47;
    default: return 3.94;
  }
}
// A state's reach in low-pass units, whatever the shape.
double LevelReach(double q) { return 1.3 * q + 1.7; }
// The direct form's own margin at quality factor q (Q between 1 and 8), on a reach a: m a.
double Margin(double q) { return std::min(8.0, std::max(1.0, q)); }
double Pumped(double a, double m) { return m * a; }

// A textbook bilinear section of a shape at warp g and quality factor q, long double: the
// recursion w[n] = x[n] + a1 w[n-1] + a2 w[n-2] and the output n0 w[n] + n1 w[n-1] + n2 w[n-2]
// (the band-pass at a peak gain of 1, the others at their textbook gains).
struct Section {
  long double a1, a2, n0, n1, n2;
};
Section SectionAt(int type, long double g, long double q) {
  const long double k = 1.0L / q, d = 1.0L + g * k + g * g;
  Section s{2.0L * (1.0L - g * g) / d, -(1.0L - g * k + g * g) / d, 0, 0, 0};
  switch (ShapeOf(type)) {
    case kFilterLowpass12: s.n0 = g * g / d, s.n1 = 2.0L * g * g / d, s.n2 = g * g / d; break;
    case kFilterHighpass12: s.n0 = 1.0L / d, s.n1 = -2.0L / d, s.n2 = 1.0L / d; break;
    case kFilterBandpass6: s.n0 = g * k / d, s.n1 = 0.0L, s.n2 = -g * k / d; break;
    case kFilterBandstop6: s.n0 = (1.0L + g * g) / d, s.n1 = -s.a1, s.n2 = (1.0L + g * g) / d; break;
    default: s.n0 = -s.a2, s.n1 = -s.a1, s.n2 = 1.0L; break;
  }
  return s;
}

// The reach of every shape bounds the sum of the magnitudes of its impulse response (the largest
// output an input within 1 can drive) at every resonance step, over the upper part of the table
// (where near Nyquist the sums grow most) at the lowest and highest rates and two between. A
// reach set lower would let a still filter's own ringing be held.
TEST(VoiceFilterReach, BoundsTheImpulseResponseOfEveryShape) {
  const int shapes[] = {kFilterLowpass12, kFilterHighpass12, kFilterAllpass12, kFilterBandpass6, kFilterBandstop6};
  for (int shape : shapes) {
    for (int r : {0, 8, 16, 24, 40, 64, 96, 127}) {
      const long double q = ResonanceAt(r);
      long double largest = 0.0L;
      for (int fs : {22050, 44100, 96000, 192000}) {
        for (long double index : {4000.0L, 6000.0L, 7200.0L, 7800.0L, 8100.0L, 8190.0L}) {
          const long double f = std::min(GridFrequency(index), 0.49L * fs);
          const long double g = std::tan(kPiL * f / fs);
          const Section s = SectionAt(shape, g, q);
          // Long enough for the response to fall 170 dB: its decay is 2 Q / omega samples.
          const long n = long(40.0L * q / std::atan(g)) + 200;
          long double w1 = 0.0L, w2 = 0.0L, sum = 0.0L;
          for (long i = 0; i < n; ++i) {
            const long double w0 = (i == 0 ? 1.0L : 0.0L) + s.a1 * w1 + s.a2 * w2;
            sum += std::fabs(s.n0 * w0 + s.n1 * w1 + s.n2 * w2);
            w2 = w1;
            w1 = w0;
          }
          largest = std::max(largest, sum);
        }
      }
      SCOPED_TRACE("shape " + std::to_string(shape) + " resonance " + std::to_string(r));
      EXPECT_LE(double(largest), Reach(shape, double(q)));
      // ... and not far: within 20 % of it (3 % at the top resonance of the resonant shapes).
      EXPECT_GE(double(largest), (r == 127 && Reach(shape, 100.0) > 10.0 ? 0.97 : 0.8) * Reach(shape, double(q)));
    }
  }
}

// The state-variable form's integrator states (s1, s2) of a section whose direct-form values are
// h (newest first) at warp g and quality factor q, found from what the two forms play without
// input: the next two low-pass outputs must agree. The state-variable form (trapezoidal
// integrators): v1 = a (s1 + g (x - s2)), v2 = s2 + g v1, s1 := 2 v1 - s1, s2 := 2 v2 - s2, with
// a = 1 / (1 + g / q + g^2); low-pass v2, high-pass x - v1 / q - v2, band-pass (peak 1) v1 / q,
// band-stop x - v1 / q, all-pass x - 2 v1 / q.
struct Integrators {
  long double s1, s2;
};
long double StateVariableStep(Integrators& s, long double x, long double g, long double q, int shape) {
  const long double a = 1.0L / (1.0L + g / q + g * g);
  const long double v1 = a * (s.s1 + g * (x - s.s2)), v2 = s.s2 + g * v1;
  s.s1 = 2.0L * v1 - s.s1;
  s.s2 = 2.0L * v2 - s.s2;
  switch (shape) {
    case kFilterLowpass12: return v2;
    case kFilterHighpass12: return x - v1 / q - v2;
    case kFilterBandpass6: return v1 / q;
    case kFilterBandstop6: return x - v1 / q;
    default: return x - 2.0L * v1 / q;
  }
}
Integrators IntegratorsOf(const double* h, long double g, long double q) {
  const Section s = SectionAt(kFilterLowpass12, g, q);
  const long double w0 = s.a1 * h[0] + s.a2 * h[1], w1 = s.a1 * w0 + s.a2 * h[0];
  const long double u0 = s.n0 * w0 + s.n1 * h[0] + s.n2 * h[1], u1 = s.n0 * w1 + s.n1 * w0 + s.n2 * h[0];
  // What each unit state plays, then the state that plays u0, u1.
  long double m[2][2];
  for (int j = 0; j < 2; ++j) {
    Integrators e{j == 0 ? 1.0L : 0.0L, j == 1 ? 1.0L : 0.0L};
    m[0][j] = StateVariableStep(e, 0.0L, g, q, kFilterLowpass12);
    m[1][j] = StateVariableStep(e, 0.0L, g, q, kFilterLowpass12);
  }
  const long double det = m[0][0] * m[1][1] - m[0][1] * m[1][0];
  return Integrators{(u0 * m[1][1] - m[0][1] * u1) / det, (m[0][0] * u1 - m[1][0] * u0) / det};
}
// What a state holds in reserve: half the length of its integrator states.
double LevelOf(const double* h, long double g, long double q) {
  const Integrators s = IntegratorsOf(h, g, q);
  return double(0.5L * std::sqrt(s.s1 * s.s1 + s.s2 * s.s2));
}

// The whole cutoff index a modulated kernel of this rig reads with its modulation input at m:
// the cutoff curve value (1 + 8190 step / 127) times m, to the nearest whole index.
long double IndexAt(int cutoffStep, float m) {
  const float c = float(1.0L + 8190.0L * cutoffStep / 127.0L);
  return std::nearbyint(std::min(std::max(double(m * c), 0.0), 8190.0));
}

// A ringing recursion scaled by `s`, without input for the next block: the only section, a
// cascade's second, or its first (`first`; whose energy the output shows only through the
// second), the other section of a cascade at rest.
void Ring(FilterRig& r, bool cascade, bool first, double s) {
  double* st = cascade && !first ? r.filter.Section2State : r.filter.Section1State;
  st[0] = 1e-3 * s;
  st[1] = -0.5e-3 * s;
  st[2] = 0.0;
  if (cascade) {
    for (double& u : first ? r.filter.Section2State : r.filter.Section1State) u = 0.0;
    r.filter.SectionLink = 0.0f;
  }
  for (int i = 0; i < r.blockSize; ++i) r.audio[i] = 0.0f;
}

// The output of a rig rung down without input, from two rigs that heard the same: `half` at half
// the state of the one held. Sample by sample what the hold must play: the unheld ringing (twice
// `half`) scaled by every factor the knee took so far (the knee scales the state, so every later
// sample carries it); where a sample would pass the knee L, p becomes L (2 - L / |p|) and the
// state takes that factor on. A kernel that held its output but not its state would play the
// next samples unscaled.
std::vector<double> HeldRingDown(const std::vector<double>& half, double knee) {
  std::vector<double> want(half.size());
  double scaled = 1.0;
  for (size_t i = 0; i < half.size(); ++i) {
    const double p = scaled * 2.0 * half[i];
    if (std::fabs(p) <= knee) {
      want[i] = p;
      continue;
    }
    const double r = knee / std::fabs(p), k = r * (2.0 - r);
    scaled *= k;
    want[i] = p * k;
  }
  return want;
}

// A plain two-pole or cascaded kernel keeps every bit while its block stays within its range,
// and renders the block again under the bound as soon as the block leaves it, however little.
// The ranges, worked out here from the note's largest input X, the section's gain v, the type's
// reach H and, at quality factor Q, the direct form's margin m = clamp(Q, 1, 8):
// - a fixed filter (no modulation input, or one that holds still): the output within X m v H, a
//   cascade's within X m (v H)^2 (its link, the first section's output at the block's end,
//   within X m v H), a shelf's or the peaking type's within X (1 + m v H) (they pass their input
//   besides); the block is held at that range;
// - a modulation input that moves the cutoff, slowly (the direct form plays): 1.25 times what a
//   swept section may play, X v S with S = min(H, 8) (a cascade's X v^2 S, its link X v S; a
//   shelf's X (1 + v S)); the block plays again in state-variable form held at X v S (or at
//   what the block before played, where louder).
// Three filters hear the same first block; then the recursion (a cascade's second section, or
// its first) is set to a ringing state, and the block without input rings down: one at a state
// just inside, just past or twice past the nearest edge, one at half that state. The recursion is
// linear, so the first is exactly twice the second unless the bound acted; then every sample is
// what HeldRingDown says (the state scaled at every knee, not only the output; the
// state-variable form of a moving cutoff within 1 %). Every kernel of every path, no resonance
// and the top one (a moving cutoff at the top one, where S is less than H), unity gain and the
// top.
TEST_F(VoiceFilterKernels, RecursionIsHeldExactlyFromTheEdgeOfItsRange) {
  for (const Cell& c : AllCells()) {
    if (!BoundedType(c.type)) continue;
    const bool cascade = CascadeType(c.type), direct = DirectType(c.type);
    // The shelves pass (G - 1) through their sections: "Gain" at its top, G = 4. The others at
    // unity and at the top, v = 4, where a state's own range lies below what its output may reach.
    for (int gainStep : direct ? std::vector<int>{127} : std::vector<int>{64, 127}) {
     for (int resonance : {0, 127}) {
      for (bool moving : c.mod && resonance == 127 ? std::vector<bool>{false, true} : std::vector<bool>{false}) {
       for (bool first : cascade ? std::vector<bool>{false, true} : std::vector<bool>{false}) {
        for (double edge : {0.97, 1.03, 2.0}) {
          SCOPED_TRACE(Name(c) + " gain " + std::to_string(gainStep) + " resonance " + std::to_string(resonance) +
                       (moving ? " moving" : "") + (first ? " first section" : "") + " at " + std::to_string(edge));
          FilterSimdPathScope path(c.path);
          const double v = double(direct ? GainAt(gainStep) - 1.0L : GainAt(gainStep));
          const double q = double(ResonanceAt(resonance)), h = Reach(c.type, q), m = Margin(q);
          FilterRig probe(64), a(64), b(64);
          const Sig x = Noise(64, 0.5L, 7u);
          // Still, or rising by a twentieth of a table unit a sample: far too slowly to leave
          // the direct form, fast enough to count as moving under a resonance that rings on.
          auto modulate = [moving](FilterRig& r, int block) {
            for (int i = 0; i < 64; ++i) r.mod[i] = moving ? float(1.0 + 8.6e-6 * (64 * block + i)) : 1.0f;
          };
          double input = 0.0;
          for (FilterRig* r : {&probe, &a, &b}) {
            r->Set(FilterWord::Cutoff, 90);
            r->Set(FilterWord::Resonance, resonance);
            r->Set(FilterWord::Gain, gainStep);
            r->Start(c.type, c.stereo, c.mod);
            for (int i = 0; i < 64; ++i) r->audio[i] = float(x[size_t(i)]);
            modulate(*r, 0);
            r->Render();
            ASSERT_EQ(r->filter.BoundedBlocks, 0);
          }
          for (int i = 0; i < 64; ++i) input = std::max(input, double(std::fabs(a.audio[i])));
          const double before = PeakOf(Filtered(a));
          auto ring = [cascade, first](FilterRig& r, double s) { Ring(r, cascade, first, s); };
          ring(probe, 1.0);
          modulate(probe, 1);
          probe.Render();
          // The range past which the block is held, where a held section's knee lies, and how
          // closely the hold follows HeldRingDown.
          double range, section, knee, knee1, near = 2e-5;
          if (!moving) {
            range = input * (cascade ? m * v * h * v * h : (direct ? 1.0 + m * v * h : m * v * h));
            section = input * m * v * h;
            knee = range - (direct ? input : 0.0);
            knee1 = section;
          } else {
            const double s = std::min(h, 8.0);
            const double swept = input * (cascade ? v * v * s : (direct ? 1.0 + v * s : v * s));
            range = 1.25 * swept;
            section = 1.25 * input * v * s;
            // The held range follows the input's level, which falls over the silent block as
            // the resting filter rings down, at 100 dB a second where it rings down faster (here,
            // at a quality factor of 100 and a cutoff near 5 kHz: 64 (g / Q) / (1 + g^2) > 0.15);
            // and falls from what the first block played at 100 dB a second.
            const double fall = std::pow(10.0, -5.0 * 64.0 / 44100.0);
            const double level = input * fall;
            const double follows = level * (cascade ? v * v * s : (direct ? 1.0 + v * s : v * s));
            const double held = std::max(follows, before * fall);
            knee = held - (direct ? level : 0.0);
            knee1 = level * v * s * held / follows;
            near = 1e-2;
          }
          double scale = range / PeakOf(Filtered(probe));
          if (cascade && probe.filter.SectionLink != 0.0f)
            scale = std::min(scale, section / std::fabs(double(probe.filter.SectionLink)));
          ring(a, edge * scale);
          ring(b, edge * scale * 0.5);
          modulate(a, 1);
          modulate(b, 1);
          a.Render();
          b.Render();
          ASSERT_TRUE(AllFinite(a.out, 64 * a.Channels()));
          const std::vector<double> held = Filtered(a), half = Filtered(b);
          if (edge < 1.0) {
            EXPECT_EQ(a.filter.BoundedBlocks, 0);
            for (int i = 0; i < 64 * a.Channels(); ++i) ASSERT_EQ(a.out[i], 2.0f * b.out[i]) << i;
            continue;
          }
          EXPECT_EQ(a.filter.BoundedBlocks, 1);
          // Held below twice its knee, never silenced.
          EXPECT_LE(PeakOf(held), 2.0 * std::max(range, knee) * 1.0001);
          EXPECT_GT(PeakOf(held), (first ? 0.25 : 0.5) * std::min(PeakOf(half), knee));
          if (first) {
            // The first section's output shows only through the second: its state is held, so
            // that the link stays within its knee.
            EXPECT_LE(std::fabs(double(a.filter.SectionLink)), 2.0 * knee1 * 1.0001);
            continue;
          }
          const std::vector<double> want = HeldRingDown(half, knee);
          for (size_t i = 0; i < held.size(); ++i) {
            EXPECT_NEAR(held[i], want[i], near * knee) << i;
            if (std::fabs(held[i] - want[i]) > near * knee) break;
          }
        }
       }
      }
     }
    }
  }
}

// The modulated plain two-pole and cascaded kernels with their cutoff thrown between the bottom
// and the top of the table every sample, at the top resonance, for 40 blocks of input: the
// recursion would run away within a block. The sweep puts every block in state-variable form,
// held within twice what a swept section may play (X 8 v at the top resonance, a cascade X 8 v^2,
// a shelf X (1 + 8 v)), and it sounds on.
TEST_F(VoiceFilterKernels, RecursionSweptEverySampleIsHeldAndSoundsOn) {
  for (const Cell& c : AllCells()) {
    if (!BoundedType(c.type) || !c.mod) continue;
    SCOPED_TRACE(Name(c));
    FilterSimdPathScope path(c.path);
    const bool direct = DirectType(c.type);
    const int gainStep = direct ? 127 : 80;
    const double v = double(direct ? GainAt(gainStep) - 1.0L : GainAt(gainStep));
    FilterRig rig(64);
    rig.Set(FilterWord::Cutoff, 90);
    rig.Set(FilterWord::Resonance, 127);
    rig.Set(FilterWord::Gain, gainStep);
    rig.Start(c.type, c.stereo, true);
    double input = 0.0;
    for (int block = 0; block < 40; ++block) {
      FillAudio(rig, block);
      for (int i = 0; i < 64; ++i) rig.mod[i] = i % 2 ? 2.0f : 0.0f;
      for (int i = 0; i < 64; ++i) input = std::max(input, double(std::fabs(rig.audio[i])));
      rig.Render();
      ASSERT_TRUE(AllFinite(rig.out, 64 * rig.Channels())) << block;
      const double peak = PeakOf(Filtered(rig));
      const double range = input * (CascadeType(c.type) ? 8.0 * v * v : (direct ? 1.0 + 8.0 * v : 8.0 * v));
      ASSERT_LE(peak, 2.0 * range * 1.0001) << block;
      ASSERT_GT(peak, 1e-3 * input) << block;
    }
    EXPECT_EQ(rig.filter.BoundedBlocks, 40);
    EXPECT_EQ(rig.filter.FormChanges, 1);
  }
}

// A swept block plays the state-variable form of its sections sample by sample, from the state
// the block started with (turned into the integrators' at the set that left it), and hands that
// form's state back to the direct form: the next block, in the direct form at a cutoff that holds
// still, goes on as the state-variable form would. Worked out here in long double
// (StateVariableStep, IntegratorsOf), from tan() of the grid: within float precision of the
// kernels' tables. A section whose state is not handed back, or handed back at another set,
// plays another continuation; a cascade's link is its first section's output times the gain, one
// sample late. (The state-variable form everywhere for the swept block, so that no cross-fade
// mixes the forms; then the direct form, as a voice whose sweep rested for its stay.)
TEST_F(VoiceFilterKernels, SweptBlockPlaysTheStateVariableFormAndHandsItsStateBack) {
  for (const Cell& c : AllCells()) {
    if (!BoundedType(c.type) || !c.mod) continue;
    for (int resonance : {20, 90}) {
      SCOPED_TRACE(Name(c) + " resonance " + std::to_string(resonance));
      FilterSimdPathScope path(c.path);
      const bool cascade = CascadeType(c.type), direct = DirectType(c.type);
      const int shape = ShapeOf(c.type), gainStep = direct ? 100 : 72;
      const long double v = direct ? GainAt(gainStep) - 1.0L : GainAt(gainStep);
      const long double q = ResonanceAt(resonance);
      FilterRig rig(64);
      rig.Set(FilterWord::Cutoff, 80);
      rig.Set(FilterWord::Resonance, resonance);
      rig.Set(FilterWord::Gain, gainStep);
      rig.Start(c.type, c.stereo, true);
      // A first block in the direct form, at a cutoff that holds still.
      FillAudio(rig, 0, 0.4f);
      for (float& mv : rig.mod) mv = 1.0f;
      rig.Render();
      ASSERT_EQ(rig.filter.BoundedBlocks, 0);
      // As if a far louder input had come before: the range lies far above what the blocks play,
      // so that the form's knee does not act.
      rig.filter.ReachInput = 1e4f;
      // The reference takes over the state the block left, at the set of its last sample.
      Integrators s1, s2;
      long double g = WarpAt(IndexAt(80, 1.0f));
      s1 = IntegratorsOf(rig.filter.Section1State, g, q);
      const double* h1 = rig.filter.Section1State;
      const Section at = SectionAt(c.type, g, q);
      // The section's output one sample late: what its values give at that set.
      long double last1 = at.n0 * h1[0] + at.n1 * h1[1] + at.n2 * h1[2], last2 = 0.0L, link = rig.filter.SectionLink;
      if (cascade) {
        const double* h2 = rig.filter.Section2State;
        s2 = IntegratorsOf(h2, g, q);
        last2 = at.n0 * h2[0] + at.n1 * h2[1] + at.n2 * h2[2];
      }
      std::vector<long double> want;
      std::vector<double> got;
      for (int block = 1; block < 3; ++block) {
        FillAudio(rig, block, 0.4f);
        for (int i = 0; i < 64; ++i) rig.mod[i] = block == 1 && i < 63 ? float(0.45 + 0.5 * ((i * 7) % 11) / 10.0) : 1.0f;
        SweptFormEverywhere = block == 1;
        if (block == 2) {
          rig.filter.FormHeld = false;
          rig.filter.SweepScale = rig.filter.SweepTravel = 0.0f;
        }
        for (int i = 0; i < 64; ++i) {
          g = WarpAt(IndexAt(80, rig.mod[i]));
          const long double x = rig.audio[i];
          long double y;
          if (cascade) {
            y = v * last2;
            const long double into = v * last1;
            last1 = StateVariableStep(s1, x, g, q, shape);
            last2 = StateVariableStep(s2, link, g, q, shape);
            link = float(into);
          } else {
            y = v * last1 + (direct ? x : 0.0L);
            last1 = StateVariableStep(s1, x, g, q, shape);
          }
          want.push_back(y);
        }
        rig.Render();
        SweptFormEverywhere = false;
        EXPECT_EQ(rig.filter.BoundedBlocks, 1) << block;
        EXPECT_EQ(rig.filter.FormHeld, block == 1) << block;
        for (double y : Filtered(rig)) got.push_back(y);
      }
      long double largest = 0.0L;
      for (long double y : want) largest = std::max(largest, std::fabs(y));
      ASSERT_GT(largest, 1e-3L);
      for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(got[i], double(want[i]), double(2e-5L * largest)) << i;
        if (std::fabs(got[i] - double(want[i])) > double(2e-5L * largest)) break;
      }
    }
  }
}

// Entering the state-variable form, a voice keeps the level it had: the form's range starts from
// what the direct form played last and falls no faster than 100 dB a second, down to what a swept
// section may play (X v S; a cascade's output X v^2 S). A resonance (Q 100, a low cutoff: it
// rings on for seconds) rung up within the direct form's range but past the swept one, then a
// sweep of 700 Hz through a quarter of an octave either way: over every window of 11.6 ms of the
// first 50 ms the peak stays at least as high as the range's slow fall from the last direct
// block's peak, or as the same rig's ringing without the range (the note's input set far above)
// where that is lower, less 2 dB (the knee gives a little and takes a little); it never passes
// that ringing, nor twice the range; and it is brought down towards the swept range. That range
// follows the input's level lately, which falls (the input silent) as the resting filter rings
// down, as the free ringing does: held there, the ringing ends under the free one by at least
// the 1.6 dB it was rung past the range, and under the range worked out from the note's input.
TEST_F(VoiceFilterKernels, EnteringTheStateVariableFormKeepsTheLevelAndBringsItDownSlowly) {
  for (const Cell& c : AllCells()) {
    if (!BoundedType(c.type) || !c.mod || DirectType(c.type) || ShapeOf(c.type) != kFilterLowpass12) continue;
    SCOPED_TRACE(Name(c));
    FilterSimdPathScope path(c.path);
    const bool cascade = CascadeType(c.type);
    FilterRig held(64), free(64);
    for (FilterRig* r : {&held, &free}) {
      r->Set(FilterWord::Cutoff, 30);
      r->Set(FilterWord::Resonance, 127);
      r->Set(FilterWord::Gain, 64);
      r->Start(c.type, c.stereo, true);
      FillAudio(*r, 0, 0.05f);
      for (float& mv : r->mod) mv = 1.0f;
      r->Render();
      ASSERT_EQ(r->filter.BoundedBlocks, 0);
    }
    double input = 0.0;
    for (int i = 0; i < 64; ++i) input = std::max(input, double(std::fabs(held.audio[i])));
    const double swept = input * 8.0;  // X v S, v = 1; a cascade's output the same
    // Rung to 1.2 times the swept range: within the direct form's check (1.25 times).
    for (FilterRig* r : {&held, &free}) {
      Ring(*r, cascade, false, 1.0);
      for (float& mv : r->mod) mv = 1.0f;
    }
    FilterRig probe(64);
    probe.Set(FilterWord::Cutoff, 30);
    probe.Set(FilterWord::Resonance, 127);
    probe.Set(FilterWord::Gain, 64);
    probe.Start(c.type, c.stereo, true);
    probe.filter.ReachInput = 1e6f;
    for (float& mv : probe.mod) mv = 1.0f;
    Ring(probe, cascade, false, 1.0);
    probe.Render();
    const double s = 1.2 * swept / PeakOf(Filtered(probe));
    for (FilterRig* r : {&held, &free}) Ring(*r, cascade, false, s);
    held.Render();
    free.Render();
    ASSERT_EQ(held.filter.BoundedBlocks, 0);
    free.filter.ReachInput = free.filter.InputLevel = 1e6f;
    const double entry = PeakOf(Filtered(held));
    double h = 0.0, f = 0.0, under = 0.0, last = 0.0;
    for (int block = 2; block < 162; ++block) {
      for (FilterRig* r : {&held, &free}) {
        for (int i = 0; i < 64; ++i) r->mod[i] = float(1.0 + 0.08 * std::sin(2.0 * 3.141592653589793 * 700.0 * (64 * block + i) / 44100.0));
        std::fill(r->audio, r->audio + 64, 0.0f);
        r->Render();
      }
      const double hb = PeakOf(Filtered(held)), fb = PeakOf(Filtered(free));
      ASSERT_TRUE(held.filter.FormHeld) << block;
      ASSERT_LE(hb, fb * 1.0001) << block;
      h = std::max(h, hb);
      f = std::max(f, fb);
      if ((block - 2) % 8 != 7) continue;
      const double seconds = (block - 1) * 64.0 / 44100.0;
      const double range = std::max(swept, entry * std::pow(10.0, -100.0 * seconds / 20.0));
      // (Once under the range, it rings down as the free ring does.)
      if (seconds < 0.05) {
        ASSERT_GE(h, std::min(f, range) * std::pow(10.0, -2.0 / 20.0)) << block;
      }
      ASSERT_LE(h, 2.0 * range) << block;
      under = 20.0 * std::log10(f / h);
      last = h;
      h = f = 0.0;
    }
    EXPECT_GT(under, 1.0) << "brought down";
    EXPECT_LE(last, 1.3 * swept);
  }
}

// Without a modulation input, the range keeps the largest gain the note has met (v H at its
// loudest): a note played loud and then turned down may ring on from what the loud part put in.
// A block at the top gain (v = 4), then the gain at its bottom (v = 1/4) and the recursion set
// ringing at half of what the top gain's range allows (eight times what the bottom gain's own
// would): it plays unheld. A range worked out from the block's own gain would hold it.
TEST_F(VoiceFilterKernels, TheRangeKeepsTheLargestGainTheNoteMet) {
  for (const Cell& c : AllCells()) {
    if (!BoundedType(c.type) || c.mod || DirectType(c.type)) continue;
    SCOPED_TRACE(Name(c));
    FilterSimdPathScope path(c.path);
    const bool cascade = CascadeType(c.type);
    FilterRig rig(64), probe(64);
    for (FilterRig* r : {&rig, &probe}) {
      r->Set(FilterWord::Cutoff, 90);
      r->Set(FilterWord::Resonance, 64);
      r->Set(FilterWord::Gain, 127);
      r->Start(c.type, c.stereo, false);
      FillAudio(*r, 0, 0.5f);
      r->Render();
      ASSERT_EQ(r->filter.BoundedBlocks, 0);
    }
    double input = 0.0;
    for (int i = 0; i < 64; ++i) input = std::max(input, double(std::fabs(rig.audio[i])));
    const double q = double(ResonanceAt(64)), h = Reach(c.type, q), m = Margin(q);
    const double loud = input * (cascade ? m * 16.0 * h * h : m * 4.0 * h);  // at v = 4
    // Two blocks at the bottom gain, so that its ramp has ended: the probe measures what a ringing
    // state plays at that gain.
    for (FilterRig* r : {&rig, &probe}) r->Set(FilterWord::Gain, 0);
    for (int block = 1; block <= 2; ++block) {
      for (FilterRig* r : {&rig, &probe}) {
        std::fill(r->audio, r->audio + 64, 0.0f);
        r->Render();
      }
    }
    Ring(probe, cascade, false, 1.0);
    probe.Render();
    const double perUnit = PeakOf(Filtered(probe));
    ASSERT_GT(perUnit, 0.0);
    Ring(rig, cascade, false, 0.5 * loud / perUnit);
    rig.Render();
    EXPECT_EQ(rig.filter.BoundedBlocks, 0);
    EXPECT_NEAR(PeakOf(Filtered(rig)), 0.5 * loud, 1e-3 * loud);
  }
}

// A release settles, it does not swell. A cascade at the top resonance whose first section was
// left ringing when its note was released, its input silent: the second section, tuned alike,
// builds up from the first for a long while (the same filter not released swells to several times
// what it played in its first block, here what the note played while held). Released, it plays
// no louder than that (the knee's give: 2.3 dB at most), and rings down from there without a
// cut.
TEST_F(VoiceFilterKernels, AReleasedCascadeDoesNotSwellPastWhatItPlayedWhileHeld) {
  for (const Cell& c : AllCells()) {
    if (!c.mod || (c.type != kFilterLowpass24 && c.type != kFilterBandpass12)) continue;
    SCOPED_TRACE(Name(c));
    FilterSimdPathScope path(c.path);
    FilterRig released(64), free(64);
    for (FilterRig* r : {&released, &free}) {
      r->Set(FilterWord::Cutoff, 60);
      r->Set(FilterWord::Resonance, 127);
      r->Set(FilterWord::Gain, 64);
      r->Start(c.type, c.stereo, true);
      FillAudio(*r, 0, 0.5f);
      for (float& mv : r->mod) mv = 1.0f;
      r->Render();
      // The first section rings; the second is at rest.
      Ring(*r, true, true, 1e3);
      std::fill(r->audio, r->audio + 64, 0.0f);
    }
    // What the note played while held: the free filter's first block of the ringing (its peak;
    // the release's energy is held apart, by a test of its own).
    free.Render();
    const double held = PeakOf(Filtered(free));
    ASSERT_GT(held, 0.0);
    released.Render();
    released.filter.HeldPeak = float(held);
    released.filter.HeldEnergy = 1e30f;
    released.filter.Released = true;
    double swelled = held, most = 0.0, last = PeakOf(Filtered(released));
    for (int block = 2; block < 400; ++block) {
      for (FilterRig* r : {&released, &free}) {
        std::fill(r->audio, r->audio + 64, 0.0f);
        r->Render();
      }
      const double h = PeakOf(Filtered(released));
      swelled = std::max(swelled, PeakOf(Filtered(free)));
      most = std::max(most, h);
      // No cut: from one block to the next the level falls by 3 dB at most.
      if (last > 1e-3 * held) {
        ASSERT_GT(h, 0.7 * last) << block;
      }
      last = h;
    }
    EXPECT_GT(swelled, 2.0 * held) << "the filter not released swells";
    EXPECT_LE(most, 1.3 * held);
    EXPECT_GT(most, 0.5 * held) << "it sounds";
  }
}

// Nor does a release swell in energy where its peak stays put: a band-pass at the top resonance
// fed a steady tone, its cutoff an octave above it while the note is held, glides down onto the
// tone once the note is released, its ring growing far past anything it played while held (the
// same filter not released: by more than 12 dB; here by some 28 dB). Released (its peak range set far above, so that
// only the energy acts), its loudest 10 ms stay within 3.5 dB of the loudest 10 ms it played
// while held (2.5 dB the give, the rest an average that follows a growing ring); it is brought
// down smoothly (against the same filter not released, whose ring beats by 3 dB from block to
// block by itself, no block more than 6 dB further down than the one before: the gain ramps
// within each block) and goes on sounding.
TEST_F(VoiceFilterKernels, AReleaseDoesNotSwellInEnergyPastWhatTheNoteHeld) {
  const long double hz = std::atan(WarpAt(IndexAt(70, 0.8f))) * 44100.0L / kPiL;
  for (const Cell& c : AllCells()) {
    if (!c.mod || (c.type != kFilterBandpass12 && c.type != kFilterBandpass6)) continue;
    SCOPED_TRACE(Name(c));
    FilterSimdPathScope path(c.path);
    FilterRig released(64), free(64);
    std::vector<double> played[2];
    const int heldBlocks = 20, blocks = 60;
    for (int block = 0; block < blocks; ++block) {
      for (FilterRig* r : {&released, &free}) {
        if (block == 0) {
          r->Set(FilterWord::Cutoff, 70);
          r->Set(FilterWord::Resonance, 127);
          r->Set(FilterWord::Gain, 64);
          r->Start(c.type, c.stereo, true);
        }
        for (int i = 0; i < 64; ++i) {
          const int k = block * 64 + i;
          r->audio[i] = float(0.3L * std::sin(2.0L * kPiL * hz * k / 44100.0L));
          // from 1 (an octave or so above the tone) down to 0.8 over 15 blocks after the release
          const float glide = std::min(1.0f, std::max(0.0f, float(k - heldBlocks * 64) / float(15 * 64)));
          r->mod[i] = 1.0f - 0.2f * glide;
        }
        r->Render();
        const std::vector<double> y = Filtered(*r);
        std::vector<double>& into = played[r == &free];
        into.insert(into.end(), y.begin(), y.end());
      }
      if (block == heldBlocks - 1) {
        released.filter.Released = true;
        released.filter.HeldPeak = 1e6f;
      }
    }
    // The loudest 10 ms (441 samples, every 110) of [from, to).
    auto loudest = [](const std::vector<double>& y, size_t from, size_t to) {
      double most = 0.0;
      for (size_t w = from; w + 441 <= to; w += 110) {
        double sum = 0.0;
        for (size_t i = w; i < w + 441; ++i) sum += y[i] * y[i];
        most = std::max(most, sum / 441.0);
      }
      return most;
    };
    const size_t off = size_t(heldBlocks) * 64, end = played[0].size();
    const double held = loudest(played[0], 0, off);
    ASSERT_GT(held, 0.0);
    EXPECT_GT(loudest(played[1], off, end), 16.0 * held) << "the filter not released swells";
    EXPECT_LE(loudest(played[0], off, end), 2.24 * held);
    double last = 0.0, lastShare = 0.0;
    for (size_t b = heldBlocks; b < end / 64; ++b) {
      double e = 0.0, free = 0.0;
      for (size_t i = b * 64; i < b * 64 + 64; ++i) {
        e += played[0][i] * played[0][i] / 64.0;
        free += played[1][i] * played[1][i] / 64.0;
      }
      const double share = e / free;
      if (b > size_t(heldBlocks)) {
        EXPECT_GT(share, 0.25 * lastShare) << b;
      }
      last = e;
      lastShare = share;
    }
    EXPECT_GT(last, 0.5 * held) << "it sounds";
  }
}

// A shelf or peak holds its input on top of its section, so a release whose input alone passes
// what the note played while held (a filter before it swelling as the note is let go) leaves the
// section nothing of that to hold: it plays on as the state-variable form holds it. A narrow peak
// or shelf (resonance 127) near the top of the table, its cutoff stepped by a square modulation
// while the note is held quietly and after it is let go with its input ten times louder: cut or
// boost, every released block plays within the same note not let go and the held level (the
// knee's give on top), and no louder than its input and its section's reach. (Bounded below
// nothing, the section's state was scaled by a huge factor of either sign every sample: up to 120
// times the input, +36 dBFS, ringing near Nyquist; bounded at nothing, it fell silent at once.)
TEST_F(VoiceFilterKernels, AReleaseWhoseInputAlonePassesTheHeldLevelLeavesTheShelfItsRange) {
  for (const Cell& c : AllCells()) {
    if (!c.mod || (c.type != kFilterPeaking6 && c.type != kFilterLowShelve12 && c.type != kFilterHighShelve12))
      continue;
    for (int gain : {32, 100}) {
      SCOPED_TRACE(Name(c) + " gain " + std::to_string(gain));
      FilterSimdPathScope path(c.path);
      FilterRig released(16), free(16);
      for (FilterRig* r : {&released, &free}) {
        r->Set(FilterWord::Cutoff, 92);
        r->Set(FilterWord::Resonance, 127);
        r->Set(FilterWord::Gain, gain);
        r->Start(c.type, c.stereo, true);
      }
      const int heldBlocks = 60;
      double held = 0.0, sounded = 0.0;
      for (int block = 0; block < 200; ++block) {
        const bool letGo = block >= heldBlocks;
        for (FilterRig* r : {&released, &free}) {
          FillAudio(*r, block, letGo ? 0.5f : 0.05f);
          // a square between 1.6 and 0.7 of the word, stepping every 24 samples
          for (int i = 0; i < 16; ++i) r->mod[i] = ((block * 16 + i) / 24) % 2 ? 0.7f : 1.6f;
        }
        if (block == heldBlocks) released.filter.Released = true;
        released.Render();
        free.Render();
        const double peak = PeakOf(Filtered(released)), alike = PeakOf(Filtered(free));
        ASSERT_TRUE(std::isfinite(peak)) << block;
        if (!letGo) {
          held = std::max(held, peak);
          continue;
        }
        double in = 0.0;
        for (int i = 0; i < 16; ++i) in = std::max(in, double(std::fabs(released.audio[i])));
        EXPECT_LE(peak, 1.25 * std::max(alike, held)) << block;
        // (its input, and the section's reach on top: 1.52 times the boost's 1.2 at most)
        EXPECT_LE(peak, 3.0 * in) << block;
        sounded = std::max(sounded, peak);
      }
      ASSERT_GT(held, 0.0);
      EXPECT_GT(sounded, 0.5 * held) << "it sounds";
    }
  }
}

// A note let go before it played a single block (struck and released within one, or a single
// voice moved onto a held key as the chord is let go) plays its release: it is not held to the
// silence it played while held.
TEST_F(VoiceFilterKernels, ANoteReleasedBeforeItsFirstBlockPlaysItsRelease) {
  for (const Cell& c : AllCells()) {
    if (!c.mod || (c.type != kFilterLowpass24 && c.type != kFilterLowpass12)) continue;
    SCOPED_TRACE(Name(c));
    FilterSimdPathScope path(c.path);
    FilterRig released(64), held(64);
    for (FilterRig* r : {&released, &held}) {
      r->Set(FilterWord::Cutoff, 80);
      r->Set(FilterWord::Resonance, 64);
      r->Set(FilterWord::Gain, 64);
      r->Start(c.type, c.stereo, true);
    }
    released.filter.Released = true;
    double most = 0.0, free = 0.0;
    for (int block = 0; block < 8; ++block) {
      for (FilterRig* r : {&released, &held}) {
        FillAudio(*r, block * 64, 0.5f);
        for (float& mv : r->mod) mv = 0.2f;
        r->Render();
      }
      most = std::max(most, PeakOf(Filtered(released)));
      free = std::max(free, PeakOf(Filtered(held)));
    }
    ASSERT_GT(free, 1e-3);
    EXPECT_GT(most, 0.5 * free);
  }
}

// How far a render's blocks stand from the same notes played wholly in state-variable form (the
// reference), over `blocks` blocks each fed by feed(rig, block): the largest difference in dB of
// the blocks whose reference peak passes 1e-4, and the reference's loudest block peak.
struct FormDifference {
  double worst = 0.0, loudest = 0.0;
};
template <class Feed>
FormDifference AgainstTheStateVariableForm(FilterRig& render, FilterRig& reference, int blocks, Feed feed) {
  FormDifference d;
  for (int block = 0; block < blocks; ++block) {
    std::vector<double> y[2];
    for (int k = 0; k < 2; ++k) {
      FilterRig& r = k == 0 ? render : reference;
      feed(r, block);
      SweptFormEverywhere = k == 1;
      r.Render();
      SweptFormEverywhere = false;
      y[k] = Filtered(r);
    }
    const double a = PeakOf(y[0]), b = PeakOf(y[1]);
    d.loudest = std::max(d.loudest, b);
    if (b > 1e-4) d.worst = std::max(d.worst, std::fabs(20.0 * std::log10(std::max(a, 1e-30) / b)));
  }
  return d;
}

// A filter envelope that opens at once and falls fast at the note's start sweeps the cutoff as
// much as any modulator: with a modulation input that holds still (at zero the cutoff is the
// envelope's alone), a resonance-127 section swept down from the top of the table over some
// 30 ms plays as the state-variable form plays the same note (the reference), within 1.5 dB in
// every block: the direct form would pump its recursion far past that (tens of dB at the top
// resonance).
TEST_F(VoiceFilterKernels, AnEnvelopeFallingFastAtTheNoteStartPlaysAsTheStateVariableForm) {
  for (const Cell& c : AllCells()) {
    if (!BoundedType(c.type) || !c.mod || DirectType(c.type)) continue;
    SCOPED_TRACE(Name(c));
    FilterSimdPathScope path(c.path);
    FilterRig render(64), reference(64);
    for (FilterRig* r : {&render, &reference}) {
      r->Set(FilterWord::Cutoff, 80);
      r->Set(FilterWord::Resonance, 127);
      r->Set(FilterWord::Gain, 64);
      r->Start(c.type, c.stereo, true);
    }
    const FormDifference d = AgainstTheStateVariableForm(render, reference, 60, [](FilterRig& r, int block) {
      FillAudio(r, block, 0.4f);
      std::fill(r.mod, r.mod + 64, 0.0f);
      r.env[0] = float(600.0 + 7000.0 * std::exp(-block / 5.0));
    });
    ASSERT_GT(d.loudest, 1e-3) << "the note sounds";
    EXPECT_LE(d.worst, 1.5);
  }
}

// A sine on the modulation input at hz about `centre` (a place on the table, at the cutoff word
// 127), its depth rising from nothing to `depth` units over blocks 10 to 50 of 120, resonance
// `resonance`, at `rate`: how far cell c plays it from the state-variable form.
FormDifference SwingAgainstTheStateVariableForm(const Cell& c, int rate, int resonance, double hz, double centre,
                                                double depth) {
  const double pi = 3.14159265358979323846;
  const double top = double(float(1.0L + 8190.0L));  // the cutoff word 127's place
  FilterSimdPathScope path(c.path);
  FilterRig render(64), reference(64);
  for (FilterRig* r : {&render, &reference}) {
    r->filter.SetSampleRate(rate);
    r->Set(FilterWord::Cutoff, 127);
    r->Set(FilterWord::Resonance, resonance);
    r->Set(FilterWord::Gain, 96);
    r->Start(c.type, c.stereo, true);
  }
  return AgainstTheStateVariableForm(render, reference, 120, [&](FilterRig& r, int block) {
    const double d = depth * std::min(1.0, std::max(0.0, (block - 10) / 40.0));
    FillAudio(r, block, 0.4f);
    for (int i = 0; i < 64; ++i)
      r.mod[i] = float((centre + d * std::sin(2.0 * pi * hz * double(64 * block + i) / rate)) / top);
  });
}

// Near the top of the table a unit of cutoff moves the warp many times faster than at its low
// end (tan x near a quarter turn), and even a narrow sweep there pumps the direct form's
// recursion, whichever way it goes: a sine whose depth rises from nothing to 20 to 150 units
// over 60 ms, 15 ms into the note, at 300 Hz to 9 kHz a little under the top, resonance 127, at
// the rates whose top lies near Nyquist (22050 to 48000 Hz). Every bounded modulated kernel and
// lane set plays it as the state-variable form does, within 1.5 dB in every block (weighed as at
// the low end, the direct form played on: up to 44 dB over it at 44100 and 48000 Hz).
TEST_F(VoiceFilterKernels, ANarrowSweepAtTheTopOfTheTablePlaysAsTheStateVariableForm) {
  const struct Sweep {
    double hz, centre, depth;
  } sweeps[] = {{300.0, 8100.0, 60.0}, {1800.0, 8160.0, 60.0}, {5000.0, 8160.0, 20.0}, {9000.0, 8100.0, 150.0}};
  for (int rate : {22050, 32000, 44100, 48000}) {
    BuildFilterTables(rate, 220);
    for (const Cell& c : AllCells()) {
      if (!BoundedType(c.type) || !c.mod) continue;
      for (const Sweep& w : sweeps) {
        SCOPED_TRACE(Name(c) + ", " + std::to_string(int(w.hz)) + " Hz at " + std::to_string(int(w.centre)) + ", " +
                     std::to_string(rate) + " Hz");
        const FormDifference d = SwingAgainstTheStateVariableForm(c, rate, 127, w.hz, w.centre, w.depth);
        ASSERT_GT(d.loudest, 1e-3) << "the note sounds";
        EXPECT_LE(d.worst, 1.5);
      }
    }
  }
  BuildFilterTestTables(44100);
}

// A modulation that swings the cutoff back and forth within the time a resonance rings pumps the
// direct form wherever the cutoff stands, though its moves cancel in the signed measure: a sine
// of 200 Hz to 3 kHz whose depth rises from nothing to 40 or 120 units, in the middle of the
// table and near its top at 88200 Hz (under the steep stretch), resonance 96 and 127. Every
// bounded modulated kernel and lane set plays it as the state-variable form does, within 1.5 dB
// in every block (entered on the signed measure alone, the direct form played on: up to 7 dB
// over it).
TEST_F(VoiceFilterKernels, AModulationSwingingWithinARingPlaysAsTheStateVariableForm) {
  const struct Swing {
    int rate, resonance;
    double hz, centre, depth;
  } swings[] = {{88200, 127, 1000.0, 6900.0, 40.0}, {88200, 127, 3000.0, 6900.0, 40.0},
                {88200, 127, 200.0, 5900.0, 120.0}, {88200, 127, 3000.0, 8150.0, 120.0},
                {32000, 127, 3000.0, 6900.0, 120.0}, {32000, 96, 3000.0, 6900.0, 120.0}};
  for (const Swing& w : swings) {
    BuildFilterTables(w.rate, 220);
    for (const Cell& c : AllCells()) {
      if (!BoundedType(c.type) || !c.mod) continue;
      SCOPED_TRACE(Name(c) + ", " + std::to_string(int(w.hz)) + " Hz at " + std::to_string(int(w.centre)) + ", " +
                   std::to_string(w.rate) + " Hz, resonance " + std::to_string(w.resonance));
      const FormDifference d = SwingAgainstTheStateVariableForm(c, w.rate, w.resonance, w.hz, w.centre, w.depth);
      ASSERT_GT(d.loudest, 1e-3) << "the note sounds";
      EXPECT_LE(d.worst, 1.5);
    }
  }
  BuildFilterTestTables(44100);
}

// A sweep that starts with the note has had no time to add up, and entering the state-variable
// form while the note's attack is quiet is heard least: within a note's first 10 ms a move of
// the cutoff a third as large as later on enters it. And until the note first enters, a cutoff
// that steps more than half a unit from one sample to the next enters at once, whenever it comes:
// the direct form zips or rings at such a step before the measure adds up. A jump of 100 units
// within one block (1.6 units a sample; a measure of about 0.14; half as far for a cascade, which
// counts twice) enters in the note's second block, and 50 ms into the note; spread over four
// blocks (0.4 units a sample) it enters at the note's start only; a jump of 20 units enters
// nowhere. Once the note has entered and come back, the measure alone decides again: the same
// jump stays in the direct form.
TEST_F(VoiceFilterKernels, ANoteEntersTheStateVariableFormOnALesserSweepAtItsStart) {
  const struct Row {
    int still;  // blocks before the jump (after the way back, when `back`)
    float units;
    int blocks;  // the blocks the jump is spread over
    bool back;   // the note has entered and come back before
    bool enters;
  } rows[] = {{1, 100.0f, 1, false, true},  {1, 20.0f, 1, false, false},  {1, 100.0f, 4, false, true},
              {35, 100.0f, 1, false, true}, {35, 100.0f, 4, false, false}, {35, 100.0f, 1, true, false}};
  for (const Cell& c : AllCells()) {
    if (!BoundedType(c.type) || !c.mod) continue;
    FilterSimdPathScope path(c.path);
    for (const Row& row : rows) {
      SCOPED_TRACE(Name(c) + ", " + std::to_string(int(row.units)) + " units over " + std::to_string(row.blocks) +
                   " blocks after " + std::to_string(row.still) + (row.back ? ", after a way back" : ""));
      FilterRig rig(64);
      rig.Set(FilterWord::Cutoff, 0);
      rig.Set(FilterWord::Resonance, 64);
      rig.Set(FilterWord::Gain, 64);
      rig.Start(c.type, c.stereo, true);
      const float unit = CascadeType(c.type) ? 0.5f : 1.0f;
      rig.env[0] = 3000.0f;
      int block = 0;
      auto play = [&]() {
        FillAudio(rig, block++, 0.4f);
        std::fill(rig.mod, rig.mod + 64, 0.0f);
        rig.Render();
      };
      if (row.back) {
        play();
        rig.env[0] += 100.0f * unit;
        play();
        ASSERT_TRUE(rig.filter.FormHeld);
        for (int i = 0; i < 4000 && rig.filter.FormHeld; ++i) play();
        ASSERT_FALSE(rig.filter.FormHeld) << "the note comes back once the sweep rests";
      }
      for (int i = 0; i < row.still; ++i) play();
      for (int i = 0; i < row.blocks; ++i) {
        rig.env[0] += row.units * unit / float(row.blocks);
        play();
      }
      EXPECT_EQ(rig.filter.FormHeld, row.enters);
    }
  }
}

// A filter fed by another (two in series) takes no more of its input into its range than the
// range of the one that feeds it, less that one's margin (what the voice fed that one, times what
// its gain and sweep allow): not what that one's bound may let through past its range, up to
// twice, nor its margin again. The feeding filter tells its range after each block (X v H, a
// cascade X (v H)^2, a shelf X (1 / m + v H), from the edge test's ranges); set at a tenth of
// what reaches the second, the second's largest input so far stops there.
TEST_F(VoiceFilterKernels, AFilterFedByAnotherTakesItsRangeFromThatOnesRange) {
  for (const Cell& c : AllCells()) {
    if (!BoundedType(c.type)) continue;
    SCOPED_TRACE(Name(c));
    FilterSimdPathScope path(c.path);
    for (int resonance : {0, 100}) {
      FilterRig feeding(64);
      feeding.Set(FilterWord::Cutoff, 90);
      feeding.Set(FilterWord::Resonance, resonance);
      feeding.Start(c.type, c.stereo, c.mod);
      FillAudio(feeding, 0, 0.5f);
      for (float& mv : feeding.mod) mv = 1.0f;
      double x = 0.0;
      for (int i = 0; i < 64; ++i) x = std::max(x, double(std::fabs(feeding.audio[i])));
      feeding.Render();
      const double q = double(ResonanceAt(resonance)), h = Reach(c.type, q), m = Margin(q);
      const double v = double(DirectType(c.type) ? GainAt(64) - 1.0L : GainAt(64));
      const double told = CascadeType(c.type) ? x * v * v * h * h : (DirectType(c.type) ? x * (1.0 / m + v * h) : x * v * h);
      EXPECT_NEAR(feeding.filter.OutputRange, told, 1e-5 * told) << "resonance " << resonance;
    }
    FilterRig first(64), second(64);
    second.filter.Upstream = &first.filter;
    second.Set(FilterWord::Cutoff, 90);
    second.Start(c.type, c.stereo, c.mod);
    FillAudio(second, 0, 0.5f);
    for (float& mv : second.mod) mv = 1.0f;
    double input = 0.0;
    for (int i = 0; i < 64; ++i) input = std::max(input, double(std::fabs(second.audio[i])));
    first.filter.OutputRange = float(0.1 * input);
    second.Render();
    EXPECT_EQ(second.filter.ReachInput, first.filter.OutputRange);
    // Without a range of its own the feeding filter leaves the input as it is.
    first.filter.OutputRange = std::numeric_limits<float>::max();
    second.Render();
    EXPECT_EQ(second.filter.ReachInput, float(input));
  }
}

// A one-pole or Analog filter feeding a bounded one in series, its level held by a gain while its
// modulation moves, lets a block's first samples past the level it brings its output towards;
// taken as they came, into the second's reach, the two multiplied their reaches (a listening
// case came 2 dB past the patch's peak). The held filter tells that level as its range (what
// the bounded one takes of it, as above): 8 X v (+ X for a shelf's input on top, and a floor
// below any sound), X its input's level lately: the block's peak, or the last level falling at
// 100 dB a second where that is more (the second block is quieter than the first).
TEST_F(VoiceFilterKernels, AHeldFilterTellsTheLevelItIsBroughtTowardsAsItsRange) {
  for (const Cell& c : AllCells()) {
    if (BoundedType(c.type) || !c.mod) continue;
    SCOPED_TRACE(Name(c));
    FilterSimdPathScope path(c.path);
    const bool shelf = c.type == 3 || c.type == 4;
    const double v = double(shelf ? GainAt(64) - 1.0L : GainAt(64));
    FilterRig rig(64);
    rig.Set(FilterWord::Cutoff, 90);
    rig.Set(FilterWord::Resonance, 100);
    rig.Start(c.type, c.stereo, true);
    double level = 0.0;
    for (int block = 0; block < 2; ++block) {
      FillAudio(rig, block, 0.5f - 0.2f * float(block));
      double peak = 0.0;
      for (int i = 0; i < 64; ++i) {
        rig.mod[i] = 1.0f + 0.02f * float((i + 3 * block) % 7);
        peak = std::max(peak, double(std::fabs(rig.audio[i])));
      }
      level = std::max(peak, level * std::pow(10.0, -5.0 * 64.0 / 44100.0));
      rig.Render();
      const double told = level * (8.0 * v + (shelf ? 1.0 : 0.0)) + 1e-6;
      EXPECT_NEAR(rig.filter.OutputRange, told, 1e-5 * told) << "block " << block;
    }
  }
}

// What chooses the form of a modulated block measures time, not samples or blocks: how far the
// cutoff moved the scale of the direct form's state (1.5 ln 2 / 768 nepers a table unit), summed
// signed (SweepScale) and unsigned (SweepTravel) while fading as the resonance's own ringing does
// (e^(-k pi f t) at quality factor 1 / k and cutoff f). One sweep, a sine of 6 Hz through 150
// table units either way around the middle of the table at resonance step 64, leaves the same
// measures about 250 ms into it at 22050 Hz in blocks of 64, at 44100 Hz in blocks of 128 and at
// 192000 Hz in blocks of 128 and of 4, as the integrals worked out here, within 3 % (the warp of
// the grid near 1 kHz and the cutoff's move within a block).
TEST(VoiceFilterSweepMeasure, DoesNotDependOnTheRateOrTheBlockLength) {
  const double kAmp = 150.0, kHz = 6.0, pi = 3.14159265358979323846, w = 1.5 * std::log(2.0) / 768.0;
  const double centre = double(float(1.0L + 8190.0L * 64.0L / 127.0L));
  const double k = 1.0 / double(ResonanceAt(64));
  // The integrals over [0, t] of w p'(s) and w |p'(s)| faded by e^(-k pi (f(t) - f(s)) ...), the
  // fading at the cutoff of each moment, f the grid's frequency there.
  auto measures = [&](double t) {
    const int steps = 200000;
    double scale = 0.0, travel = 0.0;
    const double dt = t / steps;
    for (int i = 0; i < steps; ++i) {
      const double s = (i + 0.5) * dt;
      const double p = centre + kAmp * std::sin(2.0 * pi * kHz * s);
      const double dp = 2.0 * pi * kHz * kAmp * std::cos(2.0 * pi * kHz * s) * dt;
      const double fade = std::exp(-k * pi * double(GridFrequency(p)) * dt);
      scale = scale * fade + w * dp;
      travel = travel * fade + w * std::fabs(dp);
    }
    return std::pair<double, double>{scale, travel};
  };
  for (const auto& run : {std::pair<int, int>{22050, 64}, {44100, 128}, {192000, 128}, {192000, 4}}) {
    const int fs = run.first, n = run.second;
    SCOPED_TRACE(std::to_string(fs) + " Hz, blocks of " + std::to_string(n));
    BuildFilterTables(fs, 220);
    FilterRig rig(n);
    rig.filter.SetSampleRate(fs);
    rig.Set(FilterWord::Cutoff, 64);
    rig.Set(FilterWord::Resonance, 64);
    rig.Start(kFilterLowpass12, false, true);
    const int total = int(0.25 * fs) / n * n;
    for (int at = 0; at < total; at += n) {
      for (int i = 0; i < n; ++i)
        rig.mod[i] = float((centre + kAmp * std::sin(2.0 * pi * kHz * double(at + i) / fs)) / centre);
      rig.Render();
    }
    const std::pair<double, double> want = measures(double(total - 1) / fs);
    EXPECT_NEAR(rig.filter.SweepTravel, want.second, 0.03 * want.second);
    EXPECT_NEAR(rig.filter.SweepScale, want.first, 0.03 * std::fabs(want.second));
    // A sweep this slow and narrow leaves the direct form alone.
    EXPECT_EQ(rig.filter.BoundedBlocks, 0);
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
        EXPECT_TRUE(AllFinite(rig.out, 64 * rig.Channels())) << block;
        if (!AllFinite(rig.out, 64 * rig.Channels())) break;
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

// The Analog two-pole and cascaded types clip their states, but a resonance-127 sweep over a
// rich input still rings them up far past what the same types play at rest. While the
// modulation moves the cutoff a gain after the filter holds them near 8 times the note's input
// times the gain: from the third block on no block passes that by more than a tenth (the gain
// ramps within a block, the first ones come down to it), and the loudest reach at least half of
// it (the ring is brought down, not cut). A modulation input that holds still leaves the filter
// alone: the gain stays 1.
TEST_F(VoiceFilterKernels, AnalogTypesUnderASweptResonanceAreHeldNearTheirReach) {
  const double pi = 3.14159265358979323846;
  const double centre = double(float(1.0L + 8190.0L * 64.0L / 127.0L));
  for (const Cell& c : AllCells()) {
    if (c.type < 19 || !c.mod) continue;
    SCOPED_TRACE(Name(c));
    FilterSimdPathScope path(c.path);
    for (bool moving : {true, false}) {
      FilterRig rig(64);
      rig.Set(FilterWord::Cutoff, 64);
      rig.Set(FilterWord::Resonance, 127);
      rig.Set(FilterWord::Gain, 64);
      rig.Start(c.type, c.stereo, true);
      double input = 0.0, over = 0.0, loudest = 0.0;
      for (int block = 0; block < 80; ++block) {
        FillAudio(rig, block, 0.4f);
        for (int i = 0; i < 64; ++i) {
          input = std::max(input, double(std::fabs(rig.audio[i])));
          const double t = double(64 * block + i) / 44100.0;
          rig.mod[i] = moving ? float((centre + 1500.0 * std::sin(2.0 * pi * 700.0 * t)) / centre) : 1.0f;
        }
        rig.Render();
        const double peak = PeakOf(Filtered(rig)), cap = 8.0 * input * double(GainAt(64));
        loudest = std::max(loudest, peak / cap);
        if (block >= 2) over = std::max(over, peak / cap);
      }
      if (moving) {
        EXPECT_LE(over, 1.1);
        EXPECT_GE(loudest, 0.5);
      } else {
        EXPECT_EQ(rig.filter.SweptLevelGain, 1.0f);
        EXPECT_GT(loudest, 0.0);
      }
    }
  }
}

// The plain one-poles' direct form under an audio-rate sweep that goes low and high lets out
// what the low cutoff gathered, scaled by the high one: a low chord plays several times its
// input. Such a block plays in the trapezoidal form instead, within the shape's reach (the sum of
// its impulse response's magnitudes: 2, the all-pass 3; a shelf's input on top), while a gentle
// sweep keeps the direct form.
TEST_F(VoiceFilterKernels, PlainOnePolesUnderAPumpingSweepKeepToTheirReach) {
  const double pi = 3.14159265358979323846;
  const double centre = double(float(1.0L + 8190.0L * 64.0L / 127.0L));
  for (const Cell& c : AllCells()) {
    if (c.type > 4 || !c.mod) continue;
    SCOPED_TRACE(Name(c));
    FilterSimdPathScope path(c.path);
    const int gainStep = c.type >= 3 ? 96 : 64;
    const double gain = double(GainAt(gainStep)) - (c.type >= 3 ? 1.0 : 0.0);
    const double reach = (c.type == 2 ? 3.0 : 2.0) * gain + (c.type >= 3 ? 1.0 : 0.0);
    for (bool pumping : {true, false}) {
      FilterRig rig(64);
      rig.Set(FilterWord::Cutoff, 64);
      rig.Set(FilterWord::Gain, gainStep);
      rig.Start(c.type, c.stereo, true);
      double input = 0.0, over = 0.0;
      for (int block = 0; block < 120; ++block) {
        for (int i = 0; i < 64; ++i) {
          const double t = double(64 * block + i) / 44100.0;
          // two low saws; the cutoff from near the table's foot to near its top 1000 times a second
          rig.audio[i] = float(0.25 * (std::fmod(t * 55.0, 1.0) * 2.0 - 1.0) + 0.25 * (std::fmod(t * 82.4, 1.0) * 2.0 - 1.0));
          input = std::max(input, double(std::fabs(rig.audio[i])));
          const double index = pumping ? 4100.0 + 3900.0 * std::sin(2.0 * pi * 1000.0 * t)
                                       : 4100.0 + 400.0 * std::sin(2.0 * pi * 2.0 * t);
          rig.mod[i] = float(index / centre);
        }
        rig.Render();
        ASSERT_TRUE(AllFinite(rig.out, 64 * rig.Channels())) << block;
        over = std::max(over, PeakOf(Filtered(rig)) / (reach * input));
      }
      EXPECT_EQ(rig.filter.FormChanges, pumping ? 1 : 0);
      if (pumping) EXPECT_LE(over, 1.0);
      else EXPECT_GT(over, 0.1);
    }
  }
}

// The trapezoidal form takes the direct form's values and hands them back as they continue:
// at a cutoff that holds still a one-pole rendered in it every other block plays what the direct
// form plays.
TEST_F(VoiceFilterKernels, PlainOnePolesHandTheirStateAcrossTheTwoForms) {
  for (const Cell& c : AllCells()) {
    if (c.type > 4 || !c.mod || c.stereo) continue;
    SCOPED_TRACE(Name(c));
    FilterSimdPathScope path(c.path);
    for (int cutoff : {10, 70, 125}) {
      FilterRig direct(64), mixed(64);
      for (FilterRig* rig : {&direct, &mixed}) {
        rig->Set(FilterWord::Cutoff, cutoff);
        rig->Set(FilterWord::Gain, 100);
        rig->Start(c.type, false, true);
      }
      double worst = 0.0, peak = 0.0;
      for (int block = 0; block < 24; ++block) {
        FillAudio(direct, block);
        FillAudio(mixed, block);
        for (FilterRig* rig : {&direct, &mixed}) std::fill(rig->mod, rig->mod + 64, 1.0f);
        direct.Render();
        mixed.filter.FormHeld = block % 2 == 1;
        mixed.Render();
        for (int i = 0; i < 64; ++i) {
          worst = std::max(worst, std::fabs(double(direct.out[i]) - double(mixed.out[i])));
          peak = std::max(peak, std::fabs(double(direct.out[i])));
        }
      }
      EXPECT_GT(peak, 0.05) << cutoff;
      EXPECT_LE(worst, 1e-5 * peak) << cutoff;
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
