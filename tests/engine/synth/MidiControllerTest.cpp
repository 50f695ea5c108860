#include <gtest/gtest.h>

#include <cmath>

#include "EngineTestVoice.h"
#include "params/MouseHook.h"
#include "params/ProcessValues.h"

using namespace qv;
using qvtest::Cc;
using qvtest::EngineRig;
using qvtest::Off;
using qvtest::On;

namespace {
using qvtest::kMasterVolume;
using qvtest::kFilter1Cutoff;

ParameterValue WordOf(EngineRig& rig, int index) {
  return rig.engine->GetPreset()->GetParameterWord(index);
}

// Blocks after which a controller glide to 0 from 16256 first reaches 0.
int BlocksUntilZero(EngineRig& rig, int limit) {
  rig.Run({Cc(0, 7, 0)});
  for (int b = 1; b <= limit; ++b) {
    if (WordOf(rig, kMasterVolume) == 0) return b;
    rig.Run();
  }
  return -1;
}
}  // namespace

TEST(MidiControllers, GlideLastsFiftyMilliseconds) {
  // 2205 / 64 = 34.45 -> 34 blocks.
  EngineRig rig(44100, 64);
  EXPECT_FLOAT_EQ(rig.engine->GetControllerValue(7), 16256.0f);
  EXPECT_EQ(WordOf(rig, kMasterVolume), 16256);
  EXPECT_EQ(BlocksUntilZero(rig, 60), 34);
  EXPECT_EQ(rig.engine->GetActiveControllerCount(), 0);  // left the list after its last block

  // 2400 / 64 = 37.5, a tie: the even neighbour 38.
  int32_t savedRate = EngineSampleRate;
  EngineSampleRate = 48000;
  EngineRig rig48(48000, 64);
  EXPECT_EQ(BlocksUntilZero(rig48, 60), 38);
  EngineSampleRate = savedRate;
  BuildRateTables(savedRate);
}

TEST(MidiControllers, GlidePassesThroughTheLinkEveryBlock) {
  EngineRig rig(44100, 64);
  rig.Run({Cc(0, 7, 0)});
  // One block: 16256 - 16256/34.
  EXPECT_NEAR(WordOf(rig, kMasterVolume), 16256 - 478, 1);
  for (int b = 1; b < 17; ++b) rig.Run();
  EXPECT_NEAR(WordOf(rig, kMasterVolume), 8128, 1);
  EngineChanges changes;
  ASSERT_TRUE(rig.engine->TakeChanges(changes));
  EXPECT_EQ(changes.NextParameter(0), kMasterVolume);
  EXPECT_EQ(changes.NextParameter(kMasterVolume + 1), -1);
  EXPECT_TRUE(changes.linksApplied);
  EXPECT_TRUE(changes.controllersMoved);
}

TEST(MidiControllers, SecondMessageRestartsTheGlideFromWhereItIs) {
  EngineRig rig(44100, 64);
  rig.Run({Cc(0, 7, 0)});
  for (int b = 1; b < 10; ++b) rig.Run();
  const ParameterValue mid = WordOf(rig, kMasterVolume);
  EXPECT_GT(mid, 0);
  EXPECT_LT(mid, 16256);
  rig.Run({Cc(0, 7, 127)});
  for (int b = 1; b < 33; ++b) rig.Run();
  EXPECT_LT(WordOf(rig, kMasterVolume), 16256);
  rig.Run();
  EXPECT_EQ(WordOf(rig, kMasterVolume), 16256);
}

