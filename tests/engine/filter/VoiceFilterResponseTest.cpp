// Every kernel against the bilinear prototypes computed here in long double: one table of
// expected responses by type, layout and modulation, at two gains and two resonances.
#include <gtest/gtest.h>

#include "FilterRig.h"

using namespace qv;
using namespace qvtest;

namespace {

long double BipolarAt(int step) { return step >= 64 ? (step - 64) / 63.0L : (step - 64) / 64.0L; }

// H(v) = v minus the one-sample-late two-pole low-pass of v.
Sig MinusLateLowpass(const Sig& v, long double g, long double r) {
  return Sum(v, Scale(Delay(Biquad(Shape::Lowpass, g, r, v), 1), -1));
}

// The mono filter result (before pan) the Parts give for each kernel, at warp g, resonance R,
// gain G and a "Gain" step (for the mono shelves that read the bipolar curve).
Sig Expected(int type, bool stereo, bool mod, long double G, int gainStep, long double g, long double r,
             const Sig& x) {
  auto late = [](const Sig& s, int d = 1) { return Delay(s, d); };
  auto biq = [&](Shape s, const Sig& v) { return Biquad(s, g, r, v); };
  auto cascade = [&](Shape s) { return late(biq(s, biq(s, x)), 3); };
  switch (type) {
    case 0: return Scale(late(OnePole(Shape::Lowpass, g, x)), G);
    case 1: return Scale(late(OnePole(Shape::Highpass, g, x)), G);
    case 2: return Scale(late(OnePole(Shape::Allpass, g, x)), G);
    case 3:
      if (!stereo && !mod) return Sum(x, Scale(OnePole(Shape::Lowpass, g, x), BipolarAt(gainStep)));
      return Sum(x, Scale(late(OnePole(Shape::Lowpass, g, x)), G - 1));
    case 4:
      if (!stereo && !mod) return Sum(x, Scale(OnePole(Shape::Highpass, g, x), BipolarAt(gainStep)));
      return Sum(x, Scale(late(OnePole(Shape::Highpass, g, x)), G - 1));
    case 5: return Scale(late(biq(Shape::Lowpass, x)), G);
    case 6: return Scale(late(biq(Shape::Highpass, x)), G);
    case 7: return Scale(late(biq(Shape::Allpass, x)), G);
    case 8: return Sum(x, Scale(late(biq(Shape::Lowpass, x)), G - 1));
    case 9: return Sum(x, Scale(late(biq(Shape::Highpass, x)), G - 1));
    case 10: return Scale(late(biq(Shape::Bandpass, x)), G);
    case 11: return Scale(late(biq(Shape::Bandstop, x)), G);
    case 12: return Sum(x, Scale(late(biq(Shape::Bandpass, x)), G - 1));
    case 13: return Scale(cascade(Shape::Lowpass), G * G);
    case 14: return Scale(cascade(Shape::Highpass), G * G);
    case 15: return Scale(cascade(Shape::Bandpass), G * G);
    case 16: return Scale(cascade(Shape::Bandstop), G * G);
    case 17: return Scale(late(OnePole(Shape::Lowpass, g, x)), G);
    case 18: return Scale(Sum(x, Scale(late(OnePole(Shape::Lowpass, g, x)), -1)), G);
    case 19: return Scale(late(biq(Shape::Lowpass, x)), G);
    case 20: return Scale(MinusLateLowpass(x, g, r), G);
    case 21: return Scale(cascade(Shape::Lowpass), stereo ? G : G * G);
    case 22:
      if (stereo) return Scale(Sum(x, Scale(cascade(Shape::Lowpass), -1)), G);
      return Scale(late(MinusLateLowpass(MinusLateLowpass(x, g, r), g, r)), mod ? G : G * G);
  }
  return Sig(x.size(), 0);
}

bool IsAnalog(int type) { return type >= 17; }

struct Setting {
  int gainStep;
  int resonanceStep;
  int keySyncStep = 0;
  int note = 60;
};

// The first cutoff grid index whose frequency rounds to the note (57 plays 220 Hz): where "Key
// Sync" at its top puts a note on the grid.
long double KeyIndex(int note) {
  const long double lowest = std::log2(20000.0L) - 32.0L / 3.0L;
  const long double boundary = std::log2(220.0L) + (note - 57.5L) / 12.0L;
  return std::ceil((boundary - lowest) * 8191.0L / (32.0L / 3.0L));
}

// The unmodulated mono all-pass, shelves and plain cascades add the note's key term twice (their
// own, and the calculator's); every other kernel once.
int KeyTermsOf(int type, bool stereo, bool mod) {
  const bool twice = !stereo && !mod && ((type >= 2 && type <= 4) || (type >= 13 && type <= 16));
  return twice ? 2 : 1;
}

class Responses : public ::testing::TestWithParam<int> {
 protected:
  static void SetUpTestSuite() { BuildFilterTestTables(44100); }
};

}  // namespace

