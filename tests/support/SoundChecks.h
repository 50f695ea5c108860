// Checks of rendered audio that a listener would hear as wrong: its pitch, clicks, NaN, a note
// that does not end. Plain loops over the samples, independent of the engine's own code.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <vector>

namespace qvtest {

// The frequency in hertz of a note at concert pitch (A4 = note 69 = 440 Hz).
inline double NoteHz(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// A note as the tuning rules play it at `rate` on a layer that plays a stored table (one wave,
// harmonic 1), every tuning word at its centre ("Master Tune" and the note's microtune at step 64,
// "Tune Spread" 0, no bend or vibrato); worked out in long double from the rules themselves:
// - the 1024-sample bank is built for the rate, or for half of it above 48000 Hz: base frequency
//   b = F' / 1024;
// - its base note and cents: x = 57 + 12 log2(b / 220), note = trunc(x + 0.5),
//   cents = trunc((x - note) * 100 + 0.5) (whole cents, truncated toward zero); above 48000 Hz
//   the base note is raised by 12;
// - the phase increment, 16.16 table units per sample: the semitone step of (note - base note),
//   the nearest integer of 2^(i / 12) * 65536, times 2^((0 - cents) / 1200); the frequency
//   envelope (at 1.0) hands it over as a float and the kernel truncates it to a whole unit;
// - the table of 1024 samples then plays increment / 65536 / 1024 cycles per sample.
// So A4 is 439.6327 Hz (-1.446 cents) at 44100 and 88200 Hz, 440.0668 Hz (+0.263 cents) at 48000
// and 96000 Hz.
inline long double RulesNoteHz(int note, int rate) {
  const long double tableRate = rate > 48000 ? rate / 2.0L : rate;
  const long double b = tableRate / 1024.0L;
  const long double x = 57.0L + 12.0L * std::log2(b / 220.0L);
  int baseNote = int(x + 0.5L);
  const int baseCents = int((x - baseNote) * 100.0L + 0.5L);
  if (rate > 48000) baseNote += 12;
  const long double semitoneStep = std::nearbyint(std::exp2((note - baseNote) / 12.0L) * 65536.0L);
  const float increment = float(semitoneStep * std::exp2((0 - baseCents) / 1200.0L));
  const long double whole = std::trunc(static_cast<long double>(increment));
  return whole / 65536.0L * rate / 1024.0L;
}

// The loops over whole takes below are compiled once, optimised, in the support library
// (SoundChecks.cpp): in the programs built at -O0 under the sanitizers they took most of
// some pitch tests' time.

// In-place radix-2 FFT (the size a power of two), forward, unscaled.
void Fft(std::vector<std::complex<double>>& c);

// The pitch of a whole sound, for sounds whose layers sit a few cents apart: the power-weighted
// mean frequency of its partials 1..8, each taken within 40 cents of its place k * noteHz, in cents
// from those places. The spectrum is of the 65536 samples from `begin` under a Hann window, padded
// to four times their length (a quarter-bin grid, 0.17 Hz at 44100 Hz).
double WholePitchCents(const std::vector<float>& x, size_t begin, double rate, double noteHz);

// The fundamental of the steady periodic signal x[begin, end), in hertz, from its normalised
// autocorrelation: the shortest lag (between the periods of maxHz and minHz) at a local peak
// within 5 % of the best one, refined by a parabola through its neighbours. 0 when nothing repeats.
double FundamentalHz(const std::vector<float>& x, size_t begin, size_t end, double rate, double minHz = 30.0,
                     double maxHz = 5000.0);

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