TEST(MidiControllers, LinkedWordFormula) {
  EngineRig rig(44100, 64);
  // Steps 20..100: scale 80/127, minimum 20.
  MidiLinkData d{80.0f / 127.0f, 20.0f};
  ASSERT_TRUE(rig.engine->GetPreset()->AddMidiLink(20, kFilter1Cutoff, 0, &d));
  rig.Run({Cc(0, 20, 127)});
  rig.RunBlocks(40);
  EXPECT_EQ(WordOf(rig, kFilter1Cutoff), 100 * 128);  // the maximum
  // Value 64 with fine part 5: v = 64 * 128 + 5 = 8197; 80/127 * 8197 + 2560 = 7723.4 -> 7723.
  rig.Run({MidiEventRecord{0, 0xB3, 20, 64, 5}});
  rig.RunBlocks(40);
  EXPECT_EQ(WordOf(rig, kFilter1Cutoff), 7723);
  rig.Run({Cc(0, 20, 0)});
  rig.RunBlocks(40);
  EXPECT_EQ(WordOf(rig, kFilter1Cutoff), 20 * 128);  // the minimum
  // A link whose range runs downwards, clamped at the ends.
  MidiLinkData down{-200.0f / 127.0f, 127.0f};
  ASSERT_TRUE(rig.engine->GetPreset()->AddMidiLink(21, kFilter1Cutoff, 0, &down));
  rig.Run({Cc(0, 21, 127)});
  rig.RunBlocks(40);
  EXPECT_EQ(WordOf(rig, kFilter1Cutoff), 0);
  rig.Run({Cc(0, 21, 0)});
  rig.RunBlocks(40);
  EXPECT_EQ(WordOf(rig, kFilter1Cutoff), 16256);
}

// The mouse position becomes the nearest word (ties to even): x * 16256 / width for X,
// (height - y) * 16256 / height for Y. One host block of 34 internal blocks is exactly one glide.
TEST(MidiControllers, MouseControllersGlideToTheNearestWord) {
  struct Case {
    int32_t x, y;
    float xValue, yValue;
  };
  const Case cases[] = {
      {1, 1022, 16.0f, 32.0f},    // 15.875 and 2 * 15.875 = 31.75
      {4, 1020, 64.0f, 64.0f},    // 63.5: the even neighbour
      {12, 1012, 190.0f, 190.0f}, // 190.5: the even neighbour
  };
  const int32_t saved[6] = {MouseXController, MouseYController, MouseCursorX.load(), MouseCursorY.load(),
                            MouseScreenWidth.load(), MouseScreenHeight.load()};
  MouseScreenWidth = 1024;
  MouseScreenHeight = 1024;
  MouseXController = 20;
  MouseYController = 21;
  for (const Case& c : cases) {
    EngineRig rig(44100, 64 * 34);
    ASSERT_EQ(rig.engine->GetBlocksPerHostBlock(), 34);
    MouseCursorX = c.x;
    MouseCursorY = c.y;
    rig.Run();
    EXPECT_NEAR(rig.engine->GetControllerValue(20), c.xValue, 1e-3f) << c.x;
    EXPECT_NEAR(rig.engine->GetControllerValue(21), c.yValue, 1e-3f) << c.y;
    EXPECT_EQ(rig.engine->GetLastController(), 21);
  }
  MouseXController = saved[0];
  MouseYController = saved[1];
  MouseCursorX = saved[2];
  MouseCursorY = saved[3];
  MouseScreenWidth = saved[4];
  MouseScreenHeight = saved[5];
}

// Switching a controller LFO's controller number off and on while messages for that controller
// arrive puts the controller into the active list again and again; the list never overflows.
TEST(MidiControllers, ControllerLfoLettingGoNeverOverflowsTheActiveList) {
  const int32_t savedBuffer = InternalBufferSize;
  InternalBufferSize = 8;
  {
    EngineRig rig(44100, 8);  // N = 8: a glide lasts 276 blocks
    ASSERT_EQ(rig.engine->GetBlockSize(), 8);
    for (int b = 0; b < 800; ++b) {
      rig.Set(kParamCtrlLfo1CtrlNbr, b % 2 ? 5 : 0);
      rig.Run({Cc(0, 5, 64)});
      ASSERT_LE(rig.engine->GetActiveControllerCount(), kMaxActiveControllers) << b;
    }
    for (int c = 0; c < 128; ++c) ASSERT_TRUE(std::isfinite(rig.engine->GetControllerValue(c))) << c;
  }
  InternalBufferSize = savedBuffer;
}

