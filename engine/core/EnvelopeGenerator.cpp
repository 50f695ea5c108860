#include "core/EnvelopeGenerator.h"

#include <cstring>

#include "core/DecayCoeff.h"
#include "core/DspPrimitives.h"
#include "core/EngineContext.h"
#include "core/ModAmount.h"
#include "core/ModulatorMath.h"
#include "core/PitchSource.h"
#include "params/LookupTables.h"
#include "params/ParameterStore.h"

namespace qv {

namespace {

namespace W = EnvelopeWord;

// The words each stage reads; -1: none (no time word: the stage holds or ends; no start word:
// the level the release or a legato restart started from).
struct StageWords {
  int8_t time;
  int8_t start;
  int8_t target;
  bool hold;
};
constexpr StageWords kStageWords[5] = {
    {W::AttackTime, W::InitialLevel, W::AttackLevel, false},
    {W::DecayTime, W::AttackLevel, W::SustainLevel, false},
    {-1, W::SustainLevel, W::SustainLevel, true},
    {W::ReleaseTime, -1, W::FinalLevel, false},
    {-1, W::FinalLevel, W::FinalLevel, false},
};

// Curve mix per "Slope" item and stage: 0 linear, 1 exponential.
constexpr float kCurveMix[3][5] = {
    {0.0f, 1.0f, 0.0f, 1.0f, 0.0f},
    {1.0f, 1.0f, 0.0f, 1.0f, 0.0f},
    {0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
};

// Longest stage in blocks; keeps u + u/4 + 1 inside int32 whatever the tempo and time words.
constexpr double kMaxStageBlocks = double(1 << 29);

// Below this the exponential part of a stage is inaudible (-400 dB); a stage whose time word
// keeps moving could otherwise decay it through the denormal range and hand its consumers
// denormal levels for many blocks.
constexpr double kDecayFloor = 1e-20;

// Nearest integer (ties to even) of a block count, clamped first (NaN to 0).
int32_t NearestBlocks(double x) {
  const int32_t u = RoundClamped(x, kMaxStageBlocks);
  return u < 0 ? 0 : u;
}

double LevelCurve(ParameterValue w) { return LookupParamCurve(w, LinearUnitCurve); }

// Each class its own kernel, so that the block's call is the only indirect one.
void EnvelopeKernel(CMIDISynth* m) { static_cast<CEnvelopeGenerator*>(m)->CEnvelopeGenerator::UpdateControl(); }
void FrequencyEnvelopeKernel(CMIDISynth* m) {
  static_cast<CFrequencyEnvelopeGenerator*>(m)->CFrequencyEnvelopeGenerator::UpdateControl();
}

}  // namespace

CEnvelopeGenerator::CEnvelopeGenerator(int32_t rate, int16_t points, int32_t type,
                                       CSharedEngineState* shared, EnvelopeKind k)
    : CMIDISynth(rate, points, type, shared), kind(k), hasAmount(k != kEnvelopeAmplitude) {
  SetConsumerStorage(consumerStorage_, kConsumerCapacity);
  blockRateOutput = true;
  state = kModuleIdle;
  hardState = kModuleIdle;
}

ParameterValue CEnvelopeGenerator::Word(int i) const {
  return parameterBlock ? LoadParameterWord(&parameterBlock[i]) : ParameterValue(0);
}

int32_t CEnvelopeGenerator::Step(int i, int32_t maxStep) const {
  return parameterBlock ? WordStep(&parameterBlock[i], maxStep) : 0;
}

void CEnvelopeGenerator::BindParams(ParameterValue* block) { parameterBlock = block; }

bool CEnvelopeGenerator::AddConsumer(CMIDISynth* module, int16_t port) {
  const bool wasInactive = inactive;
  const bool added = CMIDISynth::AddConsumer(module, port);
  inactive = wasInactive;
  return added;
}

void CEnvelopeGenerator::Stop(bool hard) {
  state = kModuleIdle;
  if (hard) hardState = kModuleIdle;
}

void CEnvelopeGenerator::SelectRenderKernels() { renderWrite = &EnvelopeKernel; }

void CEnvelopeGenerator::NoteOn() {
  finished = false;
  monophonic = engine && engine->IsMono();
  legatoMode = engine && engine->IsLegato();
  slopeMode = Step(W::Slope, 2);
  syncToBeat = Word(W::SyncToBeat) != 0;
  const bool legato = monophonic && legatoMode;
  // A legato note during attack, decay or sustain goes on where the envelope is. After a hard
  // stop the voice was silent, so whatever stage the envelope stood in, it starts afresh.
  const bool running = hardState != kModuleIdle;
  if (!(legato && stage < kStageRelease && running)) {
    timeVelocity = uint16_t(ClampInt(velocity, 0, 127));
    legatoStart = legato && stage == kStageRelease && running;
    if (legatoStart) legatoStartLevel = float(value);
    stage = kStageAttack;
    counter = 0;
    stageBlocks = 0;
    linearProgress = 0.0;
    exponentialFactor = 1.0;
  }
  state = kModuleHeld;
}

void CEnvelopeGenerator::NoteOff() {
  if (finished) return;
  state = kModuleReleased;
  stage = kStageRelease;
  counter = 0;
  linearProgress = 0.0;
  exponentialFactor = 1.0;
  stageBlocks = 0;
  releaseStartLevel = float(value);
}

namespace {

// The words, note, velocities, N, level scale and tempo stage s's values are made of, as read
// now (0 where the stage has none), with the time table and samples per beat they go with. A
// stage without a time word (sustain, end: most blocks of a held note) has no length, and its
// level depends on neither the key and length sensitivities, the note, the time velocity, N,
// the time table nor the tempo: those stay out of its key (0) and are not read.
struct StageKey {
  uint64_t key[4];
  const int32_t* timeTable;
  int32_t samplesPerBeat;

