#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <algorithm>
#include <map>
#include <vector>

#include "osc/WavetableSets.h"
#include "params/LookupTables.h"
#include "support/Pi.h"

using namespace qv;

namespace {

using qvtest::kPi;

// Harmonic amplitudes 0..L/2 of one cycle (plain radix-2 FFT, amplitude 2|X_k| / L).
std::vector<double> Spectrum(const float* x, int L) {
  std::vector<std::complex<double>> c(x, x + L);
  for (int i = 1, j = 0; i < L; ++i) {
    int bit = L >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(c[i], c[j]);
  }
  for (int len = 2; len <= L; len <<= 1) {
    for (int k = 0; k < len / 2; ++k) {
      const std::complex<double> w = std::polar(1.0, -2.0 * kPi * k / len);
      for (int i = 0; i < L; i += len) {
        const auto u = c[i + k], v = c[i + k + len / 2] * w;
        c[i + k] = u + v;
        c[i + k + len / 2] = u - v;
      }
    }
  }
  std::vector<double> a(L / 2 + 1);
  for (int k = 0; k <= L / 2; ++k) a[k] = std::abs(c[k]) * (k == 0 ? 1.0 : 2.0) / L;
  return a;
}

int HighestHarmonic(const std::vector<double>& a, double threshold) {
  for (int k = int(a.size()) - 1; k >= 1; --k)
    if (a[k] > threshold) return k;
  return 0;
}

std::vector<float> Source(int family, int j) {
  std::vector<float> v(1024);
  for (int i = 0; i < 1024; ++i) v[i] = WaveSourceTables[family * 128 + j][i] / 32768.0f;
  return v;
}

// The source data is 16-bit: its rounding leaves components up to about 1e-5 (-100 dB) at any
// harmonic, so "holds a harmonic" means an amplitude above -94 dB of full scale.
const double kFloor = 2e-5;

double NoteFrequency(int n) { return 220.0 * std::pow(2.0, (n - 57) / 12.0); }

void BuildAt(int fs) {
  BuildWavetableSet512(fs, 220);
  BuildWavetableSet1024(fs, 220);
}

class WavetableBanks : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    BuildLookupTables();
    AllocateWavetableRecords();
  }
};

}  // namespace

TEST_F(WavetableBanks, BaseNotesCentsAndIncrementsPerRate) {
  struct Case { int fs, bank, note, cents; double buildRate; } cases[] = {
      {44100, kWaveBank1024, 29, -22, 44100}, {44100, kWaveBank512, 41, -22, 44100},
      {48000, kWaveBank1024, 30, 23, 48000},  {48000, kWaveBank512, 42, 23, 48000},
      {88200, kWaveBank1024, 41, -22, 44100}, {96000, kWaveBank1024, 42, 23, 48000},
      {96000, kWaveBank512, 54, 23, 96000},   // 187.5 Hz: 2.767 semitones below 220 Hz
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fs);
    BuildAt(c.fs);
    const int L = c.bank == kWaveBank512 ? 512 : 1024;
    for (int f = 0; f < kWaveFamilyCount; ++f) {
      for (int n : {0, 60, 127}) {
        const WaveTableRecord* r = GetWaveTableRecord(c.bank, f, n);
        EXPECT_EQ(r->BaseNote, c.note);
        EXPECT_EQ(r->BaseCents, c.cents);
        EXPECT_EQ(r->Length, L);
        EXPECT_EQ(r->LoopStart, 0);
        EXPECT_EQ(r->LoopEnd, L);
        EXPECT_EQ(r->BuildRate, float(c.buildRate));
        EXPECT_DOUBLE_EQ(r->BaseFrequency, c.buildRate / L);
        // 16.16 increment per output sample for 1 Hz at the real rate.
        EXPECT_NEAR(r->IncrementPerHertz, 65536.0 * L / c.fs, 1e-9);
        EXPECT_EQ(r->TableEnd, r->TableStart + L);
        EXPECT_EQ(r->ReadTable, r->TableStart);
      }
      EXPECT_EQ(WavetableSets[c.bank].Families[f].Count, 128);
      for (int n = 0; n < 128; ++n) EXPECT_EQ(WavetableSets[c.bank].Families[f].NoteMap[n], n);
    }
  }
}

