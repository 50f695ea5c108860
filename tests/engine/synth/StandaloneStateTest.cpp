// What the standalone reads of the engine: the controller-change flag its render routine takes
// once per block, and the active voice count of the latest host block.
#include <gtest/gtest.h>

#include "EngineTestVoice.h"
#include "core/EngineParams.h"
#include "params/MidiLinks.h"

using namespace qv;
using namespace qvtest;

namespace {

using qvtest::kFilter1Cutoff;

TEST(StandaloneState, ControllerChangeFlagFollowsLinkedControllers) {
  EngineRig rig(44100, 64);
  rig.engine->GetPreset()->ClearMidiLinks();
  MidiLinkData d{1.0f, 0.0f};
  ASSERT_TRUE(rig.engine->GetPreset()->AddMidiLink(20, kFilter1Cutoff, 0, &d));
  rig.RunBlocks(2);
  EXPECT_FALSE(rig.engine->TakeControllerChangeFlag());

  // A controller without links moves: no links applied, so nothing to take yet.
  rig.Run({Cc(0, 21, 90)});
  EXPECT_FALSE(rig.engine->TakeControllerChangeFlag());

  // The linked controller glides: every block applies its links.
  rig.Run({Cc(0, 20, 100)});
  EXPECT_TRUE(rig.engine->TakeControllerChangeFlag());
  EXPECT_FALSE(rig.engine->TakeControllerChangeFlag()) << "both flags are cleared by a take";
  rig.Run();
  EXPECT_TRUE(rig.engine->TakeControllerChangeFlag());

  // Once every glide has ended nothing moves and no links are applied.
  rig.RunBlocks(60);
  EXPECT_TRUE(rig.engine->TakeControllerChangeFlag());
  rig.RunBlocks(3);
  EXPECT_FALSE(rig.engine->TakeControllerChangeFlag());
}

TEST(StandaloneState, ActiveVoiceCountAtTheEndOfEachHostBlock) {
  EngineRig rig(44100, 64, /*releaseBlocks=*/2);
  EXPECT_EQ(rig.engine->GetActiveVoiceCount(), 0);
  rig.Run({On(0, 60), On(10, 64), On(20, 67)});
  EXPECT_EQ(rig.engine->GetActiveVoiceCount(), 3);
  rig.Run({Off(0, 64)});
  EXPECT_EQ(rig.engine->GetActiveVoiceCount(), 3) << "a released voice still sounds";
  rig.RunBlocks(3);
  EXPECT_EQ(rig.engine->GetActiveVoiceCount(), 2);
  rig.Run({Off(0, 60), Off(0, 67)});
  rig.RunBlocks(3);
  EXPECT_EQ(rig.engine->GetActiveVoiceCount(), 0);

  // Monophonic: one voice however many keys are down.
  rig.Set(kParamPolyphony, 1);
  rig.Run({On(0, 50), On(0, 52), On(0, 55)});
  EXPECT_EQ(rig.engine->GetActiveVoiceCount(), 1);
  rig.Run({Off(0, 50), Off(0, 52), Off(0, 55)});
  rig.RunBlocks(3);
  EXPECT_EQ(rig.engine->GetActiveVoiceCount(), 0);
}

}  // namespace
