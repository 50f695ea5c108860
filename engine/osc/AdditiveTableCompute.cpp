// Computed-table mode of the additive oscillator: the sum of the eight waves, one wave per
// control step, its post-processing (clip shaper, clip smoothing, averaging) and its hand-over to
// the kernels.
//
// Rings: the kernels read the playing ring; a sum is built in the work ring, or in the scratch
// ring when post-processing follows (which then ends in the work ring). A finished table is
// published at once by making the work ring the playing one, so the last of a series of changes
// is heard, and no pass ever writes the ring that plays.
#include <emmintrin.h>

#include <algorithm>
#include <cstring>

#include "core/Distortion.h"
#include "core/DspPrimitives.h"
#include "core/EngineContext.h"
#include "core/ModAmount.h"
#include "filter/FilterTables.h"
#include "osc/AdditiveWaveTableSynth.h"
#include "params/LookupTables.h"
#include "params/ParameterStore.h"

namespace qv {

namespace {

enum GatherKind { kGatherWrite, kGatherAdd, kGatherMultiply };

// destination[k] (=, +=, *=) scale * source[(start + k * stride) & mask], four per step; the
// index arithmetic wraps like the mask does.
template <GatherKind Kind>
void GatherStrided(const float* source, float* destination, int32_t groups, int32_t start, int32_t mask,
                   int32_t stride, float scale) {
  const __m128 s = _mm_set1_ps(scale);
  const uint32_t m = uint32_t(mask);
  uint32_t index = uint32_t(start);
  for (int32_t g = 0; g < groups; ++g) {
    const float v0 = source[index & m];
    const float v1 = source[(index + uint32_t(stride)) & m];
    const float v2 = source[(index + 2u * uint32_t(stride)) & m];
    const float v3 = source[(index + 3u * uint32_t(stride)) & m];
    index += 4u * uint32_t(stride);
    const __m128 v = _mm_mul_ps(s, _mm_setr_ps(v0, v1, v2, v3));
    float* d = destination + 4 * g;
    if (Kind == kGatherWrite) _mm_store_ps(d, v);
    if (Kind == kGatherAdd) _mm_store_ps(d, _mm_add_ps(_mm_load_ps(d), v));
    if (Kind == kGatherMultiply) _mm_store_ps(d, _mm_mul_ps(_mm_load_ps(d), v));
  }
}

}  // namespace

void GatherStridedWrite(const float* source, float* destination, int32_t groups, int32_t start, int32_t mask,
                        int32_t stride, float scale) {
  GatherStrided<kGatherWrite>(source, destination, groups, start, mask, stride, scale);
}
void GatherStridedAdd(const float* source, float* destination, int32_t groups, int32_t start, int32_t mask,
                      int32_t stride, float scale) {
  GatherStrided<kGatherAdd>(source, destination, groups, start, mask, stride, scale);
}
void GatherStridedMultiply(const float* source, float* destination, int32_t groups, int32_t start, int32_t mask,
                           int32_t stride, float scale) {
  GatherStrided<kGatherMultiply>(source, destination, groups, start, mask, stride, scale);
}

void CAdditiveWaveTableSynth::MovingAverage(const float* source, float* destination, int32_t length,
                                            int32_t window) {
  if (window < 1 || window > length) return;
  const int32_t m = length - 1;
  const float inverse = 1.0f / float(window);
  double sum = 0.0;
  for (int32_t j = 1; j <= window; ++j) sum += source[j & m];
  const int32_t centre = (window + 1) / 2;
  for (int32_t k = 0; k < length; ++k) {
    destination[(k + centre) & m] = float(sum) * inverse;
    sum += double(source[(k + window + 1) & m]) - double(source[(k + 1) & m]);
  }
}

void CAdditiveWaveTableSynth::RingSmoother(const float* source, float* destination, int32_t length, int32_t warmup,
                                           float gain, float feedback) {
  const int32_t m = length - 1;
  float y = 0.0f;
  for (int32_t j = 0; j < warmup; ++j) y = feedback * y + source[(length - warmup + j) & m];
  for (int32_t i = 0; i < length; ++i) {
    const float next = feedback * y + source[i];
    destination[i] = gain * (next + y);
    y = next;
  }
}

namespace {

// The words a re-evaluation reads, in the order of seenWords: each wave's volume and phase, then
// the oscillator's volume, the sensitivity and the averaging step.
template <class F>
inline void ForEachSeenWord(const ParameterValue* b, F f) {
  for (int k = 0; k < kAdditiveWaveCount; ++k) {
    const ParameterValue* w = b + OscWord::Wave1 + 6 * k;
    f(2 * k, w + OscWord::WaveVolume);
    f(2 * k + 1, w + OscWord::WavePhase);
  }
  f(2 * kAdditiveWaveCount, b + OscWord::Volume);
  f(2 * kAdditiveWaveCount + 1, b + OscWord::PhaseVelocitySensitivity);
  f(2 * kAdditiveWaveCount + 2, b + OscWord::AvgFilterLength);
}

}  // namespace

bool CAdditiveWaveTableSynth::ReevaluateWaves() {
  // Runs every control step of every oscillator: the words are compared as they are read, and
  // taken only when one differs.
  int32_t differs = seenValid ? 0 : 1;
  ForEachSeenWord(parameterBlock,
                  [&](int i, const ParameterValue* p) { differs |= LoadParameterWord(p) ^ seenWords[i]; });
  if (differs == 0) return false;
  ForEachSeenWord(parameterBlock, [&](int i, const ParameterValue* p) { seenWords[i] = LoadParameterWord(p); });
  const ParameterValue* const words = seenWords;
  seenValid = true;
  const float oscLevel = float(LookupParamCurve(words[2 * kAdditiveWaveCount], LinearUnitCurve));
  const int32_t sensitivity = words[2 * kAdditiveWaveCount + 1] >> 7;
  bool changed = false;
  for (int k = 0; k < kAdditiveWaveCount; ++k) {
    AdditiveWave& wave = waves[k];
    int32_t volume = words[2 * k];
    if (wave.harmonic == 0) volume = ScaleModAmount(volume, sensitivity, velocity);
    const float lv =
        std::min(float(LookupParamCurve(volume, LinearUnitCurve)) * wave.eqGain * oscLevel, saturationLimit);
    const int16_t phase = int16_t(ScaleModAmount(words[2 * k + 1], sensitivity, velocity) >> 5);
    if (lv != wave.level) {
      wave.level = lv;
      changed = true;
    }
    if (phase != wave.phaseOffset) {
      wave.phaseOffset = phase;
      changed = true;
    }
  }
  const int32_t m = ClampInt(words[2 * kAdditiveWaveCount + 2] >> 7, 0, 127);
  if (m != averageStep) {
    averageStep = m;
    changed = true;
  }
  return changed;
}

void CAdditiveWaveTableSynth::PostProcess() {
  constexpr int32_t L = kAdditiveTableLength;
  float* const work = rings[ringWork];
  float* const scratch = rings[ringScratch];
  if (clipType != 0) {
    const DistortionRecord& r = GetDistortionRecord(clipType);
    // With averaging to follow, shape in place; the average then moves the sum into the work ring.
    float* const d = averageStep != 0 ? scratch : work;
    if (r.MonoWrite) {
      r.MonoWrite(scratch, d, L, &r);
    } else if (d != scratch) {
      std::memcpy(d, scratch, sizeof(float) * L);
    }
    const int32_t j = clipSmoothIndex;
    if (j != 0) {
      RingSmoother(d, d, L, RingSmootherWarmupTable[j], RingSmootherGainTable[j], RingSmootherFeedbackTable[j]);
    }
  }
  if (averageStep != 0) MovingAverage(scratch, work, L, 2 * averageStep + 1);
}

void CAdditiveWaveTableSynth::PublishWorkRing() {
  constexpr int32_t L = kAdditiveTableLength;
  float* const work = rings[ringWork];
  // Guard samples for the 8-tap read past the end.
  std::memcpy(work + L, work, sizeof(float) * 8);
  std::swap(ringPlay, ringWork);
  table.TableStart = table.ReadTable = work;
  table.TableEnd = work + L;
}

// One wave into the sum, or all that are left for a legato note's first table. The ring and the
// mode are read only here: an idle step touches no more of the oscillator than it must.
void CAdditiveWaveTableSynth::SumNextWaves() {
  constexpr int32_t L = kAdditiveTableLength;
  float* const target = clipType != 0 || averageStep != 0 ? rings[ringScratch] : rings[ringWork];
  // A legato note of a monophonic engine builds its first table in one step and starts at once.
  const bool wholeSum = engine && engine->IsMono() && engine->IsLegato() && !firstTableDone;
  while (nextWave < kAdditiveWaveCount) {
    const AdditiveWave& w = waves[nextWave];
    const float scale = w.op == kWaveSubtract ? -w.level : w.level;
    if (nextWave == 0) {
      GatherStridedWrite(w.table, target, L / 4, w.phaseOffset, L - 1, w.harmonic, scale);
    } else if (w.op == kWaveMultiply) {
      GatherStridedMultiply(w.table, target, L / 4, w.phaseOffset, L - 1, w.harmonic, scale);
    } else {
      GatherStridedAdd(w.table, target, L / 4, w.phaseOffset, L - 1, w.harmonic, scale);
    }
    ++nextWave;
    while (nextWave < kAdditiveWaveCount && waves[nextWave].level == 0.0f) ++nextWave;
    if (!wholeSum) break;
    startDelay = 0;
  }
}

void CAdditiveWaveTableSynth::UpdateControl() {
  if (unisonMaster) {
    table.TableStart = unisonMaster->table.TableStart;
    table.ReadTable = unisonMaster->table.ReadTable;
    table.TableEnd = unisonMaster->table.TableEnd;
    return;
  }
  if (interpolationPoints != 8) return;  // stored tables are never computed
  if (nextWave < kAdditiveWaveCount) SumNextWaves();
  if (nextWave < kAdditiveWaveCount) return;
  if (pending) {
    PostProcess();
    PublishWorkRing();
    firstTableDone = true;
  }
  pending = ReevaluateWaves();
  if (pending) nextWave = 0;
}

}  // namespace qv
