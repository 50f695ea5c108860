// The real voice with its real modules, living in an engine context fixture: note start and
// binding, pitch, release and the end of the voice, unison sub-voices on their parent's tables,
// modulators that run in the engine, portamento after silence, the set-up forwards.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "VoiceTestSupport.h"
#include "core/AdderMultiplier.h"
#include "core/EnvelopeGenerator.h"
#include "filter/SweepingFilter.h"
#include "osc/AdditiveWaveTableSynth.h"
#include "osc/WaveTableOscillator.h"
#include "synth/ComplexMidiSynth.h"

using namespace qv;
using qvtest::VoiceContext;

namespace {

NoteEvent NoteOnEvent(int note, int velocity = 100) { return NoteEvent{0x90, uint8_t(note), uint8_t(velocity), 0, 0}; }
NoteEvent NoteOffEvent(int note) { return NoteEvent{0x80, uint8_t(note), 0, 0, 0}; }

struct VoiceRig {
  explicit VoiceRig(int32_t rate = 44100, int16_t n = 64) : ctx(rate, n), rate(rate), n(n) {
    qvtest::BuildVoiceTables(rate);
    qvtest::SinePatch(ctx);
  }
  std::unique_ptr<CComplexMidiSynth> Make(int16_t unisonIndex = 0, CComplexMidiSynth* parent = nullptr) {
    auto v = std::make_unique<CComplexMidiSynth>(rate, 8, kModuleTypeVoice, nullptr, unisonIndex, parent);
    v->SetSampleRate(rate);
    v->SetEngine(&ctx);
    v->SetBlockSize(n, 512);
    return v;
  }
  // blocks of the mono mix as the first voice of each block writes it.
  std::vector<float> Play(CComplexMidiSynth& v, int blocks) {
    std::vector<float> out;
    for (int b = 0; b < blocks; ++b) {
      v.RenderVoice();
      out.insert(out.end(), ctx.mix, ctx.mix + n);
    }
    return out;
  }

  VoiceContext ctx;
  int32_t rate;
  int16_t n;
};

double Peak(const std::vector<float>& x) {
  double p = 0.0;
  for (float v : x) p = std::max(p, double(std::fabs(v)));
  return p;
}

}  // namespace

