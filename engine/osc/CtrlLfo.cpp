/*
 * Computes one controller value per block through the routine that SetMode stores in routine_: a
 * running wave, a sampled and held wave, random steps or glides, pattern steps or glides, or the
 * input envelope. Restart prepares the phase, seed and countdown for a new run and calls SetMode
 * itself. The routines share phase_, countdown_, held_ and the glide fields, so a change of mode
 * has to reset what the new routine will read. The start and end values are read from the
 * parameter words while running, so edits are heard without a restart.
 */
#include "osc/CtrlLfo.h"

#include <cmath>

#include "core/DspPrimitives.h"
#include "core/EngineContext.h"
#include "core/ModulatorMath.h"
#include "osc/WavetableSets.h"
#include "params/LookupTables.h"
#include "params/ParameterStore.h"

namespace qv {

namespace {

constexpr int32_t kTriangleFamily = 1;
constexpr int32_t kSquareFamily = 2;
constexpr int32_t kSawtoothFamily = 3;
constexpr double kMaxControllerValue = 16383.0;

// One element is enough, because InputEnvelopeRoutine reads only element 0; with zero there the
// output rests at the start value.
const float kNoEnvelope[1] = {0.0f};

}  // namespace

// The initial sine table serves until SelectTable finds a built one. Table, length and mask must
// always describe the same table.
CCtrlLfo::CCtrlLfo(int32_t sampleRate, CSharedEngineState*, CEngineContext* engine)
    : routine_(WaveRoutine), engine_(engine), table_(SineTable1024), length_(1024),
      phaseMask_((1024 << 16) - 1), sampleRate_(sampleRate) {}

// Only WaveRoutine uses the cached rateScale_; the other routines ask the engine through BlockN,
// so call this after the engine has its new block size.
void CCtrlLfo::SetBlockSize(int32_t blocksPerHostBlock) {
  blocksPerHostBlock_ = blocksPerHostBlock;
  // The wave routine's phase step scales with N; a renegotiated N would otherwise leave it at
  // the N of construction and run the LFO at the wrong rate.
  if (engine_ && engine_->GetBlockSize() > 0) rateScale_ = float(engine_->GetBlockSize());
}

float CCtrlLfo::Low() const { return float(LoadParameterWord(params_ + CtrlLfoWord::StartValue)); }
float CCtrlLfo::High() const { return float(LoadParameterWord(params_ + CtrlLfoWord::EndValue)); }
int32_t CCtrlLfo::BlockN() const { return engine_->GetBlockSize(); }

// Gives 0..32767; the callers divide by 32768, so a draw stays just short of the end value.
uint32_t CCtrlLfo::Draw() {
  randomState_ = NextModRandom(randomState_);
  return randomState_ & 0x7fff;
}

// Samples per step of the stepped and gliding modes: the beat length of the two multipliers, or
// one period of the rate in hertz.
int32_t CCtrlLfo::StepLength() const {
  const ParameterValue* p = params_;
  if (LoadParameterWord(p + CtrlLfoWord::SyncToBeat) != 0)
    return HoldPeriod(BeatHoldSamples(engine_->GetSamplesPerBeat(), p + CtrlLfoWord::BeatMultiplier,
                                      p + CtrlLfoWord::BeatMultiplier2, 1.0));
  return HoldPeriod(double(sampleRate_) / double(RatioCurve[WordStep(p + CtrlLfoWord::Rate, 127)]));
}

// Refreshes stepLength_ before counting, since the glide routines divide by it when a step begins.
bool CCtrlLfo::NextStep() {
  stepLength_ = StepLength();
  return CountdownStep(&countdown_, BlockN(), stepLength_);
}

// a + (b - a)/2 + sign (b - a)/2 wave(phase)
float CCtrlLfo::WaveValue() const {
  // With start 0, end 100 and a wave value of 0.5, half is 50 and the result is 75; a sign_ of -1
  // mirrors it to 25. An end below the start also works, as half turns negative.
  const float a = Low(), half = (High() - a) * 0.5f;
  return a + half + sign_ * half * InterpolateCosine(table_, uint32_t(phase_));
}

void CCtrlLfo::SelectTable(int32_t family) {
  const WaveTableRecord* r = GetWaveTableRecord(kWaveBank1024, family, 0);
  if (!r || !r->ReadTable) return;  // tables not built yet: keep the previous one
  table_ = r->ReadTable;
  length_ = r->Length;
  incrementPerHertz_ = r->IncrementPerHertz;
  // The mask wraps a 16.16 phase and needs a power-of-two length. Masking phase_ too keeps it
  // inside a shorter table: position 700 becomes 188 when 1024 samples shrink to 512.
  phaseMask_ = (length_ << 16) - 1;
  phase_ &= phaseMask_;
}

float CCtrlLfo::PatternStartValue() const {
  if (pattern_.bypassed) return 1.0f;
  return float(LookupParamCurve(LoadParameterWord(pattern_.levels), pattern_.curve));
}

void CCtrlLfo::SetMode() {
  const int32_t m = LoadParameterWord(params_ + CtrlLfoWord::WaveType) >> 7;
  if (m < 0 || m > kCtrlLfoModeLast) {
    mode_ = m;  // recorded only; the routine stays
    return;
  }
  // Repeated calls in the same mode must not disturb a running sequence, so countdown, glide
  // target and pattern position are reset only on entry.
  const bool entering = m != mode_;
  sign_ = (m == kCtrlLfoRevSawtooth || m == kCtrlLfoRevSawtoothSH) ? -1.0f : 1.0f;
  switch (m) {
    case kCtrlLfoTriangle: case kCtrlLfoTriangleSH: SelectTable(kTriangleFamily); break;
    case kCtrlLfoSawtooth: case kCtrlLfoRevSawtooth:
    case kCtrlLfoSawtoothSH: case kCtrlLfoRevSawtoothSH: SelectTable(kSawtoothFamily); break;
    case kCtrlLfoSquare: SelectTable(kSquareFamily); break;
    default: break;
  }
  // These range tests depend on the order of the mode constants; a new mode has to sit within its
  // group.
  if (m <= kCtrlLfoSquare) {
    routine_ = WaveRoutine;
    countdownUsed_ = false;
  } else if (m <= kCtrlLfoRevSawtoothSH) {
    routine_ = SampledWaveRoutine;
    countdownUsed_ = true;
  } else if (m == kCtrlLfoRandomStep) {
    routine_ = RandomStepRoutine;
    countdownUsed_ = true;
    if (entering) countdown_ = BlockN();
  } else if (m == kCtrlLfoRandomGlide) {
    routine_ = RandomGlideRoutine;
    countdownUsed_ = true;
    Draw();  // one draw on every call, as the mode always did
    if (entering) {
      // A glide starts from the previous target, so the first one leaves from 0 whatever the start
      // value is.
      glideTarget_ = 0.0;
      countdown_ = BlockN();
    }
  } else if (m <= kCtrlLfoPattern2Glide) {
    const bool glide = m == kCtrlLfoPattern1Glide || m == kCtrlLfoPattern2Glide;
    routine_ = glide ? PatternRoutine<true> : PatternRoutine<false>;
    countdownUsed_ = true;
    // Bind comes before PatternStartValue, which reads the bound levels.
    pattern_.Bind(engine_->GetUnitBlock(m >= kCtrlLfoPattern2Step ? kBlockPattern2 : kBlockPattern1));
    if (entering) {
      countdown_ = BlockN();
      pattern_.index = -1;
      held_ = PatternStartValue();
      if (glide) glideTarget_ = held_;
    }
  } else {
    routine_ = InputEnvelopeRoutine;
    const float* e = engine_->GetInputEnvelopeBlock();
    envelope_ = e ? e : kNoEnvelope;
  }
  mode_ = m;
}

// The triangle table is the fallback for modes that select none. SetMode must run before the phase
// is chosen, as that test reads mode_ and length_; a 1024-sample triangle starts at sample 768.
void CCtrlLfo::Restart() {
  SelectTable(kTriangleFamily);
  held_ = 0.0f;
  randomState_ = uint32_t(EngineRandom());
  SetMode();
  phase_ = (mode_ == kCtrlLfoTriangle || mode_ == kCtrlLfoTriangleSH) ? ((length_ * 3) >> 2) << 16 : 0;
  if (countdownUsed_) countdown_ = BlockN();
  // Forgetting the mode comes last and makes the next SetMode treat its mode as newly entered.
  mode_ = kCtrlLfoNoMode;
}

float CCtrlLfo::WaveRoutine(CCtrlLfo* l) {
  const ParameterValue* p = l->params_;
  const int32_t step = WordStep(p + CtrlLfoWord::Rate, 127);
  double rate;
  if (LoadParameterWord(p + CtrlLfoWord::SyncToBeat) != 0) {
    // When synced, "Rate" scales the beat rate around step 64: 64 gives 1, 67 gives 4, 63 gives
    // 1/2 and 0 gives 1/65.
    const double m = step >= 64 ? double(step - 63) : 1.0 / double(65 - step);
    rate = BeatRateHz(l->engine_->GetBeatsPerSecond(), p + CtrlLfoWord::BeatMultiplier,
                      p + CtrlLfoWord::BeatMultiplier2) * m;
  } else {
    rate = RatioCurve[step];
  }
  l->lastRate_ = float(rate);
  // The value is read before the phase moves, so the first block sounds the start phase.
  const float v = l->WaveValue();
  const int32_t inc = TruncClamped(double(l->rateScale_) * l->incrementPerHertz_ * rate, kMaxPhaseStep);
  l->phase_ = int32_t((uint32_t(l->phase_) + uint32_t(inc)) & uint32_t(l->phaseMask_));
  return v;
}

float CCtrlLfo::SampledWaveRoutine(CCtrlLfo* l) {
  const ParameterValue* p = l->params_;
  // The wave runs at the beat-clock rate whether synced or not; "Rate" sets the hold in
  // sixteenths of a beat.
  const double rate = BeatRateHz(l->engine_->GetBeatsPerSecond(), p + CtrlLfoWord::BeatMultiplier,
                                 p + CtrlLfoWord::BeatMultiplier2);
  const int32_t n = l->BlockN();
  l->phaseStep_ = RoundClamped(rate * n * l->incrementPerHertz_, kMaxPhaseStep);
  // Step 16 holds for one beat; at 24000 samples per beat, step 4 asks for 6000 samples.
  l->stepLength_ = HoldPeriod(double(WordStep(p + CtrlLfoWord::Rate, 127)) * l->engine_->GetSamplesPerBeat() / 16.0);
  if (CountdownStep(&l->countdown_, n, l->stepLength_)) l->held_ = l->WaveValue();
  // The phase advances during the hold as well, so each capture samples a wave that kept running.
  l->phase_ = int32_t((uint32_t(l->phase_) + uint32_t(l->phaseStep_)) & uint32_t(l->phaseMask_));
  return l->held_;
}

float CCtrlLfo::RandomStepRoutine(CCtrlLfo* l) {
  if (l->NextStep()) {
    const float a = l->Low();
    l->held_ = a + float(l->Draw()) * (l->High() - a) / 32768.0f;
  }
  return l->held_;
}

float CCtrlLfo::RandomGlideRoutine(CCtrlLfo* l) {
  if (l->NextStep()) {
    const double a = l->Low();
    l->glideValue_ = l->glideTarget_;
    l->glideTarget_ = a + double(l->Draw()) * (double(l->High()) - a) / 32768.0;
    // Going from 0 to 100 over 640 samples with 64-sample blocks adds 10 per block. The next step
    // sets glideValue_ to the exact target, so rounding does not build up.
    l->glideStep_ = (l->glideTarget_ - l->glideValue_) * l->BlockN() / l->stepLength_;
  } else {
    l->glideValue_ += l->glideStep_;
  }
  return float(l->glideValue_);
}

// Both variants scale the pattern level between start and end; the stepped one holds that value,
// the gliding one makes it the next target.
template <bool kGlide>
float CCtrlLfo::PatternRoutine(CCtrlLfo* l) {
  if (l->NextStep()) {
    l->pattern_.Advance();
    const double a = l->Low();
    const double level = LinearUnitCurve[l->pattern_.LevelStep()];
    const double v = a + level * (double(l->High()) - a);
    if (!kGlide) {
      l->held_ = float(v);
      return l->held_;
    }
    l->glideValue_ = l->glideTarget_;
    l->glideTarget_ = v;
    l->glideStep_ = (l->glideTarget_ - l->glideValue_) * l->BlockN() / l->stepLength_;
  } else {
    if (!kGlide) return l->held_;
    l->glideValue_ += l->glideStep_;
  }
  return float(l->glideValue_);
}
template float CCtrlLfo::PatternRoutine<false>(CCtrlLfo*);
template float CCtrlLfo::PatternRoutine<true>(CCtrlLfo*);

float CCtrlLfo::InputEnvelopeRoutine(CCtrlLfo* l) {
  const double a = l->Low();
  const double e = l->envelope_ ? l->envelope_[0] : 0.0;
  const double v = a + (double(l->High()) - a) * e * l->sign_;
  // Kept within the controller range; NaN input gives a.
  if (!(v == v)) return float(a);
  // Clamps without branching: 20000 gives (36383 - 3617) / 2 = 16383, while 100 gives (16483 -
  // 16283) / 2 = 100.
  return float((std::fabs(v + kMaxControllerValue) - std::fabs(v - kMaxControllerValue)) * 0.5);
}

}  // namespace qv
