#include <gtest/gtest.h>

#include "EngineTestVoice.h"

using namespace qv;
using qvtest::Cc;
using qvtest::EngineRig;
using qvtest::Off;
using qvtest::On;

namespace {
MidiEventRecord Bend(int32_t t, int lsb, int msb) { return MidiEventRecord{t, 0xE0, uint8_t(lsb), uint8_t(msb), 0}; }

// Records the pitch-bend factor the engine shows when a note starts.
class BendProbe : public qvtest::TestVoice {
 public:
  using TestVoice::TestVoice;
  void NoteOn() override {
    TestVoice::NoteOn();
    bendAtNoteOn = engine->GetPitchBendFactor();
  }
  float bendAtNoteOn = 0.0f;
};
class BendProbeFactory : public qvtest::TestVoiceFactory {
 public:
  CMIDISynth* CreateVoice(int32_t rate, CSharedEngineState* s, int16_t u, CMIDISynth*) override {
    return new BendProbe(rate, s, u);
  }
};
}  // namespace

TEST(EngineTiming, NoteSoundsFromTheInternalBlockThatHoldsIt) {
  EngineRig rig(44100, 512);
  rig.Run({On(130, 60)});
  // 130 lies in the third internal block (128..191).
  for (int i = 0; i < 128; ++i) ASSERT_EQ(rig.Voices(size_t(i)), 0.0f) << i;
  for (int i = 128; i < 512; ++i) ASSERT_EQ(rig.Voices(size_t(i)), 1.0f) << i;
  EXPECT_EQ(rig.RingVoice(0)->startDelay, 2);  // the internal block index within the host block
  for (int i = 0; i < 512; ++i) ASSERT_EQ(rig.VoicesRight(size_t(i)), rig.Voices(size_t(i)));
}

// An event at the last sample of an internal block belongs to it; one at the first sample of
// the next block waits for that block.
TEST(EngineTiming, EventsOnAnInternalBlockEdge) {
  struct Case { int32_t time; int firstLoud; } cases[] = {{0, 0}, {63, 0}, {64, 64}, {127, 64}, {128, 128}, {511, 448}};
  for (const Case& c : cases) {
    EngineRig rig(44100, 512);
    rig.Run({On(c.time, 60)});
    if (c.firstLoud > 0) {
      EXPECT_EQ(rig.Voices(size_t(c.firstLoud - 1)), 0.0f) << c.time;
    }
    EXPECT_EQ(rig.Voices(size_t(c.firstLoud)), 1.0f) << c.time;
    EXPECT_EQ(rig.RingVoice(0)->startDelay, c.firstLoud / 64) << c.time;
  }
}

TEST(EngineTiming, ControlMessagesComeBeforeNotesOfTheSameBlock) {
  BuildPitchRatioTables();
  BendProbeFactory factory;
  CSynthEngine engine;
  engine.SetVoiceFactory(&factory);
  engine.BuildParts(44100, nullptr, 0);
  engine.SetHostBlockSize(512, 1);
  engine.Reset();
  std::vector<float> l(512), r(512);
  // The note comes first in the list, the bend at the same time after it.
  std::vector<MidiEventRecord> ev = {On(70, 60), Bend(70, 0, 0)};
  engine.ProcessHostBlock(ev.data(), 2, SilentInputBlock, l.data(), r.data());
  auto* v = static_cast<BendProbe*>(engine.GetRingNode(0)->voice);
  EXPECT_FLOAT_EQ(v->bendAtNoteOn, float(std::pow(2.0, -1.0 / 6.0)));
  // A bend in a later internal block is not seen by an earlier note.
  ev = {On(10, 62), Bend(200, 0, 64)};
  engine.ProcessHostBlock(ev.data(), 2, SilentInputBlock, l.data(), r.data());
  auto* w = static_cast<BendProbe*>(engine.GetRingNode(1)->voice);
  EXPECT_FLOAT_EQ(w->bendAtNoteOn, float(std::pow(2.0, -1.0 / 6.0)));
  EXPECT_FLOAT_EQ(engine.GetPitchBendFactor(), 1.0f);
}