TEST_F(WavetableBanks, SourceChoiceAt44100) {
  BuildAt(44100);
  const WaveTableFamily& tri = WavetableSets[kWaveBank1024].Families[1];
  for (int n = 0; n < 29; ++n) EXPECT_EQ(tri.Records[n]->TableStart, tri.Records[29]->TableStart) << n;
  const std::vector<float> s0 = Source(1, 0), s31 = Source(1, 31);
  for (int i = 0; i < 1024; ++i) {
    ASSERT_EQ(tri.Records[29]->TableStart[i], s0[i]) << i;
    ASSERT_EQ(tri.Records[60]->TableStart[i], s31[i]) << i;
  }
  for (int n = 124; n < 128; ++n) EXPECT_EQ(tri.Records[n]->TableStart, SineTable1024) << n;
  EXPECT_NE(tri.Records[123]->TableStart, SineTable1024);
  // The 512-sample bank takes every second sample of the same source table for a note.
  const WaveTableFamily& saw = WavetableSets[kWaveBank512].Families[3];
  const std::vector<float> saw31 = Source(3, 31);
  for (int i = 0; i < 512; ++i) ASSERT_EQ(saw.Records[60]->TableStart[i], saw31[2 * i]) << i;
}

TEST_F(WavetableBanks, SourceOffsetsPerRate) {
  // Which source table a note plays: n - B in the 1024-sample bank, n - B + 12 in the 512 one.
  struct Case { int fs, bank, note, family, source; } cases[] = {
      {44100, kWaveBank1024, 60, 2, 31}, {44100, kWaveBank512, 60, 2, 31}, {44100, kWaveBank512, 41, 4, 12},
      {48000, kWaveBank1024, 60, 3, 30}, {48000, kWaveBank512, 60, 3, 30}, {48000, kWaveBank1024, 30, 1, 0},
      {96000, kWaveBank1024, 60, 4, 30}, {96000, kWaveBank512, 60, 4, 18}, {96000, kWaveBank512, 100, 1, 58},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fs << " bank " << c.bank << " note " << c.note);
    BuildAt(c.fs);
    const int L = c.bank == kWaveBank512 ? 512 : 1024;
    const float* t = GetWaveTableRecord(c.bank, c.family, c.note)->TableStart;
    const std::vector<float> src = Source(c.family, c.source);
    for (int i = 0; i < L; ++i) ASSERT_EQ(t[i], src[i * (1024 / L)]) << i;
  }
}

TEST_F(WavetableBanks, HalfRateBankAt96000RepeatsThe48000Tables) {
  BuildAt(48000);
  std::vector<std::vector<float>> at48;
  std::vector<double> inc48;
  for (int f = 0; f < kWaveFamilyCount; ++f)
    for (int n = 0; n < 128; ++n) {
      const WaveTableRecord* r = GetWaveTableRecord(kWaveBank1024, f, n);
      at48.emplace_back(r->TableStart, r->TableStart + 1040);
      inc48.push_back(r->IncrementPerHertz);
    }
  BuildAt(96000);
  int k = 0;
  for (int f = 0; f < kWaveFamilyCount; ++f)
    for (int n = 0; n < 128; ++n, ++k) {
      const WaveTableRecord* r = GetWaveTableRecord(kWaveBank1024, f, n);
      ASSERT_EQ(std::vector<float>(r->TableStart, r->TableStart + 1040), at48[k]) << f << " " << n;
      EXPECT_EQ(r->BaseNote, 42);
      EXPECT_DOUBLE_EQ(r->IncrementPerHertz, inc48[k] * 0.5);
    }
}

