/*
 * Measures pitch from raw samples in two independent ways. One windows a long stretch, runs it
 * through the in-place FFT and averages the power near a known note's partials; the other needs no
 * expected note and searches the time domain for the lag at which the signal best matches itself.
 */
#include "support/SoundChecks.h"

#include <cmath>
#include <complex>
#include <vector>

namespace qvtest {

void Fft(std::vector<std::complex<double>>& c) {
  const double pi = 3.14159265358979323846;
  const int n = int(c.size());
  // j counts in bit-reversed order, carrying from the top bit down: for n = 8 it runs 4, 2, 6, 1.
  // Swapping only when i < j exchanges each pair once.
  for (int i = 1, j = 0; i < n; ++i) {
    int bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(c[size_t(i)], c[size_t(j)]);
  }
  for (int len = 2; len <= n; len <<= 1) {
    const std::complex<double> wl = std::polar(1.0, -2.0 * pi / len);
    for (int i = 0; i < n; i += len) {
      std::complex<double> w = 1.0;
      for (int k = 0; k < len / 2; ++k) {
        const auto u = c[size_t(i + k)], v = c[size_t(i + k + len / 2)] * w;
        c[size_t(i + k)] = u + v;
        c[size_t(i + k + len / 2)] = u - v;
        w *= wl;
      }
    }
  }
}

double WholePitchCents(const std::vector<float>& x, size_t begin, double rate, double noteHz) {
  const double pi = 3.14159265358979323846;
  const size_t n = 65536, padded = 4 * n;
  // The caller must supply 65536 samples from begin: a shorter take gives 0.0, the same value as a
  // sound exactly in tune.
  if (begin + n > x.size()) return 0.0;
  std::vector<std::complex<double>> c(padded, 0.0);
  for (size_t i = 0; i < n; ++i) c[i] = (0.5 - 0.5 * std::cos(2.0 * pi * double(i) / double(n))) * double(x[begin + i]);
  Fft(c);
  double weighted = 0.0, total = 0.0;
  // The factor 1.03 exceeds 40 cents (about 1.0234), so a partial's whole band stays below half
  // the rate.
  for (int k = 1; k <= 8 && k * noteHz * 1.03 < rate / 2.0; ++k) {
    const double place = k * noteHz;
    const size_t lo = size_t(std::ceil(place * std::exp2(-40.0 / 1200.0) * double(padded) / rate));
    const size_t hi = size_t(std::floor(place * std::exp2(40.0 / 1200.0) * double(padded) / rate));
    for (size_t bin = lo; bin <= hi; ++bin) {
      const double power = std::norm(c[bin]);
      weighted += power * 1200.0 * std::log2(double(bin) * rate / double(padded) / place);
      total += power;
    }
  }
  return total > 0.0 ? weighted / total : 0.0;
}

double FundamentalHz(const std::vector<float>& x, size_t begin, size_t end, double rate, double minHz,
                     double maxHz) {
  if (end > x.size()) end = x.size();
  const size_t lo = size_t(rate / maxHz), hi = size_t(rate / minHz) + 1;
  if (lo < 2 || end <= begin + 2 * hi) return 0.0;
  // The furthest read, at lag hi + 1, is then x[end - 1].
  const size_t span = end - begin - hi - 1;  // the same number of products for every lag
  std::vector<double> r(hi + 2, 0.0);
  for (size_t lag = lo - 1; lag <= hi + 1; ++lag) {
    double xy = 0.0, xx = 0.0, yy = 0.0;
    for (size_t i = begin; i < begin + span; ++i) {
      const double a = x[i], b = x[i + lag];
      xy += a * b;
      xx += a * a;
      yy += b * b;
    }
    r[lag] = xx > 0.0 && yy > 0.0 ? xy / std::sqrt(xx * yy) : 0.0;
  }
  double best = 0.0;
  for (size_t lag = lo; lag <= hi; ++lag) best = std::max(best, r[lag]);
  if (best < 0.5) return 0.0;
  for (size_t lag = lo; lag <= hi; ++lag) {
    // Multiples of the period match about as well, so the first peak near the best wins, not the
    // highest.
    if (r[lag] < 0.95 * best || r[lag] < r[lag - 1] || r[lag] < r[lag + 1]) continue;
    const double a = r[lag - 1], b = r[lag], c = r[lag + 1];
    const double d = a - 2.0 * b + c;
    // With a = 0.90, b = 1.00, c = 0.94, d is -0.16 and the offset 0.125, so lag 100 becomes
    // 100.125.
    const double offset = d != 0.0 ? 0.5 * (a - c) / d : 0.0;
    return rate / (double(lag) + offset);
  }
  return 0.0;
}

}  // namespace qvtest