// A running controller LFO lets go of its controller ("Ctrl Nbr" to 0) in the host block that
// brings a message for that controller: the message starts one glide, which takes its R blocks
// (2205 / 128 = 17.2 -> 17 at N = 128) and ends at the message's value. It used to be stepped
// twice per block (the controller stood in the active list twice): 9 blocks, ending below 0.
TEST(MidiControllers, ControllerLfoLettingGoLeavesOneGlide) {
  const int32_t savedBuffer = InternalBufferSize;
  InternalBufferSize = 128;
  {
    EngineRig rig(44100, 128);
    ASSERT_EQ(rig.engine->GetBlockSize(), 128);
    rig.Set(kParamCtrlLfo1CtrlNbr, 7);
    rig.Set(kParamCtrlLfo1Bypass, 0);
    rig.RunBlocks(20);
    const float start = rig.engine->GetControllerValue(7);
    ASSERT_GT(start, 1000.0f);  // the LFO moved it away from 0
    ASSERT_EQ(rig.engine->GetActiveControllerCount(), 1);
    rig.Set(kParamCtrlLfo1CtrlNbr, 0);
    rig.Run({Cc(0, 7, 0)});
    EXPECT_EQ(rig.engine->GetActiveControllerCount(), 1);
    for (int b = 2; b <= 17; ++b) {
      EXPECT_GT(rig.engine->GetControllerValue(7), 1.0f) << "block " << b - 1;
      rig.Run();
    }
    EXPECT_NEAR(rig.engine->GetControllerValue(7), 0.0f, start * 1e-5f);
    EXPECT_EQ(WordOf(rig, kMasterVolume), 0);
    EXPECT_EQ(rig.engine->GetActiveControllerCount(), 0);
    // Nothing moves it afterwards.
    rig.RunBlocks(5);
    EXPECT_NEAR(rig.engine->GetControllerValue(7), 0.0f, start * 1e-5f);

    // Both LFOs let go in one host block while a message's glide on a third controller runs after
    // theirs in the list: that glide goes on to its value.
    rig.Set(kParamCtrlLfo1CtrlNbr, 20);
    rig.Set(kParamCtrlLfo2CtrlNbr, 21);
    rig.Set(kParamCtrlLfo2Bypass, 0);
    rig.RunBlocks(4);
    rig.Run({Cc(0, 22, 127)});
    ASSERT_EQ(rig.engine->GetActiveControllerCount(), 3);
    rig.Set(kParamCtrlLfo1CtrlNbr, 0);
    rig.Set(kParamCtrlLfo2CtrlNbr, 0);
    rig.RunBlocks(20);
    EXPECT_NEAR(rig.engine->GetControllerValue(22), 16256.0f, 1.0f);
    EXPECT_EQ(rig.engine->GetActiveControllerCount(), 0);
  }
  InternalBufferSize = savedBuffer;
}

TEST(MidiControllers, LinksDialogLearnsWithoutMovingParameters) {
  EngineRig rig(44100, 64);
  rig.engine->SetLinksDialogOpen(true);
  rig.Run({Cc(0, 7, 0)});
  rig.RunBlocks(40);
  EXPECT_EQ(rig.engine->GetLastController(), 7);
  EXPECT_FLOAT_EQ(rig.engine->GetControllerValue(7), 16256.0f);
  EXPECT_EQ(WordOf(rig, kMasterVolume), 16256);
  // Reset clears the flag.
  rig.engine->Reset();
  rig.Run({Cc(0, 7, 0)});
  rig.RunBlocks(40);
  EXPECT_EQ(WordOf(rig, kMasterVolume), 0);
}

TEST(MidiControllers, ControllerOfAControllerLfoIgnoresMidi) {
  EngineRig rig(44100, 64);
  rig.Set(kParamCtrlLfo1CtrlNbr, 7);
  rig.Run();
  EXPECT_EQ(rig.engine->GetCtrlLfoController(0), 7);
  rig.Run({Cc(0, 7, 0)});
  rig.RunBlocks(40);
  EXPECT_EQ(rig.engine->GetLastController(), 7);
  EXPECT_EQ(WordOf(rig, kMasterVolume), 16256);
  // The LFO sets the value directly and keeps the controller active for two blocks.
  rig.engine->ApplyCtrlLfo(0, 4064.0f);
  rig.engine->AdvanceControllers();
  EXPECT_EQ(WordOf(rig, kMasterVolume), 4064);
  EXPECT_EQ(rig.engine->GetActiveControllerCount(), 1);
  rig.engine->AdvanceControllers();
  EXPECT_EQ(rig.engine->GetActiveControllerCount(), 0);
}

