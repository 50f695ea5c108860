#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <vector>

#include "engine/core/TestEngineContext.h"
#include "fx/Vocoder.h"
#include "support/Pi.h"

using namespace qv;
using qvtest::TestEngineContext;

namespace {

using qvtest::kPi;

// |H| of w = x + c1 w1 + c2 w2, y = b0 (w - w2) at f Hz.
double Magnitude(float c1, float c2, float b0, double f, double fs) {
  const std::complex<double> z1 = std::polar(1.0, -2.0 * kPi * f / fs);
  const std::complex<double> h = double(b0) * (1.0 - z1 * z1) / (1.0 - double(c1) * z1 - double(c2) * z1 * z1);
  return std::abs(h);
}

// Where the bilinear transform puts the centre of a band with edges lo and hi.
double WarpedCentre(double lo, double hi, double fs) {
  return std::atan(std::sqrt(std::tan(kPi * lo / fs) * std::tan(kPi * hi / fs))) * fs / kPi;
}

std::vector<float> Noise(size_t n, uint32_t seed) {
  std::vector<float> v(n);
  for (float& x : v) {
    seed = seed * 1664525u + 1013904223u;
    x = float(int32_t(seed >> 8) - (1 << 23)) / float(1 << 23);
  }
  return v;
}

class VocoderTest : public ::testing::Test {
 protected:
  void SetUp() override { qvtest::BuildEffectTables(44100); }
  void Set(int32_t word, int step) { ctx.SetStep(kBlockVocoder, word, step); }
  CVocoder& Make(int fs = 44100, int n = 64) {
    ctx.SetBlockSize(int16_t(n));
    vocoder.reset(new CVocoder(fs, &ctx, nullptr));
    vocoder->BindParams(ctx.Block(kBlockVocoder));
    vocoder->SetBlockSize(n, n);
    vocoder->Reset();
    return *vocoder;
  }
  std::vector<float> Run(CVocoder& v, const std::vector<float>& mod, const std::vector<float>& car, int n = 64) {
    std::vector<float> out(mod.size(), 7.0f);
    for (size_t s = 0; s + size_t(n) <= mod.size(); s += size_t(n)) v.Process(&mod[s], &car[s], &out[s]);
    return out;
  }
  TestEngineContext ctx{44100, 64};
  std::unique_ptr<CVocoder> vocoder;
};

TEST_F(VocoderTest, SectionsHaveUnitGainAtTheCentreAndHalfPowerAtTheEdges) {
  struct Case { double lo, hi, fs; } cases[] = {
      {58.7, 69.8, 44100}, {1000, 1189, 44100}, {10623, 12633, 44100}, {10623, 12633, 96000}, {300, 2000, 22050}};
  for (const Case& c : cases) {
    float c1, c2, b0;
    ASSERT_TRUE(DesignVocoderSection(c.lo, c.hi, c.fs, &c1, &c2, &b0));
    EXPECT_NEAR(Magnitude(c1, c2, b0, WarpedCentre(c.lo, c.hi, c.fs), c.fs), 1.0, 2e-5) << c.lo;
    // Float coefficients of the narrow low bands move the edges a little.
    EXPECT_NEAR(Magnitude(c1, c2, b0, c.lo, c.fs), std::sqrt(0.5), 1e-3) << c.lo;
    EXPECT_NEAR(Magnitude(c1, c2, b0, c.hi, c.fs), std::sqrt(0.5), 1e-3) << c.lo;
  }
  float c1, c2, b0;
  EXPECT_FALSE(DesignVocoderSection(10623, 12633, 22050, &c1, &c2, &b0));  // the top edge past Nyquist
  EXPECT_EQ(b0, 0.0f);
  EXPECT_FALSE(DesignVocoderSection(11025, 11100, 22050, &c1, &c2, &b0));  // an edge on Nyquist
}

TEST_F(VocoderTest, AnalysisBandsSitHalfAnOctaveApartFrom64Hz) {
  CVocoder& v = Make();
  for (int i = 0; i < kVocoderBands; ++i) {
    const VocoderBand& b = v.GetBand(i);
    const double f = 64.0 * std::pow(2.0, 0.5 * i), w = std::pow(2.0, 0.125);
    ASSERT_TRUE(b.analysisValid) << i;
    EXPECT_NEAR(Magnitude(b.anaC1, b.anaC2, b.anaB0, WarpedCentre(f / w, f * w, 44100), 44100), 1.0, 2e-5) << i;
    EXPECT_GT(Magnitude(b.anaC1, b.anaC2, b.anaB0, f, 44100), 0.99) << i;
    // A neighbour's centre is well down: the bands are a quarter octave wide.
    EXPECT_LT(Magnitude(b.anaC1, b.anaC2, b.anaB0, f * std::sqrt(2.0), 44100), 0.6) << i;
  }
}

TEST_F(VocoderTest, SynthesisBandsFollowTheStartAndSpacingAndStopBelowNyquist) {
  struct Case { int initial, spacing; int fs; } cases[] = {
      {64, 64, 44100}, {127, 127, 44100}, {0, 0, 44100}, {127, 127, 22050}, {100, 110, 96000}};
  for (const Case& c : cases) {
    qvtest::BuildEffectTables(c.fs);
    Set(VocoderWord::InitialFrequency, c.initial);
    Set(VocoderWord::FrequencySpacing, c.spacing);
    CVocoder& v = Make(c.fs);
    double f = 64.0 * std::pow(2.0, c.initial / 128.0);
    const double ratio = std::pow(2.0, c.spacing <= 64 ? 0.25 + 0.25 * c.spacing / 64.0 : 0.5 + 0.5 * (c.spacing - 64) / 63.0);
    const double w = std::pow(2.0, 0.125);
    bool stopped = false;
    for (int i = 0; i < kVocoderBands; ++i) {
      const VocoderBand& b = v.GetBand(i);
      stopped = stopped || f * w >= c.fs / 2.0;
      EXPECT_EQ(b.active, stopped ? 0.0f : 1.0f) << c.initial << "/" << c.spacing << " band " << i;
      if (!stopped) {
        EXPECT_NEAR(Magnitude(b.synC1, b.synC2, b.synB0, WarpedCentre(f / w, f * w, c.fs), c.fs), 1.0, 1e-4) << i;
        f *= ratio;
      }
    }
  }
  qvtest::BuildEffectTables(44100);
}

TEST_F(VocoderTest, CarrierIsFourSamplesLateAndTheEnvelopeFiveAcrossBlocks) {
  for (int at : {0, 61, 62, 63, 64, 125}) {
    // The envelope first: modulator noise, carrier silent; then one carrier impulse.
    CVocoder& v = Make();
    const std::vector<float> warm = Noise(1024, 7), silent(1024, 0.0f);
    Run(v, warm, silent);
    std::vector<float> car(256, 0.0f);
    car[size_t(at)] = 1.0f;
    const std::vector<float> y = Run(v, Noise(256, 9), car);
    for (int j = 0; j < at + 4; ++j) ASSERT_EQ(y[size_t(j)], 0.0f) << at << " " << j;
    EXPECT_NE(y[size_t(at + 4)], 0.0f) << at;
    // The envelope: carrier noise all along, one modulator impulse after silence.
    CVocoder& u = Make();
    std::vector<float> mod(256, 0.0f);
    mod[size_t(at)] = 1.0f;
    const std::vector<float> z = Run(u, mod, Noise(256, 11));
    for (int j = 0; j < at + 5; ++j) ASSERT_EQ(z[size_t(j)], 0.0f) << at << " " << j;
    EXPECT_NE(z[size_t(at + 5)], 0.0f) << at;
  }
}

TEST_F(VocoderTest, BandLevelsScaleEachSynthesisSection) {
  for (int k = 0; k < kVocoderBands; ++k) Set(VocoderWord::Band0 + k, 0);
  const std::vector<float> mod = Noise(2048, 3), car = Noise(2048, 5);
  Set(VocoderWord::Band0 + 3, 64);
  const std::vector<float> unit = Run(Make(), mod, car);
  Set(VocoderWord::Band0 + 3, 127);
  const std::vector<float> loud = Run(Make(), mod, car);
  Set(VocoderWord::Band0 + 3, 0);
  const std::vector<float> none = Run(Make(), mod, car);
  double energy = 0.0;
  for (size_t j = 0; j < mod.size(); ++j) {
    ASSERT_EQ(loud[j], 4.0f * unit[j]) << j;  // a factor 2 in each of the two sections
    ASSERT_EQ(none[j], 0.0f) << j;
    energy += double(unit[j]) * unit[j];
  }
  EXPECT_GT(energy, 1e-6);
}

TEST_F(VocoderTest, InactiveBandsAddNothing) {
  // Start 127, spacing 127: bands double from 127 Hz, so bands 8..15 lie past Nyquist at 44.1 kHz.
  Set(VocoderWord::InitialFrequency, 127);
  Set(VocoderWord::FrequencySpacing, 127);
  for (int k = 0; k < kVocoderBands; ++k) Set(VocoderWord::Band0 + k, k >= 8 ? 127 : 0);
  CVocoder& v = Make();
  for (int k = 0; k < kVocoderBands; ++k) EXPECT_EQ(v.IsBandProcessed(k), k < 8) << k;
  const std::vector<float> y = Run(v, Noise(1024, 1), Noise(1024, 2));
  for (float x : y) ASSERT_EQ(x, 0.0f);
}

TEST_F(VocoderTest, LowRatesNeverProduceNaN) {
  for (int fs : {22050, 24000}) {
    qvtest::BuildEffectTables(fs);
    for (int k = 0; k < kVocoderBands; ++k) Set(VocoderWord::Band0 + k, 100);
    Set(VocoderWord::InitialFrequency, 0);
    Set(VocoderWord::FrequencySpacing, 0);  // every synthesis band far below Nyquist
    CVocoder& v = Make(fs);
    EXPECT_FALSE(v.GetBand(15).analysisValid) << fs;  // 11585 Hz x 2^(1/8) is past Nyquist
    EXPECT_FALSE(v.IsBandProcessed(15)) << fs;
    EXPECT_TRUE(v.IsBandProcessed(14)) << fs;
    const std::vector<float> y = Run(v, Noise(8192, 21), Noise(8192, 22));
    double energy = 0.0;
    for (float x : y) {
      ASSERT_TRUE(std::isfinite(x)) << fs;
      energy += double(x) * x;
    }
    EXPECT_GT(energy, 1e-6) << fs;
  }
  qvtest::BuildEffectTables(44100);
}

TEST_F(VocoderTest, SilentModulatorFadesOutAndResetStartsAfresh) {
  Set(VocoderWord::EnvDecayTime, 10);
  CVocoder& v = Make();
  const std::vector<float> car = Noise(44100, 4);
  std::vector<float> mod = Noise(44100, 8);
  for (size_t j = 4096; j < mod.size(); ++j) mod[j] = 0.0f;
  const std::vector<float> y = Run(v, mod, car);
  double early = 0.0, late = 0.0;
  for (size_t j = 2048; j < 4096; ++j) early = std::max(early, double(std::fabs(y[j])));
  for (size_t j = 40000; j < 44032; ++j) late = std::max(late, double(std::fabs(y[j])));
  EXPECT_GT(early, 1e-3);
  EXPECT_LT(late, early * 1e-4);
  // After a reset the vocoder sounds like a new one.
  v.Reset();
  const std::vector<float> a = Run(v, Noise(2048, 12), Noise(2048, 13));
  const std::vector<float> b = Run(Make(), Noise(2048, 12), Noise(2048, 13));
  EXPECT_EQ(a, b);
}

// When its input falls to exact digital silence after sound, the vocoder's recursions settle on
// the engine's denormal noise (tiny positive values the mixer adds to the rest of the chain)
// instead of decaying into subnormal numbers, which cost many times an ordinary operation; the
// output dies away far below anything audible. Three seconds of silence after one of sound
// (tools/bench_vocoder shows the cost).
TEST_F(VocoderTest, SilenceAfterSoundLeavesNoSubnormalState) {
  std::vector<float> noise(qv::kDenormalNoiseLength);
  uint32_t seed = 99;
  for (float& v : noise) {
    seed = seed * 1664525u + 1013904223u;
    v = std::ldexp(1.0f + float(seed >> 25) / 128.0f, -67);  // 6.8e-21 .. 1.4e-20
  }
  ctx.SetNoiseTable(noise.data());
  Set(VocoderWord::EnvDecayTime, 40);
  CVocoder& v = Make();
  Run(v, Noise(44100, 31), Noise(44100, 32));
  const std::vector<float> zeros(3 * 44032, 0.0f);
  const std::vector<float> y = Run(v, zeros, zeros);
  int subnormal = 0;
  auto count = [&subnormal](double x) { subnormal += std::fpclassify(x) == FP_SUBNORMAL; };
  for (int i = 0; i < kVocoderBands; ++i) {
    const VocoderBand& b = v.GetBand(i);
    for (int k = 0; k < 3; ++k) {
      count(b.ana1[k]);
      count(b.ana2[k]);
      count(b.syn1[k]);
      count(b.syn2[k]);
    }
    count(b.envelope);
    for (float c : b.carry) subnormal += std::fpclassify(c) == FP_SUBNORMAL;
  }
  EXPECT_EQ(subnormal, 0);
  for (size_t j = y.size() - 44032; j < y.size(); ++j) ASSERT_LT(std::fabs(y[j]), 1e-9f) << j;
  ctx.SetNoiseTable(nullptr);
}

TEST_F(VocoderTest, AttackAndDecayTimesShapeTheEnvelope) {
  auto rms = [](const std::vector<float>& y, size_t from, size_t to) {
    double e = 0.0;
    for (size_t j = from; j < to; ++j) e += double(y[j]) * y[j];
    return std::sqrt(e / double(to - from));
  };
  std::vector<float> mod = Noise(16384, 31);
  const std::vector<float> car = Noise(16384, 32);
  for (size_t j = 8192; j < mod.size(); ++j) mod[j] = 0.0f;
  // Fast attack (5 ms to -60 dB), slow decay (20 s): the level holds after the modulator stops.
  Set(VocoderWord::EnvAttackTime, 0);
  Set(VocoderWord::EnvDecayTime, 127);
  const std::vector<float> hold = Run(Make(), mod, car);
  EXPECT_GT(rms(hold, 8192 + 2048, 8192 + 4096), 0.8 * rms(hold, 8192 - 2048, 8192));
  // Slow attack, fast decay: the level has hardly risen after 4096 samples and falls at once.
  Set(VocoderWord::EnvAttackTime, 127);
  Set(VocoderWord::EnvDecayTime, 0);
  const std::vector<float> slow = Run(Make(), mod, car);
  EXPECT_LT(rms(slow, 2048, 4096), 0.1 * rms(hold, 2048, 4096));
  EXPECT_LT(rms(slow, 8192 + 2048, 8192 + 4096), 0.01 * rms(slow, 8192 - 2048, 8192));
}

TEST_F(VocoderTest, BandsAreRecheckedEvery512Samples) {
  CVocoder& v = Make(44100, 64);
  const std::vector<float> z(64, 0.0f);
  std::vector<float> out(64);
  v.Process(z.data(), z.data(), out.data());
  const float before = v.GetBand(2).synB0;
  Set(VocoderWord::FrequencySpacing, 120);
  for (int b = 1; b < 8; ++b) {
    v.Process(z.data(), z.data(), out.data());
    ASSERT_EQ(v.GetBand(2).synB0, before) << b;
  }
  v.Process(z.data(), z.data(), out.data());
  EXPECT_NE(v.GetBand(2).synB0, before);
}

}  // namespace
