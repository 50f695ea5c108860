// An engine context for module tests: the values an engine would derive each block, set directly.
#pragma once
#include "core/EngineContext.h"

namespace qvtest {

class TestEngineContext : public qv::CEngineContext {
 public:
  void SetMono(bool mono) { monoFlag_ = mono; }
  void SetLegato(bool legato) { legatoFlag_ = legato; }
  void SetPortamentoBlocks(int32_t blocks) { portamentoBlocks_ = blocks; }
  void SetVibratoDelayBlocks(int32_t blocks) { vibratoDelayBlocks_ = blocks; }
  void SetVibratoValue(float v) { vibratoValue_ = v; }
  void SetPitchBendFactor(float f) { pitchBendFactor_ = f; }
  void SetSamplesPerBeat(int32_t samples) { samplesPerBeat_ = samples; }
  void SetVoiceMix(float* mix) { voiceMix_ = mix; }
};

}  // namespace qvtest
