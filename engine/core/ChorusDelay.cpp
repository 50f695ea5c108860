#include "core/ChorusDelay.h"

#include <cmath>

#include "params/LookupTables.h"

namespace qv {

namespace {
enum DelayMode { kWithFeedback, kWithoutFeedback, kSilent };

template <DelayMode Mode>
void DelayLoop(const float* src, float* dst, int32_t n, float* ring, int32_t& readPos, int32_t& readFrac,
               int32_t& writePos, float mix, float feedback, const DelayLineRamp& ramp) {
  const int32_t blockSize = ramp.BlockSize > 0 ? ramp.BlockSize : 1;
  const double dGain = (double(ramp.GainEnd) - double(ramp.GainStart)) / blockSize;
  const int32_t dInc = int32_t(std::lrint((double(ramp.IncEnd) - double(ramp.IncStart)) / blockSize));
  int32_t rp = readPos & kChorusRingMask;
  int32_t rf = readFrac & 0xffff;
  int32_t wp = writePos & kChorusRingMask;
  for (int32_t i = 0; i < n; ++i) {
    // The ramps are indexed by the sample's place in the whole block, so a split block goes on.
    const int32_t j = ramp.First + i;
    if (Mode == kSilent) {
      ring[wp] = 0.0f;
    } else {
      const float* w = CosineInterpWeights[rf >> 8];
      const double tap = double(ring[rp]) * w[0] + double(ring[rp + 1]) * w[1];
      const double u = double(src[i]) * (double(ramp.GainStart) + j * dGain);
      ring[wp] = float(Mode == kWithFeedback ? u + double(feedback) * tap : u);
      dst[i] = float(u + double(mix) * tap);
    }
    if (wp == 0) ring[kChorusRingSize] = ring[0];
    wp = (wp + 1) & kChorusRingMask;
    rf += ramp.IncStart + j * dInc;
    rp = (rp + (rf >> 16)) & kChorusRingMask;
    rf &= 0xffff;
  }
  readPos = rp;
  readFrac = rf;
  writePos = wp;
}
}  // namespace

void ModulatedDelayFeedbackBlock(const float* src, float* dst, int32_t n, float* ring, int32_t& readPos,
                                 int32_t& readFrac, int32_t& writePos, float mix, float feedback,
                                 const DelayLineRamp& ramp) {
  DelayLoop<kWithFeedback>(src, dst, n, ring, readPos, readFrac, writePos, mix, feedback, ramp);
}

void ModulatedDelayBlock(const float* src, float* dst, int32_t n, float* ring, int32_t& readPos,
                         int32_t& readFrac, int32_t& writePos, float mix, const DelayLineRamp& ramp) {
  DelayLoop<kWithoutFeedback>(src, dst, n, ring, readPos, readFrac, writePos, mix, 0.0f, ramp);
}

void ModulatedDelaySilentBlock(int32_t n, float* ring, int32_t& readPos, int32_t& readFrac, int32_t& writePos,
                               const DelayLineRamp& ramp) {
  DelayLoop<kSilent>(nullptr, nullptr, n, ring, readPos, readFrac, writePos, 0.0f, 0.0f, ramp);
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
