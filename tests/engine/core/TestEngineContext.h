// An engine context for the effect-unit and LFO tests: every parameter at its default, the
// engine values a test needs settable, and the process-wide tables the units read built for a
// sample rate.
#pragma once
#include <cstdint>

#include "core/Distortion.h"
#include "core/EngineContext.h"
#include "filter/FilterTables.h"
#include "osc/WavetableSets.h"
#include "params/LookupTables.h"
#include "params/ParameterStore.h"
#include "params/ParameterTable.h"
#include "params/ProcessValues.h"

namespace qvtest {

// Lookup, rate, filter and wavetable tables for fs (what the shared state builds at start-up and
// on a rate change). Cheap after the first call for a rate: the builders keep every rate's set
// and publish it again, so tables another test built for another rate never linger.
inline void BuildEffectTables(int32_t fs) {
  static bool lookupBuilt = false;
  if (!lookupBuilt) {
    qv::BuildLookupTables();
    qv::BuildShaperTables();
    qv::AllocateWavetableRecords();
    lookupBuilt = true;
  }
  qv::EngineSampleRate = fs;
  qv::BuildRateTables(fs);
  qv::BuildFilterTables(fs, 220);
  qv::BuildWavetableSet1024(fs, 220);
}

class TestEngineContext : public qv::CEngineContext {
 public:
  explicit TestEngineContext(int32_t fs = 44100, int16_t blockSize = 64) {
    sampleRate_ = fs;
    blockSize_ = blockSize;
    LoadDefaults();
  }
  void LoadDefaults() {
    for (int32_t i = 0; i < qv::kSynthParamCount; ++i) {
      const int32_t w = qv::GetParameterWordOffset(i);
      if (w >= 0) image_.words[w] = qv::ParameterValue(qv::GetParameterDefaultStep(i) * 128);
    }
  }
  void SetBlockSize(int16_t n) { blockSize_ = n; }
  void SetSampleRate(int32_t fs) { sampleRate_ = fs; }
  void SetBeatsPerSecond(float bps) { beatsPerSecond_ = bps; }
  void SetNoiseTable(const float* noise) { noiseTable_ = noise; }
  qv::ParameterValue* Block(int32_t block) { return GetUnitBlock(block); }
  // Sets a word of a unit block to step << 7 plus a fraction.
  void SetStep(int32_t block, int32_t word, int32_t step, int32_t fraction = 0) {
    Block(block)[word] = qv::ParameterValue(step * 128 + fraction);
  }
};

}  // namespace qvtest