TEST(EngineTiming, LateEventsAreClampedIntoTheLastBlock) {
  EngineRig rig(44100, 512);
  // Past the host block and "negative" (a huge unsigned time): both land in block 7 (448..511).
  rig.Run({On(600, 60), MidiEventRecord{-5, 0x90, 62, 100, 0}});
  EXPECT_EQ(rig.Voices(447), 0.0f);
  EXPECT_EQ(rig.Voices(448), 2.0f);
  EXPECT_EQ(rig.engine->GetActiveNodeCount(), 2);
  // A note-off far past the block is not lost: the note does not hang.
  rig.Run({Off(100000, 60), Off(512, 62)});
  rig.RunBlocks(2);
  EXPECT_EQ(rig.engine->GetActiveNodeCount(), 0);
  EXPECT_EQ(rig.Voices(511), 0.0f);
}

TEST(EngineTiming, TimeOrderIsRestoredWhenAHostBreaksIt) {
  EngineRig rig(44100, 512);
  rig.Run({On(300, 60), Off(100, 60)});
  // Sorted, the note-off precedes the note: the note is held.
  EXPECT_EQ(rig.engine->GetActiveNodeCount(), 1);
  EXPECT_EQ(rig.RingVoice(0)->GetState(), kModuleHeld);
  EXPECT_EQ(rig.Voices(255), 0.0f);
  EXPECT_EQ(rig.Voices(256), 1.0f);
}

TEST(EngineTiming, ThousandsOfEventsInOneHostBlockLeaveNoHungNote) {
  EngineRig rig(44100, 4096);
  std::vector<MidiEventRecord> ev;
  for (int k = 0; k < 3000; ++k) {
    int t = k;
    int key = 30 + (k * 7) % 60;
    ev.push_back(On(t, key));
    ev.push_back(Cc(t, 1 + k % 100, k & 127));
    ev.push_back(Off(t, key));
  }
  rig.Run(ev);
  rig.RunBlocks(2);
  EXPECT_EQ(rig.engine->GetActiveNodeCount(), 0);
  EXPECT_EQ(rig.Voices(4095), 0.0f);

  // Notes held, then a block flooded with controllers whose note-offs come last.
  std::vector<MidiEventRecord> on;
  for (int key = 40; key < 60; ++key) on.push_back(On(0, key));
  on.push_back(On(0, 50));  // the same key twice: two nodes
  rig.Run(on);
  EXPECT_EQ(rig.engine->GetActiveNodeCount(), 21);
  std::vector<MidiEventRecord> flood;
  for (int k = 0; k < 5000; ++k) flood.push_back(Cc(k % 4000, k % 120, k & 127));
  for (int key = 40; key < 60; ++key) flood.push_back(Off(4000, key));
  flood.push_back(Off(4001, 50));
  rig.Run(flood);
  rig.RunBlocks(2);
  EXPECT_EQ(rig.engine->GetActiveNodeCount(), 0);
  for (int i = 0; i < 4096; ++i) ASSERT_EQ(rig.Voices(size_t(i)), 0.0f);
}

TEST(EngineTiming, DataBytesAboveSevenBitsAreMasked) {
  EngineRig rig(44100, 512);
  rig.Run({MidiEventRecord{0, 0x90, 200, 255, 255}, MidiEventRecord{0, 0xB0, 0xC7, 0xFF, 0xFF},
           MidiEventRecord{0, 0xC0, 0xFF, 0, 0}, MidiEventRecord{0, 0xE0, 0xFF, 0xFF, 0}});
  EXPECT_EQ(rig.RingVoice(0)->GetNote(), 200 & 127);
  EXPECT_EQ(rig.RingVoice(0)->velocity, 127);
  EXPECT_EQ(rig.engine->GetLastController(), 0xC7 & 127);
  EXPECT_EQ(rig.engine->GetLastProgram(), 127);
  EXPECT_FLOAT_EQ(rig.engine->GetPitchBendFactor(), float(std::pow(2.0, 2031.0 / 12288.0)));
  rig.Run({MidiEventRecord{0, 0x80, 200, 0, 0}});
  rig.RunBlocks(1);
  EXPECT_EQ(rig.engine->GetActiveNodeCount(), 0);
}

TEST(EngineTiming, StatusBytesWithoutMeaningAreIgnored) {
  EngineRig rig(44100, 512);
  rig.Run({MidiEventRecord{0, 0x45, 60, 100, 0}, MidiEventRecord{0, 0xF8, 0, 0, 0},
           MidiEventRecord{0, 0xA0, 60, 100, 0}, MidiEventRecord{0, 0xD0, 100, 0, 0}, On(0, 64)});
  EXPECT_EQ(rig.engine->GetActiveNodeCount(), 1);
  EXPECT_EQ(rig.RingVoice(0)->GetNote(), 64);
}

