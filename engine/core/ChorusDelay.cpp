#include "core/ChorusDelay.h"

#include <cmath>

#include "params/LookupTables.h"

namespace qv {

namespace {
enum DelayMode { kWithFeedback, kWithoutFeedback, kSilent };

// One line's work during a call, kept in locals. Run renders sample i: with two lines, each
// sample's work for the left and the right line is interleaved, so the two position chains and
// ring reads overlap; per line the arithmetic is the same, in the same order.
struct LineRun {
  float* ring;
  double gainStart, dGain, j;
  int32_t inc, dInc, rp, rf, wp;

  LineRun(const ChorusLineState& line, const DelayLineRamp& r) : ring(line.ring) {
    const int32_t blockSize = r.BlockSize > 0 ? r.BlockSize : 1;
    gainStart = double(r.GainStart);
    dGain = (double(r.GainEnd) - double(r.GainStart)) / blockSize;
    dInc = int32_t(std::lrint((double(r.IncEnd) - double(r.IncStart)) / blockSize));
    // The ramps are indexed by the sample's place in the whole block, so a split block goes on.
    j = double(r.First);
    inc = r.IncStart + r.First * dInc;
    rp = line.readPos & kChorusRingMask;
    rf = line.readFrac & 0xffff;
    wp = line.writePos & kChorusRingMask;
  }
  void Store(ChorusLineState& line) const {
    line.readPos = rp;
    line.readFrac = rf;
    line.writePos = wp;
  }

  template <DelayMode Mode>
  inline void Run(const float* src, float* dst, int32_t i, float mix, float feedback) {
    if (Mode == kSilent) {
      ring[wp] = 0.0f;
    } else {
      // tap = ring[rp] w0 + ring[rp + 1] w1; u = src gain; ring[wp] = u (+ feedback tap);
      // dst = u + mix tap
      const float* w = CosineInterpWeights[rf >> 8];
      const double tap = double(ring[rp]) * w[0] + double(ring[rp + 1]) * w[1];
      const double u = double(src[i]) * (gainStart + j * dGain);
      ring[wp] = float(Mode == kWithFeedback ? u + double(feedback) * tap : u);
      dst[i] = float(u + double(mix) * tap);
    }
    if (wp == 0) ring[kChorusRingSize] = ring[0];
    wp = (wp + 1) & kChorusRingMask;
    rf += inc;
    rp = (rp + (rf >> 16)) & kChorusRingMask;
    rf &= 0xffff;
    inc += dInc;
    j += 1.0;
  }
};

template <DelayMode Mode>
void OneLine(const float* src, float* dst, int32_t n, float* ring, int32_t& readPos, int32_t& readFrac,
             int32_t& writePos, float mix, float feedback, const DelayLineRamp& ramp) {
  ChorusLineState line{ring, readPos, readFrac, writePos};
  LineRun a(line, ramp);
  for (int32_t i = 0; i < n; ++i) a.Run<Mode>(src, dst, i, mix, feedback);
  a.Store(line);
  readPos = line.readPos;
  readFrac = line.readFrac;
  writePos = line.writePos;
}

template <DelayMode Mode>
void TwoLines(const float* const src[2], float* const dst[2], int32_t n, ChorusLineState* const lines[2], float mix,
              float feedback, const DelayLineRamp ramp[2]) {
  LineRun a(*lines[0], ramp[0]), b(*lines[1], ramp[1]);
  const float *srcA = src[0], *srcB = src[1];
  float *dstA = dst[0], *dstB = dst[1];
  for (int32_t i = 0; i < n; ++i) {
    a.Run<Mode>(srcA, dstA, i, mix, feedback);
    b.Run<Mode>(srcB, dstB, i, mix, feedback);
  }
  a.Store(*lines[0]);
  b.Store(*lines[1]);
}
}  // namespace

void ModulatedDelayFeedbackBlock(const float* src, float* dst, int32_t n, float* ring, int32_t& readPos,
                                 int32_t& readFrac, int32_t& writePos, float mix, float feedback,
                                 const DelayLineRamp& ramp) {
  OneLine<kWithFeedback>(src, dst, n, ring, readPos, readFrac, writePos, mix, feedback, ramp);
}

void ModulatedDelayBlock(const float* src, float* dst, int32_t n, float* ring, int32_t& readPos,
                         int32_t& readFrac, int32_t& writePos, float mix, const DelayLineRamp& ramp) {
  OneLine<kWithoutFeedback>(src, dst, n, ring, readPos, readFrac, writePos, mix, 0.0f, ramp);
}

void ModulatedDelaySilentBlock(int32_t n, float* ring, int32_t& readPos, int32_t& readFrac, int32_t& writePos,
                               const DelayLineRamp& ramp) {
  OneLine<kSilent>(nullptr, nullptr, n, ring, readPos, readFrac, writePos, 0.0f, 0.0f, ramp);
}

void ModulatedDelayPairBlock(const float* const src[2], float* const dst[2], int32_t n, ChorusLineState* const lines[2],
                             float mix, float feedback, bool withFeedback, const DelayLineRamp ramp[2]) {
  if (withFeedback) TwoLines<kWithFeedback>(src, dst, n, lines, mix, feedback, ramp);
  else TwoLines<kWithoutFeedback>(src, dst, n, lines, mix, 0.0f, ramp);
}

void ModulatedDelaySilentPairBlock(int32_t n, ChorusLineState* const lines[2], const DelayLineRamp ramp[2]) {
  const float* const src[2] = {nullptr, nullptr};
  float* const dst[2] = {nullptr, nullptr};
  TwoLines<kSilent>(src, dst, n, lines, 0.0f, 0.0f, ramp);
}

int32_t ChorusDelaySamples(ParameterValue word) {
  const int32_t w = ClampParameterWord(word);
  const int32_t s = w >> 7;
  const int64_t d = int64_t(ShortTimeTable[s]) + int64_t(w & 127) * ShortTimeTable[kCurveSteps + s];
  return int32_t(d < 0 ? 0 : (d > kChorusMaxDelay ? kChorusMaxDelay : d));
}

int32_t EffectFeedbackRepeats(int32_t step) {
  const int32_t s = step < 0 ? 0 : (step > 127 ? 127 : step);
  if (FeedbackRepeatTable[s] != 0) return FeedbackRepeatTable[s];
  // The table's own formula for the loop gain that really sounds.
  return int32_t(std::log(0.0005) / std::log(0.98) + 1.0);
}

}  // namespace qv