TEST(ComplexMidiSynth, NoteOnBindsStartsAndWiresEveryModule) {
  VoiceRig rig;
  auto v = rig.Make();
  ASSERT_EQ(v->HandleMidiEvent(NoteOnEvent(60)), kNoteAccepted);
  EXPECT_EQ(v->GetState(), kModuleHeld);
  for (int j = 0; j < 3; ++j) {
    EXPECT_EQ(v->GetLayerOscillator(j)->parameterBlock, rig.ctx.GetUnitBlock(kBlockOsc1 + j)) << j;
    EXPECT_EQ(v->GetFilter(j)->parameterBlock, rig.ctx.GetUnitBlock(kBlockFilter1 + j)) << j;
    EXPECT_EQ(v->GetAmpEnvelope(j)->parameterBlock, rig.ctx.GetUnitBlock(kBlockOsc1VolEnv + 2 * j)) << j;
    EXPECT_EQ(v->GetFreqEnvelope(j)->parameterBlock, rig.ctx.GetUnitBlock(kBlockOsc1FreqEnv + 2 * j)) << j;
    EXPECT_EQ(v->GetFilterEnvelope(j)->parameterBlock, rig.ctx.GetUnitBlock(kBlockFilter1Env + j)) << j;
    EXPECT_EQ(v->GetAmpEnvelope(j)->GetState(), kModuleHeld) << j;
    EXPECT_EQ(v->GetFilter(j)->GetState(), kModuleHeld) << j;
    EXPECT_EQ(v->GetLayerOscillator(j)->GetNote(), 60) << j;
    // The fixed connections: oscillator ports 0 and 1, filter port 0.
    EXPECT_EQ(v->GetLayerOscillator(j)->inputs[0].source, v->GetAmpEnvelope(j)) << j;
    EXPECT_EQ(v->GetLayerOscillator(j)->inputs[1].source, v->GetFreqEnvelope(j)) << j;
    EXPECT_EQ(v->GetFilter(j)->inputs[0].source, v->GetFilterEnvelope(j)) << j;
  }
  EXPECT_EQ(v->GetLayerOscillator(0)->syncMaster, nullptr);
  EXPECT_EQ(v->GetLayerOscillator(1)->syncMaster, v->GetLayerOscillator(0));
  EXPECT_EQ(v->GetLayerOscillator(2)->syncMaster, v->GetLayerOscillator(0));
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(v->GetModulator(i)->parameterBlock, rig.ctx.GetUnitBlock(kBlockMod1 + i)) << i;
    EXPECT_EQ(v->GetModulatorEnvelope(i)->parameterBlock, rig.ctx.GetUnitBlock(kBlockMod1Env + i)) << i;
    EXPECT_EQ(v->GetModulator(i)->GetState(), kModuleHeld) << i;
  }
  // Stored-table mode: wave 1's level travels in the amplitude envelope.
  const float scale = v->GetLayerOscillator(0)->GetEnvelopeLevelScale();
  EXPECT_NE(scale, 1.0f);
  EXPECT_FLOAT_EQ(v->GetAmpEnvelope(0)->GetLevelScale(), scale);
  // The filter envelopes' values are cutoff-index offsets.
  EXPECT_FLOAT_EQ(v->GetFilterEnvelope(2)->GetLevelScale(), 8191.0f);
  // Only layer 1 sounds: its envelopes and oscillator render, nothing else.
  const CVoiceRouting& r = v->GetRouting();
  std::vector<CMIDISynth*> list;
  for (int i = 0; i < r.GetRenderCount(); ++i) list.push_back(r.GetRenderModule(i));
  const std::vector<CMIDISynth*> expected = {v->GetAmpEnvelope(0), v->GetFreqEnvelope(0), v->GetLayerOscillator(0)};
  EXPECT_EQ(list, expected);
  EXPECT_EQ(r.GetOutputModule(), v->GetLayerOscillator(0));
  // A second note-on while held is refused; the same note is a repeat.
  EXPECT_EQ(v->HandleMidiEvent(NoteOnEvent(62)), kNoteBusy);
  EXPECT_EQ(v->HandleMidiEvent(NoteOnEvent(60)), kNoteRepeated);
}

TEST(ComplexMidiSynth, SineLayerSoundsAtThePitchOfItsNote) {
  struct Case {
    int32_t rate;
    int16_t n;
    int note;
  };
  const Case cases[] = {{44100, 64, 57}, {44100, 64, 69}, {44100, 20, 45}, {44100, 128, 81}, {96000, 128, 69},
                        {48000, 4, 64}};
  for (const Case& c : cases) {
    VoiceRig rig(c.rate, c.n);
    auto v = rig.Make();
    v->HandleMidiEvent(NoteOnEvent(c.note));
    const std::vector<float> x = rig.Play(*v, c.rate / c.n);
    const double expected = 220.0 * std::pow(2.0, (c.note - 57) / 12.0);
    const double cents = 1200.0 * std::log2(qvtest::MeasureFrequency(x, c.rate) / expected);
    // Whole-cent tables leave a note up to 1.5 cents off.
    EXPECT_LT(std::fabs(cents), 1.6) << c.rate << " Hz, N " << c.n << ", note " << c.note;
    EXPECT_GT(Peak(x), 0.1) << c.note;
  }
}

