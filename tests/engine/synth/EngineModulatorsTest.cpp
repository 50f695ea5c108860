// The engine around its real voices: the global modulators that "Monophonic" sections run once
// for every voice, the controller LFOs that move their controllers, sources read by hundreds of
// voices, and the rate and block-size changes that must reach every module.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "VoiceTestSupport.h"
#include "core/EnvelopeGenerator.h"
#include "filter/SweepingFilter.h"
#include "osc/AdditiveWaveTableSynth.h"
#include "osc/CtrlLfo.h"
#include "osc/WaveTableOscillator.h"

using namespace qv;
using qvtest::VoiceEngineRig;

namespace {

using qvtest::On;
using qvtest::Cc;

CWaveTableOscillator* Global(VoiceEngineRig& rig, int i) {
  return static_cast<CWaveTableOscillator*>(rig.engine->GetGlobalModulator(i));
}

}  // namespace

TEST(EngineModulators, MonophonicSectionRunsOnceForEveryVoice) {
  VoiceEngineRig rig;
  CSynthEngine& e = *rig.engine;
  qvtest::SetWord(e, kBlockOsc1VolEnv, EnvelopeWord::ModSrc, 3);  // layer 1's amplitude from "Modulator 1"
  qvtest::SetWord(e, kBlockMod1, ModulatorWord::Volume, 100);
  qvtest::SetWord(e, kBlockMod1, ModulatorWord::WaveType, kModWaveSine);
  qvtest::SetWord(e, kBlockMod1, ModulatorWord::Mode, kModFixedFreq);
  qvtest::SetWord(e, kBlockMod1, ModulatorWord::CoarseTune, 69);
  rig.Set(kParamMod1PolyMode, 1);
  rig.Run();
  CWaveTableOscillator* g = Global(rig, 0);
  EXPECT_EQ(e.GetModulatorPolyMode(0), 1);
  EXPECT_EQ(e.GetModulatorPolyMode(1), 0);
  EXPECT_EQ(g->GetState(), kModuleHeld);
  EXPECT_EQ(g->GetKernelIndex(), kModKernelTable);

  rig.Run({On(0, 60), On(0, 64), On(0, 67)});
  for (int node = 0; node < 3; ++node) {
    CComplexMidiSynth* v = rig.RingVoice(node);
    EXPECT_EQ(v->GetLayerOscillator(0)->inputs[2].source, g) << node;
    EXPECT_EQ(v->GetModulator(0)->GetState(), kModuleIdle) << node;  // not run by the voice
  }
  EXPECT_EQ(g->GetConsumerCount(), 9);  // per voice: osc 1, adder 1, multiplier 1
  // The engine renders it every internal block: its block moves.
  const float* block = e.GetGlobalModulator(0)->GetOutputBuffer();
  const std::vector<float> before(block, block + 64);
  rig.Run();
  EXPECT_NE(std::vector<float>(block, block + 64), before);
  // While it stays "Monophonic" it follows its wave type at the next host block.
  qvtest::SetWord(e, kBlockMod1, ModulatorWord::WaveType, kModWaveTriangle);
  rig.Run();
  EXPECT_EQ(g->waveType, kModWaveTriangle);
  // "Polyphonic" again: the engine stops rendering it; new notes use their own modulator.
  rig.Set(kParamMod1PolyMode, 0);
  rig.Run();
  const std::vector<float> frozen(block, block + 64);
  rig.Run({On(0, 72)});
  EXPECT_EQ(std::vector<float>(block, block + 64), frozen);
  CComplexMidiSynth* fourth = rig.RingVoice(3);
  EXPECT_EQ(fourth->GetLayerOscillator(0)->inputs[2].source, fourth->GetModulator(0));
  EXPECT_EQ(fourth->GetModulator(0)->GetState(), kModuleHeld);
}

