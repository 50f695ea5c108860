// A small voice for the engine tests: it writes a constant level into the voice mix while it
// sounds, keeps sounding for a few blocks after its note-off, and counts what reached it.
// Nothing here allocates on the render path.
#pragma once
#include <cstring>
#include <memory>
#include <vector>

#include "core/EngineParams.h"
#include "synth/SynthEngine.h"
#include "params/LookupTables.h"
#include "params/ProgramBank.h"

namespace qvtest {

class TestVoice : public qv::CMIDISynth {
 public:
  TestVoice(int32_t rate, qv::CSharedEngineState* shared, int16_t unisonIndex)
      : CMIDISynth(rate, 8, qv::kModuleTypeVoice, shared), unisonIndex(unisonIndex) {}

  void NoteOn() override {
    ++noteOns;
    heldLeft = sustainBlocks;
  }
  void NoteOff() override {
    ++noteOffs;
    if (releaseBlocks > 0) {
      state = qv::kModuleReleased;
      remaining = releaseBlocks;
    }
  }
  void Stop(bool hard) override {
    CMIDISynth::Stop(hard);
    if (hard) ++hardStops; else ++softStops;
  }

  void RenderInto(bool add) {
    float* mix = engine->GetVoiceMix();
    const int n = engine->GetBlockSize() * engine->GetMixChannels();
    if (state == qv::kModuleIdle) {
      if (!add) std::memset(mix, 0, sizeof(float) * size_t(n));
      return;
    }
    hardState = state;
    ++renders;
    for (int i = 0; i < n; ++i) mix[i] = (add ? mix[i] : 0.0f) + level;
    if (state == qv::kModuleReleased && --remaining <= 0) state = qv::kModuleIdle;
    // A sound that dies while its key is down (an amplitude sustain of 0).
    if (state == qv::kModuleHeld && heldLeft > 0 && --heldLeft == 0) state = qv::kModuleIdle;
  }

  int16_t unisonIndex;
  float level = 1.0f;
  int releaseBlocks = 2;
  int remaining = 0;
  int sustainBlocks = 0;  // > 0: the sound ends by itself after that many blocks held
  int heldLeft = 0;
  int noteOns = 0;
  int noteOffs = 0;
  int softStops = 0;
  int hardStops = 0;
  int renders = 0;
};

class TestVoiceFactory : public qv::CVoiceFactory {
 public:
  qv::CMIDISynth* CreateVoice(int32_t rate, qv::CSharedEngineState* shared, int16_t unisonIndex,
                              qv::CMIDISynth*) override {
    auto* v = new TestVoice(rate, shared, unisonIndex);
    v->releaseBlocks = releaseBlocks;
    v->sustainBlocks = sustainBlocks;
    return v;
  }
  void RenderVoice(qv::CMIDISynth* v) override { static_cast<TestVoice*>(v)->RenderInto(false); }
  void RenderVoiceAdd(qv::CMIDISynth* v) override { static_cast<TestVoice*>(v)->RenderInto(true); }
  int releaseBlocks = 2;
  int sustainBlocks = 0;
};

inline qv::MidiEventRecord On(int32_t t, int note, int vel = 100) {
  return qv::MidiEventRecord{t, 0x90, uint8_t(note), uint8_t(vel), 0};
}
inline qv::MidiEventRecord Off(int32_t t, int note) {
  return qv::MidiEventRecord{t, 0x80, uint8_t(note), 0, 0};
}
inline qv::MidiEventRecord Cc(int32_t t, int c, int v) {
  return qv::MidiEventRecord{t, 0xB0, uint8_t(c), uint8_t(v), 0};
}

// One engine with test voices, negotiated and reset, ready for host blocks.
struct EngineRig {
  // testVoices false: the engine's own voices.
  explicit EngineRig(int32_t rate = 44100, int32_t hostBlock = 512, int releaseBlocks = 2,
                     int sustainBlocks = 0, bool testVoices = true) {
    qv::BuildPitchRatioTables();
    qv::BuildRateTables(rate);
    qv::ClearProgramBank();
    factory.releaseBlocks = releaseBlocks;
    factory.sustainBlocks = sustainBlocks;
    engine.reset(new qv::CSynthEngine);
    if (testVoices) engine->SetVoiceFactory(&factory);
    engine->BuildParts(rate, nullptr, 0);
    engine->SetHostBlockSize(hostBlock, 1);
    engine->Reset();
    host = hostBlock;
    left.assign(size_t(hostBlock) + 64, 0.0f);
    right.assign(size_t(hostBlock) + 64, 0.0f);
  }
  ~EngineRig() { engine.reset(); }

  void Run(const std::vector<qv::MidiEventRecord>& ev = {}) {
    engine->ProcessHostBlock(ev.empty() ? nullptr : ev.data(), int32_t(ev.size()), qv::SilentInputBlock,
                             left.data(), right.data());
  }
  void RunBlocks(int n) {
    for (int i = 0; i < n; ++i) Run();
  }
  // Sets a parameter word (as the host would) for the next host block.
  void Set(int index, int step) { engine->GetPreset()->SetParameterRaw(index, step, false); }
  TestVoice* RingVoice(int node) const {
    return static_cast<TestVoice*>(engine->GetRingNode(node)->voice);
  }
  TestVoice* RingUnison(int node, int i) const {
    return static_cast<TestVoice*>(engine->GetRingNode(node)->unison[i]);
  }
  TestVoice* Mono() const { return static_cast<TestVoice*>(engine->GetMonoVoice()); }
  // Held notes of the ring in ring order from the head.
  std::vector<int> ActiveNotes() const {
    std::vector<int> notes;
    const qv::VoiceRingNode* n = engine->GetRingHead();
    for (int k = 0; k < engine->GetActiveNodeCount() && n; ++k, n = n->next) notes.push_back(n->note);
    return notes;
  }

  TestVoiceFactory factory;
  std::unique_ptr<qv::CSynthEngine> engine;
  std::vector<float> left, right;
  int32_t host;
};

}  // namespace qvtest