TEST(MidiControllers, EveryControllerCanGlideAtOnce) {
  EngineRig rig(44100, 64);
  CComplexMidiSynthPreset* store = rig.engine->GetPreset();
  store->ClearMidiLinks();
  // 100 controllers in one block, each linked to its own continuous parameter.
  std::vector<std::pair<int, int>> links;
  for (int p = 100; p < 1000 && links.size() < 100; ++p) {
    MidiLinkData d{1.0f, 0.0f};
    if (store->AddMidiLink(int32_t(links.size()), p, 0, &d)) links.emplace_back(int(links.size()), p);
  }
  ASSERT_EQ(links.size(), 100u);
  std::vector<MidiEventRecord> ev;
  for (auto& l : links) ev.push_back(Cc(0, l.first, (l.first * 5) % 128));
  rig.Run(ev);
  EXPECT_EQ(rig.engine->GetActiveControllerCount(), 100);
  rig.RunBlocks(40);
  EngineChanges changes;
  ASSERT_TRUE(rig.engine->TakeChanges(changes));
  for (auto& l : links) EXPECT_TRUE(changes.ParameterChanged(l.second)) << l.second;
  for (auto& l : links) EXPECT_EQ(WordOf(rig, l.second), ((l.first * 5) % 128) * 128) << l.second;
}

TEST(MidiControllers, AllNotesOffControllerInsertsNoteOffsForHeldVoices) {
  EngineRig rig(44100, 512, /*releaseBlocks=*/1000);
  rig.Run({On(0, 60), On(0, 62), On(0, 64), On(0, 65), On(0, 67), Off(0, 65), Off(0, 67)});
  ASSERT_EQ(rig.engine->GetActiveNodeCount(), 5);
  // Straight through the control scanner: three held voices, three note-offs at p.
  MidiEventRecord list[kEventListCapacity] = {};
  list[0] = Cc(10, 1, 5);
  list[1] = Cc(10, 123, 0);
  list[2] = On(20, 72);
  list[3] = On(70, 74);
  int32_t count = 4, pos = 0;
  rig.engine->ProcessControlEvents(list, count, 0, pos);
  ASSERT_EQ(count, 6);
  EXPECT_EQ(pos, 5);  // the scan went on with the moved note-on
  const int expected[3] = {60, 62, 64};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(list[1 + k].status, 0x80);
    EXPECT_EQ(list[1 + k].data1, expected[k]);
    EXPECT_EQ(list[1 + k].offset, 1);  // block start + 1
  }
  EXPECT_EQ(list[4].data1, 72);
  EXPECT_EQ(list[5].data1, 74);
  EXPECT_EQ(rig.engine->GetLastController(), 1);  // 123 is not a "last controller"

  // Through the engine: the held voices release, the released ones are left alone.
  rig.Run({Cc(10, 123, 0), On(20, 72)});
  EXPECT_EQ(rig.engine->GetActiveNodeCount(), 6);
  for (int n = 0; n < 5; ++n) {
    EXPECT_EQ(rig.RingVoice(n)->GetState(), kModuleReleased) << n;
    EXPECT_EQ(rig.RingVoice(n)->noteOffs, 1) << n;
  }
  EXPECT_EQ(rig.RingVoice(5)->GetState(), kModuleHeld);
}

TEST(MidiControllers, AllNotesOffControllerWithoutVoicesChangesNothing) {
  EngineRig rig(44100, 512);
  MidiEventRecord list[kEventListCapacity] = {};
  list[0] = Cc(0, 123, 0);
  list[1] = On(5, 60);
  int32_t count = 2, pos = 0;
  rig.engine->ProcessControlEvents(list, count, 0, pos);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(list[1].data1, 60);
}

