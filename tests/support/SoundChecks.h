// Checks of rendered audio that a listener would hear as wrong: its pitch, clicks, NaN, a note
// that does not end. Plain loops over the samples, independent of the engine's own code.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace qvtest {

// The frequency in hertz of a note at concert pitch (A4 = note 69 = 440 Hz).
inline double NoteHz(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// The fundamental of the steady periodic signal x[begin, end), in hertz, from its normalised
// autocorrelation: the shortest lag (between the periods of maxHz and minHz) at a local peak
// within 5 % of the best one, refined by a parabola through its neighbours. 0 when nothing repeats.
inline double FundamentalHz(const std::vector<float>& x, size_t begin, size_t end, double rate,
                            double minHz = 30.0, double maxHz = 5000.0) {
  if (end > x.size()) end = x.size();
  const size_t lo = size_t(rate / maxHz), hi = size_t(rate / minHz) + 1;
  if (lo < 2 || end <= begin + 2 * hi) return 0.0;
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
    if (r[lag] < 0.95 * best || r[lag] < r[lag - 1] || r[lag] < r[lag + 1]) continue;
    const double a = r[lag - 1], b = r[lag], c = r[lag + 1];
    const double d = a - 2.0 * b + c;
    const double offset = d != 0.0 ? 0.5 * (a - c) / d : 0.0;
    return rate / (double(lag) + offset);
  }
  return 0.0;
}

// The largest magnitude in x[begin, end).
inline float PeakOf(const std::vector<float>& x, size_t begin = 0, size_t end = size_t(-1)) {
  float peak = 0.0f;
  for (size_t i = begin; i < std::min(end, x.size()); ++i) peak = std::max(peak, std::fabs(x[i]));
  return peak;
}

// The largest step between neighbouring samples in x[begin, end): a click is a step far larger
// than any the steady tone makes.
inline float LargestStep(const std::vector<float>& x, size_t begin = 0, size_t end = size_t(-1)) {
  float step = 0.0f;
  for (size_t i = std::max<size_t>(begin, 1); i < std::min(end, x.size()); ++i)
    step = std::max(step, std::fabs(x[i] - x[i - 1]));
  return step;
}

// How much a click stands out: over windows of `window` samples in x (longer than the period of
// the lowest note), the largest ratio of a window's largest step between samples to the larger
// of its two neighbours' (each taken as at least `floor`). A tone, an onset, a decay or a release
// stays within a few; a jump or a cut that no neighbouring stretch shares shows as a large ratio.
inline double LargestIsolatedStep(const std::vector<float>& x, size_t window, float floor) {
  std::vector<float> steps;
  for (size_t w = 0; w + window <= x.size(); w += window) steps.push_back(std::max(LargestStep(x, w, w + window), floor));
  double ratio = 1.0;
  for (size_t w = 1; w + 1 < steps.size(); ++w)
    ratio = std::max(ratio, double(steps[w]) / double(std::max(steps[w - 1], steps[w + 1])));
  return ratio;
}

// How suddenly the level moves: the largest ratio between the peaks of neighbouring windows of
// `window` samples in x[begin, end), each peak taken as at least `floor`. A cut at a note's end or
// a jump inside a held note shows as a large ratio; a release or a held tone, as one near 1.
inline double LargestLevelJump(const std::vector<float>& x, size_t begin, size_t end, size_t window, float floor) {
  double jump = 1.0, previous = 0.0;
  end = std::min(end, x.size());
  for (size_t w = begin; w + window <= end; w += window) {
    const double level = std::max(PeakOf(x, w, w + window), floor);
    if (w != begin) jump = std::max(jump, std::max(level / previous, previous / level));
    previous = level;
  }
  return jump;
}

// True when the sound starting at `onset` takes at least `rise` samples to reach `peak`: no
// sample of its first `rise` lies above the straight line from 0 to the peak (an onset click
// jumps to full level at once).
inline bool RisesGradually(const std::vector<float>& x, size_t onset, size_t rise, float peak) {
  for (size_t i = 0; i < rise && onset + i < x.size(); ++i)
    if (std::fabs(x[onset + i]) > peak * float(i + 1) / float(rise)) return false;
  return true;
}

// The first index in x[begin, end) that is not a finite number; end when all are.
inline size_t FirstNotFinite(const std::vector<float>& x, size_t begin = 0, size_t end = size_t(-1)) {
  end = std::min(end, x.size());
  for (size_t i = begin; i < end; ++i)
    if (!std::isfinite(x[i])) return i;
  return end;
}

// A note held and released as a listener expects it, on both channels of a rendering at `rate`:
// nothing but numbers; silence until the note starts in [onsetFrom, onsetTo); from half a second
// after its start to its release (keyUp) audible at its pitch (within 0.5 %, a twelfth of a
// semitone); no click (an onset rising over at least 16 samples, the level moving by at most
// 12 dB from one 256-sample window to the next, no step between samples beyond the held tone's
// own); and silence (below `silence`) from `tail` samples after the release on.
inline void ExpectHeldNote(const std::vector<float>& left, const std::vector<float>& right, double rate, int note,
                           size_t onsetFrom, size_t onsetTo, size_t keyUp, size_t tail, float silence) {
  ASSERT_EQ(left.size(), right.size());
  ASSERT_GT(left.size(), keyUp + tail + size_t(rate / 10)) << "the rendering ends before its tail was heard";
  ASSERT_LT(onsetTo + size_t(rate), keyUp) << "hold the note longer";
  ASSERT_EQ(FirstNotFinite(left), left.size());
  ASSERT_EQ(FirstNotFinite(right), right.size());
  size_t onset = 0;
  while (onset < left.size() && std::fabs(left[onset]) < 1e-15f) ++onset;
  EXPECT_GE(onset, onsetFrom);
  EXPECT_LT(onset, onsetTo);
  const size_t steady = onset + size_t(rate / 2);
  for (const std::vector<float>* x : {&left, &right}) {
    const float peak = PeakOf(*x, steady, keyUp);
    EXPECT_GT(peak, 1e-3f);
    EXPECT_NEAR(FundamentalHz(*x, steady, keyUp, rate), NoteHz(note), NoteHz(note) * 0.005);
    EXPECT_TRUE(RisesGradually(*x, onset, 16, peak));
    EXPECT_LT(LargestLevelJump(*x, steady, x->size(), 256, peak * 1e-3f), 4.0);
    EXPECT_LE(LargestStep(*x, onsetFrom), LargestStep(*x, steady, keyUp) * 1.01f);
    EXPECT_LT(PeakOf(*x, keyUp + tail), silence);
  }
}

}  // namespace qvtest
