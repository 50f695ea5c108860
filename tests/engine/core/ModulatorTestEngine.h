// A CEngineContext fixture for the modulator oscillator and controller LFO tests: the engine
// values they read are plain fields to set, parameter words are written by block and word, and
// the process tables are built for 44100 Hz (other suites of the same program build other rates,
// so every suite builds its own).
#pragma once
#include <cmath>
#include <cstdint>

#include "core/Distortion.h"
#include "core/EngineContext.h"
#include "core/MIDISynth.h"
#include "filter/FilterTables.h"
#include "osc/WavetableSets.h"
#include "params/LookupTables.h"
#include "params/ParameterStore.h"

namespace qvtest {

inline void BuildModulatorTables(int32_t rate = 44100) {
  qv::BuildLookupTables();
  qv::BuildShaperTables();
  qv::BuildRateTables(rate);
  qv::AllocateWavetableRecords();
  qv::BuildWavetableSet512(rate, 220);
  qv::BuildWavetableSet1024(rate, 220);
  qv::BuildFilterTables(rate, 220);
}

class ModulatorTestContext : public qv::CEngineContext {
 public:
  ModulatorTestContext() {
    for (auto& w : image_.words) w = 0;
    for (int k = 0; k < 128; ++k) SetWord(qv::kBlockMicrotune, k, 64);
    SetParam(2, 64);  // "Master Tune"
    inputEnvelope_ = envelopeBlock;
  }

  void SetWord(int block, int word, int step, int fraction = 0) {
    image_.words[qv::PatchBlockStart(block) + word] = qv::ParameterValue((step << 7) | fraction);
  }
  void SetRawWord(int block, int word, int raw) {
    image_.words[qv::PatchBlockStart(block) + word] = qv::ParameterValue(raw);
  }
  qv::ParameterValue GetWordAt(int block, int word) const {
    return image_.words[qv::PatchBlockStart(block) + word];
  }
  void SetParam(int index, int step) {
    image_.words[qv::GetParameterWordOffset(index)] = qv::ParameterValue(step << 7);
  }

  int16_t& blockSize() { return blockSize_; }
  int32_t& sampleRate() { return sampleRate_; }
  bool& mono() { return monoFlag_; }
  bool& legato() { return legatoFlag_; }
  bool& unison() { return unisonFlag_; }
  int32_t& portamentoBlocks() { return portamentoBlocks_; }
  int32_t& vibratoDelayBlocks() { return vibratoDelayBlocks_; }
  float& vibratoValue() { return vibratoValue_; }
  float& pitchBend() { return pitchBendFactor_; }
  int32_t& samplesPerBeat() { return samplesPerBeat_; }
  float& beatsPerSecond() { return beatsPerSecond_; }

  float envelopeBlock[256] = {};
};

// An envelope stand-in on port 0: one value per block and a state to set.
class StubEnvelope : public qv::CMIDISynth {
 public:
  StubEnvelope() : CMIDISynth(44100, 8, qv::kModuleTypeAmpEnvelope, nullptr) {
    SetOutputBuffer(value);
    state = qv::kModuleHeld;
  }
  void Set(float v, qv::ModuleState s = qv::kModuleHeld) {
    value[0] = v;
    state = s;
  }
  float value[256] = {};
};

// A consumer with a chosen answer to AcceptsBlockRateInput and IsInactive.
class StubConsumer : public qv::CMIDISynth {
 public:
  StubConsumer(bool blockRate, bool idle) : CMIDISynth(44100, 8, qv::kModuleTypeMath, nullptr), blockRate(blockRate), idle(idle) {
    SetOutputBuffer(buffer);
  }
  bool AcceptsBlockRateInput(int) override { return blockRate; }
  bool IsInactive() override { return idle; }
  bool blockRate, idle;
  float buffer[256] = {};
};

// Raised-cosine weights of a 16.16 phase, computed here rather than read from the table.
inline double CosineRead(const float* table, uint32_t phase) {
  const double r = double((phase >> 8) & 0xff);
  const double w0 = 0.5 + 0.5 * std::cos(3.14159265358979323846 * r / 256.0);
  const uint32_t k = phase >> 16;
  return table[k] * w0 + table[k + 1] * (1.0 - w0);
}

// The modulators' generator, written out here.
inline uint32_t Lcg(uint32_t x) { return uint32_t(uint64_t(x) * 196314165u + 907633515u); }

}  // namespace qvtest
