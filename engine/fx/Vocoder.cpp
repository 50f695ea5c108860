#include "fx/Vocoder.h"

#include <cmath>
#include <cstring>

#include "core/DspPrimitives.h"
#include "core/EngineContext.h"
#include "params/LookupTables.h"
#include "params/ParameterStore.h"

namespace qv {

namespace {
const ParameterValue kUnboundWords[VocoderWord::Count] = {};
constexpr double kPi = 3.14159265358979323846;

int32_t StepOf(const ParameterValue* p, int32_t word, int32_t maxStep) {
  const int32_t s = LoadParameterWord(&p[word]) >> 7;
  return s < 0 ? 0 : (s > maxStep ? maxStep : s);
}

// One band-pass section, its output one sample late: y = b0 (w[n-1] - w[n-3]), then the update.
inline double Section(double x, float c1, float c2, float gain, double* w) {
  const double y = gain * (w[0] - w[2]);
  const double v = x + c1 * w[0] + c2 * w[1];
  w[2] = w[1];
  w[1] = w[0];
  w[0] = v;
  return y;
}
}  // namespace

bool DesignVocoderSection(double lo, double hi, double fs, float* c1, float* c2, float* b0) {
  const double nyquist = fs * 0.5;
  if (!(lo < nyquist && hi < nyquist) || lo <= 0.0) {
    *c1 = *c2 = *b0 = 0.0f;
    return false;
  }
  const double t1 = std::tan(kPi * lo / fs), t2 = std::tan(kPi * hi / fs);
  const double c = std::sqrt(t1 * t2);
  const double q = c / std::fabs(t2 - t1);
  const double d = q * c * c + q + c;
  *c1 = float(-(2.0 * q * c * c - 2.0 * q) / d);
  *c2 = float(-((q - c) + q * c * c) / d);
  *b0 = float(c / d);
  return true;
}

CVocoder::CVocoder(int32_t sampleRate, CEngineContext* engine, CSharedEngineState* sharedState)
    : bands_{},
      sampleRate_(44100),
      bandCount_(kVocoderBands),
      blockSize_(64),
      hostBlockSize_(64),
      analysisStart_(64.0f),
      analysisSpacingExponent_(0.5),
      analysisHalfWidthExponent_(0.125),
      synthesisBase_(64.0f),
      synthesisHalfWidthExponent_(0.125),
      params_(kUnboundWords),
      engine_(engine),
      sharedState_(sharedState),
      updateCounter_(0),
      updateInterval_(8),
      cachedSpacingStep_(-1),
      cachedInitialStep_(-1) {
  if (engine_ && engine_->GetBlockSize() > 0) SetBlockSize(engine_->GetBlockSize(), engine_->GetBlockSize());
  SetSampleRate(sampleRate > 0 ? sampleRate : 44100);
}

void CVocoder::SetSampleRate(int32_t sampleRate) {
  if (sampleRate <= 0) return;
  sampleRate_ = sampleRate;
  DesignFixedBands();
  SetBlockSize(blockSize_, hostBlockSize_);
  cachedSpacingStep_ = cachedInitialStep_ = -1;
}

void CVocoder::DesignFixedBands() {
  const double w = std::exp2(analysisHalfWidthExponent_);
  for (int i = 0; i < bandCount_; ++i) {
    const double f = analysisStart_ * std::exp2(analysisSpacingExponent_ * i);
    VocoderBand& b = bands_[i];
    b.analysisValid = DesignVocoderSection(f / w, f * w, sampleRate_, &b.anaC1, &b.anaC2, &b.anaB0);
  }
}

void CVocoder::UpdateBands() {
  const int16_t spacing = int16_t(StepOf(params_, VocoderWord::FrequencySpacing, 127));
  const int16_t initial = int16_t(StepOf(params_, VocoderWord::InitialFrequency, 127));
  if (spacing == cachedSpacingStep_ && initial == cachedInitialStep_) return;
  double f = double(OctaveFractionTable[initial]) * synthesisBase_;
  const double r = VocoderSpacingCurve[spacing];
  const double w = std::exp2(synthesisHalfWidthExponent_);
  for (int i = 0; i < bandCount_; ++i) {
    VocoderBand& b = bands_[i];
    float c1, c2, b0;
    // A band that reaches the Nyquist frequency stays silent and so do all above it.
    if (!DesignVocoderSection(f / w, f * w, sampleRate_, &c1, &c2, &b0)) {
      b.active = 0.0f;
      continue;
    }
    b.active = 1.0f;
    b.synC1 = c1;
    b.synC2 = c2;
    b.synB0 = b0;
    f *= r;
  }
  cachedSpacingStep_ = spacing;
  cachedInitialStep_ = initial;
}

void CVocoder::ClearBands() {
  for (VocoderBand& b : bands_) {
    for (int k = 0; k < 3; ++k) b.ana1[k] = b.ana2[k] = b.syn1[k] = b.syn2[k] = 0.0;
    b.envelope = 0.0;
    for (float& c : b.carry) c = 0.0f;
  }
}

void CVocoder::Reset() {
  UpdateBands();
  ClearBands();
  updateCounter_ = 0;
  cachedSpacingStep_ = cachedInitialStep_ = -1;
}

void CVocoder::BindParams(const ParameterValue* block) { params_ = block ? block : kUnboundWords; }

void CVocoder::SetBlockSize(int32_t blockSize, int32_t hostBlockSize) {
  blockSize_ = blockSize > 0 ? blockSize : 64;
  hostBlockSize_ = hostBlockSize;
  updateInterval_ = (sampleRate_ > 48000 ? 1024 : 512) / blockSize_;
  if (updateInterval_ < 1) updateInterval_ = 1;
}

bool CVocoder::IsBandProcessed(int i) const {
  const VocoderBand& b = bands_[i & 15];
  return b.analysisValid && (i == 0 || b.active != 0.0f);
}

void CVocoder::Process(const float* modulator, const float* carrier, float* out) {
  if (updateCounter_ == 0) UpdateBands();
  updateCounter_ = (updateCounter_ + 1) % updateInterval_;
  const double attack = TimeStepDecayTable[StepOf(params_, VocoderWord::EnvAttackTime, 127)];
  const double decay = TimeStepDecayTable[StepOf(params_, VocoderWord::EnvDecayTime, 127)];
  const int32_t n = blockSize_;
  std::memset(out, 0, sizeof(float) * size_t(n));
  for (int i = 0; i < bandCount_; ++i) {
    if (!IsBandProcessed(i)) continue;
    VocoderBand& b = bands_[i];
    // The band level enters each synthesis section: squared in all.
    const float g = float((1.0 + BipolarCurve[StepOf(params_, VocoderWord::Band0 + i, 127)]) * b.synB0);
    double env = b.envelope;
    float c0 = b.carry[0], c1 = b.carry[1], c2 = b.carry[2], c3 = b.carry[3];
    for (int32_t j = 0; j < n; ++j) {
      const double m1 = Section(modulator[j], b.anaC1, b.anaC2, b.anaB0, b.ana1);
      const double m2 = Section(c0, b.anaC1, b.anaC2, b.anaB0, b.ana2);
      c0 = float(m1);
      const double level = std::fabs(double(c1));
      c1 = float(m2);
      // The carrier four samples late times the envelope five samples late.
      out[j] += float(double(c3) * env);
      const double k = env < level ? attack : decay;
      env = level * (1.0 - k) + k * env;
      const double s1 = Section(carrier[j], b.synC1, b.synC2, g, b.syn1);
      const double s2 = Section(c2, b.synC1, b.synC2, g, b.syn2);
      c2 = float(s1);
      c3 = float(s2);
    }
    b.envelope = env;
    b.carry[0] = c0;
    b.carry[1] = c1;
    b.carry[2] = c2;
    b.carry[3] = c3;
  }
}

}  // namespace qv