TEST_F(WavetableBanks, GuardsSineFamilyAndNoHarmonicAtOrAboveNyquist) {
  for (int fs : {22050, 32000, 41000, 44100, 48000, 64000, 88200, 96000, 192000}) {
    SCOPED_TRACE(fs);
    BuildAt(fs);
    for (int bank : {kWaveBank512, kWaveBank1024}) {
      const int L = bank == kWaveBank512 ? 512 : 1024;
      const float* sine = bank == kWaveBank512 ? SineTable512 : SineTable1024;
      std::map<const float*, int> highest;  // per distinct table
      for (int n = 0; n < 128; ++n) EXPECT_EQ(GetWaveTableRecord(bank, 0, n)->TableStart, sine) << n;
      for (int f = 1; f < kWaveFamilyCount; ++f) {
        for (int n = 0; n < 128; ++n) {
          const float* t = GetWaveTableRecord(bank, f, n)->TableStart;
          ASSERT_NE(t, nullptr);
          for (int i = 0; i < kWaveGuard; ++i) ASSERT_EQ(t[L + i], t[i]) << bank << " " << f << " " << n;
          // A note whose 20 kHz harmonic count is 1 plays the sine, even above Nyquist.
          if (t == sine) continue;
          auto it = highest.find(t);
          if (it == highest.end()) it = highest.emplace(t, HighestHarmonic(Spectrum(t, L), kFloor)).first;
          // Harmonic k of the table sounds at k times the note's frequency.
          ASSERT_LT(it->second * NoteFrequency(n), fs / 2.0) << "bank " << bank << " family " << f << " note " << n;
          for (int i = 0; i < L; ++i) ASSERT_TRUE(std::isfinite(t[i]));
        }
      }
    }
  }
}

TEST_F(WavetableBanks, TopNotesAtLowAndHalfRates) {
  // 22050 Hz: notes 125..127 have one harmonic below 20 kHz and play the sine, not silence;
  // note 113 would need source 96 and table 95's second harmonic passes Nyquist: sine too.
  BuildAt(22050);
  for (int f = 1; f < kWaveFamilyCount; ++f) {
    for (int n : {113, 125, 126, 127}) EXPECT_EQ(GetWaveTableRecord(kWaveBank1024, f, n)->TableStart, SineTable1024) << f << " " << n;
    for (int n : {125, 126, 127}) EXPECT_EQ(GetWaveTableRecord(kWaveBank512, f, n)->TableStart, SineTable512) << f << " " << n;
    EXPECT_NE(GetWaveTableRecord(kWaveBank1024, f, 112)->TableStart, SineTable1024) << f;  // source 95
  }
  // 64000 Hz (half-rate build, base note 23): notes 119..123 need sources 96..100; table 95's
  // two harmonics (below 20 kHz) fit under 32 kHz, so they play table 95 rather than a sine.
  BuildAt(64000);
  EXPECT_EQ(GetWaveTableRecord(kWaveBank1024, 2, 60)->BaseNote, 35);
  for (int n = 119; n <= 123; ++n) {
    const float* t = GetWaveTableRecord(kWaveBank1024, 3, n)->TableStart;
    const std::vector<float> src = Source(3, 95);
    for (int i = 0; i < 1024; ++i) ASSERT_EQ(t[i], src[i]) << n << " " << i;
  }
  EXPECT_EQ(GetWaveTableRecord(kWaveBank1024, 3, 124)->TableStart, SineTable1024);
}

