#include "fx/EffectLfo.h"

#include <cmath>

#include "core/DspPrimitives.h"
#include "core/EngineContext.h"
#include "fx/UnitWords.h"
#include "osc/WavetableSets.h"
#include "params/LookupTables.h"
#include "params/ParameterStore.h"

namespace qv {

namespace {
// What an LFO reads before it is bound and reset: no words set (kUnboundWords), a flat waveform.
const float kFlatWave[2] = {0.0f, 0.0f};

// Nearest integer of a phase step, kept far from int32 overflow (absurd tempos, NaN).
uint32_t PhaseStep(double step) {
  if (!(step > 0.0)) return 0;
  if (step > 1073741824.0) step = 1073741824.0;
  return uint32_t(std::llrint(step));
}
}  // namespace

CEffectLfo::CEffectLfo(EffectLfoKind kind, int32_t /*sampleRate*/, CSharedEngineState* /*sharedState*/,
                       CEngineContext* engine)
    : scale_(1.0f),
      depthFactor_(0.0f),
      offset_(0.0f),
      hasBypassWord_(kind != EffectLfoKind::kChorus),
      params_(kUnboundWords),
      table_(kFlatWave),
      length_(1),
      incrementPerHertz_(0.0),
      phaseMask_((1u << 16) - 1),
      engine_(engine) {
  switch (kind) {
    case EffectLfoKind::kTremolo:
      offset_ = 1.0f;
      depthFactor_ = 0.5f;
      break;
    case EffectLfoKind::kChorus:
      offset_ = 65536.0f;
      depthFactor_ = 3896.9765625f;  // 65536 (2^(1/12) - 1): a semitone either way
      break;
    case EffectLfoKind::kVibrato:
      depthFactor_ = 0.059463095f;  // 2^(1/12) - 1
      break;
  }
}

void CEffectLfo::SetWaveform() {
  waveformNumber_ = StepOf(params_, EffectLfoWord::WaveType, 3);
  const WaveTableRecord* r = GetWaveTableRecord(kWaveBank1024, waveformNumber_, 0);
  if (!r || !r->ReadTable || r->Length <= 0) return;  // the bank is not built: stay as we are
  table_ = r->ReadTable;
  length_ = r->Length;
  incrementPerHertz_ = r->IncrementPerHertz;
  phaseMask_ = (uint32_t(length_) << 16) - 1;
}

void CEffectLfo::Reset() {
  SetWaveform();
  leftPhase_ = 0;
  rightPhase_ = 0;
}

double CEffectLfo::Rate() {
  if (LoadParameterWord(&params_[EffectLfoWord::SyncToBeat]) != 0) {
    // A tempo of 0 or less (or not a number) is ignored: the last valid one stays.
    const float bps = engine_->GetBeatsPerSecond();
    if (bps > 0.0f && std::isfinite(bps)) beatsPerSecond_ = bps;
    return double(BeatRateTable[StepOf(params_, EffectLfoWord::BeatMultiplier, 15)]) *
           BeatRateFactorTable[StepOf(params_, EffectLfoWord::BeatMultiplier2, 2)] * beatsPerSecond_;
  }
  return RatioCurve[StepOf(params_, EffectLfoWord::Rate, 127)];
}

float CEffectLfo::Depth() const {
  if (hasBypassWord_ && LoadParameterWord(&params_[EffectLfoWord::Bypass]) != 0) return 0.0f;
  return float(LookupParamCurve(LoadParameterWord(&params_[EffectLfoWord::Amount]), AmountCurve)) * depthFactor_;
}

float CEffectLfo::Wave(uint32_t phase) const {
  const uint32_t i = phase >> 16;
  const float* w = CosineInterpWeights[(phase >> 8) & 255];
  return table_[i] * w[0] + table_[i + 1] * w[1];
}

void CEffectLfo::StereoValues(float* left, float* right) {
  const double rate = Rate();
  const float depth = Depth();
  const double ratio = LRRatioTable[StepOf(params_, EffectLfoWord::FreqRatio, 127)];
  const double perBlock = double(engine_->GetBlockSize()) * incrementPerHertz_;
  const uint32_t leftStep = PhaseStep(rate * perBlock);
  const uint32_t rightStep = PhaseStep(rate * ratio * perBlock);
  // "L-R Phase Diff" step / 128 of a cycle ahead: 4 * word * L in 16.16.
  const uint32_t diff = uint32_t(4 * ClampParameterWord(LoadParameterWord(&params_[EffectLfoWord::PhaseDiff]))) *
                        uint32_t(length_);
  *left = Wave(leftPhase_) * depth + offset_;
  *right = Wave((rightPhase_ + diff) & phaseMask_) * depth + offset_;
  leftPhase_ = (leftPhase_ + leftStep) & phaseMask_;
  rightPhase_ = (rightPhase_ + rightStep) & phaseMask_;
}

void CEffectLfo::RenderStereo(float* out) { StereoValues(&out[0], &out[1]); }

void CEffectLfo::RenderStereoInt(int32_t* out) {
  float l, r;
  StereoValues(&l, &r);
  out[0] = int32_t(std::lrint(l));
  out[1] = int32_t(std::lrint(r));
}

void CEffectLfo::RenderBlock(float* out) {
  const double rate = Rate();
  lastRate_ = float(rate);
  const float depth = Depth();
  // Truncated toward zero, as the vibrato always has.
  const double s = double(scale_) * incrementPerHertz_ * rate;
  const uint32_t step = s > 0.0 ? uint32_t(s < 1073741824.0 ? s : 1073741824.0) : 0u;
  for (int32_t j = 0; j < count_; ++j) {
    out[j] = Wave(leftPhase_) * depth + offset_;
    leftPhase_ = (leftPhase_ + step) & phaseMask_;
  }
}

}  // namespace qv