TEST(EngineTiming, StagedPresetAppliesAtTheStartOfTheNextHostBlock) {
  EngineRig rig(44100, 512, 1000);
  rig.Run({On(0, 60)});
  CComplexMidiSynthPreset* store = rig.engine->GetPreset();
  StagedPreset& s = store->BeginStagedPreset();
  s.words[1] = 1000;                   // "Master Volume"
  s.words[kParamPolyphony] = 1 << 7;   // a voice-mode change stops the voices in the same step
  store->CommitStagedPreset();
  EXPECT_NE(store->GetParameterWord(1), 1000);
  EXPECT_EQ(rig.engine->GetActiveNodeCount(), 1);
  rig.Run({On(0, 64)});
  EXPECT_EQ(store->GetParameterWord(1), 1000);
  EXPECT_TRUE(rig.engine->IsMono());
  EXPECT_EQ(rig.RingVoice(0)->GetState(), kModuleIdle);
  EXPECT_EQ(rig.Mono()->GetNote(), 64);
}

TEST(EngineTiming, TempoFromTheShell) {
  EngineRig rig(44100, 512);
  EXPECT_EQ(rig.engine->GetSamplesPerBeat(), 22050);  // Reset: 120 beats per minute
  EXPECT_FLOAT_EQ(rig.engine->GetBeatsPerSecond(), 2.0f);
  rig.engine->SetTempo(90.0);
  EXPECT_EQ(rig.engine->GetSamplesPerBeat(), 29400);  // 29400.5 goes to the even neighbour
  EXPECT_FLOAT_EQ(rig.engine->GetBeatsPerSecond(), 1.5f);
  rig.engine->SetTempo(133.0);
  EXPECT_EQ(rig.engine->GetSamplesPerBeat(), 19895);  // 19894.74 + 0.5
  for (double bad : {0.0, -120.0, std::nan(""), HUGE_VAL}) rig.engine->SetTempo(bad);
  EXPECT_EQ(rig.engine->GetSamplesPerBeat(), 19895);
  // The sum is rounded to single precision first: 16778672.94 is the float 16778672 (a double
  // would round to ...673).
  rig.engine->SetTempo(0.1577002);
  EXPECT_EQ(rig.engine->GetSamplesPerBeat(), 16778672);
}

// A built engine follows a later rate: voices, sources, tempo in samples and the internal block,
// whose first candidate doubles above 48 kHz (host block 384: 64 at 48 kHz, 128 at 96 kHz).
TEST(EngineTiming, BuiltEngineFollowsARateChange) {
  EngineRig rig(48000, 384);
  rig.engine->SetTempo(90.0);
  ASSERT_EQ(rig.engine->GetBlockSize(), 64);
  ASSERT_EQ(rig.engine->GetSamplesPerBeat(), 32000);
  rig.engine->SetSampleRate(96000);
  EXPECT_EQ(rig.engine->GetSampleRate(), 96000);
  EXPECT_EQ(rig.engine->GetBlockSize(), 128);
  EXPECT_EQ(rig.engine->GetBlocksPerHostBlock(), 3);
  EXPECT_EQ(rig.engine->GetLastHostBlockSize(), 384);
  EXPECT_FALSE(rig.engine->IsMuted());
  EXPECT_EQ(rig.engine->GetSamplesPerBeat(), 64000);
  EXPECT_FLOAT_EQ(rig.engine->GetBeatsPerSecond(), 1.5f);
  EXPECT_EQ(rig.Mono()->GetSampleRate(), 96000);
  EXPECT_EQ(rig.RingVoice(kMaxRingNodes - 1)->GetSampleRate(), 96000);
  EXPECT_EQ(rig.RingUnison(3, kUnisonSubVoices - 1)->GetSampleRate(), 96000);
  EXPECT_EQ(rig.engine->GetAudioInputModule()->GetSampleRate(), 96000);
  EXPECT_EQ(rig.engine->GetInputEnvelopeModule()->GetSampleRate(), 96000);
  rig.RunBlocks(2);  // renders with the new block
  for (int32_t bad : {0, -44100}) rig.engine->SetSampleRate(bad);
  EXPECT_EQ(rig.engine->GetSampleRate(), 96000);
  // Back to 44.1 kHz the first candidate is 64 again.
  rig.engine->SetSampleRate(44100);
  EXPECT_EQ(rig.engine->GetBlockSize(), 64);
  EXPECT_EQ(rig.engine->GetBlocksPerHostBlock(), 6);
}