TEST_F(WavetableBanks, SourceShapesPeaksAndRollOff) {
  BindWaveSourceTables();
  for (int j = 0; j < 128; ++j) EXPECT_EQ(WaveSourceTables[j], nullptr);
  for (int f = 1; f <= 4; ++f) {
    EXPECT_EQ(WaveSourceTables[f * 128 + 96], nullptr);
    for (int j = 0; j < 96; ++j) {
      const int16_t* s = WaveSourceTables[f * 128 + j];
      ASSERT_NE(s, nullptr);
      int peak = 0;
      for (int i = 0; i < 1024; ++i) peak = std::max(peak, std::abs(int(s[i])));
      EXPECT_EQ(peak, f == 4 ? 30000 : 27500) << f << " " << j;
    }
  }
  // Nothing above each table's limit (beyond the int16 rounding floor); the flat impulse
  // spectrum shows the band reaching close to it.
  for (int j : {0, 12, 48, 95}) {
    for (int f = 1; f <= 4; ++f) {
      const auto a = Spectrum(Source(f, j).data(), 1024);
      EXPECT_LE(HighestHarmonic(a, kFloor), WaveSourceHarmonicLimit(j)) << f << " " << j;
    }
    const int top = HighestHarmonic(Spectrum(Source(4, j).data(), 1024), 1e-5);
    EXPECT_GE(top, int(0.95 * WaveSourceHarmonicLimit(j))) << j;
  }
  EXPECT_EQ(WaveSourceHarmonicLimit(0), 496);
  EXPECT_EQ(WaveSourceHarmonicLimit(12), 248);
  EXPECT_EQ(WaveSourceHarmonicLimit(48), 31);
  EXPECT_EQ(WaveSourceHarmonicLimit(95), 2);
  // Roll-off and harmonic sets in a low table (no taper there).
  const auto tri = Spectrum(Source(1, 0).data(), 1024);
  const auto sq = Spectrum(Source(2, 0).data(), 1024);
  const auto saw = Spectrum(Source(3, 0).data(), 1024);
  const auto imp = Spectrum(Source(4, 0).data(), 1024);
  EXPECT_NEAR(tri[3] / tri[1], 1.0 / 9, 1e-3);
  EXPECT_NEAR(tri[2] / tri[1], 0.0, 1e-3);
  EXPECT_NEAR(sq[5] / sq[1], 1.0 / 5, 1e-3);
  EXPECT_NEAR(sq[4] / sq[1], 0.0, 1e-3);
  EXPECT_NEAR(saw[2] / saw[1], 0.5, 1e-3);
  EXPECT_NEAR(saw[7] / saw[1], 1.0 / 7, 1e-3);
  EXPECT_NEAR(imp[40] / imp[1], 1.0, 1e-2);
  EXPECT_NEAR(tri[0], 0.0, 1e-4);
  EXPECT_NEAR(sq[0], 0.0, 1e-4);

  // Shapes in the time domain.
  const int16_t* t0 = WaveSourceTables[1 * 128 + 0];
  const int16_t* w0 = WaveSourceTables[3 * 128 + 0];
  const int16_t* i0 = WaveSourceTables[4 * 128 + 0];
  EXPECT_EQ(std::min_element(t0, t0 + 1024) - t0, 0);
  EXPECT_NEAR(double(std::max_element(t0, t0 + 1024) - t0), 511.5, 1.0);
  // The square is high on samples 0..511 and low on 512..1023 in every table.
  for (int j = 0; j < 96; ++j) {
    const int16_t* q = WaveSourceTables[2 * 128 + j];
    for (int i = 0; i < 512; ++i) ASSERT_GT(q[i], 0) << j << " " << i;
    for (int i = 512; i < 1024; ++i) ASSERT_LT(q[i], 0) << j << " " << i;
  }
  // The sawtooth's cycle starts on its low side and ends on its high side, not in the middle of
  // the jump (sample 0 at the jump's mid-point would equal the mean).
  for (int j : {0, 12}) {
    const int16_t* w = WaveSourceTables[3 * 128 + j];
    const int lo = *std::min_element(w, w + 1024), hi = *std::max_element(w, w + 1024);
    double mean = 0;
    for (int i = 0; i < 1024; ++i) mean += w[i] / 1024.0;
    EXPECT_GT(mean - w[0], (hi - lo) / 8.0) << j;
    EXPECT_GT(w[1023] - mean, (hi - lo) / 8.0) << j;
  }
  EXPECT_LT(w0[0] - *std::min_element(w0, w0 + 1024), 0.2 * (*std::max_element(w0, w0 + 1024) - *std::min_element(w0, w0 + 1024)));
  EXPECT_EQ(std::max_element(i0, i0 + 1024) - i0, 511);
  EXPECT_LT(std::abs(i0[100]), 1000);
  EXPECT_LT(std::min_element(w0, w0 + 1024) - w0, 16);
  EXPECT_GT(std::max_element(w0, w0 + 1024) - w0, 1008);
  for (auto m : {std::make_pair(0, 0.075), std::make_pair(48, 0.15), std::make_pair(95, 0.36)}) {
    double mean = 0;
    for (int i = 0; i < 1024; ++i) mean += WaveSourceTables[3 * 128 + m.first][i] / 32768.0;
    EXPECT_NEAR(mean / 1024, m.second, 0.005) << m.first;
  }
}

