#include "fx/Vocoder.h"

#include <cmath>
#include <emmintrin.h>

#include <cstring>

#include "core/DspPrimitives.h"
#include "core/EngineContext.h"
#include "fx/UnitWords.h"
#include "params/LookupTables.h"
#include "params/ParameterStore.h"
#include "params/ProcessValues.h"

namespace qv {

namespace {
constexpr double kPi = 3.14159265358979323846;

// Two bands at once, one per lane (the bands are independent; each keeps its own state).
struct BandPair {
  __m128d w[4][3];  // sections: analysis 1, analysis 2, synthesis 1, synthesis 2; w[n-1..n-3]
  __m128d carry[4];
  __m128d env;

  static __m128d Pair(double a, double b) { return _mm_set_pd(b, a); }
  BandPair(const VocoderBand& a, const VocoderBand& b) {
    const double* sa[4] = {a.ana1, a.ana2, a.syn1, a.syn2};
    const double* sb[4] = {b.ana1, b.ana2, b.syn1, b.syn2};
    for (int s = 0; s < 4; ++s)
      for (int k = 0; k < 3; ++k) w[s][k] = Pair(sa[s][k], sb[s][k]);
    for (int k = 0; k < 4; ++k) carry[k] = Pair(a.carry[k], b.carry[k]);
    env = Pair(a.envelope, b.envelope);
  }
  void Store(VocoderBand& a, VocoderBand& b) const {
    double* sa[4] = {a.ana1, a.ana2, a.syn1, a.syn2};
    double* sb[4] = {b.ana1, b.ana2, b.syn1, b.syn2};
    for (int s = 0; s < 4; ++s)
      for (int k = 0; k < 3; ++k) {
        _mm_storel_pd(&sa[s][k], w[s][k]);
        _mm_storeh_pd(&sb[s][k], w[s][k]);
      }
    for (int k = 0; k < 4; ++k) {
      double v[2];
      _mm_storeu_pd(v, carry[k]);
      a.carry[k] = float(v[0]);
      b.carry[k] = float(v[1]);
    }
    _mm_storel_pd(&a.envelope, env);
    _mm_storeh_pd(&b.envelope, env);
  }
};

// y = gain (w[n-1] - w[n-3]) (one sample late), then w[n] = (x + c2 w[n-2]) + c1 w[n-1].
inline __m128d Section(__m128d x, __m128d c1, __m128d c2, __m128d gain, __m128d* w) {
  const __m128d y = _mm_mul_pd(gain, _mm_sub_pd(w[0], w[2]));
  const __m128d v = _mm_add_pd(_mm_add_pd(x, _mm_mul_pd(c2, w[1])), _mm_mul_pd(c1, w[0]));
  w[2] = w[1];
  w[1] = w[0];
  w[0] = v;
  return y;
}

// The carried section outputs are floats.
inline __m128d ToFloat(__m128d v) { return _mm_cvtps_pd(_mm_cvtpd_ps(v)); }

// noise: the engine's denormal noise, added to both inputs so that the recursions never decay into
// subnormal numbers when the input falls to exact digital silence (as the mixer does for the
// rest of the chain).
void ProcessPair(VocoderBand& a, VocoderBand& b, float ga, float gb, const float* modulator, const float* carrier,
                 const float* noise, float* out, int32_t n, double attack, double decay) {
  BandPair p(a, b);
  const __m128d ac1 = BandPair::Pair(a.anaC1, b.anaC1), ac2 = BandPair::Pair(a.anaC2, b.anaC2);
  const __m128d ab0 = BandPair::Pair(a.anaB0, b.anaB0);
  const __m128d sc1 = BandPair::Pair(a.synC1, b.synC1), sc2 = BandPair::Pair(a.synC2, b.synC2);
  const __m128d sg = BandPair::Pair(ga, gb);
  const __m128d att = _mm_set1_pd(attack), dec = _mm_set1_pd(decay), one = _mm_set1_pd(1.0);
  const __m128d absMask = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffffLL));
  for (int32_t j = 0; j < n; ++j) {
    // m1 = analysis 1 (modulator), m2 = analysis 2 (the previous m1)
    const double nz = noise[j];
    const __m128d m1 = Section(_mm_set1_pd(double(modulator[j]) + nz), ac1, ac2, ab0, p.w[0]);
    const __m128d m2 = Section(p.carry[0], ac1, ac2, ab0, p.w[1]);
    p.carry[0] = ToFloat(m1);
    const __m128d level = _mm_and_pd(p.carry[1], absMask);  // |M|, four samples late
    p.carry[1] = ToFloat(m2);
    // out += carrier (four samples late) * envelope (five samples late), band a then band b
    float y[4];
    _mm_storeu_ps(y, _mm_cvtpd_ps(_mm_mul_pd(p.carry[3], p.env)));
    out[j] = (out[j] + y[0]) + y[1];
    // k = env < level ? attack : decay; env = level (1 - k) + k env
    const __m128d rising = _mm_cmplt_pd(p.env, level);
    const __m128d k = _mm_or_pd(_mm_and_pd(rising, att), _mm_andnot_pd(rising, dec));
    p.env = _mm_add_pd(_mm_mul_pd(level, _mm_sub_pd(one, k)), _mm_mul_pd(k, p.env));
    // synthesis 1 (carrier), synthesis 2 (the previous synthesis 1), gain g in place of b0
    const __m128d s1 = Section(_mm_set1_pd(double(carrier[j]) + nz), sc1, sc2, sg, p.w[2]);
    const __m128d s2 = Section(p.carry[2], sc1, sc2, sg, p.w[3]);
    p.carry[2] = ToFloat(s1);
    p.carry[3] = ToFloat(s2);
  }
  p.Store(a, b);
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
  // The bands that sound, in band order, two at a time; an odd one out pairs with a silent band
  // (zero coefficients and state) that adds exact zeros.
  int list[kVocoderBands];
  int count = 0;
  for (int i = 0; i < bandCount_; ++i)
    if (IsBandProcessed(i)) list[count++] = i;
  VocoderBand silent{};
  const float* noise = engine_ ? engine_->GetNoiseTable() : nullptr;
  if (!noise) noise = SilentInputBlock;
  for (int k = 0; k < count; k += 2) {
    VocoderBand& a = bands_[list[k]];
    VocoderBand& b = k + 1 < count ? bands_[list[k + 1]] : silent;
    ProcessPair(a, b, BandGain(list[k]), k + 1 < count ? BandGain(list[k + 1]) : 0.0f, modulator, carrier, noise,
                out, n, attack, decay);
  }
}

// The band level enters each synthesis section: squared in all.
float CVocoder::BandGain(int i) const {
  return float((1.0 + BipolarCurve[StepOf(params_, VocoderWord::Band0 + i, 127)]) * bands_[i].synB0);
}

}  // namespace qv
