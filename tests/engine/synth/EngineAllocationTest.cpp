// The render path allocates nothing: every operator new of this executable is counted while
// host blocks render.
#include <gtest/gtest.h>

#include <vector>

#include "EngineTestVoice.h"
#include "VoiceTestSupport.h"
#include "params/ParameterTable.h"
#include "support/AllocationCounter.h"

using namespace qv;
using qvtest::Cc;
using qvtest::EngineRig;
using qvtest::Off;
using qvtest::On;

TEST(EngineAllocation, CounterSeesAllocations) {
  std::vector<int>* p;
  long count;
  {
    qvtest::AllocationCounter counter;
    p = new std::vector<int>(100);
    count = counter.Count();
  }
  EXPECT_EQ(count, 2);  // the vector and its elements
  delete p;
}

namespace {

// Every path of the block: notes, stealing, controllers and links, pitch bend, program change,
// all-notes-off, Start and Stop, latch, monophonic and unison, ring size changes, a staged preset.
template <class Rig>
void RenderEveryPath(Rig& rig) {
  ProgramBankSlots[3].value[1] = 5000;
  MidiLinkData d{1.0f, 0.0f};
  rig.engine->GetPreset()->AddMidiLink(20, 248, 0, &d);
  std::vector<std::vector<MidiEventRecord>> blocks;
  for (int b = 0; b < 40; ++b) {
    std::vector<MidiEventRecord> ev;
    for (int k = 0; k < 20; ++k) ev.push_back(On(k * 20, 40 + (b * 7 + k) % 40));
    ev.push_back(Cc(100, 20, b * 3 % 128));
    ev.push_back(Cc(101, 7, b % 128));
    ev.push_back(MidiEventRecord{120, 0xE0, uint8_t(b), 64, 0});
    if (b % 5 == 0) ev.push_back(MidiEventRecord{130, 0xC0, 3, 0, 0});
    if (b % 7 == 0) ev.push_back(Cc(140, 123, 0));
    if (b == 11) ev.push_back(MidiEventRecord{150, 0xFA, 0, 0, 0});
    if (b == 13) ev.push_back(MidiEventRecord{150, 0xFC, 0, 0, 0});
    for (int k = 0; k < 20; ++k) ev.push_back(Off(400 + k, 40 + (b * 7 + k) % 40));
    blocks.push_back(ev);
  }
  for (int b = 0; b < 40; ++b) {
    if (b == 8) rig.Set(kParamKeyboardLatch, 1);
    if (b == 12) rig.Set(kParamKeyboardLatch, 0);
    if (b == 15) rig.Set(kParamPolyphony, 1);
    if (b == 20) rig.Set(kParamUnison, 1);
    if (b == 25) rig.Set(kParamPolyphony, 0);
    if (b == 30) rig.Set(kParamNumberOfVoices, 0);
    if (b == 33) rig.Set(kParamNumberOfVoices, 5);
    if (b == 35) {
      StagedPreset& s = rig.engine->GetPreset()->BeginStagedPreset();
      s.words[248] = 1234;
      rig.engine->GetPreset()->CommitStagedPreset();
    }
    if (b == 36) rig.engine->RequestAllNotesOff();
    qvtest::AllocationCounter counter;
    rig.Run(blocks[size_t(b)]);
    EXPECT_EQ(counter.Count(), 0) << "block " << b;
  }
  ClearProgramBank();
}

}  // namespace

TEST(EngineAllocation, RenderingAllocatesNothing) {
  EngineRig rig(44100, 512, 3);
  RenderEveryPath(rig);
}

