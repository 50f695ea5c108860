// The VST shell in one test process: a private folder tree, the effect created through an entry
// like the library's but with engines whose voices write a stamp, and our test host driving it
// through the AEffect record as any host would.
//
// A stamp voice writes, while it sounds, note/8 + velocity/1024 + age * 2^-14 (age = samples
// since its note-on) into both channels of the voice mix, and sounds on for two internal blocks
// after its note-off. The engines' effect chain passes the mix through ("1 + 8 Series" with every
// EQ band off; the other units are off by default) at the master gain, kStampGain at "Master
// Volume" 127, so every sample of the output tells which notes sound and since when: a shift, a
// lost or a doubled event changes it. (The block in which sound starts after a reset fades in from
// 0, and silence after a sound carries the engine's denormal noise until its tail has rung out.)
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../engine/params/SharedStateTestSupport.h"
#include "synth/SynthEngine.h"
#include "synth/SharedEngineState.h"
#include "tools/vsthost/VstHost.h"
#include "vst/QuillarventEffect.h"

namespace qvtest {

constexpr float kStampGain = 0.125f;

class StampVoice : public qv::CMIDISynth {
 public:
  StampVoice(int32_t rate, qv::CSharedEngineState* shared) : CMIDISynth(rate, 8, qv::kModuleTypeVoice, shared) {}
  void NoteOn() override {
    level_ = float(note) / 8.0f + float(velocity) / 1024.0f;
    age_ = 0;
    remaining_ = 0;
  }
  void NoteOff() override {
    state = qv::kModuleReleased;
    remaining_ = 2;
  }
  void RenderInto(bool add) {
    float* mix = engine->GetVoiceMix();
    const int n = qv::EngineBlockSize;
    const int channels = engine->GetMixChannels();
    if (state == qv::kModuleIdle) {
      if (!add) std::memset(mix, 0, sizeof(float) * size_t(n * channels));
      return;
    }
    hardState = state;
    for (int c = 0; c < channels; ++c)
      for (int i = 0; i < n; ++i) {
        const float v = level_ + float(age_ + i) * (1.0f / 16384.0f);
        mix[c * n + i] = (add ? mix[c * n + i] : 0.0f) + v;
      }
    age_ += n;
    if (state == qv::kModuleReleased && --remaining_ <= 0) state = qv::kModuleIdle;
  }

 private:
  float level_ = 0.0f;
  int32_t age_ = 0;
  int remaining_ = 0;
};

class StampVoiceFactory : public qv::CVoiceFactory {
 public:
  qv::CMIDISynth* CreateVoice(int32_t rate, qv::CSharedEngineState* shared, int16_t, qv::CMIDISynth*) override {
    return new StampVoice(rate, shared);
  }
  void RenderVoice(qv::CMIDISynth* v) override { static_cast<StampVoice*>(v)->RenderInto(false); }
  void RenderVoiceAdd(qv::CMIDISynth* v) override { static_cast<StampVoice*>(v)->RenderInto(true); }
};

// The library's entry with stamp voices (one factory serves every engine of the process).
inline vst2::AEffect* VST_CALL StampEntry(vst2::HostCallback host) {
  static StampVoiceFactory factory;
  if (!host || host(nullptr, vst2::audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;
  auto* engine = new qv::CSynthEngine;
  engine->SetVoiceFactory(&factory);
  auto* effect = new qv::CQuillarventEffect(host, engine, true);
  engine->GetPreset()->SetParameterRaw(71, 1, false);   // "EQ: Band 1: Bypass"
  engine->GetPreset()->SetParameterRaw(119, 4, false);  // "EQ: Filter Structure": "1 + 8 Series"
  return effect->getAeffect();
}

inline qv::CQuillarventEffect* EffectOf(qvhost::CVstHost& host) {
  return static_cast<qv::CQuillarventEffect*>(static_cast<vst2::AudioEffect*>(host.Effect()->object));
}

// A private folder tree for the shared state, released before and after each test.
class VstTest : public ::testing::Test {
 protected:
  VstTest() : root_("vst") { qv::ReleaseSharedEngine(); }
  ~VstTest() override {
    hosts_.clear();
    qv::ReleaseSharedEngine();
  }
  // A new host with a stamp-voice instance (asserting it exists).
  qvhost::CVstHost& NewHost(const qvhost::HostSettings& settings = qvhost::HostSettings()) {
    hosts_.emplace_back(new qvhost::CVstHost);
    qvhost::CVstHost& h = *hosts_.back();
    h.settings = settings;
    EXPECT_TRUE(h.Create(&StampEntry));
    return h;
  }
  // A started host: rate, block size (also the host's answer) and resume.
  qvhost::CVstHost& Started(float rate = 44100.0f, int32_t block = 512) {
    qvhost::CVstHost& h = NewHost();
    h.Start(rate, block);
    return h;
  }

  ScopedFolderRoot root_;
  std::vector<std::unique_ptr<qvhost::CVstHost>> hosts_;
};

struct PhraseEvent {
  int64_t time;  // frames from the start of the rendering
  uint8_t status, data1, data2;
};

// Renders a phrase with host calls of the given sizes (repeated in turn) until `total` frames:
// each call gets the events that fall in it, with their offsets, and then renders.
inline void PlayPhrase(qvhost::CVstHost& host, const std::vector<PhraseEvent>& phrase,
                       const std::vector<int32_t>& callSizes, int64_t total, bool add = false,
                       float prefill = 0.0f) {
  int64_t start = 0;
  size_t next = 0, k = 0;
  // The whole take at once: grown call by call, the copies of long takes cost more than their render.
  if (total > 0) {
    host.left.reserve(host.left.size() + size_t(total));
    host.right.reserve(host.right.size() + size_t(total));
  }
  while (start < total) {
    int32_t n = callSizes[k++ % callSizes.size()];
    if (start + n > total) n = int32_t(total - start);
    while (next < phrase.size() && phrase[next].time < start + n) {
      const PhraseEvent& e = phrase[next++];
      host.QueueEvent(int32_t(e.time - start), e.status, e.data1, e.data2);
    }
    host.SendEvents();
    host.Render(n, add, prefill);
    start += n;
  }
}

}  // namespace qvtest
