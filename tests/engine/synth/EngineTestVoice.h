// A small voice for the engine tests: it writes a constant level into the voice mix while it
// sounds, keeps sounding for a few blocks after its note-off, and counts what reached it.
// Nothing here allocates on the render path.
//
// The rig records the voice mix of every internal block where it lies in the host block, before
// the mixer and the effect chain: the tests of notes and voices read that, and the effect tests
// read the engine's outputs. To know where a block lies, the rig feeds a clock as the audio input
// (sample i holds i / 16384, exact in float and inside the input limit for any host block a test
// uses); the engine copies it into
// its mono input block before any voice renders. The input is not heard: "Audio Input: Enabled"
// stays off and the vocoder bypassed unless a test says otherwise.
#pragma once
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core/EngineParams.h"
#include "engine/core/TestEngineContext.h"
#include "synth/SynthEngine.h"
#include "params/LookupTables.h"
#include "params/ProgramBank.h"

namespace qvtest {

// Restores the process-wide values a test changes.
struct ProcessValuesGuard {
  int32_t kind = qv::HostKind, rate = qv::EngineSampleRate, buffer = qv::InternalBufferSize;
  int16_t major = qv::HostMajorVersion;
  ~ProcessValuesGuard() {
    qv::HostKind = kind;
    qv::EngineSampleRate = rate;
    qv::InternalBufferSize = buffer;
    qv::HostMajorVersion = major;
  }
};

constexpr int32_t kClockLength = 32768;
constexpr float kClockStep = 1.0f / 16384.0f;
// The audio input that tells the voices where their block lies.
inline const float* ClockInput() {
  static const std::vector<float> clock = [] {
    std::vector<float> c(kClockLength);
    for (int32_t i = 0; i < kClockLength; ++i) c[size_t(i)] = float(i) * kClockStep;
    return c;
  }();
  return clock.data();
}

// Where the voices' mix lands: the left and right voice mix of each block at its offset.
struct VoiceMixRecord {
  std::vector<float> left, right;
  bool clocked = true;  // the block's input is the clock; otherwise nothing is recorded
  void Clear() {
    std::fill(left.begin(), left.end(), 0.0f);
    std::fill(right.begin(), right.end(), 0.0f);
  }
  // Called after a voice rendered: the mix then holds every voice rendered so far in the block.
  void Take(qv::CEngineContext* engine) {
    if (left.empty() || !clocked) return;
    const float* in = engine->GetAudioInputModule()->GetOutputBuffer();
    const int32_t n = engine->GetBlockSize();
    const int32_t start = int32_t(std::lrint(in[0] / kClockStep));
    const float* mix = engine->GetVoiceMix();
    const float* r = engine->GetMixChannels() == 2 ? mix + n : mix;
    for (int32_t i = 0; i < n && start + i < int32_t(left.size()); ++i) {
      left[size_t(start + i)] = mix[i];
      right[size_t(start + i)] = r[i];
    }
  }
};

class TestVoice : public qv::CMIDISynth {
 public:
  TestVoice(int32_t rate, qv::CSharedEngineState* shared, int16_t unisonIndex)
      : CMIDISynth(rate, 8, qv::kModuleTypeVoice, shared), unisonIndex(unisonIndex) {}

  // Sample t of the note: the level, or a square wave of it.
  float Sample(int64_t t) const {
    if (squareHalfPeriod <= 0) return level;
    return (t / squareHalfPeriod) % 2 == 0 ? level : -level;
  }

  void NoteOn() override {
    ++noteOns;
    played = 0;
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
    const int block = engine->GetBlockSize();
    for (int i = 0; i < n; ++i) mix[i] = (add ? mix[i] : 0.0f) + Sample(played + i % block);
    played += block;
    if (record) record->Take(engine);
    if (state == qv::kModuleReleased && --remaining <= 0) state = qv::kModuleIdle;
    // A sound that dies while its key is down (an amplitude sustain of 0).
    if (state == qv::kModuleHeld && heldLeft > 0 && --heldLeft == 0) state = qv::kModuleIdle;
  }