  inline __attribute__((always_inline)) StageKey(const CEnvelopeGenerator& e, int32_t s) {
    const StageWords& sw = kStageWords[s];
    const ParameterValue* pb = e.parameterBlock;
    auto load = [pb](int i) -> uint64_t { return pb && i >= 0 ? uint16_t(LoadParameterWord(pb + i)) : 0u; };
    uint32_t scaleBits;
    std::memcpy(&scaleBits, &e.levelScale, sizeof scaleBits);
    const bool timed = sw.time >= 0;
    key[0] = (timed ? load(W::KeySens) | load(W::LengthVelSens) << 16 : 0u) | load(W::VelocitySens) << 32 |
             load(W::Amount) << 48;
    key[1] = load(sw.start) | load(sw.target) << 16 | load(sw.time) << 32 | uint64_t(uint16_t(s)) << 48;
    key[2] = uint64_t(uint16_t(e.velocity)) << 16 |
             (timed ? uint64_t(uint16_t(e.note)) | uint64_t(e.timeVelocity) << 32 |
                          uint64_t(uint16_t(e.blockSize)) << 48
                    : 0u);
    key[3] = uint64_t(scaleBits) | uint64_t(timed && e.syncToBeat) << 32;
    timeTable = timed ? EnvelopeTimeTable.Get() : nullptr;
    samplesPerBeat = timed && e.syncToBeat && e.engine ? e.engine->GetSamplesPerBeat() : 0;
  }
  // The word at index i of the key's layout.
  ParameterValue Word(int i) const { return ParameterValue(uint16_t(key[i >> 2] >> (16 * (i & 3)))); }
  bool Matches(const CEnvelopeGenerator::StageCache& c) const {
    return c.valid && c.key[0] == key[0] && c.key[1] == key[1] && c.key[2] == key[2] && c.key[3] == key[3] &&
           c.timeTable == timeTable && c.samplesPerBeat == samplesPerBeat;
  }
};

}  // namespace

void CEnvelopeGenerator::UpdateControl() {
  // A held sustain whose level is made of what it was last block: the same level again, with
  // nothing worked out (what the general path below comes to in that case).
  if (stage == kStageSustain) {
    const StageKey now(*this, kStageSustain);
    if (now.Matches(stageCache) && (now.Word(4) != 0 || kind != kEnvelopeAmplitude)) {
      value = stageCache.start;
      WriteOutput(float(value));
      return;
    }
  }
  const int32_t s = ClampInt(stage, kStageAttack, kStageEnd);
  const StageWords& sw = kStageWords[s];
  StageCache& c = stageCache;
  const bool timed = sw.time >= 0;
  const StageKey now(*this, s);
  auto word = [&now](int i) { return now.Word(i); };
  if (!now.Matches(c)) {
    auto step = [&word](int i, int32_t maxStep) { return ClampInt(word(i) >> 7, 0, maxStep); };
    double g = double(SensitivityFactor(step(2, 127), velocity)) * double(levelScale);
    if (hasAmount) g *= LevelCurve(word(3));
    c.start = LevelCurve(word(4)) * g;  // the release starts where it was (its start word is none)
    if (timed) {
      const int32_t keyRow = step(0, 127) >> 1;
      const int32_t k = ClampInt(note, 0, 127);
      const float invN = blockSize > 0 ? 1.0f / float(blockSize) : 0.0f;
      // Block-rate time factor: velocity and key tracking, in blocks per sample.
      const float f = SensitivityFactor(step(1, 127), timeVelocity) * KeyTimeScaleTable[keyRow][k] * invN;
      c.target = LevelCurve(word(5)) * g;
      const int32_t timeStep = step(6, 127);
      int32_t u;
      if (!syncToBeat) {
        u = NearestBlocks(double(float(now.timeTable[timeStep]) * f));
      } else {
        // Steps 0..127 are 0 to 127/16 beats.
        u = NearestBlocks(double(now.samplesPerBeat) * double(f) * 8.0 * double(timeStep) / 128.0);
      }
      c.blocks = u + 1;
    }
    for (int i = 0; i < 4; ++i) c.key[i] = now.key[i];
    c.timeTable = now.timeTable;
    c.samplesPerBeat = now.samplesPerBeat;
    c.valid = true;
  }

  double h;
  if (s == kStageAttack && legatoStart) {
    h = legatoStartLevel;
  } else if (s == kStageRelease) {
    h = releaseStartLevel;
  } else {
    h = c.start;
  }

  if (!timed) {
    value = h;
    WriteOutput(float(h));
    // An amplitude envelope with a zero sustain level ends here; the others hold any level.
    if (sw.hold && (word(4) != 0 || kind != kEnvelopeAmplitude)) return;
    state = kModuleIdle;
    hardState = kModuleIdle;
    finished = true;
    return;
  }

  const double w = c.target;
  const int32_t u = c.blocks;

  if (u != stageBlocks) {
    if (counter < u) {
      linearIncrement = (1.0 - linearProgress) / double(u - counter);
      decayPerBlock = LookupDecayCoeff(u - counter);
    }
    stageBlocks = u;
  }
  // Exponential releases run a quarter longer than their time, so their tail gets lower.
  const int32_t length = (s == kStageRelease && slopeMode != kSlopeLinear) ? u + (u >> 2) : u;
  if (counter < length) {
    linearProgress += linearIncrement;
    exponentialFactor *= decayPerBlock;
    if (exponentialFactor < kDecayFloor) exponentialFactor = 0.0;
  } else {
    linearProgress = 1.0;
    exponentialFactor = 0.0;
  }
  ++counter;

  const double a = kCurveMix[ClampInt(slopeMode, 0, 2)][s];
  value = (h + (w - h) * linearProgress) * (1.0 - a) + (w + (h - w) * exponentialFactor) * a;
  if (counter >= length) {
    counter -= length;  // what a shortened stage overran carries into the next
    linearProgress = 0.0;
    exponentialFactor = 1.0;
    stage = s + 1;
    stageBlocks = 0;
  }
  hardState = state;
  WriteOutput(float(value));
}

// ---- frequency envelope ----

CFrequencyEnvelopeGenerator::CFrequencyEnvelopeGenerator(int32_t rate, int16_t points, int32_t type,
                                                         CSharedEngineState* shared,
                                                         CPitchSource* oscillator)
    : CEnvelopeGenerator(rate, points, type, shared, kEnvelopeFrequency), layerOscillator(oscillator) {
  hasAmount = false;
}

void CFrequencyEnvelopeGenerator::SelectRenderKernels() { renderWrite = &FrequencyEnvelopeKernel; }

void CFrequencyEnvelopeGenerator::NoteOn() {
  CEnvelopeGenerator::NoteOn();
  // Glide only from a pitch that sounded: after a hard stop (or before any note) the glide
  // value is 0, and a glide from there would sweep up from 0 Hz.
  const int32_t portamento = engine ? engine->GetPortamentoBlocks() : 0;
  glideBlocksLeft = (monophonic && glideValue > 0.0) ? portamento : 0;
  if (hardState == kModuleIdle || !monophonic || !legatoMode) {
    fadeCounter = 0;
    fadeValue = 0.0f;
  }
}

void CFrequencyEnvelopeGenerator::Stop(bool hard) {
  state = kModuleIdle;
  if (hard) {
    glideValue = 0.0;
    hardState = kModuleIdle;
    fadeCounter = 0;
  }
}

void CFrequencyEnvelopeGenerator::UpdateControl() {
  CEnvelopeGenerator::UpdateControl();
  const double e = double(float(value));

  if (glideBlocksLeft > 0) {
    glideValue += glideStep;
    --glideBlocksLeft;
  }
  const double target = layerOscillator ? layerOscillator->UpdatePitch() : 0.0;
  if (monophonic && glideBlocksLeft > 0) {
    glideStep = (target - glideValue) / double(glideBlocksLeft);
  } else {
    // The glide ends exactly on the note's increment.
    glideBlocksLeft = 0;
    glideStep = 0.0;
    glideValue = target;
  }

  // A straight ramp from 0 to 1 over the vibrato delay: each block covers an equal share of
  // what is left, so the last block lands on 1 and no step can overshoot it.
  const int32_t delay = engine ? engine->GetVibratoDelayBlocks() : 0;
  if (fadeCounter < delay) {
    fadeValue += (1.0f - fadeValue) / float(delay - fadeCounter);
    ++fadeCounter;
  } else {
    fadeValue = 1.0f;
  }

  const double vibrato = engine ? double(engine->GetVibratoValue()) : 0.0;
  const double bend = engine ? double(engine->GetPitchBendFactor()) : 1.0;
  WriteOutput(float(e * (1.0 + vibrato * double(fadeValue)) * bend * glideValue));
}

}  // namespace qv