TEST(EngineModulators, EngineSourcesTakeEveryVoiceOfEveryGroup) {
  // 64 notes with 7 unison sub-voices each: 512 voices read "Audio Input" on all three layers
  // and the engine's modulator 1 at filter 1's cutoff. No connection may be refused.
  VoiceEngineRig rig;
  CSynthEngine& e = *rig.engine;
  for (int j = 0; j < 3; ++j) {
    qvtest::LayerOn(e, j, {1});
    qvtest::SetWord(e, kBlockOsc1VolEnv + 2 * j, EnvelopeWord::ModSrc, 1);
  }
  qvtest::FilterBypass(e, 0, false);
  qvtest::SetWord(e, kBlockFilter1, FilterWord::CutoffModSrc, 2);
  rig.Set(kParamMod1PolyMode, 1);
  rig.Set(kParamNumberOfVoices, 7);
  rig.Set(kParamUnison, 1);
  rig.Set(kParamUnisonVoices, 6);
  rig.Run();
  ASSERT_EQ(e.GetRingSize(), 64);
  ASSERT_EQ(e.GetUnisonCount(), 7);
  std::vector<MidiEventRecord> notes;
  for (int k = 0; k < 64; ++k) notes.push_back(On(k, 30 + k));
  rig.Run(notes);
  ASSERT_EQ(e.GetActiveNodeCount(), 64);
  EXPECT_EQ(e.GetAudioInputModule()->GetConsumerCount(), 64 * 8 * 3);
  EXPECT_EQ(e.GetGlobalModulator(0)->GetConsumerCount(), 64 * 8 * 3);
  for (int node = 0; node < 64; ++node) {
    for (int u = -1; u < 7; ++u) {
      CComplexMidiSynth* v = u < 0 ? rig.RingVoice(node) : rig.RingUnison(node, u);
      ASSERT_EQ(v->GetState(), kModuleHeld) << node << " " << u;
      for (int j = 0; j < 3; ++j)
        ASSERT_EQ(v->GetLayerOscillator(j)->inputs[2].source, e.GetAudioInputModule()) << node << " " << u;
      ASSERT_EQ(v->GetFilter(0)->inputs[2].source, e.GetGlobalModulator(0)) << node << " " << u;
    }
  }
  // Everything is let go again at the reset.
  e.Reset();
  EXPECT_EQ(e.GetAudioInputModule()->GetConsumerCount(), 0);
  EXPECT_EQ(e.GetGlobalModulator(0)->GetConsumerCount(), 0);
}

TEST(EngineModulators, ControllerLfoMovesItsControllerAndItsLinks) {
  VoiceEngineRig rig;
  CSynthEngine& e = *rig.engine;
  BuildParameterTables();
  const int target = ParameterIndexFromCode(MakeParameterCode("m4ft"));
  ASSERT_GE(target, 0);
  const MidiLinkData link{1.0f, 0.0f};
  ASSERT_TRUE(e.GetPreset()->AddMidiLink(20, target, 0, &link));
  // Ctrl LFO1 on controller 20, following the input envelope between two equal words: a constant.
  qvtest::SetWord(e, kBlockCtrlLfo1, CtrlLfoWord::Bypass, 0);
  qvtest::SetWord(e, kBlockCtrlLfo1, CtrlLfoWord::CtrlNbr, 20);
  qvtest::SetWord(e, kBlockCtrlLfo1, CtrlLfoWord::WaveType, kCtrlLfoInputEnvelope);
  qvtest::SetWord(e, kBlockCtrlLfo1, CtrlLfoWord::StartValue, 70, 3);
  qvtest::SetWord(e, kBlockCtrlLfo1, CtrlLfoWord::EndValue, 70, 3);
  rig.Run({Cc(0, 20, 5)});  // the controller belongs to the LFO: the message moves nothing
  EXPECT_EQ(e.GetCtrlLfo(0)->GetMode(), kCtrlLfoInputEnvelope);
  EXPECT_FLOAT_EQ(e.GetControllerValue(20), 70 * 128 + 3);
  EXPECT_EQ(e.ReadWord(target), 70 * 128 + 3);
  // A sawtooth from 0 to 16256 a few times a second: a new value every internal block.
  qvtest::SetWord(e, kBlockCtrlLfo1, CtrlLfoWord::WaveType, kCtrlLfoSawtooth);
  qvtest::SetWord(e, kBlockCtrlLfo1, CtrlLfoWord::StartValue, 0);
  qvtest::SetWord(e, kBlockCtrlLfo1, CtrlLfoWord::EndValue, 127);
  qvtest::SetWord(e, kBlockCtrlLfo1, CtrlLfoWord::SyncToBeat, 0);
  qvtest::SetWord(e, kBlockCtrlLfo1, CtrlLfoWord::Rate, 100);
  std::set<int> seen;
  for (int b = 0; b < 20; ++b) {
    rig.Run();
    const float v = e.GetControllerValue(20);
    EXPECT_GE(v, 0.0f);
    EXPECT_LE(v, 16256.0f);
    seen.insert(int(v));
    EXPECT_EQ(e.ReadWord(target), ComputeLinkedWord(link, v));
  }
  EXPECT_GT(seen.size(), 10u);
  // Bypassed: the controller keeps its last value.
  qvtest::SetWord(e, kBlockCtrlLfo1, CtrlLfoWord::Bypass, 1);
  rig.Run();
  const float held = e.GetControllerValue(20);
  rig.RunBlocks(3);
  EXPECT_EQ(e.GetControllerValue(20), held);
  // A reset restarts it: the next control step enters its mode afresh.
  e.Reset();
  EXPECT_EQ(e.GetCtrlLfo(0)->GetMode(), kCtrlLfoNoMode);
  rig.Run();
  EXPECT_EQ(e.GetCtrlLfo(0)->GetMode(), kCtrlLfoSawtooth);
}

