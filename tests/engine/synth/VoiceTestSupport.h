// What the tests of the real voice share: the process-wide tables for a rate, an engine context
// that a voice can live in without an engine, and small patches written straight into the unit
// blocks of any engine context (a CSynthEngine or the fixture).
#pragma once
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "EngineTestVoice.h"
#include "core/EngineContext.h"
#include "core/EngineParams.h"
#include "core/EnvelopeGenerator.h"
#include "core/MIDISynth.h"
#include "engine/osc/AdditiveTestRig.h"
#include "filter/SweepingFilter.h"
#include "osc/AdditiveWaveTableSynth.h"
#include "osc/WaveTableOscillator.h"
#include "params/ParameterStore.h"
#include "params/ParameterTable.h"
#include "params/ProcessValues.h"
#include "synth/ComplexMidiSynth.h"
#include "synth/SynthEngine.h"

namespace qvtest {

// What the additive rig builds (lookup, shaper, filter and both wavetable banks) and the rate
// tables, for a rate; built again on every call, as other tests use other rates.
inline void BuildVoiceTables(int32_t rate) {
  BuildAdditiveTables(rate);
  qv::EngineSampleRate = rate;
  qv::BuildRateTables(rate);
}

// Every table a whole engine plays through at a rate (voices, effects, pitch ratios) and an empty
// program bank.
inline void BuildEngineTables(int32_t rate) {
  BuildVoiceTables(rate);
  BuildEffectTables(rate);
  qv::BuildPitchRatioTables();
  qv::ClearProgramBank();
}

// Stands in for an engine-level source: its block holds what the test puts there.
class SourceBlock : public qv::CMIDISynth {
 public:
  SourceBlock() : CMIDISynth(44100, 2, qv::kModuleTypeAudioInput, nullptr) {
    SetOutputBuffer(block);
    Fill(0.0f);
  }
  void Fill(float v) {
    for (float& x : block) x = v;
  }
  alignas(64) float block[256];
};

// The engine values a voice reads, every parameter at its default.
class VoiceContext : public qv::CEngineContext {
 public:
  explicit VoiceContext(int32_t rate = 44100, int16_t n = 64) {
    sampleRate_ = rate;
    SetBlockSize(n);
    for (int32_t i = 0; i < qv::kSynthParamCount; ++i) {
      const int32_t w = qv::GetParameterWordOffset(i);
      if (w >= 0) image_.words[w] = qv::ParameterValue(qv::GetParameterDefaultStep(i) << 7);
    }
    voiceMix_ = mix;
    audioInputSource_ = &audioInput;
    inputEnvelopeSource_ = &inputEnvelope;
    inputEnvelope_ = inputEnvelope.block;
    mixChannels_ = 1;
  }
  void SetBlockSize(int16_t n) {
    blockSize_ = n;
    for (float& v : invBlockSize4_) v = 1.0f / float(n);
  }
  void SetMixChannels(int16_t c) { mixChannels_ = c; }
  void SetMono(bool mono, bool legato) {
    monoFlag_ = mono;
    legatoFlag_ = legato;
  }
  void SetPortamentoBlocks(int32_t b) { portamentoBlocks_ = b; }
  void SetUnison(bool on, int16_t count) {
    unisonFlag_ = on;
    unisonCount_ = count;
  }
  void SetGlobalModulator(int i, qv::CMIDISynth* m, int16_t polyMode) {
    globalModulators_[i] = m;
    modulatorPolyMode_[i] = polyMode;
  }

