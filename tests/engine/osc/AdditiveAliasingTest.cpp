// Aliasing of the additive oscillator over the keyboard: render each note steadily, take a
// windowed FFT and find the strongest component that is not a harmonic below Nyquist.
//
// The tables hold no harmonic above 20 kHz; what folds back comes from the interpolation itself:
// the raised-cosine 2-point blend and the 8-tap windowed sinc of 256 rows pass images of the low
// harmonics at about -62 dB. The bounds below sit a few dB above the figures measured here, so
// that a table holding harmonics past Nyquist, a wrong table choice or a broken interpolation
// (all 20 dB and more louder) fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <vector>

#include "AdditiveTestRig.h"
#include "support/Pi.h"
#include "support/SoundChecks.h"

using namespace qv;
using namespace qvtest;

namespace {

using qvtest::kPi;
constexpr int kFftSize = 65536;

// Magnitudes 0..n/2 of x under a 7-term Blackman-Harris window (side lobes far below -150 dB).
std::vector<double> WindowedSpectrum(const std::vector<float>& x) {
  static const double a[7] = {0.27105140069342, 0.43329793923448, 0.21812299954311, 0.06592544638803,
                              0.01081174209837, 0.00077658482522, 0.00001388721735};
  const int n = int(x.size());
  static std::vector<double> window;
  if (int(window.size()) != n) {
    window.assign(size_t(n), 0.0);
    for (int i = 0; i < n; ++i) {
      for (int k = 0; k < 7; ++k) window[size_t(i)] += (k & 1 ? -1.0 : 1.0) * a[k] * std::cos(2.0 * kPi * k * i / n);
    }
  }
  std::vector<std::complex<double>> c(size_t(n), 0.0);
  for (int i = 0; i < n; ++i) c[size_t(i)] = double(x[size_t(i)]) * window[size_t(i)];
  Fft(c);
  std::vector<double> m(size_t(n / 2 + 1));
  for (int k = 0; k <= n / 2; ++k) m[size_t(k)] = std::abs(c[size_t(k)]);
  return m;
}

struct AliasFigure {
  double worstDb = -400.0;  // strongest inharmonic component relative to the fundamental
  int worstNote = -1;
  int measured = 0;  // notes whose spectrum left room between harmonics
};

// The strongest component further than `guard` bins from every harmonic below Nyquist, in dB
// relative to the fundamental; +inf-free: returns -400 when no bin is left to measure.
double InharmonicDb(const std::vector<double>& m, double f0Bins, int guard) {
  const int half = int(m.size()) - 1;
  std::vector<char> harmonic(m.size(), 0);
  for (double k = 0.0; k * f0Bins <= half + guard; k += 1.0) {
    const int c = int(std::lround(k * f0Bins));
    for (int b = std::max(0, c - guard); b <= std::min(half, c + guard); ++b) harmonic[size_t(b)] = 1;
  }
  const int f = int(std::lround(f0Bins));
  double fundamental = 0.0;
  for (int b = std::max(0, f - 2); b <= std::min(half, f + 2); ++b) fundamental = std::max(fundamental, m[size_t(b)]);
  double worst = 0.0;
  bool any = false;
  for (int b = 0; b <= half; ++b) {
    if (harmonic[size_t(b)]) continue;
    any = true;
    worst = std::max(worst, m[size_t(b)]);
  }
  if (!any || fundamental <= 0.0) return -400.0;
  return worst > 0.0 ? 20.0 * std::log10(worst / fundamental) : -400.0;
}

// Sweeps notes 0..127 of one oscillator setting; setup writes the "Osc 1" words.
template <class Setup>
AliasFigure Sweep(int32_t rate, Setup setup) {
  BuildAdditiveTables(rate);
  AliasFigure fig;
  std::vector<float> x(kFftSize);
  for (int note = 0; note < 128; ++note) {
    OscRig rig(rate, 64);
    setup(rig);
    rig.NoteOn(note, 127);
    for (int b = 0; b < 16; ++b) rig.Render(1.0f);  // past the start delay and the first ramps
    for (int pos = 0; pos < kFftSize; pos += rig.n()) {
      rig.Render(1.0f);
      std::copy(rig.out, rig.out + rig.n(), x.begin() + pos);
    }
    // The fundamental as the kernels play it: the integer increment, in table cycles.
    const double inc = std::trunc(float(rig.osc.currentIncrement));
    const double f0 = inc * rate / (65536.0 * rig.osc.GetTableLength());
    const double f0Bins = f0 * kFftSize / rate;
    const double db = InharmonicDb(WindowedSpectrum(x), f0Bins, 12);
    if (db <= -399.0) continue;
    ++fig.measured;
    if (db > fig.worstDb) {
      fig.worstDb = db;
      fig.worstNote = note;
    }
  }
  return fig;
}

void Report(const char* what, int32_t rate, const AliasFigure& f) {
  std::printf("[ aliasing ] %s at %d Hz: worst %.1f dB (note %d), %d notes measured\n", what, rate, f.worstDb,
              f.worstNote, f.measured);
}

}  // namespace

TEST(AdditiveAliasing, StoredSawtoothSweep) {
  for (int32_t rate : {44100, 96000}) {
    const AliasFigure f = Sweep(rate, [](OscRig&) {});  // the default layer: one sawtooth wave
    Report("stored sawtooth", rate, f);
    EXPECT_GT(f.measured, 60);
    EXPECT_LT(f.worstDb, -58.0) << "note " << f.worstNote;
  }
}

TEST(AdditiveAliasing, ComputedTableSweep) {
  for (int32_t rate : {44100, 96000}) {
    const AliasFigure f = Sweep(rate, [](OscRig& r) {
      r.SetWave(2, OscWord::WaveHarmonic, 2);
      r.SetWave(2, OscWord::WaveVolume, 90);
      r.SetWave(2, OscWord::WaveType, kWaveSine);
    });
    Report("computed sawtooth + sine", rate, f);
    EXPECT_GT(f.measured, 60);
    EXPECT_LT(f.worstDb, -54.0) << "note " << f.worstNote;
  }
}