TEST(ComplexMidiSynth, NoteOffReleasesOnlyTheEnvelopesAndTheVoiceEnds) {
  VoiceRig rig;
  // Half a second of release on layer 1 so the release is seen.
  qvtest::SetWord(rig.ctx, kBlockOsc1VolEnv, EnvelopeWord::ReleaseTime, 40);
  auto v = rig.Make();
  v->HandleMidiEvent(NoteOnEvent(64));
  rig.Play(*v, 10);
  EXPECT_EQ(v->HandleMidiEvent(NoteOffEvent(63)), kNoteOffIgnored);
  ASSERT_EQ(v->HandleMidiEvent(NoteOffEvent(64)), kNoteAccepted);
  EXPECT_EQ(v->GetState(), kModuleReleased);
  EXPECT_EQ(v->GetAmpEnvelope(0)->GetState(), kModuleReleased);
  EXPECT_EQ(v->GetModulatorEnvelope(3)->GetState(), kModuleReleased);
  EXPECT_EQ(v->GetLayerOscillator(0)->GetState(), kModuleHeld);
  EXPECT_EQ(v->GetFilter(0)->GetState(), kModuleHeld);
  EXPECT_EQ(v->GetModulator(0)->GetState(), kModuleHeld);
  // Layers 2 and 3 are bypassed: their envelopes never end, yet the voice does.
  int blocks = 0;
  while (v->GetState() != kModuleIdle && blocks < 100000) {
    v->RenderVoice();
    ++blocks;
  }
  EXPECT_GT(blocks, 10);
  EXPECT_LT(blocks, 100000);
  EXPECT_TRUE(v->IsFinished());
  EXPECT_EQ(v->GetAmpEnvelope(1)->GetState(), kModuleReleased);  // never rendered, never ended
  // An idle voice that is the first of its block leaves a clear mix.
  for (float& s : rig.ctx.mix) s = 3.0f;
  v->RenderVoice();
  for (int i = 0; i < rig.n; ++i) ASSERT_EQ(rig.ctx.mix[i], 0.0f) << i;
  v->RenderVoiceAdd();
  EXPECT_EQ(rig.ctx.mix[0], 0.0f);
  // The engine stops it hard: no longer "finished", its note forgotten.
  v->Stop(true);
  EXPECT_FALSE(v->IsFinished());
  EXPECT_EQ(v->GetNote(), -1);
  EXPECT_EQ(v->GetRouting().GetRenderCount(), 0);
  EXPECT_EQ(v->HandleMidiEvent(NoteOnEvent(50)), kNoteAccepted);
}

TEST(ComplexMidiSynth, HeldNoteWithoutSustainEndsByItself) {
  VoiceRig rig;
  qvtest::SetWord(rig.ctx, kBlockOsc1VolEnv, EnvelopeWord::SustainLevel, 0);
  auto v = rig.Make();
  v->HandleMidiEvent(NoteOnEvent(64));
  int blocks = 0;
  while (v->GetState() != kModuleIdle && blocks < 1000) {
    v->RenderVoice();
    ++blocks;
  }
  EXPECT_LT(blocks, 1000);
  EXPECT_TRUE(v->IsFinished());
}

TEST(ComplexMidiSynth, SoftStopKeepsTheNoteHardStopForgetsIt) {
  VoiceRig rig;
  auto v = rig.Make();
  v->HandleMidiEvent(NoteOnEvent(70));
  rig.Play(*v, 2);
  v->Stop(false);
  EXPECT_EQ(v->GetState(), kModuleIdle);
  EXPECT_EQ(v->GetNote(), 70);
  EXPECT_EQ(v->GetLayerOscillator(0)->GetState(), kModuleIdle);
  EXPECT_EQ(v->GetRouting().GetRenderCount(), 0);
  v->Stop(true);
  EXPECT_EQ(v->GetNote(), -1);
  EXPECT_EQ(v->velocity, 0);
  EXPECT_EQ(v->hardState, kModuleIdle);
}