TEST(EngineModulators, RateAndBlockSizeReachEveryModule) {
  VoiceEngineRig rig;
  CSynthEngine& e = *rig.engine;
  auto everyModule = [&](auto check) {
    auto voice = [&](CComplexMidiSynth* v) { qvtest::ForEachVoiceModule(v, check); };
    voice(static_cast<CComplexMidiSynth*>(e.GetMonoVoice()));
    for (int i = 0; i < 7; ++i) voice(static_cast<CComplexMidiSynth*>(e.GetMonoUnisonVoice(i)));
    for (int node = 0; node < 64; ++node) {
      voice(rig.RingVoice(node));
      for (int i = 0; i < 7; ++i) voice(rig.RingUnison(node, i));
    }
    for (int i = 0; i < 4; ++i) check(e.GetGlobalModulator(i));
  };
  // Host block 100 at 44100 Hz: N = 20.
  ASSERT_TRUE(e.SetHostBlockSize(100, 1));
  everyModule([](CMIDISynth* m) { ASSERT_EQ(m->blockSize, 20); });
  EXPECT_FLOAT_EQ(e.GetCtrlLfo(1)->GetRateScale(), 20.0f);
  // 96000 Hz: N for the same host block is picked again (128 fits 512).
  qvtest::BuildVoiceTables(96000);
  e.SetHostBlockSize(512, 1);
  e.SetSampleRate(96000);
  EXPECT_EQ(e.GetBlockSize(), 128);
  everyModule([](CMIDISynth* m) {
    ASSERT_EQ(m->sampleRate, 96000);
    ASSERT_EQ(m->blockSize, 128);
  });
  EXPECT_EQ(rig.RingUnison(63, 6)->GetLayerOscillator(2)->controlSubBlock, 128);
  EXPECT_FLOAT_EQ(e.GetCtrlLfo(0)->GetRateScale(), 128.0f);
  // And a note still sounds at its pitch there.
  e.Reset();
  rig.Run({On(0, 69)});
  std::vector<float> x;
  for (int b = 0; b < 188; ++b) {
    rig.Run();
    x.insert(x.end(), rig.left.begin(), rig.left.begin() + rig.host);
  }
  const double cents = 1200.0 * std::log2(qvtest::MeasureFrequency(x, 96000) / 440.0);
  EXPECT_LT(std::fabs(cents), 1.6);
  // Computed tables in the oscillators built at 44100 Hz still fit at 96000 Hz.
  qvtest::LayerOn(e, 0, {1, 2, 3, 4});
  rig.Run({On(0, 40), On(0, 90)});
  double peak = 0.0;
  for (int b = 0; b < 40; ++b) {
    rig.Run();
    for (int i = 0; i < rig.host; ++i) {
      ASSERT_TRUE(std::isfinite(rig.left[size_t(i)])) << b << " " << i;
      peak = std::max(peak, double(std::fabs(rig.left[size_t(i)])));
    }
  }
  EXPECT_GT(peak, 0.05);
  EXPECT_EQ(rig.RingVoice(1)->GetLayerOscillator(0)->interpolationPoints, 8);
  qvtest::BuildVoiceTables(44100);
}

