// The arpeggiator in the engine's control routine: what the voices hear of its notes.
#include <gtest/gtest.h>

#include <vector>

#include "EngineTestVoice.h"
#include "core/Arpeggiator.h"
#include "params/ParameterTable.h"

using namespace qv;
using qvtest::Cc;
using qvtest::EngineRig;
using qvtest::Off;
using qvtest::On;

namespace {

int Param(const char* code) { return ParameterIndexFromCode(MakeParameterCode(code)); }

// The arpeggiator on, one step of "1/4" (two beats), length 1, the note half the step long.
void ArpeggiatorOn(EngineRig& rig) {
  rig.Set(kParamArpeggiatorBypass, 0);
  rig.Set(Param("arpn"), 2);  // "Beats": "1/4"
  rig.Set(Param("arpd"), 64);  // "Duration"
}

int NoteOns(EngineRig& rig) {
  int n = 0;
  for (int k = 0; k < kMaxRingNodes; ++k) n += rig.RingVoice(k)->noteOns;
  return n;
}
int NoteOffs(EngineRig& rig) {
  int n = 0;
  for (int k = 0; k < kMaxRingNodes; ++k) n += rig.RingVoice(k)->noteOffs;
  return n;
}

}  // namespace

// 44100 Hz, 120 bpm, host block 512, N = 64, key 60 at time 100: the note starts at offset 100
// of host block 0 (internal block 1), ends at offset 134 of host block 43 (internal block 2) and
// the next starts at offset 168 of host block 86 (internal block 2).
TEST(EngineArpeggiator, LoneNoteReachesTheVoicesInItsInternalBlocks) {
  EngineRig rig(44100, 512, 1);
  ArpeggiatorOn(rig);
  rig.Run({On(100, 60)});
  EXPECT_EQ(NoteOns(rig), 1);
  EXPECT_EQ(rig.Voices(63), 0.0f);
  EXPECT_EQ(rig.Voices(64), 1.0f);
  for (int b = 1; b < 43; ++b) rig.Run();
  EXPECT_EQ(NoteOffs(rig), 0);
  rig.Run();  // host block 43: released in internal block 2, which it still renders
  EXPECT_EQ(NoteOffs(rig), 1);
  EXPECT_EQ(rig.Voices(191), 1.0f);
  EXPECT_EQ(rig.Voices(192), 0.0f);
  for (int b = 44; b < 86; ++b) rig.Run();
  EXPECT_EQ(NoteOns(rig), 1);
  rig.Run();  // host block 86
  EXPECT_EQ(NoteOns(rig), 2);
  EXPECT_EQ(rig.Voices(127), 0.0f);
  EXPECT_EQ(rig.Voices(128), 1.0f);
}

// The arpeggiator's notes join the list in time order: a controller at 400 does not hold back a
// note due at 100, which starts in internal block 1; the controller is still applied in block 6.
TEST(EngineArpeggiator, ItsNotesKeepTheListInTimeOrder) {
  EngineRig rig(44100, 512);
  ArpeggiatorOn(rig);
  rig.Run({On(100, 60), Cc(400, 1, 127)});
  EXPECT_EQ(rig.RingVoice(0)->startDelay, 1);
  EXPECT_EQ(rig.Voices(63), 0.0f);
  EXPECT_EQ(rig.Voices(64), 1.0f);
  EXPECT_EQ(rig.engine->GetLastController(), 1);
  EXPECT_GT(rig.engine->GetControllerValue(1), 0.0f);
}

// An all-notes-off (the request, controller 123, a MIDI Start) forgets the held keys: no step
// follows. While bypassed the keys pass straight through.
TEST(EngineArpeggiator, AllNotesOffForgetsTheHeldKeys) {
  enum Source { kRequest, kController, kStart };
  for (Source s : {kRequest, kController, kStart}) {
    SCOPED_TRACE(s);
    EngineRig rig(44100, 512, 1);
    ArpeggiatorOn(rig);
    rig.Run({On(0, 60), On(0, 64)});
    ASSERT_EQ(rig.engine->GetArpeggiator()->GetHeldCount(), 2);
    ASSERT_EQ(rig.engine->GetActiveNodeCount(), 1);
    if (s == kRequest) rig.engine->RequestAllNotesOff();
    if (s == kController) rig.Run({Cc(10, 123, 0)});
    if (s == kStart) rig.Run({MidiEventRecord{10, 0xFA, 0, 0, 0}});
    rig.RunBlocks(2);
    EXPECT_EQ(rig.engine->GetArpeggiator()->GetHeldCount(), 0);
    const int ons = NoteOns(rig);
    for (int b = 0; b < 200; ++b) rig.Run();
    EXPECT_EQ(NoteOns(rig), ons);  // no further step
    EXPECT_EQ(rig.engine->GetActiveNodeCount(), 0);
  }
  EngineRig bypassed(44100, 512);
  bypassed.Run({On(0, 60), On(0, 64)});
  EXPECT_EQ(bypassed.engine->GetArpeggiator()->GetHeldCount(), 0);
  EXPECT_EQ(bypassed.engine->GetActiveNodeCount(), 2);
}

// An old RTAS host renders 32-sample blocks of a host block that need not be a whole number of
// them: notes the arpeggiator times into the rest come in the last internal block, so none is
// lost and none hangs.
TEST(EngineArpeggiator, StepsPastTheLastInternalBlockAreKept) {
  qvtest::ProcessValuesGuard guard;
  HostKind = kHostRtas;
  HostMajorVersion = 6;
  EngineRig rig(44100, 100, 1);
  ASSERT_EQ(rig.engine->GetBlockSize(), 32);
  ArpeggiatorOn(rig);
  rig.Set(Param("arpn"), 6);   // "1/64": a step of 2756 samples
  rig.Set(Param("arpd"), 10);  // notes of 2 blocks and a sample
  rig.Run({On(0, 60), On(0, 67)});
  for (int b = 0; b < 2000; ++b) rig.Run();
  rig.Run({Off(0, 60), Off(0, 67)});
  for (int b = 0; b < 20; ++b) rig.Run();
  // A step every 2756 samples (22050 / 8, to the nearest sample) from 0 to the release at
  // 200100: 73 steps, each a note-on.
  EXPECT_EQ(NoteOns(rig), 73);
  EXPECT_EQ(NoteOffs(rig), NoteOns(rig));
  EXPECT_EQ(rig.engine->GetActiveNodeCount(), 0);
}