// Cutoff index 5000 (about 1.1 kHz), reached exactly: cutoff step 0 (index 1) plus an envelope
// of 4999, times a modulation of 1 for the modulated kernels; with "Key Sync" at its top, the
// envelope lower by the note's key term as often as the kernel adds it.
TEST_P(Responses, MatchTheBilinearPrototypes) {
  const int type = GetParam();
  ASSERT_EQ(GainCurve[64], 1.0f);
  ASSERT_EQ(LinearUnitCurve[127], 1.0f);
  ASSERT_EQ(KeyCutoffIndexTable[48], float(KeyIndex(48)));
  const int blocks = 4, n = 64;
  // Analog types at a low level, where the saturation is negligible.
  const Sig x = Noise(size_t(blocks * n), IsAnalog(type) ? 1e-3L : 0.5L, 777u + uint32_t(type));
  for (int path : FilterSimdPaths()) {
    for (const Setting s : {Setting{64, 0}, Setting{90, 40}, Setting{20, 70}, Setting{64, 40, 127, 48}}) {
      for (bool stereo : {false, true}) {
        for (bool mod : {false, true}) {
          SCOPED_TRACE(::testing::Message() << "type " << type << " stereo " << stereo << " mod " << mod << " gain "
                                            << s.gainStep << " resonance " << s.resonanceStep << " key sync "
                                            << s.keySyncStep << " path " << FilterSimdPathName(path));
          FilterSimdPathScope scope(path);
          FilterRig rig(n);
          rig.Set(FilterWord::Cutoff, 0);
          rig.Set(FilterWord::Gain, s.gainStep);
          rig.Set(FilterWord::Resonance, s.resonanceStep);
          rig.Set(FilterWord::KeySync, s.keySyncStep);
          const long double key = s.keySyncStep ? KeyIndex(s.note) * KeyTermsOf(type, stereo, mod) : 0.0L;
          rig.env[0] = float(4999.0L - key);
          rig.Start(type, stereo, mod, s.note);
          std::vector<float> got;
          for (int b = 0; b < blocks; ++b) {
            for (int i = 0; i < n; ++i) rig.audio[i] = float(x[size_t(b * n + i)]);
            rig.Render();
            for (int i = 0; i < n; ++i) got.push_back(stereo ? rig.out[i] + rig.out[n + i] : rig.out[i]);
          }
          Sig xf(x.size());
          for (size_t i = 0; i < x.size(); ++i) xf[i] = float(x[i]);
          const Sig want = Expected(type, stereo, mod, GainAt(s.gainStep), s.gainStep, WarpAt(5000),
                                    ResonanceAt(s.resonanceStep), xf);
          EXPECT_LT(RelativeError(got, want), 5e-5);  // float coefficients, resonance up to R = 6.2
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryType, Responses, ::testing::Range(0, 23));

namespace {

// Interpolated warp and normalisation at a cutoff index as the grid lookups define them: the
// index to the nearest 1/256, linear between neighbouring grid points.
void InterpolatedAt(long double index, long double r, long double* g, long double* invd) {
  const long double q = std::nearbyint(index * 256.0L);
  const long double i = std::floor(q / 256.0L), f = (q - i * 256.0L) / 256.0L;
  const long double g0 = WarpAt(i), g1 = WarpAt(i + 1);
  const long double n0 = 1 / (g0 + r * (1 + g0 * g0)), n1 = 1 / (g1 + r * (1 + g1 * g1));
  *g = g0 + (g1 - g0) * f;
  *invd = n0 + (n1 - n0) * f;
}

// The one-sample-late two-pole low-pass with coefficients changing per sample; the plain type
// applies R g^2/d at its output, the Analog type at its input.
Sig TimeVaryingLowpass(const Sig& x, const std::vector<long double>& g, const std::vector<long double>& invd,
                       long double r, bool gainAtInput) {
  Sig y(x.size());
  long double w1 = 0, w2 = 0, w3 = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    const long double a1 = (2 * r - 2 * r * g[i] * g[i]) * invd[i];
    const long double a2 = (g[i] - r * (1 + g[i] * g[i])) * invd[i];
    const long double b = r * g[i] * g[i] * invd[i];
    y[i] = (gainAtInput ? 1 : b) * (w1 + 2 * w2 + w3);
    const long double w = (gainAtInput ? b : 1) * x[i] + a1 * w1 + a2 * w2;
    w3 = w2;
    w2 = w1;
    w1 = w;
  }
  return y;
}

}  // namespace

// The envelope jumps between blocks: the first block holds it, the second ramps it so that the
// new value is reached at the third block's first sample, in the kernels' own steps: every
// sample at whole indices (modulated), every fourth sample (two-pole) or every second sample
// (stereo Analog two-pole) with interpolation.
TEST(ResponseRamps, CutoffRampsReachTheNewValueAtTheNextBlock) {
  BuildFilterTestTables(44100);
  struct Row {
    int type;
    bool stereo, mod;
    int span;
  };
  const int n = 64;
  const long double e0 = 3000, r = ResonanceAt(30);
  const Sig x = Noise(size_t(3 * n), 1e-3L, 31u);
  for (const Row& row : {Row{5, false, false, 4}, Row{5, true, false, 4}, Row{19, true, false, 2}, Row{5, false, true, 1},
                         Row{19, true, true, 1}}) {
    SCOPED_TRACE(::testing::Message() << "type " << row.type << " stereo " << row.stereo << " mod " << row.mod);
    // A modulated filter's jump small enough for its direct form at a note's start: a few
    // semitones within a block there is a sweep that plays in state-variable form.
    const long double e1 = row.mod ? 3030 : 3850;
    FilterRig rig(n);
    rig.Set(FilterWord::Cutoff, 0);
    rig.Set(FilterWord::Resonance, 30);
    rig.env[0] = float(e0);
    rig.Start(row.type, row.stereo, row.mod);
    std::vector<float> got;
    std::vector<long double> g(x.size()), invd(x.size());
    for (int b = 0; b < 3; ++b) {
      rig.env[0] = float(b == 0 ? e0 : e1);
      for (int i = 0; i < n; ++i) rig.audio[i] = float(x[size_t(b * n + i)]);
      rig.Render();
      for (int i = 0; i < n; ++i) {
        got.push_back(row.stereo ? rig.out[i] + rig.out[n + i] : rig.out[i]);
        // The envelope at the first sample of this sample's group.
        const int first = i - i % row.span;
        const long double e = b == 0 ? e0 : b == 2 ? e1 : e0 + (e1 - e0) * first / n;
        const size_t k = size_t(b * n + i);
        if (row.mod) {
          const long double whole = std::nearbyint(1 + e);
          g[k] = WarpAt(whole);
          invd[k] = 1 / (g[k] + r * (1 + g[k] * g[k]));
        } else {
          InterpolatedAt(1 + e, r, &g[k], &invd[k]);
        }
      }
    }
    Sig xf(x.size());
    for (size_t i = 0; i < x.size(); ++i) xf[i] = float(x[i]);
    EXPECT_LT(RelativeError(got, TimeVaryingLowpass(xf, g, invd, r, row.type == 19)), 1e-4);
  }
}

// Kernels that ramp their coefficients: the first block holds the set for its own cutoff, the
// second moves each coefficient linearly from that set to the new one.
TEST(ResponseRamps, CoefficientRampsMoveLinearlyAcrossTheBlock) {
  BuildFilterTestTables(44100);
  const int n = 64;
  const long double e0 = 3000, e1 = 4200;
  const Sig x = Noise(size_t(3 * n), 0.5L, 77u);
  FilterRig rig(n);
  rig.Set(FilterWord::Cutoff, 0);
  rig.env[0] = float(e0);
  rig.Start(0, false, false);  // mono low-pass 6 dB: y = b (s1 + s2), w = x - a s1
  std::vector<float> got;
  for (int b = 0; b < 3; ++b) {
    rig.env[0] = float(b == 0 ? e0 : e1);
    for (int i = 0; i < n; ++i) rig.audio[i] = float(x[size_t(b * n + i)]);
    rig.Render();
    for (int i = 0; i < n; ++i) got.push_back(rig.out[i]);
  }
  const long double g0 = WarpAt(1 + e0), g1 = WarpAt(1 + e1);
  const long double a0 = (g0 - 1) / (g0 + 1), a1 = (g1 - 1) / (g1 + 1);
  const long double b0 = g0 / (1 + g0), b1 = g1 / (1 + g1);
  Sig want(x.size());
  long double s1 = 0, s2 = 0;
  for (size_t k = 0; k < x.size(); ++k) {
    const long double t = k < size_t(n) ? 0 : k < size_t(2 * n) ? (k - n) / (long double)n : 1;
    const long double a = a0 + (a1 - a0) * t, bb = b0 + (b1 - b0) * t;
    want[k] = bb * (s1 + s2);
    const long double w = (long double)(float)x[k] - a * s1;
    s2 = s1;
    s1 = w;
  }
  EXPECT_LT(RelativeError(got, want), 3e-5);
}
