#include "filter/FilterTables.h"

#include "core/DspPrimitives.h"
#include "params/LookupTables.h"

namespace qv {

alignas(64) float TanWarpTable[kCutoffGridSize];
alignas(64) float TanWarpSquaredTable[kCutoffGridSize];
alignas(64) float TanWarpNormTable[kCutoffGridSize];
float KeyCutoffIndexTable[128];
float* BiquadNormTables[kResonanceSteps];
float RingSmootherGainTable[128];
float RingSmootherFeedbackTable[128];
int32_t RingSmootherWarmupTable[128];

namespace {
void* gBiquadNormRaw = nullptr;
constexpr long double kPiL = 3.141592653589793238462643383279502884L;
}  // namespace

void AllocateBiquadNormTables() {
  if (gBiquadNormRaw) return;
  float* block = static_cast<float*>(
      AllocateAligned(kResonanceSteps * kBiquadNormTableSize, &gBiquadNormRaw, int32_t(sizeof(float))));
  for (int k = 0; k < kResonanceSteps; ++k) BiquadNormTables[k] = block + k * kBiquadNormTableSize;
}

void FreeBiquadNormTables() {
  if (!gBiquadNormRaw) return;
  for (float*& t : BiquadNormTables) t = nullptr;
  FreeAligned(gBiquadNormRaw);
  gBiquadNormRaw = nullptr;
}

void BuildFilterTables(int32_t sampleRate, int16_t referencePitch) {
  AllocateBiquadNormTables();

  const double fMin = CutoffGridLowestFrequency();
  const double ratio = std::pow(20000.0 / fMin, 1.0 / 8191.0);
  for (float& v : KeyCutoffIndexTable) v = 0.0f;

  const long double fs = sampleRate;
  const long double fLimit = kMaxWarpFraction * fs;
  double f = fMin;
  int highest = 0;
  for (int i = 0; i < kCutoffGridSize; ++i) {
    // Past Nyquist tan() would pass its pole and turn negative: warp at the limit instead.
    const long double fw = f < fLimit ? f : fLimit;
    const long double g = std::tan(kPiL * fw / fs);
    TanWarpTable[i] = float(g);
    TanWarpSquaredTable[i] = float(g * g);
    TanWarpNormTable[i] = float(1.0L / (1.0L + g));
    int16_t note, cents;
    FrequencyToNote(f, referencePitch, &note, &cents);
    if (note > highest) {
      if (note < 128) KeyCutoffIndexTable[note] = float(i);
      highest = note;
    }
    f *= ratio;
  }

  for (int j = 1; j < 128; ++j) {
    const float g = float(std::tan(kPiL / 2.0L * std::exp2(-j / 12.0L)));
    float b0, a1;
    ComputeOnePoleLowpassCoeffs(g, 1.0f, &b0, &a1);
    RingSmootherGainTable[j] = b0;
    RingSmootherFeedbackTable[j] = a1;
    // |B| < 1 for every j; B = 0 (j = 12) gives 7 / inf = 0.
    const long double decay = -7.0L / std::log(std::fabs(static_cast<long double>(a1)));
    RingSmootherWarmupTable[j] = decay < 1e9L ? int32_t(0.5L + decay) : 1000000000;
  }

  for (int k = 0; k < kResonanceSteps; ++k) {
    const double r = ResonanceCurve[k];
    float* t = BiquadNormTables[k];
    for (int i = 0; i < kBiquadNormTableSize; ++i) {
      const double g = TanWarpTable[i];
      t[i] = float(1.0 / (g + r + r * g * g));
    }
  }
}

}  // namespace qv
