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
};

class Responses : public ::testing::TestWithParam<int> {
 protected:
  static void SetUpTestSuite() { BuildFilterTestTables(44100); }
};

}  // namespace

// Cutoff index 5000 (about 1.1 kHz), reached exactly: cutoff step 0 (index 1) plus an envelope
// of 4999, times a modulation of 1 for the modulated kernels.
TEST_P(Responses, MatchTheBilinearPrototypes) {
  const int type = GetParam();
  ASSERT_EQ(GainCurve[64], 1.0f);
  const int blocks = 4, n = 64;
  // Analog types at a low level, where the saturation is negligible.
  const Sig x = Noise(size_t(blocks * n), IsAnalog(type) ? 1e-3L : 0.5L, 777u + uint32_t(type));
  for (const Setting s : {Setting{64, 0}, Setting{90, 40}, Setting{20, 70}}) {
    for (bool stereo : {false, true}) {
      for (bool mod : {false, true}) {
        SCOPED_TRACE(::testing::Message() << "type " << type << " stereo " << stereo << " mod " << mod << " gain "
                                          << s.gainStep << " resonance " << s.resonanceStep);
        FilterRig rig(n);
        rig.Set(FilterWord::Cutoff, 0);
        rig.Set(FilterWord::Gain, s.gainStep);
        rig.Set(FilterWord::Resonance, s.resonanceStep);
        rig.env[0] = 4999.0f;
        rig.Start(type, stereo, mod);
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

INSTANTIATE_TEST_SUITE_P(EveryType, Responses, ::testing::Range(0, 23));
