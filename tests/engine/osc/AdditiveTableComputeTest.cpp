// Computed tables: the wave sum, its post-processing, when a table is published and what the
// kernels read while the next one is built.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "AdditiveTestRig.h"
#include "support/Pi.h"

using namespace qv;
using namespace qvtest;

namespace {

using qvtest::kPi;

double Sine(double cycles) { return std::sin(2.0 * kPi * cycles); }

// Levels here are word / 16256 (the linear curve), with the EQ bypassed and the oscillator at 1.
void Plain(OscRig& r) {
  r.Set(OscWord::EqBypass, 1);
  r.Set(OscWord::Volume, 127);
  r.SetWave(1, OscWord::WaveType, kWaveSine);
}

// Renders until the note's start delay is over; the first table is then complete.
void Start(OscRig& r, int note = 60) {
  r.NoteOn(note);
  ASSERT_EQ(r.osc.interpolationPoints, 8);
  while (r.osc.startDelay > 0) r.Render(1.0f);
  r.Render(1.0f);
}

std::vector<float> Playing(const OscRig& r) {
  return std::vector<float>(r.osc.table.ReadTable, r.osc.table.ReadTable + kAdditiveTableLength + 8);
}

void ExpectTable(const OscRig& r, const std::vector<double>& expected, double tolerance) {
  const float* t = r.osc.table.ReadTable;
  for (int k = 0; k < kAdditiveTableLength; ++k) ASSERT_NEAR(t[k], expected[size_t(k)], tolerance) << k;
  for (int k = 0; k < 8; ++k) ASSERT_EQ(t[kAdditiveTableLength + k], t[k]) << "guard " << k;
}

}  // namespace

// One sine at harmonic 3 and level 0.5, started a quarter table in: 0.5 sin(2 pi (3k + 128) / 512).
// A constant of level 1 multiplies it, so the oscillator computes its table.
TEST(AdditiveTables, OneSineAtHarmonicThree) {
  BuildAdditiveTables(44100);
  OscRig r;
  Plain(r);
  r.SetWave(1, OscWord::WaveHarmonic, 3);
  r.SetRaw(osc::WaveWord(1, OscWord::WaveVolume), 8128);  // 0.5
  r.SetRaw(osc::WaveWord(1, OscWord::WavePhase), 128 << 5);
  r.SetWave(2, OscWord::WaveHarmonic, 0);
  r.SetWave(2, OscWord::WaveVolume, 127);
  r.SetWave(2, OscWord::WaveOperator, kWaveMultiply);
  Start(r);
  std::vector<double> e(kAdditiveTableLength);
  for (int k = 0; k < kAdditiveTableLength; ++k) e[size_t(k)] = 0.5 * Sine((3.0 * k + 128) / 512.0);
  ExpectTable(r, e, 2e-6);
}