TEST(ComplexMidiSynth, UnisonSubVoicesPlayTheirParentsComputedTable) {
  VoiceRig rig;
  qvtest::LayerOn(rig.ctx, 0, {1, 2, 3});  // three waves: a computed table
  rig.ctx.SetUnison(true, 8);
  auto parent = rig.Make();
  std::vector<std::unique_ptr<CComplexMidiSynth>> subs;
  for (int16_t u = 1; u <= 7; ++u) subs.push_back(rig.Make(u, parent.get()));
  auto lone = rig.Make();
  for (int j = 0; j < 3; ++j) {
    EXPECT_FALSE(parent->GetLayerOscillator(j)->IsUnisonCopy());
    EXPECT_TRUE(subs[0]->GetLayerOscillator(j)->IsUnisonCopy());
  }
  parent->HandleMidiEvent(NoteOnEvent(55));
  for (auto& s : subs) s->HandleMidiEvent(NoteOnEvent(55));
  lone->HandleMidiEvent(NoteOnEvent(55));
  ASSERT_EQ(parent->GetLayerOscillator(0)->interpolationPoints, 8);
  double peak = 0.0;
  for (int b = 0; b < 200; ++b) {
    lone->RenderVoice();
    std::vector<float> single(rig.ctx.mix, rig.ctx.mix + rig.n);
    parent->RenderVoice();  // the parent first, as the engine renders a group
    for (auto& s : subs) s->RenderVoiceAdd();
    for (int i = 0; i < rig.n; ++i) {
      ASSERT_NEAR(rig.ctx.mix[i], 8.0f * single[size_t(i)], 1e-5 + 1e-5 * std::fabs(8.0f * single[size_t(i)]))
          << "block " << b << " sample " << i;
      peak = std::max(peak, double(std::fabs(single[size_t(i)])));
    }
  }
  EXPECT_GT(peak, 0.05);  // the computed table did sound
}

TEST(ComplexMidiSynth, MonophonicModulatorRunsInTheEngineNotInTheVoice) {
  VoiceRig rig;
  qvtest::SourceBlock global;
  global.Fill(0.5f);
  rig.ctx.SetGlobalModulator(0, &global, 1);
  // Layer 1's amplitude and filter 1's cutoff from "Modulator 1"; filter 1 on.
  qvtest::SetWord(rig.ctx, kBlockOsc1VolEnv, EnvelopeWord::ModSrc, 3);
  qvtest::SetWord(rig.ctx, kBlockFilter1, FilterWord::CutoffModSrc, 2);
  qvtest::FilterBypass(rig.ctx, 0, false);
  rig.ctx.SetMixChannels(2);
  auto v = rig.Make();
  v->HandleMidiEvent(NoteOnEvent(60));
  CWaveTableOscillator* own = v->GetModulator(0);
  EXPECT_EQ(own->parameterBlock, nullptr);  // never bound
  EXPECT_EQ(own->GetState(), kModuleIdle);  // never started
  EXPECT_EQ(v->GetLayerOscillator(0)->inputs[2].source, &global);
  EXPECT_EQ(v->GetFilter(0)->inputs[2].source, &global);
  EXPECT_EQ(global.GetConsumerCount(), 4);  // osc 1, filter 1, adder 1, multiplier 1
  const CVoiceRouting& r = v->GetRouting();
  for (int i = 0; i < r.GetRenderCount(); ++i) EXPECT_NE(r.GetRenderModule(i), own);
  // The voice's own modulator 2 still runs where it is read.
  EXPECT_EQ(v->GetModulator(1)->GetState(), kModuleHeld);
  v->Stop(true);
  EXPECT_EQ(global.GetConsumerCount(), 0);
  // Back to "Polyphonic": the voice's own modulator again.
  rig.ctx.SetGlobalModulator(0, &global, 0);
  v->HandleMidiEvent(NoteOnEvent(61));
  EXPECT_EQ(own->GetState(), kModuleHeld);
  EXPECT_EQ(v->GetLayerOscillator(0)->inputs[2].source, own);
  EXPECT_EQ(global.GetConsumerCount(), 0);
}

