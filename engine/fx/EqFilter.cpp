/*
 * Keeps one channel's state for an EQ band and turns its cutoff, gain and resonance into filter
 * coefficients. SelectKernels picks the block kernels from the band's words; a kernel then calls
 * one Compute method per block, which first runs SmoothCutoff to get a table index. The primed_
 * flag ties these together: Reset clears it, so the next block seeds the smoother and starts its
 * coefficients without a ramp.
 */
#include "fx/EqFilter.h"

#include <cmath>
#include <cstdlib>

#include "core/DspPrimitives.h"
#include "filter/FilterTables.h"
#include "fx/UnitWords.h"
#include "params/ParameterStore.h"

namespace qv {

namespace {
int32_t ClampStep(int32_t s, int32_t maxStep) { return s < 0 ? 0 : (s > maxStep ? maxStep : s); }

// Grid point and Q of a second-order calculator: g, g^2, Q and 1/D = 1/(g + Q(1 + g^2)), either
// computed (low-pass, high-pass) or read from BiquadNormTables (the others).
struct PolePoint {
  float g, g2, q, invD;
  // The grid index must already lie within the tables, which SmoothCutoff ensures; only the
  // resonance step is clamped here. With g = 1 and Q = 1, D is 3, so Feedback gives c1 = 0 and c2
  // = -1/3.
  PolePoint(int32_t i, int16_t resonanceStep, bool normFromTable) {
    const int32_t r = ClampStep(resonanceStep, 127);
    g = TanWarpTable[i];
    g2 = TanWarpSquaredTable[i];
    q = ResonanceCurve[r];
    invD = normFromTable ? BiquadNormTables[r][i] : 1.0f / (g + q * (1.0f + g2));
  }
  // The kernels' feedback pair: w = x + c1 w1 + c2 w2.
  void Feedback(float* c) const {
    c[0] = 2.0f * q * (1.0f - g2) * invD;
    c[1] = (g - q * (1.0f + g2)) * invD;
  }
};
}  // namespace

CEqFilter::CEqFilter()
    : rampHistory_{},
      state_{},
      params_(kUnboundWords),  // unbound: type 0, band on, every other step 0
      sectionLink_(0.0f),
      distortionStep_(0),
      filterType_(0),
      primed_(0),
      smoothGain_(0.0f),
      smoothFeedback_(0.0f),
      lastInput_(0.0f),
      bypassed_(0),
      smoothState_(0.0),
      writeKernel_(EqKernels[0].write),
      addKernel_(EqKernels[0].add),
      row_(&EqKernels[0]),
      blockSize_(64),
      invBlockSize_(1.0f / 64.0f),
      scratch_{} {}

void CEqFilter::SetSmoother() {
  // A bilinear one-pole at grid point 2048 (about 79 Hz at 44.1 kHz), clocked once per block.
  ComputeOnePoleLowpassCoeffs(TanWarpTable[2048], 1.0f, &smoothGain_, &smoothFeedback_);
}

void CEqFilter::BindParams(const ParameterValue* block) {
  params_ = block ? block : kUnboundWords;
  bypassed_ = LoadParameterWord(&params_[EqBandWord::Bypass]) != 0;
  SetSmoother();
}

void CEqFilter::SetBlockSize(int32_t blockSize) {
  // Rounds down to a multiple of 4 before the limits apply: 70 becomes 68, while 3 becomes 0 and
  // then 4.
  int32_t n = blockSize & ~3;
  n = n < 4 ? 4 : (n > kEqMaxBlock ? kEqMaxBlock : n);
  blockSize_ = n;
  invBlockSize_ = 1.0f / float(n);
}

void CEqFilter::Reset() {
  for (float& v : rampHistory_) v = 0.0f;
  for (double& v : state_) v = 0.0;
  sectionLink_ = 0.0f;
  lastInput_ = 0.0f;
  smoothState_ = 0.0;
  primed_ = 0;
  // The grid follows the sample rate; so does the smoother.
  SetSmoother();
}

int16_t CEqFilter::SelectKernels() {
  const int32_t t = LoadParameterWord(&params_[EqBandWord::Type]) >> 7;
  const bool active = LoadParameterWord(&params_[EqBandWord::Bypass]) == 0;
  // Has to compare before both members are overwritten below. Switching a band on clears what its
  // filter held from earlier; switching it off does not.
  if (t != filterType_ || (active && bypassed_)) Reset();
  bypassed_ = !active;
  distortionStep_ = int16_t(ClampStep(LoadParameterWord(&params_[EqBandWord::Distortion]) >> 7, 31));
  filterType_ = t;
  if (uint32_t(t) < uint32_t(kEqTypeCount)) {
    row_ = &EqKernels[t == 21 ? 13 : (t == 22 ? 14 : t)];
    writeKernel_ = row_->write;
    addKernel_ = row_->add;
  }
  return distortionStep_;
}

int32_t CEqFilter::SmoothCutoff(float cutoffIndex) {
  // Seeds the state at its resting value for this cutoff, given feedback = 1 - 2 gain, so the
  // first output equals the cutoff instead of gliding up from 0.
  if (!primed_) smoothState_ = smoothGain_ > 0.0f ? cutoffIndex / (2.0 * smoothGain_) : 0.0;
  const double s = cutoffIndex + double(smoothFeedback_) * smoothState_;
  float smoothed = float((s + smoothState_) * double(smoothGain_));
  smoothState_ = s;
  if (!(smoothed > -16384.0f)) smoothed = smoothed != smoothed ? 0.0f : -16384.0f;
  if (smoothed > 16384.0f) smoothed = 16384.0f;
  const int32_t i = int32_t(std::lrint(smoothed));
  // Clamps to 0..kCutoffIndexMax without a branch. With a maximum of 8190, -5 gives (5 + 8190 -
  // 8195) / 2 = 0 and 9000 gives (9000 + 8190 - 810) / 2 = 8190.
  return (std::abs(i) + kCutoffIndexMax - std::abs(i - kCutoffIndexMax)) / 2;
}

void CEqFilter::ComputeLowpass1Coeffs(float cutoffIndex, float gain, float* a, float* b) {
  const int32_t i = SmoothCutoff(cutoffIndex);
  // Set here because Prepare leaves the flag alone for unramped shapes; without it the smoother
  // would reseed every block and smooth nothing. The second-order methods leave it to Prepare.
  primed_ = 1;
  const float g = TanWarpTable[i], norm = TanWarpNormTable[i];
  *a = (g - 1.0f) * norm;
  *b = gain * g * norm;
}

void CEqFilter::ComputeHighpass1Coeffs(float cutoffIndex, float gain, float* a, float* b) {
  const int32_t i = SmoothCutoff(cutoffIndex);
  primed_ = 1;
  const float g = TanWarpTable[i], norm = TanWarpNormTable[i];
  *a = (g - 1.0f) * norm;
  *b = gain * norm;
}

void CEqFilter::ComputeAllpass1Coeffs(float cutoffIndex, float gain, float* c, float* gc, float* minusGain) {
  const int32_t i = SmoothCutoff(cutoffIndex);
  primed_ = 1;
  const float g = TanWarpTable[i], norm = TanWarpNormTable[i];
  *c = (1.0f - g) * norm;
  *gc = gain * *c;
  *minusGain = -gain;
}

void CEqFilter::ComputeLowpass2Coeffs(float cutoffIndex, float gain, float* c, int16_t resonanceStep) {
  const PolePoint p(SmoothCutoff(cutoffIndex), resonanceStep, false);
  p.Feedback(c);
  c[2] = gain * p.q * p.g2 * p.invD;
  c[3] = 2.0f * c[2];
}

void CEqFilter::ComputeHighpass2Coeffs(float cutoffIndex, float gain, float* c, int16_t resonanceStep) {
  const PolePoint p(SmoothCutoff(cutoffIndex), resonanceStep, false);
  p.Feedback(c);
  c[2] = gain * p.q * p.invD;
  c[3] = -2.0f * c[2];
}

void CEqFilter::ComputeBandpass2Coeffs(float cutoffIndex, float gain, float* c, int16_t resonanceStep) {
  const PolePoint p(SmoothCutoff(cutoffIndex), resonanceStep, true);
  p.Feedback(c);
  c[2] = gain * p.g * p.invD;
  c[3] = 0.0f;
}

void CEqFilter::ComputeBandstop2Coeffs(float cutoffIndex, float gain, float* c, int16_t resonanceStep) {
  const PolePoint p(SmoothCutoff(cutoffIndex), resonanceStep, true);
  p.Feedback(c);
  // Places the zeros on the unit circle at the cutoff, while the response at DC stays equal to the
  // gain.
  c[2] = gain * p.q * (1.0f + p.g2) * p.invD;
  c[3] = -c[0] * gain;
}

void CEqFilter::ComputeAllpass2Coeffs(float cutoffIndex, float gain, float* c, int16_t resonanceStep) {
  const PolePoint p(SmoothCutoff(cutoffIndex), resonanceStep, true);
  // The standard-sign pair: the negated feedback.
  p.Feedback(c);
  c[0] = -c[0];
  c[1] = -c[1];
  // The gain needs no scaling by invD, because the kernel's numerator is its denominator in
  // reverse order and so has the same magnitude.
  c[2] = gain;
  c[3] = 0.0f;
}

}  // namespace qv