  int16_t unisonIndex;
  VoiceMixRecord* record = nullptr;
  float level = 1.0f;
  int squareHalfPeriod = 0;  // > 0: a square wave of that half period instead of a constant
  int64_t played = 0;        // samples since the note started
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
    v->level = level;
    v->record = &record;
    return v;
  }
  void RenderVoice(qv::CMIDISynth* v) override { static_cast<TestVoice*>(v)->RenderInto(false); }
  void RenderVoiceAdd(qv::CMIDISynth* v) override { static_cast<TestVoice*>(v)->RenderInto(true); }
  int releaseBlocks = 2;
  int sustainBlocks = 0;
  float level = 1.0f;
  VoiceMixRecord record;  // sized by whoever reads it
};

// The parameter index of "f1cf", the first filter's cutoff, which several tests link and move.
constexpr int kFilter1Cutoff = 248;
// "Master Volume", linked to controller 7 by default.
constexpr int kMasterVolume = 1;

inline qv::MidiEventRecord On(int32_t t, int note, int vel = 100) {
  return qv::MidiEventRecord{t, 0x90, uint8_t(note), uint8_t(vel), 0};
}
inline qv::MidiEventRecord Off(int32_t t, int note) {
  return qv::MidiEventRecord{t, 0x80, uint8_t(note), 0, 0};
}
inline qv::MidiEventRecord Cc(int32_t t, int c, int v) {
  return qv::MidiEventRecord{t, 0xB0, uint8_t(c), uint8_t(v), 0};
}

// The mixer scales the voice mix by the master gain, 0.125 at "Master Volume" 127 (the default):
// a voice level of kUnitLevel comes out as exactly 1 once the chain passes the mix through.
constexpr float kMasterGain = 0.125f;
constexpr float kUnitLevel = 8.0f;
// Output below this is not heard: the mixer's denormal noise, the chain ringing out on it, or the
// first sample of a fade-in.
constexpr float kInaudible = 1e-6f;

// Lets the effect chain pass the mix through: "EQ: Band 1: Bypass" on, "EQ: Filter Structure"
// "1 + 8 Series" (the other units are off by default). Taken at the next host block.
inline void PassMixThrough(qv::CSynthEngine* engine) {
  engine->GetPreset()->SetParameterRaw(71, 1, false);
  engine->GetPreset()->SetParameterRaw(qv::kParamEqFilterStructure, 4, false);
}

// Sample i of the first block that sounds after a reset, for a voice mix held at level through
// a passing chain: the master gain rises from 0 by kMasterGain / n after each sample, so sample 0
// carries only the noise (returned as 0).
inline float FadeInSample(float level, int32_t i, int32_t n) {
  const float step = kMasterGain * (1.0f / float(n));
  float gain = 0.0f;
  for (int32_t k = 0; k < i; ++k) gain += step;
  return level * gain;
}

// An output sample against what it should be: exactly, or inaudible where it should be silent.
inline bool Sounds(float actual, float expected) {
  return expected == 0.0f ? std::fabs(actual) < kInaudible : actual == expected;
}

// One engine with test voices, negotiated and reset, ready for host blocks.
struct EngineRig {
  // testVoices false: the engine's own voices.
  explicit EngineRig(int32_t rate = 44100, int32_t hostBlock = 512, int releaseBlocks = 2,
                     int sustainBlocks = 0, bool testVoices = true) {
    qv::BuildPitchRatioTables();
    qv::BuildRateTables(rate);
    BuildEffectTables(rate);
    ClockInput();  // built here, not inside a block a test counts allocations in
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
    factory.record.left.assign(size_t(hostBlock) + 64, 0.0f);
    factory.record.right.assign(size_t(hostBlock) + 64, 0.0f);
  }
  ~EngineRig() { engine.reset(); }

  // One host block into left and right, with the clock as its input (see the head of this file).
  void Run(const std::vector<qv::MidiEventRecord>& ev = {}) { RunInto(ev, ClockInput(), left.data(), right.data()); }
  // The same with another input or into other outputs.
  void Run(const std::vector<qv::MidiEventRecord>& ev, const float* input) {
    RunInto(ev, input, left.data(), right.data());
  }
  void RunInto(const std::vector<qv::MidiEventRecord>& ev, const float* input, float* l, float* r) {
    factory.record.Clear();
    factory.record.clocked = input == ClockInput();
    engine->ProcessHostBlock(ev.empty() ? nullptr : ev.data(), int32_t(ev.size()), input, l, r);
  }
  // The voice mix (left and right) at sample i of the last host block.
  float Voices(int i) const { return factory.record.left[size_t(i)]; }
  float VoicesRight(int i) const { return factory.record.right[size_t(i)]; }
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