TEST(ComplexMidiSynth, PortamentoAfterSilenceStartsAtThePitch) {
  VoiceRig rig;
  rig.ctx.SetMono(true, true);
  rig.ctx.SetPortamentoBlocks(20);
  qvtest::SetWord(rig.ctx, kBlockMod1, ModulatorWord::Mode, kModSyncToNote);
  qvtest::SetWord(rig.ctx, kBlockMod1, ModulatorWord::WaveType, kModWaveSine);
  qvtest::SetWord(rig.ctx, kBlockMod1, ModulatorWord::Volume, 100);
  auto v = rig.Make();
  CFrequencyEnvelopeGenerator* freq = v->GetFreqEnvelope(0);
  CAdditiveWaveTableSynth* osc = v->GetLayerOscillator(0);
  CWaveTableOscillator* mod = v->GetModulator(0);
  struct Step {
    int note;
    bool afterSilence;  // the voice was stopped hard before
  };
  const Step steps[] = {{60, true}, {72, false}, {48, true}};
  for (const Step& s : steps) {
    if (s.afterSilence) v->Stop(true); else v->Stop(false);
    v->HandleMidiEvent(NoteOnEvent(s.note));
    const double modTarget = mod->currentIncrement + mod->glideStep * mod->glideBlocks;
    v->RenderVoice();
    const double target = osc->currentIncrement;
    const double heard = freq->outputBuffer[0];
    if (s.afterSilence) {
      EXPECT_NEAR(heard, target, 1e-6 * target) << s.note;
      EXPECT_EQ(mod->glideBlocks, 0) << s.note;
      EXPECT_GT(mod->currentIncrement, 0.0) << s.note;
    } else {
      EXPECT_LT(heard, 0.99 * target) << s.note;  // gliding up an octave from 60
      EXPECT_GE(heard, 0.49 * target) << s.note;
      EXPECT_GT(mod->glideBlocks, 0) << s.note;
      EXPECT_GT(modTarget, mod->currentIncrement) << s.note;
    }
  }
}

TEST(ComplexMidiSynth, SetUpForwardsReachEveryModule) {
  VoiceRig rig;
  auto v = rig.Make();
  auto each = [&](auto check) { qvtest::ForEachVoiceModule(v.get(), check); };
  v->SetBlockSize(20, 100);
  each([](CMIDISynth* m) { EXPECT_EQ(m->blockSize, 20); });
  // The voice's blocks hold 128 samples: a larger N is kept at 128.
  v->SetBlockSize(256, 512);
  each([](CMIDISynth* m) { EXPECT_EQ(m->blockSize, 128); });
  v->SetBlockSize(64, 512);
  v->SetSampleRate(96000);
  each([](CMIDISynth* m) { EXPECT_EQ(m->sampleRate, 96000); });
  // Above 48 kHz the oscillators step their tables every 128 samples, even at an unchanged N.
  EXPECT_EQ(v->GetLayerOscillator(2)->controlSubBlock, 128);
  VoiceContext other;
  v->SetEngine(&other);
  each([&](CMIDISynth* m) { EXPECT_EQ(m->GetEngine(), &other); });
  v->SetInterpolationPoints(2);
  EXPECT_EQ(v->GetLayerOscillator(1)->interpolationPoints, 2);
}

TEST(ComplexMidiSynth, MonoLayerIntoAStereoMixFillsBothHalves) {
  // Every filter bypassed when the note started; one is switched on while it sounds.
  VoiceRig rig;
  auto v = rig.Make();
  auto ref = rig.Make();
  v->HandleMidiEvent(NoteOnEvent(64));
  ref->HandleMidiEvent(NoteOnEvent(64));
  for (int b = 0; b < 20; ++b) {
    ref->RenderVoice();
    std::vector<float> mono(rig.ctx.mix, rig.ctx.mix + rig.n);
    rig.ctx.SetMixChannels(2);
    for (float& s : rig.ctx.mix) s = 77.0f;
    v->RenderVoice();
    for (int i = 0; i < rig.n; ++i) {
      ASSERT_FLOAT_EQ(rig.ctx.mix[i], 0.5f * mono[size_t(i)]) << b << " " << i;
      ASSERT_FLOAT_EQ(rig.ctx.mix[rig.n + i], 0.5f * mono[size_t(i)]) << b << " " << i;
    }
    rig.ctx.SetMixChannels(1);
  }
}