// Controller 123, MIDI Stop and the all-notes-off request (suspend) with C, E and G held in
// monophonic mode: the keys that do not sound are let go silently and the sounding G is released
// once; the voice never restarts on E or C on its way out (each restart was a click).
TEST(MidiControllers, AllNotesOffInMonophonicModeReleasesTheVoiceOnce) {
  enum Source { kController, kStop, kRequest };
  struct Case { const char* what; Source source; } cases[] = {
      {"controller 123", kController}, {"MIDI Stop", kStop}, {"request", kRequest}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EngineRig rig(44100, 512, 2);
    rig.Set(kParamPolyphony, 1);
    rig.Run({On(0, 60), On(0, 64), On(0, 67)});
    ASSERT_EQ(rig.engine->GetActiveNodeCount(), 3);
    ASSERT_EQ(rig.Mono()->GetNote(), 67);
    const int ons = rig.Mono()->noteOns, soft = rig.Mono()->softStops, offs = rig.Mono()->noteOffs;
    if (c.source == kController) rig.Run({Cc(0, 123, 0)});
    if (c.source == kStop) rig.Run({MidiEventRecord{0, 0xFC, 0, 0, 0}});
    if (c.source == kRequest) rig.engine->RequestAllNotesOff();
    rig.RunBlocks(3);
    EXPECT_EQ(rig.Mono()->noteOns, ons);
    EXPECT_EQ(rig.Mono()->softStops, soft);
    EXPECT_EQ(rig.Mono()->noteOffs, offs + 1);
    EXPECT_EQ(rig.Mono()->GetNote(), 67);
    EXPECT_EQ(rig.engine->GetActiveNodeCount(), 0);
    EXPECT_EQ(rig.Mono()->GetState(), kModuleIdle);
    EXPECT_EQ(rig.Voices(511), 0.0f);
  }
}

