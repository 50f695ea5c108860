// A small fixture for the additive oscillator: an engine context holding the default parameter
// words, block sources standing in for the envelopes and modulators, and one oscillator wired as
// the voice wires it. Nothing here re-instantiates the kernel templates: the oscillator renders
// through its kernel table.
#pragma once
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core/Distortion.h"
#include "core/EngineContext.h"
#include "core/EngineParams.h"
#include "params/EngineRandom.h"
#include "filter/FilterTables.h"
#include "osc/AdditiveKernels.h"
#include "osc/AdditiveWaveTableSynth.h"
#include "osc/WavetableSets.h"
#include "params/LookupTables.h"
#include "params/ParameterStore.h"
#include "params/ParameterTable.h"

namespace qvtest {

// Process-wide tables for one rate. The banks are rebuilt on every call: other tests of this
// executable build them for other rates.
inline void BuildAdditiveTables(int32_t rate) {
  static bool lookups = false;
  if (!lookups) {
    qv::BuildLookupTables();
    qv::BuildShaperTables();
    qv::AllocateWavetableRecords();
    lookups = true;
  }
  qv::BuildWavetableSet512(rate, 220);
  qv::BuildWavetableSet1024(rate, 220);
  qv::BuildFilterTables(rate, 220);
}

class TestContext : public qv::CEngineContext {
 public:
  TestContext() {
    for (int32_t i = 0; i < qv::kSynthParamCount; ++i) {
      const int32_t w = qv::GetParameterWordOffset(i);
      if (w >= 0) image_.words[w] = qv::ParameterValue(qv::GetParameterDefaultStep(i) << 7);
    }
  }
  void SetMono(bool mono, bool legato) {
    monoFlag_ = mono;
    legatoFlag_ = legato;
  }
  void SetUnison(bool on) { unisonFlag_ = on; }
  void SetRate(int32_t rate) { sampleRate_ = rate; }
  qv::ParameterValue* Osc(int layer = 0) { return GetUnitBlock(qv::kBlockOsc1 + layer); }
  void SetWord(int32_t index, int32_t word) {
    image_.words[qv::GetParameterWordOffset(index)] = qv::ParameterValue(word);
  }
};

// Stands in for an envelope or a modulator: its block holds what the test puts there.
class BlockSource : public qv::CMIDISynth {
 public:
  BlockSource() : CMIDISynth(44100, 8, qv::kModuleTypeAmpEnvelope, nullptr) {
    SetOutputBuffer(block);
    state = qv::kModuleHeld;
    Fill(0.0f);
  }
  void Fill(float v) {
    for (float& x : block) x = v;
  }
  alignas(64) float block[qv::kAdditiveMaxBlock];
};

// Words of the "Osc 1" block.
namespace osc {
inline int32_t WaveWord(int wave, int field) { return qv::OscWord::Wave1 + 6 * (wave - 1) + field; }
}  // namespace osc

// One oscillator wired like a voice's layer: port 0 amplitude, port 1 increment, and optional
// AM, FM and PM blocks.
struct OscRig {
  explicit OscRig(int32_t rate = 44100, int16_t n = 64, int32_t unisonIndex = 0,
                  qv::CAdditiveWaveTableSynth* master = nullptr)
      : osc(rate, 8, qv::kModuleTypeLayerOsc, nullptr, unisonIndex, master) {
    ctx.SetRate(rate);
    osc.SetEngine(&ctx);
    osc.SetBlockSize(n, n);
    osc.BindParams(ctx.Osc(0));
    osc.ConnectInput(&amp, 0);
    osc.ConnectInput(&freq, 1);
    osc.SetOutputBuffer(out);
    std::memset(out, 0, sizeof out);
  }
  qv::ParameterValue* Block() { return ctx.Osc(0); }
  void Set(int32_t word, int32_t step) { Block()[word] = qv::ParameterValue(step << 7); }
  void SetRaw(int32_t word, int32_t value) { Block()[word] = qv::ParameterValue(value); }
  void SetWave(int wave, int field, int32_t step) { Set(osc::WaveWord(wave, field), step); }
  void Connect(int port) {
    BlockSource* s = port == 2 ? &am : (port == 3 ? &fm : &pm);
    osc.ConnectInput(s, port);
  }
  void NoteOn(int note, int velocity = 100, uint32_t seed = 12345) {
    ctx.SetRandomSeed(int32_t(seed));
    qv::SeedEngineRandom(seed);
    osc.HandleMidiEvent(qv::NoteEvent{0x90, uint8_t(note), uint8_t(velocity), 0, 0});
    osc.SelectRenderKernels();
  }
  // One block with the envelope at level and the increment the pitch asks for (times scale).
  void Render(float level = 1.0f, double scale = 1.0) {
    amp.block[0] = level;
    freq.block[0] = float(osc.UpdatePitch() * scale);
    osc.Render();
  }
  // One block with the given envelope level and increment.
  void RenderRaw(float level, float increment) {
    amp.block[0] = level;
    freq.block[0] = increment;
    osc.Render();
  }
  void Prefill(float v) {
    for (float& x : out) x = v;
  }
  int n() const { return osc.blockSize; }

  TestContext ctx;
  BlockSource amp, freq, am, fm, pm;
  qv::CAdditiveWaveTableSynth osc;
  alignas(64) float out[qv::kAdditiveMaxBlock];
};

}  // namespace qvtest