  alignas(64) float mix[4096] = {};
  SourceBlock audioInput;
  SourceBlock inputEnvelope;
};

inline void SetWord(qv::CEngineContext& e, int32_t block, int32_t word, int32_t step, int32_t fraction = 0) {
  e.GetUnitBlock(block)[word] = qv::ParameterValue(step * 128 + fraction);
}

// An envelope that jumps to full level, holds while the key is down and ends at once.
inline void GateEnvelope(qv::CEngineContext& e, int32_t block) {
  namespace W = qv::EnvelopeWord;
  SetWord(e, block, W::Slope, 2);
  for (int32_t w : {W::InitialLevel, W::AttackLevel, W::SustainLevel}) SetWord(e, block, w, 127);
  SetWord(e, block, W::FinalLevel, 0);
  for (int32_t w : {W::AttackTime, W::DecayTime, W::ReleaseTime}) SetWord(e, block, w, 0);
  SetWord(e, block, W::LengthVelSens, 64);
  SetWord(e, block, W::VelocitySens, 64);
  SetWord(e, block, W::KeySens, 0);
  SetWord(e, block, W::Amount, 127);
  SetWord(e, block, W::SyncToBeat, 0);
}

// Layer `layer` (0..2) on: waves of the given harmonics (sine, full volume), EQ and clip off, the
// amplitude envelope a gate; frequency envelope at a constant 1.
inline void LayerOn(qv::CEngineContext& e, int layer, std::vector<int> harmonics, int volume = 100) {
  namespace O = qv::OscWord;
  const int32_t b = qv::kBlockOsc1 + layer;
  SetWord(e, b, O::Bypass, 0);
  SetWord(e, b, O::EqBypass, 1);
  SetWord(e, b, O::Volume, volume);
  SetWord(e, b, O::FineTune, 64);
  SetWord(e, b, O::CoarseTune, 64);
  SetWord(e, b, O::SyncMode, 0);
  SetWord(e, b, O::EqSaturationLevel, 127);
  SetWord(e, b, O::AvgFilterLength, 0);
  SetWord(e, b, O::EqClip, 0);
  SetWord(e, b, O::PhaseVelocitySensitivity, 64);
  for (int k = 0; k < 8; ++k) {
    const int32_t w = O::Wave1 + 6 * k;
    const bool on = k < int(harmonics.size());
    SetWord(e, b, w + O::WaveHarmonic, on ? harmonics[size_t(k)] : 1);
    SetWord(e, b, w + O::WaveVolume, on ? 127 : 0);
    SetWord(e, b, w + O::WaveType, 0);
    SetWord(e, b, w + O::WavePhase, 0);
    SetWord(e, b, w + O::WaveOperator, 0);
    SetWord(e, b, w + O::WaveTone, 127);
  }
  GateEnvelope(e, qv::kBlockOsc1VolEnv + 2 * layer);
  GateEnvelope(e, qv::kBlockOsc1FreqEnv + 2 * layer);
  SetWord(e, qv::kBlockOsc1VolEnv + 2 * layer, qv::EnvelopeWord::ModSrc, 0);
  SetWord(e, qv::kBlockOsc1FreqEnv + 2 * layer, qv::EnvelopeWord::ModSrc, 0);
}

inline void LayerOff(qv::CEngineContext& e, int layer) { SetWord(e, qv::kBlockOsc1 + layer, qv::OscWord::Bypass, 1); }

inline void FilterBypass(qv::CEngineContext& e, int filter, bool bypassed) {
  SetWord(e, qv::kBlockFilter1 + filter, qv::FilterWord::Bypass, bypassed ? 1 : 0);
}

// Only layer 1, a sine, every filter bypassed and no modulator read: the plainest voice.
inline void SinePatch(qv::CEngineContext& e) {
  LayerOn(e, 0, {1});
  LayerOff(e, 1);
  LayerOff(e, 2);
  for (int j = 0; j < 3; ++j) FilterBypass(e, j, true);
  e.GetPatchImage()->words[qv::GetParameterWordOffset(qv::kParamTuneSpread)] = 0;
  e.GetPatchImage()->words[qv::GetParameterWordOffset(qv::kParamVoiceFilterStructure)] = 0;
}

// Frequency of a block of samples from its rising zero crossings (linear interpolation between
// the samples around each crossing).
inline double MeasureFrequency(const std::vector<float>& x, int32_t rate) {
  double first = -1.0, last = -1.0;
  int crossings = 0;
  for (size_t i = 1; i < x.size(); ++i) {
    if (x[i - 1] < 0.0f && x[i] >= 0.0f) {
      const double t = double(i - 1) + double(-x[i - 1]) / double(x[i] - x[i - 1]);
      if (first < 0.0) first = t;
      last = t;
      ++crossings;
    }
  }
  if (crossings < 2) return 0.0;
  return double(crossings - 1) * rate / (last - first);
}

// Every module of a voice.
template <class F>
void ForEachVoiceModule(qv::CComplexMidiSynth* v, F f) {
  for (int j = 0; j < 3; ++j) {
    f(v->GetLayerOscillator(j));
    f(v->GetFilter(j));
    f(v->GetAmpEnvelope(j));
    f(v->GetFreqEnvelope(j));
    f(v->GetFilterEnvelope(j));
  }
  for (int i = 0; i < 4; ++i) {
    f(v->GetModulator(i));
    f(v->GetModulatorEnvelope(i));
  }
}

// One engine with its real voices, the plain sine patch, negotiated and reset.
struct VoiceEngineRig : EngineRig {
  explicit VoiceEngineRig(int32_t rate = 44100, int32_t hostBlock = 512)
      : EngineRig((BuildVoiceTables(rate), rate), hostBlock, 2, 0, false) {
    SinePatch(*engine);
  }
  qv::CComplexMidiSynth* RingVoice(int node) const {
    return static_cast<qv::CComplexMidiSynth*>(engine->GetRingNode(node)->voice);
  }
  qv::CComplexMidiSynth* RingUnison(int node, int i) const {
    return static_cast<qv::CComplexMidiSynth*>(engine->GetRingNode(node)->unison[i]);
  }
};

}  // namespace qvtest