// Before BuildParts a rate is only noted: the build takes the rate it is given.
TEST(EngineTiming, RateChangeBeforeBuildPartsIsOnlyNoted) {
  CSynthEngine engine;
  engine.SetSampleRate(96000);
  EXPECT_EQ(engine.GetSampleRate(), 96000);
  engine.SetSampleRate(-1);
  EXPECT_EQ(engine.GetSampleRate(), 96000);
  engine.BuildParts(48000, nullptr, 0);
  EXPECT_EQ(engine.GetSampleRate(), 48000);
}

// Reset returns the engine to its start state: every voice stopped hard, tempo 120, bend centre,
// no program, no active controller (values kept), Ctrl LFO 1's controller forgotten (LFO 2's
// kept until the next host block), a new random seed; the parameters stay as they are.
TEST(EngineTiming, ResetRestoresTheStartStateAndKeepsTheParameters) {
  EngineRig rig(44100, 512, 1000);
  rig.Set(kParamPortamentoTime, 100);
  rig.Set(kParamCtrlLfo1CtrlNbr, 5);
  rig.Set(kParamCtrlLfo2CtrlNbr, 6);
  rig.Set(kParamUnisonVoices, 3);
  rig.Run({On(0, 60), On(0, 64), Off(0, 64), Cc(0, 7, 0),
           MidiEventRecord{0, 0xE0, 0, 0, 0}, MidiEventRecord{0, 0xC0, 9, 0, 0}});
  rig.engine->SetTempo(90.0);
  ASSERT_EQ(rig.engine->GetActiveNodeCount(), 2);
  ASSERT_EQ(rig.engine->GetLastProgram(), 9);
  const float glided = rig.engine->GetControllerValue(7);
  ASSERT_LT(glided, 16256.0f);
  ASSERT_EQ(rig.RingVoice(0)->hardState, kModuleHeld);
  ASSERT_EQ(rig.RingVoice(1)->hardState, kModuleReleased);

  SeedEngineRandom(7);
  rig.engine->Reset();
  EXPECT_EQ(rig.engine->GetActiveNodeCount(), 0);
  EXPECT_EQ(rig.engine->GetRingHead(), nullptr);
  EXPECT_EQ(rig.engine->GetCurrentNode(), nullptr);
  for (int node : {0, 1}) {
    EXPECT_EQ(rig.RingVoice(node)->GetState(), kModuleIdle) << node;
    EXPECT_EQ(rig.RingVoice(node)->hardState, kModuleIdle) << node;
  }
  EXPECT_EQ(rig.engine->GetSamplesPerBeat(), 22050);
  EXPECT_FLOAT_EQ(rig.engine->GetBeatsPerSecond(), 2.0f);
  EXPECT_FLOAT_EQ(rig.engine->GetPitchBendFactor(), 1.0f);
  EXPECT_EQ(rig.engine->GetLastProgram(), -1);
  EXPECT_EQ(rig.engine->GetActiveControllerCount(), 0);
  EXPECT_EQ(rig.engine->GetControllerValue(7), glided);
  EXPECT_EQ(rig.engine->GetCtrlLfoController(0), 0);
  EXPECT_EQ(rig.engine->GetCtrlLfoController(1), 6);
  EXPECT_EQ(rig.engine->GetUnisonCount(), 4);
  EXPECT_FALSE(rig.engine->GetLatchState());
  EXPECT_EQ(rig.engine->GetRandomSeed(), 61);  // (7 * 214013 + 2531011) >> 16, 15 bits
  EXPECT_EQ(rig.engine->GetPreset()->GetParameterWord(kParamPortamentoTime), 100 * 128);
  EXPECT_EQ(rig.engine->GetPreset()->GetParameterWord(kParamCtrlLfo1CtrlNbr), 5 * 128);
  // Nothing sounds until the next note.
  rig.Run();
  EXPECT_EQ(rig.Voices(0), 0.0f);
  EXPECT_EQ(rig.engine->GetCtrlLfoController(0), 5);
}