// Waves 1 and 2 alike with wave 3 sounding: all three are in the table (nothing dropped), and a
// wave subtracting the same wave cancels it.
TEST(AdditiveTables, SumsSubtractsAndMultipliesWaves) {
  BuildAdditiveTables(44100);
  struct WaveSet { int harmonic, type, volumeWord, phaseWord, op; };
  struct Case {
    const char* name;
    std::vector<WaveSet> waves;
    std::function<double(int)> expected;
  } cases[] = {
      {"waves 1 and 2 alike, wave 3 at harmonic 5",
       {{1, kWaveSine, 4064, 0, kWaveAdd}, {1, kWaveSine, 4064, 0, kWaveAdd}, {5, kWaveSine, 6096, 64 << 5, kWaveAdd}},
       [](int k) { return 2 * 0.25 * Sine(k / 512.0) + 0.375 * Sine((5.0 * k + 64) / 512.0); }},
      {"a wave minus the same wave",
       {{2, kWaveSawtooth, 9000, 0, kWaveAdd}, {2, kWaveSawtooth, 9000, 0, kWaveSubtract},
        {0, kWaveSine, 16256, 0, kWaveMultiply}},
       [](int) { return 0.0; }},
      {"a silent multiplier is skipped",
       {{1, kWaveSine, 8128, 0, kWaveAdd}, {4, kWaveSine, 0, 0, kWaveMultiply}, {2, kWaveSine, 4064, 0, kWaveAdd}},
       [](int k) { return 0.5 * Sine(k / 512.0) + 0.25 * Sine(2.0 * k / 512.0); }},
      {"a multiplier multiplies the sum before it",
       {{1, kWaveSine, 8128, 0, kWaveAdd}, {2, kWaveSine, 4064, 0, kWaveAdd}, {3, kWaveSine, 16256, 0, kWaveMultiply},
        {0, kWaveSine, 2032, 0, kWaveSubtract}},
       [](int k) {
         return (0.5 * Sine(k / 512.0) + 0.25 * Sine(2.0 * k / 512.0)) * Sine(3.0 * k / 512.0) - 0.125;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OscRig r;
    Plain(r);
    for (size_t i = 0; i < c.waves.size(); ++i) {
      const int w = int(i) + 1;
      r.SetWave(w, OscWord::WaveHarmonic, c.waves[i].harmonic);
      r.SetWave(w, OscWord::WaveType, c.waves[i].type);
      r.SetRaw(osc::WaveWord(w, OscWord::WaveVolume), c.waves[i].volumeWord);
      r.SetRaw(osc::WaveWord(w, OscWord::WavePhase), c.waves[i].phaseWord);
      r.SetWave(w, OscWord::WaveOperator, c.waves[i].op);
    }
    Start(r);
    EXPECT_EQ(r.osc.GetEnvelopeLevelScale(), 1.0f);
    std::vector<double> e(kAdditiveTableLength);
    for (int k = 0; k < kAdditiveTableLength; ++k) e[size_t(k)] = c.expected(k);
    ExpectTable(r, e, 3e-6);
  }
}

// Clip shaper (a limiter) and averaging, against the same steps done here on the plain sum.
TEST(AdditiveTables, ClipAndAverage) {
  BuildAdditiveTables(44100);
  for (int avg : {0, 2, 5}) {
    SCOPED_TRACE(avg);
    OscRig r;
    Plain(r);
    r.Set(OscWord::EqSaturationLevel, 127);
    r.Set(OscWord::EqClip, 1);
    r.Set(OscWord::AvgFilterLength, avg);
    r.SetWave(2, OscWord::WaveHarmonic, 3);
    r.SetWave(2, OscWord::WaveVolume, 127);
    r.SetWave(2, OscWord::WaveType, kWaveSine);
    Start(r);
    std::vector<double> sum(kAdditiveTableLength), e(kAdditiveTableLength);
    for (int k = 0; k < kAdditiveTableLength; ++k) {
      sum[size_t(k)] = std::clamp(Sine(k / 512.0) + Sine(3.0 * k / 512.0), -1.0, 1.0);
    }
    for (int k = 0; k < kAdditiveTableLength; ++k) {
      double s = 0.0;
      for (int j = -avg; j <= avg; ++j) s += sum[size_t((k + j + kAdditiveTableLength) % kAdditiveTableLength)];
      e[size_t(k)] = s / (2 * avg + 1);
    }
    ExpectTable(r, e, 5e-6);
  }
}

TEST(AdditiveTables, MovingAverageAndRingSmoother) {
  const int L = 16;
  std::vector<float> src(L), dst(L);
  for (int i = 0; i < L; ++i) src[size_t(i)] = float((i * 7) % 11) - 4.5f + 0.1f * i;
  for (int n : {1, 3, 5, 16}) {
    CAdditiveWaveTableSynth::MovingAverage(src.data(), dst.data(), L, n);
    for (int k = 0; k < L; ++k) {
      double s = 0.0;
      for (int j = 1; j <= n; ++j) s += src[size_t((k + j) % L)];
      ASSERT_NEAR(dst[size_t((k + (n + 1) / 2) % L)], s / n, 1e-5) << n << " " << k;
    }
  }
  // Warm-up over the samples before index 0, cyclically (also longer than the ring).
  for (int warmup : {0, 5, 40}) {
    const float g = 0.3f, c = 0.45f;
    std::vector<float> out(L);
    CAdditiveWaveTableSynth::RingSmoother(src.data(), out.data(), L, warmup, g, c);
    long double y = 0.0L;
    for (int j = warmup; j > 0; --j) y = c * y + src[size_t(((-j) % L + L) % L)];
    for (int i = 0; i < L; ++i) {
      const long double next = c * y + src[size_t(i)];
      ASSERT_NEAR(out[size_t(i)], double(g * (next + y)), 1e-5) << warmup << " " << i;
      y = next;
    }
    std::vector<float> inPlace = src;
    CAdditiveWaveTableSynth::RingSmoother(inPlace.data(), inPlace.data(), L, warmup, g, c);
    EXPECT_EQ(inPlace, out);
  }
}

TEST(AdditiveTables, GatherStrided) {
  alignas(16) float src[32];
  for (int i = 0; i < 32; ++i) src[i] = 1.0f + 0.25f * i;
  struct Case { int32_t start, stride; } cases[] = {{0, 1}, {5, 3}, {30, 7}, {9, 0}, {-3, 5}};
  for (const Case& c : cases) {
    alignas(16) float w[16], a[16], m[16];
    for (int k = 0; k < 16; ++k) a[k] = m[k] = 2.0f - 0.5f * k;
    GatherStridedWrite(src, w, 4, c.start, 31, c.stride, 0.5f);
    GatherStridedAdd(src, a, 4, c.start, 31, c.stride, 0.5f);
    GatherStridedMultiply(src, m, 4, c.start, 31, c.stride, 0.5f);
    for (int k = 0; k < 16; ++k) {
      const float v = 0.5f * src[(c.start + k * c.stride) & 31];
      ASSERT_EQ(w[k], v);
      ASSERT_EQ(a[k], 2.0f - 0.5f * k + v);
      ASSERT_EQ(m[k], (2.0f - 0.5f * k) * v);
    }
  }
}

// The last of a series of changes is heard: every finished table is published once complete.
TEST(AdditiveTables, EveryFinishedTableIsPublished) {
  BuildAdditiveTables(44100);
  OscRig r;
  Plain(r);
  r.SetWave(2, OscWord::WaveHarmonic, 2);
  r.SetWave(2, OscWord::WaveVolume, 64);
  Start(r);
  for (int volume : {20, 100, 50}) {
    r.SetRaw(osc::WaveWord(1, OscWord::WaveVolume), volume << 7);
    for (int b = 0; b < 4; ++b) r.Render(1.0f);  // re-evaluate, two waves, publish
  }
  std::vector<double> e(kAdditiveTableLength);
  for (int k = 0; k < kAdditiveTableLength; ++k) {
    e[size_t(k)] = 50.0 / 127 * Sine(k / 512.0) + 64.0 / 127 * Sine(2.0 * k / 512.0);
  }
  ExpectTable(r, e, 3e-6);
  // Nothing changes any more: the playing table stays.
  const float* playing = r.osc.table.ReadTable;
  for (int b = 0; b < 6; ++b) r.Render(1.0f);
  EXPECT_EQ(r.osc.table.ReadTable, playing);
}

// While the next table is summed, clipped, smoothed and averaged, the playing one never changes.
TEST(AdditiveTables, PostProcessingNeverWritesThePlayingTable) {
  BuildAdditiveTables(44100);
  OscRig r(44100, 16);
  Plain(r);
  r.Set(OscWord::EqClip, 4);  // full-wave rectifier
  r.Set(OscWord::AvgFilterLength, 3);
  r.Set(OscWord::CoarseTune, 127);  // pitch note 133: the clip smoother runs too
  r.SetWave(2, OscWord::WaveVolume, 90);
  r.SetWave(3, OscWord::WaveVolume, 70);
  Start(r, 70);
  ASSERT_EQ(r.osc.clipSmoothIndex, 5);
  int published = 0;
  for (int b = 0; b < 120; ++b) {
    if (b % 9 == 0) r.SetRaw(osc::WaveWord(1 + b % 3, OscWord::WaveVolume), (20 + b) << 7);
    const float* before = r.osc.table.ReadTable;
    const std::vector<float> contents = Playing(r);
    r.Render(1.0f);
    if (r.osc.table.ReadTable == before) {
      ASSERT_EQ(Playing(r), contents) << b;
    } else {
      ++published;
    }
  }
  EXPECT_GE(published, 5);
}

TEST(AdditiveTables, MonoLegatoNoteBuildsItsTableAtOnce) {
  BuildAdditiveTables(44100);
  OscRig r;
  Plain(r);
  r.ctx.SetMono(true, true);
  for (int w = 2; w <= 4; ++w) {
    r.SetWave(w, OscWord::WaveHarmonic, w);
    r.SetWave(w, OscWord::WaveVolume, 40);
  }
  r.NoteOn(60);
  EXPECT_EQ(r.osc.startDelay, (4 * 64 + 1) / 64);
  r.Render(1.0f);
  EXPECT_EQ(r.osc.startDelay, 0);
  EXPECT_TRUE(r.osc.firstTableDone);
  EXPECT_NE(r.out[10], 0.0f);
  std::vector<double> e(kAdditiveTableLength);
  for (int k = 0; k < kAdditiveTableLength; ++k) {
    e[size_t(k)] = Sine(k / 512.0);
    for (int w = 2; w <= 4; ++w) e[size_t(k)] += 40.0 / 127 * Sine(w * k / 512.0);
  }
  ExpectTable(r, e, 3e-6);
}

// Blocks of 128 at 44.1 kHz hold two control sub-blocks: both table steps run, so the first
// audible block plays the complete sum.
TEST(AdditiveTables, LongBlocksRunEveryControlStep) {
  BuildAdditiveTables(44100);
  OscRig r(44100, 128);
  Plain(r);
  for (int w = 2; w <= 4; ++w) {
    r.SetWave(w, OscWord::WaveHarmonic, w);
    r.SetWave(w, OscWord::WaveVolume, 30);
  }
  r.NoteOn(60);
  ASSERT_EQ(r.osc.startDelay, 2);
  r.Render(1.0f);
  r.Render(1.0f);
  r.Render(1.0f);  // the first audible block
  EXPECT_TRUE(r.osc.firstTableDone);
  std::vector<double> e(kAdditiveTableLength);
  for (int k = 0; k < kAdditiveTableLength; ++k) {
    e[size_t(k)] = Sine(k / 512.0);
    for (int w = 2; w <= 4; ++w) e[size_t(k)] += 30.0 / 127 * Sine(w * k / 512.0);
  }
  ExpectTable(r, e, 3e-6);
}

// A unison copy computes nothing and plays its master's newest table.
TEST(AdditiveTables, UnisonCopyPlaysTheMastersTable) {
  BuildAdditiveTables(44100);
  OscRig master;
  Plain(master);
  master.SetWave(2, OscWord::WaveVolume, 60);
  OscRig copy(44100, 64, 2, &master.osc);
  Plain(copy);
  copy.SetWave(2, OscWord::WaveVolume, 60);
  ASSERT_TRUE(copy.osc.IsUnisonCopy());
  master.NoteOn(60);
  copy.NoteOn(60);
  for (int b = 0; b < 8; ++b) {
    master.Render(1.0f);
    copy.Render(1.0f);
    if (b == 4) {
      master.SetWave(1, OscWord::WaveVolume, 30);
      copy.SetWave(1, OscWord::WaveVolume, 30);
    }
    EXPECT_EQ(copy.osc.table.ReadTable, master.osc.table.ReadTable) << b;
  }
}
