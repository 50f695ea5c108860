// A bound, reset EQ unit on a test engine's band 1, and the reference filters the EQ tests
// compare against: analog prototypes through the bilinear transform in long double, with the
// grid frequency and the resonance computed from their definitions.
#pragma once
#include <cmath>
#include <vector>

#include "engine/core/TestEngineContext.h"
#include "fx/EqFilter.h"
#include "fx/EqRouting.h"
#include "support/Pi.h"

namespace qvtest {

// What each structure of "EQ: Filter Structure" makes of an input of 1 when band b multiplies by
// gains[b] and the bands whose bit is set in active are on: band 1 always runs except in
// "1 + 8 Series", which adds the chain to the dry block.
inline double EqStructureGain(int structure, unsigned active, const double gains[qv::kEqBandCount]) {
  auto on = [&](int b) { return ((active >> b) & 1) != 0; };
  double v = gains[0];
  switch (structure) {
    case qv::kEqParallel:
      for (int b = 1; b < 8; ++b) if (on(b)) v += gains[b];
      return v;
    case qv::kEqSeries:
      for (int b = 1; b < 8; ++b) if (on(b)) v *= gains[b];
      return v;
    case qv::kEqFourParFourSer:
      for (int b = 1; b < 4; ++b) if (on(b)) v += gains[b];
      for (int b = 4; b < 8; ++b) if (on(b)) v *= gains[b];
      return v;
    case qv::kEqFourSerFourPar: {
      for (int b = 1; b < 4; ++b) if (on(b)) v *= gains[b];
      double par = 0.0;
      for (int b = 4; b < 8; ++b) if (on(b)) par += gains[b];
      return par > 0.0 ? v * par : v;
    }
    default: {
      double chain = 1.0;
      bool any = false;
      for (int b = 0; b < 8; ++b) if (on(b)) { chain *= gains[b]; any = true; }
      return 1.0 + (any ? chain : 0.0);  // the dry block plus the chain
    }
  }
}

// Frequency of cutoff grid point i: 64 points per semitone up to 20000 Hz at 8191.
inline long double GridHz(int i) {
  const long double fMin = 20000.0L / std::exp2(32.0L / 3.0L);
  return fMin * std::pow(20000.0L / fMin, i / 8191.0L);
}
// Q of a resonance step: exponential from 0.5 to 100.
inline long double ResonanceQ(int step) { return 0.5L * std::pow(200.0L, step / 127.0L); }
// Value of a bipolar step: -1 at 0, 0 at 64, +1 at 127.
inline long double BipolarValue(int step) { return step <= 64 ? -1.0L + step / 64.0L : (step - 64) / 63.0L; }
// Grid point of a "Frequency" step (the curve runs linearly from 1 to 8191).
inline int FrequencyIndex(int step) { return int(std::lrint(1.0 + step * 8190.0 / 127.0)); }

// A rational transfer function in z^-1 (numerator and denominator, a[0] = 1 after Normalize).
struct ZFilter {
  std::vector<long double> b, a;
  static ZFilter Identity() { return {{1.0L}, {1.0L}}; }
};

inline std::vector<long double> Multiply(const std::vector<long double>& x, const std::vector<long double>& y) {
  std::vector<long double> r(x.size() + y.size() - 1, 0.0L);
  for (size_t i = 0; i < x.size(); ++i)
    for (size_t j = 0; j < y.size(); ++j) r[i + j] += x[i] * y[j];
  return r;
}

// Bilinear transform of (n2 s^2 + n1 s + n0) / (d2 s^2 + d1 s + d0) with s = (1/g)(1 - z^-1)/(1 + z^-1).
inline ZFilter Bilinear(long double g, long double n2, long double n1, long double n0, long double d2, long double d1,
                        long double d0) {
  // Multiply through by g^2 (1 + z^-1)^2.
  auto map = [&](long double c2, long double c1, long double c0) {
    return std::vector<long double>{c2 + c1 * g + c0 * g * g, -2 * c2 + 2 * c0 * g * g, c2 - c1 * g + c0 * g * g};
  };
  ZFilter f{map(n2, n1, n0), map(d2, d1, d0)};
  const long double a0 = f.a[0];
  for (auto& v : f.b) v /= a0;
  for (auto& v : f.a) v /= a0;
  return f;
}

// First order: (n1 s + n0) / (d1 s + d0).
inline ZFilter Bilinear1(long double g, long double n1, long double n0, long double d1, long double d0) {
  auto map = [&](long double c1, long double c0) { return std::vector<long double>{c1 + c0 * g, -c1 + c0 * g}; };
  ZFilter f{map(n1, n0), map(d1, d0)};
  const long double a0 = f.a[0];
  for (auto& v : f.b) v /= a0;
  for (auto& v : f.a) v /= a0;
  return f;
}

inline ZFilter Cascade(const ZFilter& x, const ZFilter& y) { return {Multiply(x.b, y.b), Multiply(x.a, y.a)}; }
inline ZFilter Scale(ZFilter f, long double k) {
  for (auto& v : f.b) v *= k;
  return f;
}
inline ZFilter Delay(ZFilter f, int samples) {
  f.b.insert(f.b.begin(), size_t(samples), 0.0L);
  return f;
}
// x + k f (common denominator).
inline ZFilter DryPlus(const ZFilter& f, long double k) {
  std::vector<long double> b = f.a;
  const std::vector<long double> kb = Scale(f, k).b;
  if (b.size() < kb.size()) b.resize(kb.size(), 0.0L);
  for (size_t i = 0; i < kb.size(); ++i) b[i] += kb[i];
  return {b, f.a};
}

inline std::vector<long double> Filter(const ZFilter& f, const std::vector<float>& x) {
  std::vector<long double> y(x.size(), 0.0L);
  for (size_t n = 0; n < x.size(); ++n) {
    long double acc = 0.0L;
    for (size_t i = 0; i < f.b.size() && i <= n; ++i) acc += f.b[i] * x[n - i];
    for (size_t i = 1; i < f.a.size() && i <= n; ++i) acc -= f.a[i] * y[n - i];
    y[n] = acc;
  }
  return y;
}

// Sets band 1's words.
inline void SetBand(TestEngineContext& ctx, int type, int freqStep, int resStep, int gainStep, int distStep = 0,
                    int gainFraction = 0) {
  ctx.SetStep(qv::kBlockEqBand1, qv::EqBandWord::Bypass, 0);
  ctx.SetStep(qv::kBlockEqBand1, qv::EqBandWord::Type, type);
  ctx.SetStep(qv::kBlockEqBand1, qv::EqBandWord::Frequency, freqStep);
  ctx.SetStep(qv::kBlockEqBand1, qv::EqBandWord::Resonance, resStep);
  ctx.SetStep(qv::kBlockEqBand1, qv::EqBandWord::Gain, gainStep, gainFraction);
  ctx.SetStep(qv::kBlockEqBand1, qv::EqBandWord::Distortion, distStep);
}

// Renders x through the unit in blocks of its block size with the write (or add) kernel.
inline std::vector<float> Render(qv::CEqFilter& u, const std::vector<float>& x, bool add = false) {
  const int n = u.GetBlockSize();
  std::vector<float> y(x.size(), 0.0f);
  for (size_t s = 0; s + size_t(n) <= x.size(); s += size_t(n)) {
    (add ? u.GetAddKernel() : u.GetWriteKernel())(&u, &x[s], &y[s]);
  }
  return y;
}

}  // namespace qvtest