TEST_F(WavetableBanks, RateSweepKeepsEveryTableLiveAndFinite) {
  std::vector<int> rates;
  for (int fs = 22050; fs <= 192000; fs += 11025) rates.push_back(fs);
  rates.push_back(192000);
  for (int k = int(rates.size()) - 1; k >= 0; --k) rates.push_back(rates[k]);
  BuildAt(44100);
  // Table pointers an oscillator copied before the changes stay readable memory.
  std::vector<const float*> held;
  for (int f = 0; f < kWaveFamilyCount; ++f)
    for (int n = 0; n < 128; n += 5) held.push_back(GetWaveTableRecord(kWaveBank1024, f, n)->ReadTable);
  for (int fs : rates) {
    BuildAt(fs);
    double sum = 0;
    for (const float* p : held) sum += p[0] + p[1039];
    EXPECT_TRUE(std::isfinite(sum)) << fs;
  }
}

// A rate change publishes records built aside: the old records and tables stay whole, and a rate
// met before comes back without a rebuild.
TEST_F(WavetableBanks, RateChangesPublishWholeRecords) {
  BuildAt(44100);
  const WaveTableRecord* r44 = GetWaveTableRecord(kWaveBank1024, 3, 60);
  const WaveTableRecord copy = *r44;
  const std::vector<float> table(r44->TableStart, r44->TableStart + 1040);
  BuildAt(96000);
  const WaveTableRecord* r96 = GetWaveTableRecord(kWaveBank1024, 3, 60);
  EXPECT_NE(r96, r44);
  EXPECT_EQ(r96->BaseNote, 42);
  EXPECT_EQ(r44->BaseNote, copy.BaseNote);
  EXPECT_EQ(r44->TableStart, copy.TableStart);
  EXPECT_EQ(r44->IncrementPerHertz, copy.IncrementPerHertz);
  EXPECT_EQ(std::vector<float>(r44->TableStart, r44->TableStart + 1040), table);
  BuildAt(44100);
  EXPECT_EQ(GetWaveTableRecord(kWaveBank1024, 3, 60), r44);
}

TEST_F(WavetableBanks, RecordsReleaseOnceAndComeBack) {
  FreeWavetableRecords();
  EXPECT_EQ(WavetableSets[kWaveBank1024].Families[2].Records[5], nullptr);
  FreeWavetableRecords();  // no double free
  AllocateWavetableRecords();
  AllocateWavetableRecords();  // idempotent
  const WaveTableRecord* r = WavetableSets[kWaveBank512].Families[4].Records[70];
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->TableStart, nullptr);  // first word 0 until a build
  BuildAt(48000);
  EXPECT_NE(GetWaveTableRecord(kWaveBank512, 4, 70)->TableStart, nullptr);
}
