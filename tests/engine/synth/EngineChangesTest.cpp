// What the GUI side learns from an engine between two polls: every word the audio thread wrote,
// program changes with their number, moved links and applied presets; never through a callback
// on the audio thread.
#include <gtest/gtest.h>

#include <vector>

#include "EngineTestVoice.h"

using namespace qv;
using qvtest::Cc;
using qvtest::EngineRig;

namespace {
using qvtest::kMasterVolume;
using qvtest::kFilter1Cutoff;

std::vector<int32_t> Changed(const EngineChanges& c) {
  std::vector<int32_t> v;
  for (int32_t i = c.NextParameter(0); i >= 0; i = c.NextParameter(i + 1)) v.push_back(i);
  return v;
}

struct CallCounter {
  int calls = 0;
  static int32_t Callback(void* self, int32_t) {
    ++static_cast<CallCounter*>(self)->calls;
    return 0;
  }
};
}  // namespace

TEST(EngineChanges, LinkMovesSurviveUntilTheGuiPolls) {
  EngineRig rig(44100, 64);
  CallCounter listener;
  rig.engine->GetPreset()->SetChangeCallback(&listener, &CallCounter::Callback);
  EngineChanges c;
  rig.Run();
  EXPECT_FALSE(rig.engine->TakeChanges(c));
  // A 50 ms glide, then 40 quiet blocks: a GUI polling every 40 ms or more still sees it.
  rig.Run({Cc(0, 7, 0)});
  rig.RunBlocks(80);
  ASSERT_TRUE(rig.engine->TakeChanges(c));
  EXPECT_EQ(Changed(c), std::vector<int32_t>{kMasterVolume});
  EXPECT_TRUE(c.linksApplied);
  EXPECT_TRUE(c.controllersMoved);
  EXPECT_FALSE(c.programChanged);
  EXPECT_FALSE(c.presetApplied);
  EXPECT_FALSE(rig.engine->TakeChanges(c));
  EXPECT_EQ(listener.calls, 0);
}

TEST(EngineChanges, ProgramChangeNamesItsProgramAndTheWordsItSet) {
  EngineRig rig(44100, 512);
  ProgramBankSlots[12].value[kMasterVolume] = 1000;
  ProgramBankSlots[12].value[kFilter1Cutoff] = 0;
  ProgramBankSlots[12].value[1034] = 5;  // never applied, never reported
  rig.Run({MidiEventRecord{0, 0xC0, 12, 0, 0}});
  EngineChanges c;
  ASSERT_TRUE(rig.engine->TakeChanges(c));
  EXPECT_TRUE(c.programChanged);
  EXPECT_EQ(c.program, 12);
  EXPECT_EQ(Changed(c), (std::vector<int32_t>{kMasterVolume, kFilter1Cutoff}));
  // An empty slot still changes the program.
  rig.Run({MidiEventRecord{0, 0xC0, 0, 0, 0}});
  ASSERT_TRUE(rig.engine->TakeChanges(c));
  EXPECT_TRUE(c.programChanged);
  EXPECT_EQ(c.program, 0);
  EXPECT_EQ(Changed(c), std::vector<int32_t>{});
  ClearProgramBank();
}

TEST(EngineChanges, AppliedPresetReportsItsWordsWithoutCallingTheListener) {
  EngineRig rig(44100, 512);
  CallCounter listener;
  CComplexMidiSynthPreset* store = rig.engine->GetPreset();
  store->SetChangeCallback(&listener, &CallCounter::Callback);
  StagedPreset& s = store->BeginStagedPreset();
  s.words[3] = 5 << 7;
  s.words[kFilter1Cutoff] = 1234;
  s.words[1033] = 0;
  store->CommitStagedPreset();
  rig.Run();
  EngineChanges c;
  ASSERT_TRUE(rig.engine->TakeChanges(c));
  EXPECT_TRUE(c.presetApplied);
  EXPECT_EQ(Changed(c), (std::vector<int32_t>{3, kFilter1Cutoff, 1033}));
  EXPECT_EQ(listener.calls, 0);
  EXPECT_EQ(store->GetParameterWord(kFilter1Cutoff), 1234);
}
