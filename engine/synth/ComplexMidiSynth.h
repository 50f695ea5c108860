// One voice: the modules that play one note, wired by the voice's parameters.
//
// CComplexMidiSynth owns three layers (an additive oscillator with its amplitude and frequency
// envelopes, a sweeping filter with its envelope), four modulator oscillators with their
// envelopes, and two adder/multiplier pairs over the modulators. All of them exist from
// construction; a note-on only rebinds the modules to their sections of the engine's PatchImage,
// starts them, reconnects the modulation sources and the filter structure, and reselects the
// kernels (CVoiceRouting). Each block the engine renders the voice into its voice mix: the first
// voice of a block with RenderVoice (which writes the mix), every later voice and unison
// sub-voice with RenderVoiceAdd.
//
// A voice group is a voice and seven unison sub-voices made with the group's voice as parent:
// their layer oscillators play the parent's computed tables, so the parent renders first in each
// block. A modulator whose "Poly Mode" is "Monophonic" is not run by the voice at all: sources
// naming it connect to the engine's global modulator of that section.
//
// Audio thread only (construction and the set-up forwards while the engine builds or resizes).
#pragma once
#include <cstdint>
#include <memory>

#include "core/MIDISynth.h"
#include "synth/VoiceRouting.h"

namespace qv {

class CAdditiveWaveTableSynth;
class CSweepingFilter2;
class CEnvelopeGenerator;
class CFrequencyEnvelopeGenerator;
class CWaveTableOscillator;
class CAdder;
class CMultiplier;

class CComplexMidiSynth : public CMIDISynth {
 public:
  // unisonIndex 0 with no parent: a group's voice; 1..7 with the group's voice: a sub-voice.
  CComplexMidiSynth(int32_t sampleRate, int16_t interpolationPoints, int32_t moduleType,
                    CSharedEngineState* sharedState, int16_t unisonIndex, CComplexMidiSynth* parentVoice);
  ~CComplexMidiSynth() override;

  void NoteOn() override;
  void NoteOff() override;
  // N is kept a multiple of 4 within 4..128, what the voice's blocks hold.
  void SetBlockSize(int16_t blockSize, int16_t hostBlockSize) override;
  void SetEngine(CEngineContext* engine) override;
  void ResetNoteState() override;
  void Stop(bool hard) override;
  // words: the engine's PatchImage words; every module binds to its own section of them.
  void BindParams(ParameterValue* words) override;
  void SetSampleRate(int32_t rate) override;
  void SetInterpolationPoints(int16_t n) override;

  void SetupModuleTable();
  void BuildVoiceRouting();
  void DisconnectRouting();
  void RenderVoice() { Render(false); }
  void RenderVoiceAdd() { Render(true); }
  // The lane path (CVoiceRouting): RenderVoice or RenderVoiceAdd in two halves around the voice
  // filters' lanes (RunVoiceFilterLanes). An idle voice takes part too.
  bool CanRenderInLanes() const { return state == kModuleIdle || routing_.CanRenderInLanes(); }
  void RenderBeforeLanes(CSweepingFilter2** lanes, int32_t& count);
  void MixAfterLanes(bool add);
  // Ended by itself since the engine last stopped it hard.
  bool IsFinished() const { return state == kModuleIdle && hardState != kModuleIdle; }

  int16_t GetUnisonIndex() const { return unisonIndex_; }
  CComplexMidiSynth* GetParentVoice() const { return parent_; }
  CAdditiveWaveTableSynth* GetLayerOscillator(int j) const { return osc_[j].get(); }
  CSweepingFilter2* GetFilter(int j) const { return filter_[j].get(); }
  CEnvelopeGenerator* GetAmpEnvelope(int j) const { return ampEnv_[j].get(); }
  CFrequencyEnvelopeGenerator* GetFreqEnvelope(int j) const { return freqEnv_[j].get(); }
  CEnvelopeGenerator* GetFilterEnvelope(int j) const { return filterEnv_[j].get(); }
  CWaveTableOscillator* GetModulator(int i) const { return mod_[i].get(); }
  CEnvelopeGenerator* GetModulatorEnvelope(int i) const { return modEnv_[i].get(); }
  const VoiceSources& GetSources() const { return sources_; }
  const CVoiceRouting& GetRouting() const { return routing_; }

 private:
  void CacheSources();
  void ForwardBlockSize();
  void Render(bool add);
  // Whether the voice plays on now that its layers ended (a filter still rings).
  bool PlaysOn();
  template <class F>
  void ForEachModule(F f);

  CVoiceRouting routing_;
  std::unique_ptr<CAdditiveWaveTableSynth> osc_[3];
  std::unique_ptr<CSweepingFilter2> filter_[3];
  std::unique_ptr<CEnvelopeGenerator> ampEnv_[3];
  std::unique_ptr<CFrequencyEnvelopeGenerator> freqEnv_[3];
  std::unique_ptr<CEnvelopeGenerator> filterEnv_[3];
  std::unique_ptr<CWaveTableOscillator> mod_[4];
  std::unique_ptr<CEnvelopeGenerator> modEnv_[4];
  std::unique_ptr<CAdder> adder_[2];
  std::unique_ptr<CMultiplier> multiplier_[2];
  VoiceSources sources_{};
  CComplexMidiSynth* parent_;
  int16_t unisonIndex_;
  bool idleBeforeLanes_ = false;
  // Samples the voice may still play on after its layers ended (-1 before they end).
  int32_t tailLeft_ = -1;
};

}  // namespace qv