// The note-offs of an all-notes-off request and of a latch release stand before the host's
// events of the block: a key pressed again in that block sounds anew, and the copy that was held
// is released (it used to be the new one that was released, leaving the old one hanging).
TEST(MidiControllers, AllNotesOffAndLatchReleaseComeBeforeTheHostsEvents) {
  struct Case { const char* what; bool latch; } cases[] = {{"request", false}, {"latch release", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EngineRig rig(44100, 512, 1000);
    if (c.latch) rig.Set(kParamKeyboardLatch, 1);
    rig.Run({On(0, 62), On(0, 64)});
    if (c.latch) {
      rig.Run({Off(0, 62), Off(0, 64)});  // latched: both keep sounding
      ASSERT_EQ(rig.RingVoice(0)->GetState(), kModuleHeld);
      rig.Set(kParamKeyboardLatch, 0);
    } else {
      rig.engine->RequestAllNotesOff();
    }
    rig.Run({On(0, 62)});
    EXPECT_EQ(rig.RingVoice(0)->GetState(), kModuleReleased);  // the 62 held before
    EXPECT_EQ(rig.RingVoice(1)->GetState(), kModuleReleased);  // 64
    EXPECT_EQ(rig.RingVoice(2)->GetState(), kModuleHeld);      // the 62 pressed again
    EXPECT_EQ(rig.RingVoice(2)->GetNote(), 62);
    EXPECT_EQ(rig.engine->GetActiveNodeCount(), 3);
    // Its own note-off releases it: nothing is left held.
    rig.Run({Off(0, 62)});
    EXPECT_EQ(rig.RingVoice(2)->GetState(), kModuleReleased);
  }
  // No voice held: the request is consumed without effect; a later note sounds.
  EngineRig quiet(44100, 512);
  quiet.engine->RequestAllNotesOff();
  quiet.Run();
  quiet.Run({On(0, 60)});
  EXPECT_EQ(quiet.RingVoice(0)->GetState(), kModuleHeld);
  EXPECT_EQ(quiet.Voices(0), 1.0f);
}

TEST(MidiControllers, StartResetsAtOnceAndStopEndsNotes) {
  EngineRig rig(44100, 512);
  rig.Run({On(0, 60), Cc(0, 7, 0), MidiEventRecord{100, 0xFA, 0, 0, 0}, On(200, 64)});
  // The reset stopped 60 hard in the second internal block; 64 starts in the fourth.
  EXPECT_EQ(rig.Voices(63), 1.0f);
  EXPECT_EQ(rig.Voices(64), 0.0f);
  EXPECT_EQ(rig.Voices(191), 0.0f);
  EXPECT_EQ(rig.Voices(192), 1.0f);
  EXPECT_EQ(rig.engine->GetActiveNodeCount(), 1);
  EXPECT_EQ(rig.engine->GetActiveControllerCount(), 0);
  // Stop: the next host block releases every held note.
  rig.Run({MidiEventRecord{0, 0xFC, 0, 0, 0}});
  EXPECT_EQ(rig.engine->GetActiveNodeCount(), 1);
  rig.RunBlocks(2);
  EXPECT_EQ(rig.engine->GetActiveNodeCount(), 0);
}

TEST(MidiControllers, PitchBendFactors) {
  EngineRig rig(44100, 512);
  struct Case { int lsb, msb; double semitones; } cases[] = {
      {0, 0, -2.0}, {0, 64, 0.0}, {127, 127, 2031.0 / 1024.0}, {0, 96, 1.0}, {0, 32, -1.0}};
  for (const Case& c : cases) {
    rig.Run({MidiEventRecord{0, 0xE5, uint8_t(c.lsb), uint8_t(c.msb), 0}});
    EXPECT_FLOAT_EQ(rig.engine->GetPitchBendFactor(), float(std::pow(2.0, c.semitones / 12.0)))
        << c.lsb << "," << c.msb;
  }
  rig.engine->Reset();
  EXPECT_FLOAT_EQ(rig.engine->GetPitchBendFactor(), 1.0f);
}

TEST(MidiControllers, ProgramChangeLoadsBankSlot) {
  EngineRig rig(44100, 512);
  ProgramBankSlot& slot = ProgramBankSlots[5];
  const ParameterValue bypass = WordOf(rig, 0), easy = WordOf(rig, 1034);
  slot.kind = MakeParameterCode("elck");
  slot.value[0] = 1 << 7;          // "Master Bypass" is never changed
  slot.value[kMasterVolume] = 1000;
  slot.value[kFilter1Cutoff] = 0;  // a zero is a value
  slot.value[1034] = 777;          // nor are the Easy controls
  const ParameterValue cutoffBefore = 64 * 128;
  rig.engine->GetPreset()->WriteParameterWord(kFilter1Cutoff, cutoffBefore, false);
  rig.Run({MidiEventRecord{0, 0xC2, 5, 0, 0}});
  EXPECT_EQ(WordOf(rig, kMasterVolume), 1000);
  EXPECT_EQ(WordOf(rig, kFilter1Cutoff), 0);
  EXPECT_EQ(WordOf(rig, 0), bypass);
  EXPECT_EQ(WordOf(rig, 1034), easy);
  EXPECT_EQ(rig.engine->GetLastProgram(), 5);
  // A slot the bank did not fill changes only the last program.
  const ParameterValue volume = WordOf(rig, kMasterVolume);
  rig.Run({MidiEventRecord{0, 0xC0, 9, 0, 0}});
  EXPECT_EQ(WordOf(rig, kMasterVolume), volume);
  EXPECT_EQ(rig.engine->GetLastProgram(), 9);
  ClearProgramBank();
}

TEST(MidiControllers, KeyboardLatchHoldsNotesUntilSwitchedOff) {
  EngineRig rig(44100, 512);
  rig.Set(kParamKeyboardLatch, 1);
  rig.Run({On(0, 60), On(0, 64)});
  rig.Run({Off(0, 60), Off(0, 64)});
  rig.RunBlocks(3);
  EXPECT_EQ(rig.engine->GetActiveNodeCount(), 2);
  EXPECT_EQ(rig.RingVoice(0)->GetState(), kModuleHeld);
  rig.Set(kParamKeyboardLatch, 0);
  rig.Run();
  EXPECT_FALSE(rig.engine->GetLatchState());
  rig.RunBlocks(1);
  EXPECT_EQ(rig.engine->GetActiveNodeCount(), 0);
  EXPECT_EQ(rig.Voices(511), 0.0f);
}