TEST(EngineModulators, ResetStartsEveryGlobalModulator) {
  VoiceEngineRig rig;
  CSynthEngine& e = *rig.engine;
  for (int i = 0; i < 4; ++i) {
    qvtest::SetWord(e, kBlockMod1 + i, ModulatorWord::WaveType, kModWaveSawtooth);
    qvtest::SetWord(e, kBlockMod1 + i, ModulatorWord::Volume, 0);
  }
  e.Reset();
  for (int i = 0; i < 4; ++i) {
    CWaveTableOscillator* g = Global(rig, i);
    EXPECT_EQ(g->GetState(), kModuleHeld) << i;
    EXPECT_EQ(g->waveType, kModWaveSawtooth) << i;
    EXPECT_EQ(g->GetKernelIndex(), kModKernelConstant) << i;  // a zero volume plays its constant
    EXPECT_EQ(g->GetOutputBuffer(), e.GetGlobalModulator(i)->GetOutputBuffer()) << i;
  }
  EXPECT_NE(e.GetGlobalModulator(0)->GetOutputBuffer(), e.GetGlobalModulator(1)->GetOutputBuffer());
}

TEST(EngineModulators, ControllerLfoStepsKeepTheirRateAcrossARateChange) {
  // Random steps at a rate in hertz: as many new values per second at 96000 Hz as at 44100 Hz.
  auto stepsPerSecond = [](int32_t rate, bool changeRate) {
    VoiceEngineRig rig(changeRate ? 44100 : rate, 512);
    CSynthEngine& e = *rig.engine;
    if (changeRate) {
      qvtest::BuildVoiceTables(rate);
      e.SetSampleRate(rate);
      e.Reset();
    }
    qvtest::SetWord(e, kBlockCtrlLfo1, CtrlLfoWord::Bypass, 0);
    qvtest::SetWord(e, kBlockCtrlLfo1, CtrlLfoWord::CtrlNbr, 21);
    qvtest::SetWord(e, kBlockCtrlLfo1, CtrlLfoWord::WaveType, kCtrlLfoRandomStep);
    qvtest::SetWord(e, kBlockCtrlLfo1, CtrlLfoWord::SyncToBeat, 0);
    qvtest::SetWord(e, kBlockCtrlLfo1, CtrlLfoWord::Rate, 90);
    qvtest::SetWord(e, kBlockCtrlLfo1, CtrlLfoWord::StartValue, 0);
    qvtest::SetWord(e, kBlockCtrlLfo1, CtrlLfoWord::EndValue, 127);
    rig.Run();
    int changes = 0;
    float last = e.GetControllerValue(21);
    const int n = e.GetBlockSize();
    for (int b = 0; b < 2 * rate / n; ++b) {
      e.RenderBlock(SilentInputBlock, rig.left.data(), rig.right.data());
      if (e.GetControllerValue(21) != last) ++changes;
      last = e.GetControllerValue(21);
    }
    qvtest::BuildVoiceTables(44100);
    return changes / 2.0;
  };
  const double reference = stepsPerSecond(44100, false);
  EXPECT_GT(reference, 2.0);
  EXPECT_NEAR(stepsPerSecond(96000, false), reference, 1.0);
  EXPECT_NEAR(stepsPerSecond(96000, true), reference, 1.0);
}
