// The engine's modulators beside the voices: the four global modulators (a "Mod" section whose
// "Poly Mode" is "Monophonic" runs once for the engine, and the voices read its block instead of
// running their own) and the two controller LFOs, which move their controllers every internal
// block as if a MIDI controller had moved.
#include "core/EngineParams.h"
#include "osc/CtrlLfo.h"
#include "osc/WaveTableOscillator.h"
#include "synth/SynthEngine.h"

namespace qv {

namespace {
constexpr int kPolyModeParam[kGlobalModulatorCount] = {kParamMod1PolyMode, kParamMod2PolyMode,
                                                       kParamMod3PolyMode, kParamMod4PolyMode};
}  // namespace

// BuildParts: the controller LFOs, then the global modulators (2-point, no notes from voices).
void CSynthEngine::BuildModulators(int32_t sampleRate, CSharedEngineState* sharedState) {
  for (int k = 0; k < 2; ++k) {
    ctrlLfo_[k].reset(new CCtrlLfo(sampleRate, sharedState, this));
    ctrlLfo_[k]->BindParams(GetUnitBlock(kBlockCtrlLfo1 + k));
    ctrlLfo_[k]->SetRateScale(float(blockSize_));
  }
  for (int i = 0; i < kGlobalModulatorCount; ++i) {
    modulatorPolyMode_[i] = 0;
    globalMod_[i].reset(new CWaveTableOscillator(sampleRate, 2, kModuleTypeModulatorOsc, sharedState, false, 0));
    CWaveTableOscillator* m = globalMod_[i].get();
    globalModulators_[i] = m;
    m->SetEngine(this);
    m->SetBlockSize(blockSize_, 512);
    m->SetOutputBuffer(globalModBlocks_[i]);
    m->BindParams(GetUnitBlock(kBlockMod1 + i));
    m->NoteOn();
  }
}

void CSynthEngine::BindModulatorParams() {
  for (int k = 0; k < 2; ++k)
    if (ctrlLfo_[k]) ctrlLfo_[k]->BindParams(GetUnitBlock(kBlockCtrlLfo1 + k));
  for (int i = 0; i < kGlobalModulatorCount; ++i) {
    if (!globalMod_[i]) continue;
    globalMod_[i]->SetEngine(this);
    globalMod_[i]->BindParams(GetUnitBlock(kBlockMod1 + i));
  }
}

// Reset: the controller LFOs start again; every global modulator starts a note and takes its
// wave and mode, whatever its "Poly Mode".
void CSynthEngine::ResetModulators() {
  for (auto& lfo : ctrlLfo_)
    if (lfo) lfo->Restart();
  for (auto& m : globalMod_) {
    if (!m) continue;
    m->NoteOn();
    m->ApplyWaveTypeAndMode();
  }
}

// Control step: a section that turns "Monophonic" starts its global modulator; while it stays
// so, the modulator follows its wave type and mode. The controller LFOs take their modes.
void CSynthEngine::ApplyModulatorParameters() {
  for (int i = 0; i < kGlobalModulatorCount; ++i) {
    const int16_t s = int16_t(Step(kPolyModeParam[i], 127));
    if (s == 1 && globalMod_[i]) {
      if (modulatorPolyMode_[i] == 0)
        globalMod_[i]->NoteOn();
      else
        globalMod_[i]->ApplyWaveTypeAndMode();
    }
    modulatorPolyMode_[i] = s;
  }
  for (auto& lfo : ctrlLfo_)
    if (lfo) lfo->SetMode();
}

// After every change of N (this engine's own or another instance's).
void CSynthEngine::SetModulatorBlockSize() {
  for (auto& lfo : ctrlLfo_)
    if (lfo) lfo->SetBlockSize(blocksPerHostBlock_);
  const int16_t host = int16_t(lastHostBlockSize_.load(std::memory_order_relaxed));
  for (auto& m : globalMod_)
    if (m) m->SetBlockSize(blockSize_, host);
}

void CSynthEngine::SetModulatorSampleRate(int32_t sampleRate) {
  for (auto& lfo : ctrlLfo_)
    if (lfo) lfo->SetSampleRate(sampleRate);
  for (auto& m : globalMod_)
    if (m) m->SetSampleRate(sampleRate);
}

// Render step: a controller LFO with a controller number and not bypassed sets its controller.
void CSynthEngine::RenderCtrlLfos() {
  for (int k = 0; k < 2; ++k) {
    if (ctrlLfoController_[k] == 0 || ctrlLfoBypass_[k] != 0 || !ctrlLfo_[k]) continue;
    ApplyCtrlLfo(k, ctrlLfo_[k]->Render());
  }
}

// Render step, before the voices that read them.
void CSynthEngine::RenderGlobalModulators() {
  for (int i = 0; i < kGlobalModulatorCount; ++i)
    if (modulatorPolyMode_[i] == 1 && globalMod_[i]) globalMod_[i]->Render();
}

}  // namespace qv