// The real voice graph on every path, with the routing each note builds: every filter structure,
// modulators read by the layers and the filters, a "Monophonic" modulator and both controller
// LFOs moving their controllers.
TEST(EngineAllocation, RealVoicesAllocateNothingOnceBuilt) {
  qvtest::VoiceEngineRig rig;
  CSynthEngine& e = *rig.engine;
  for (int j = 0; j < 3; ++j) {
    qvtest::LayerOn(e, j, j == 0 ? std::vector<int>{1} : std::vector<int>{1, 2, 5});
    qvtest::FilterBypass(e, j, j == 1);
    qvtest::SetWord(e, kBlockFilter1 + j, FilterWord::CutoffModSrc, 4);  // "Modulator 1 + Modulator 2"
  }
  qvtest::SetWord(e, kBlockOsc2VolEnv, EnvelopeWord::ModSrc, 11);  // layer 2 from "Osc 1"
  qvtest::SetWord(e, kBlockOsc3FreqEnv, EnvelopeWord::ModSrc, 5);
  qvtest::SetWord(e, kBlockMod2, ModulatorWord::FmSource, 3);
  for (int i = 0; i < 4; ++i) qvtest::SetWord(e, kBlockMod1 + i, ModulatorWord::Volume, 90);
  for (int k = 0; k < 2; ++k) {
    qvtest::SetWord(e, kBlockCtrlLfo1 + k, CtrlLfoWord::Bypass, 0);
    qvtest::SetWord(e, kBlockCtrlLfo1 + k, CtrlLfoWord::CtrlNbr, 30 + k);
    qvtest::SetWord(e, kBlockCtrlLfo1 + k, CtrlLfoWord::WaveType, k == 0 ? 0 : 8);
  }
  rig.Set(kParamMod3PolyMode, 1);
  for (int structure = 0; structure < 3; ++structure) {
    rig.Set(kParamVoiceFilterStructure, structure);
    RenderEveryPath(rig);
  }
  // Set-up calls after the build allocate nothing either; a second build returns at once.
  qvtest::AllocationCounter counter;
  e.BuildParts(44100, nullptr, 0);
  e.SetHostBlockSize(256, 1);
  e.Reset();
  e.SetHostBlockSize(512, 1);
  EXPECT_EQ(counter.Count(), 0);
}

// The same with every effect on: the vocoders on the input and the voices, the EQ structures in
// turn, echo, chorus with feedback, tremolo, reverb, the arpeggiator, a MIDI Start and tails.
TEST(EngineAllocation, EveryEffectRendersWithoutAllocating) {
  EngineRig rig(44100, 512, 3);
  auto p = [](const char* code) { return ParameterIndexFromCode(MakeParameterCode(code)); };
  const char* on[] = {"vocb", "ecbp", "chbp", "trbp", "rvbp", "arpb", "eq2b", "eq3b", "eq4b",
                      "eq5b", "eq6b", "eq7b", "eq8b"};
  for (const char* code : on) rig.Set(p(code), 0);
  rig.Set(kParamAudioInputEnabled, 1);
  rig.Set(p("eq3d"), 5);
  rig.Set(p("ecpp"), 1);
  rig.Set(kParamChorusFeedback, 100);
  rig.Set(p("rvrt"), 6);
  std::vector<float> input(512);
  for (size_t i = 0; i < input.size(); ++i) input[i] = float(i % 50) / 50.0f - 0.5f;
  for (int b = 0; b < 60; ++b) {
    if (b % 6 == 0) rig.Set(kParamEqFilterStructure, (b / 6) % 5);
    if (b == 20) rig.Set(kParamVocoderModulator, 1);
    if (b == 30) rig.Set(kParamAudioInputEnabled, 0);  // tails from here while no key is held
    std::vector<MidiEventRecord> ev;
    if (b < 25) {
      ev.push_back(On(10, 40 + b % 20));
      ev.push_back(Off(300, 40 + (b + 19) % 20));
    }
    if (b == 12) ev.push_back(MidiEventRecord{200, 0xFA, 0, 0, 0});
    if (b == 25) ev.push_back(Cc(0, 123, 0));
    qvtest::AllocationCounter counter;
    rig.Run(ev, input.data());
    EXPECT_EQ(counter.Count(), 0) << "block " << b;
  }
}
