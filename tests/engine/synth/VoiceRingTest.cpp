#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>

#include "EngineTestVoice.h"

using namespace qv;
using qvtest::EngineRig;
using qvtest::Off;
using qvtest::On;

namespace {

// The ring is one cycle over nodes 0..size-1; the active nodes run from the head to the current
// node; every other node is free; nothing outside the ring is active.
void ExpectRingConsistent(const CSynthEngine& e, const char* where) {
  const int size = e.GetRingSize();
  const int active = e.GetActiveNodeCount();
  ASSERT_GE(active, 0) << where;
  ASSERT_LE(active, size) << where;
  std::set<const VoiceRingNode*> seen;
  const VoiceRingNode* start = e.GetRingNode(0);
  const VoiceRingNode* n = start;
  for (int k = 0; k < size; ++k) {
    ASSERT_TRUE(seen.insert(n).second) << where << ": node visited twice";
    ASSERT_LT(n->index, size) << where;
    ASSERT_EQ(n->next->prev, n) << where;
    n = n->next;
  }
  ASSERT_EQ(n, start) << where << ": ring is not one cycle of its size";
  if (active == 0) {
    ASSERT_EQ(e.GetRingHead(), nullptr) << where;
    ASSERT_EQ(e.GetCurrentNode(), nullptr) << where;
  } else {
    n = e.GetRingHead();
    ASSERT_NE(n, nullptr) << where;
    for (int k = 0; k < active; ++k) {
      ASSERT_GE(n->note, 0) << where << ": free node among the active ones";
      if (k == active - 1) {
        ASSERT_EQ(n, e.GetCurrentNode()) << where;
      }
      n = n->next;
    }
    for (int k = active; k < size; ++k) {
      ASSERT_EQ(n->note, -1) << where << ": active node among the free ones";
      n = n->next;
    }
  }
  for (int i = size; i < kMaxRingNodes; ++i) ASSERT_EQ(e.GetRingNode(i)->note, -1) << where;
  if (active == 0) {
    for (int i = 0; i < size; ++i) ASSERT_EQ(e.GetRingNode(i)->note, -1) << where;
  }
}

}  // namespace

TEST(VoiceRing, RingFollowsNumberOfVoices) {
  EngineRig rig;
  EXPECT_EQ(rig.engine->GetRingSize(), 64);  // default item 7
  rig.Set(kParamNumberOfVoices, 0);
  rig.Run();
  EXPECT_EQ(rig.engine->GetRingSize(), 8);
  ExpectRingConsistent(*rig.engine, "8 voices");
}

TEST(VoiceRing, NinthNoteStealsTheOldest) {
  EngineRig rig;
  rig.Set(kParamNumberOfVoices, 0);
  std::vector<MidiEventRecord> ev;
  for (int k = 0; k < 8; ++k) ev.push_back(On(0, 60 + k));
  rig.Run(ev);
  ASSERT_EQ(rig.engine->GetActiveNodeCount(), 8);
  EXPECT_EQ(rig.Voices(0), 8.0f);
  const int softBefore = rig.RingVoice(0)->softStops;
  rig.Run({On(0, 72)});
  EXPECT_EQ(rig.engine->GetActiveNodeCount(), 8);
  EXPECT_EQ(rig.RingVoice(0)->GetNote(), 72);
  EXPECT_EQ(rig.RingVoice(0)->softStops, softBefore + 1);
  EXPECT_EQ(rig.RingVoice(0)->GetState(), kModuleHeld);
  EXPECT_EQ(rig.engine->GetRingHead()->index, 1);  // the second note is now the oldest
  EXPECT_EQ(rig.engine->GetCurrentNode()->index, 0);
  EXPECT_EQ(rig.Voices(0), 8.0f);
  ExpectRingConsistent(*rig.engine, "after steal");
}

TEST(VoiceRing, SameKeyTwiceTakesTwoNodesAndNoteOffReleasesTheNewest) {
  EngineRig rig(44100, 512, 1000);
  rig.Run({On(0, 60), On(0, 60), Off(0, 61)});
  EXPECT_EQ(rig.engine->GetActiveNodeCount(), 2);
  EXPECT_EQ(rig.Voices(0), 2.0f);
  rig.Run({Off(0, 60)});
  EXPECT_EQ(rig.RingVoice(1)->GetState(), kModuleReleased);
  EXPECT_EQ(rig.RingVoice(0)->GetState(), kModuleHeld);
  rig.Run({Off(0, 60)});
  EXPECT_EQ(rig.RingVoice(0)->GetState(), kModuleReleased);
  ExpectRingConsistent(*rig.engine, "same key");
}

TEST(VoiceRing, ReleasedVoicesAreStolenFirstMostRecentFirst) {
  EngineRig rig(44100, 512, 1000);
  rig.Set(kParamNumberOfVoices, 0);
  std::vector<MidiEventRecord> ev;
  for (int k = 0; k < 8; ++k) ev.push_back(On(0, 60 + k));
  rig.Run(ev);
  rig.Run({Off(0, 61)});
  rig.Run({Off(0, 63)});
  EXPECT_EQ(rig.ActiveNotes(), (std::vector<int>{63, 61, 60, 62, 64, 65, 66, 67}));
  rig.Run({On(0, 80)});
  EXPECT_EQ(rig.RingVoice(3)->GetNote(), 80);  // 63 was released last
  rig.Run({On(0, 81)});
  EXPECT_EQ(rig.RingVoice(1)->GetNote(), 81);
  rig.Run({On(0, 82)});
  EXPECT_EQ(rig.RingVoice(0)->GetNote(), 82);  // then the oldest held note
  EXPECT_EQ(rig.ActiveNotes(), (std::vector<int>{62, 64, 65, 66, 67, 80, 81, 82}));
  ExpectRingConsistent(*rig.engine, "release order");
}

// A note after a released one takes a free node while one exists, so the release rings on: with
// one released note, and with two.
TEST(VoiceRing, NoteAfterReleasedNotesTakesAFreeNode) {
  EngineRig rig(44100, 512, 1000);
  rig.Run({On(0, 60)});
  rig.Run({Off(0, 60)});
  EXPECT_EQ(rig.engine->GetRingHead()->index, 0);
  EXPECT_EQ(rig.engine->GetCurrentNode()->index, 0);
  ExpectRingConsistent(*rig.engine, "one released");
  const int soft = rig.RingVoice(0)->softStops;
  rig.Run({On(0, 64)});
  EXPECT_EQ(rig.engine->GetActiveNodeCount(), 2);
  EXPECT_EQ(rig.RingVoice(0)->GetNote(), 60);
  EXPECT_EQ(rig.RingVoice(0)->GetState(), kModuleReleased);
  EXPECT_EQ(rig.RingVoice(0)->softStops, soft);
  EXPECT_EQ(rig.RingVoice(0)->noteOns, 1);
  EXPECT_EQ(rig.RingVoice(1)->GetNote(), 64);
  EXPECT_EQ(rig.RingVoice(1)->GetState(), kModuleHeld);
  EXPECT_EQ(rig.ActiveNotes(), (std::vector<int>{60, 64}));
  EXPECT_EQ(rig.Voices(0), 2.0f);  // the release and the new note
  ExpectRingConsistent(*rig.engine, "free node taken");

  EngineRig two(44100, 512, 1000);
  two.Run({On(0, 60), On(0, 62)});
  two.Run({Off(0, 62), Off(0, 60)});
  EXPECT_EQ(two.ActiveNotes(), (std::vector<int>{60, 62}));
  two.Run({On(0, 64)});
  EXPECT_EQ(two.engine->GetActiveNodeCount(), 3);
  EXPECT_EQ(two.RingVoice(2)->GetNote(), 64);
  EXPECT_EQ(two.Voices(0), 3.0f);
  ExpectRingConsistent(*two.engine, "two released");
}

// A ring of eight with every node busy and the newest note released: that release is stolen
// first, not the oldest held note.
TEST(VoiceRing, FullRingStealsTheNewestReleaseBeforeHeldNotes) {
  EngineRig rig(44100, 512, 1000);
  rig.Set(kParamNumberOfVoices, 0);
  std::vector<MidiEventRecord> ev;
  for (int k = 0; k < 8; ++k) ev.push_back(On(0, 60 + k));
  rig.Run(ev);
  rig.Run({Off(0, 67)});  // the current node, released
  EXPECT_EQ(rig.ActiveNotes(), (std::vector<int>{67, 60, 61, 62, 63, 64, 65, 66}));
  ExpectRingConsistent(*rig.engine, "newest released");
  rig.Run({On(0, 80)});
  EXPECT_EQ(rig.RingVoice(7)->GetNote(), 80);
  EXPECT_EQ(rig.RingVoice(0)->GetNote(), 60);
  EXPECT_EQ(rig.RingVoice(0)->GetState(), kModuleHeld);
  EXPECT_EQ(rig.ActiveNotes(), (std::vector<int>{60, 61, 62, 63, 64, 65, 66, 80}));
  ExpectRingConsistent(*rig.engine, "release stolen");
}

TEST(VoiceRing, FinishedVoiceFreesItsNode) {
  EngineRig rig(44100, 64, 3);
  rig.Run({On(0, 60)});
  rig.Run({Off(0, 60)});
  EXPECT_EQ(rig.engine->GetActiveNodeCount(), 1);
  rig.RunBlocks(1);
  EXPECT_EQ(rig.engine->GetActiveNodeCount(), 1);
  rig.RunBlocks(1);  // third release block: the voice ends and its node is freed
  EXPECT_EQ(rig.engine->GetActiveNodeCount(), 0);
  EXPECT_EQ(rig.RingVoice(0)->hardState, kModuleIdle);
  ExpectRingConsistent(*rig.engine, "finished");
  rig.RunBlocks(1);
  EXPECT_EQ(rig.Voices(0), 0.0f);
  // A node freed in the middle of the active ones is taken next; one freed at the head becomes
  // the last free node.
  rig.Run({On(0, 60), On(0, 62), On(0, 64), On(0, 66)});
  rig.Run({Off(0, 62), Off(0, 64)});
  EXPECT_EQ(rig.ActiveNotes(), (std::vector<int>{64, 62, 60, 66}));
  rig.RunBlocks(3);
  EXPECT_EQ(rig.ActiveNotes(), (std::vector<int>{60, 66}));
  rig.Run({On(0, 70)});
  EXPECT_EQ(rig.ActiveNotes(), (std::vector<int>{60, 66, 70}));
  EXPECT_EQ(rig.RingVoice(1)->GetNote(), 70);
  ExpectRingConsistent(*rig.engine, "reuse");
}

TEST(VoiceRing, MonophonicFallsBackToTheLowestHeldKey) {
  EngineRig rig(44100, 512, 2);
  rig.Set(kParamPolyphony, 1);
  rig.Run({On(0, 60), On(0, 64)});
  EXPECT_EQ(rig.Mono()->GetNote(), 64);
  EXPECT_EQ(rig.Voices(0), 1.0f);  // one voice plays
  rig.Run({Off(0, 64)});
  EXPECT_EQ(rig.Mono()->GetNote(), 60);
  EXPECT_EQ(rig.Mono()->GetState(), kModuleHeld);
  rig.Run({Off(0, 60)});
  rig.RunBlocks(1);
  EXPECT_EQ(rig.engine->GetActiveNodeCount(), 0);

  rig.Run({On(0, 60), On(0, 64), On(0, 67)});
  EXPECT_EQ(rig.Mono()->GetNote(), 67);
  rig.Run({Off(0, 60)});
  EXPECT_EQ(rig.Mono()->GetNote(), 64);  // the lowest key still held
  EXPECT_EQ(rig.engine->GetLowestNoteNode()->note, 64);
  rig.Run({Off(0, 67), Off(0, 64)});
  rig.RunBlocks(2);
  EXPECT_EQ(rig.engine->GetActiveNodeCount(), 0);
  EXPECT_EQ(rig.Voices(511), 0.0f);
}

TEST(VoiceRing, MonophonicRepeatedKeyRestartsWithoutNewNode) {
  EngineRig rig(44100, 512, 2);
  rig.Set(kParamPolyphony, 1);
  rig.Run({On(0, 60)});
  const int ons = rig.Mono()->noteOns, soft = rig.Mono()->softStops;
  rig.Run({On(0, 60, 30)});
  EXPECT_EQ(rig.engine->GetActiveNodeCount(), 1);
  EXPECT_EQ(rig.Mono()->noteOns, ons + 1);
  EXPECT_EQ(rig.Mono()->softStops, soft + 1);
  EXPECT_EQ(rig.Mono()->velocity, 30);
}

TEST(VoiceRing, MonophonicNewKeyAfterAReleaseFreesTheReleasedKey) {
  for (int release : {2, 0}) {  // a voice with a release phase, and one that ends at once
    EngineRig rig(44100, 512, release);
    rig.Set(kParamPolyphony, 1);
    rig.Run({On(0, 60)});
    rig.Run({Off(0, 60), On(10, 64)});
    EXPECT_EQ(rig.ActiveNotes(), std::vector<int>{64}) << release;
    rig.Run({Off(0, 64)});
    rig.RunBlocks(2);
    EXPECT_EQ(rig.engine->GetActiveNodeCount(), 0) << release;
    EXPECT_EQ(rig.Voices(511), 0.0f);
  }
}

// Hold C, play E over it, let E die by itself while both keys are down, release both, then play
// a short D: nothing but D sounds, and no key is left on the ring (a ghost C used to come back
// after D, from the node of C that its note-off never freed).
TEST(VoiceRing, MonophonicKeyReleasedAfterItsSoundDiedLeavesNoGhost) {
  EngineRig rig(44100, 64, /*releaseBlocks=*/2, /*sustainBlocks=*/3);
  rig.Set(kParamPolyphony, 1);
  rig.Run({On(0, 60)});
  rig.Run({On(0, 64)});
  rig.RunBlocks(4);  // E dies while C and E are down
  ASSERT_EQ(rig.Mono()->GetState(), kModuleIdle);
  EXPECT_EQ(rig.ActiveNotes(), std::vector<int>{60});
  rig.Run({Off(0, 60), Off(0, 64)});
  EXPECT_EQ(rig.engine->GetActiveNodeCount(), 0);
  const int ons = rig.Mono()->noteOns;
  rig.Run({On(0, 62)});
  rig.Run({Off(0, 62)});
  rig.RunBlocks(4);
  EXPECT_EQ(rig.Mono()->noteOns, ons + 1);  // D, and nothing after it
  EXPECT_EQ(rig.Mono()->GetNote(), 62);
  EXPECT_EQ(rig.engine->GetActiveNodeCount(), 0);
  EXPECT_EQ(rig.Voices(63), 0.0f);
  // A second note-off for a key whose release still sounds leaves the voice to end on its own,
  // and a new key then plays at once.
  rig.Run({On(0, 65)});
  rig.Run({Off(0, 65), Off(0, 65)});
  EXPECT_EQ(rig.Mono()->GetState(), kModuleReleased);
  rig.Run({On(0, 67)});
  EXPECT_EQ(rig.Mono()->GetState(), kModuleHeld);
  EXPECT_EQ(rig.Mono()->GetNote(), 67);
  EXPECT_EQ(rig.ActiveNotes(), std::vector<int>{67});
}

TEST(VoiceRing, MonophonicWithMoreKeysThanNodes) {
  EngineRig rig(44100, 512, 2);
  rig.Set(kParamPolyphony, 1);
  rig.Set(kParamNumberOfVoices, 0);
  std::vector<MidiEventRecord> ev;
  for (int k = 0; k < 12; ++k) ev.push_back(On(0, 40 + k));
  rig.Run(ev);
  EXPECT_EQ(rig.engine->GetActiveNodeCount(), 8);
  ExpectRingConsistent(*rig.engine, "mono wrap");
  EXPECT_EQ(rig.Mono()->GetNote(), 51);
  std::vector<MidiEventRecord> off;
  for (int k = 0; k < 12; ++k) off.push_back(Off(0, 40 + k));
  rig.Run(off);
  rig.RunBlocks(2);
  EXPECT_EQ(rig.engine->GetActiveNodeCount(), 0);
  EXPECT_EQ(rig.Voices(511), 0.0f);
}

TEST(VoiceRing, UnisonDrivesTheFirstSubVoices) {
  EngineRig rig(44100, 512, 2);
  rig.Set(kParamUnison, 1);
  rig.Set(kParamUnisonVoices, 2);  // "4 Voices": the voice and three sub-voices
  rig.Run({On(0, 60)});
  EXPECT_EQ(rig.engine->GetUnisonCount(), 3);
  EXPECT_EQ(rig.RingVoice(0)->GetState(), kModuleHeld);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(rig.RingUnison(0, i)->GetState(), kModuleHeld) << i;
  EXPECT_EQ(rig.RingUnison(0, 3)->GetState(), kModuleIdle);
  EXPECT_EQ(rig.RingUnison(0, 0)->unisonIndex, 1);
  EXPECT_EQ(rig.Voices(0), 4.0f);
  rig.Run({Off(0, 60)});
  for (int i = 0; i < 3; ++i) EXPECT_EQ(rig.RingUnison(0, i)->noteOffs, 1) << i;
  EXPECT_EQ(rig.RingUnison(0, 3)->noteOffs, 0);
  rig.RunBlocks(1);
  EXPECT_EQ(rig.engine->GetActiveNodeCount(), 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(rig.RingUnison(0, i)->GetState(), kModuleIdle);

  // Monophonic unison plays the mono group the same way.
  rig.Set(kParamPolyphony, 1);
  rig.Run({On(0, 62)});
  EXPECT_EQ(rig.Voices(0), 4.0f);
}

TEST(VoiceRing, VoiceModeChangesStopEveryVoiceOthersDoNot) {
  struct Change { int index, step; bool stops; } changes[] = {
      {kParamPolyphony, 1, true}, {kParamUnison, 1, true}, {kParamUnisonVoices, 3, true},
      {kParamLegato, 1, false}, {kParamPortamentoTime, 40, false}};
  for (const Change& c : changes) {
    EngineRig rig(44100, 512, 1000);
    rig.Run({On(0, 60), On(0, 64)});
    rig.Set(c.index, c.step);
    rig.Run();
    EXPECT_EQ(rig.engine->GetActiveNodeCount() == 0, c.stops) << c.index;
    EXPECT_EQ(rig.RingVoice(0)->GetState() == kModuleIdle, c.stops) << c.index;
  }
}

TEST(VoiceRing, EngineSettingsFollowTheirParameters) {
  EngineRig rig(44100, 512);
  rig.Set(kParamLegato, 1);
  rig.Set(kParamPortamentoTime, 100);
  rig.Run();
  EXPECT_TRUE(rig.engine->IsLegato());
  // Step 100 at 44100 Hz: 220.5 * 4000^(100/127) = 151243.4 samples, raised to 151296 = 2364
  // blocks of 64.
  EXPECT_EQ(rig.engine->GetPortamentoBlocks(), 2364);
  // Filter 1 on (the default): stereo mix; all three bypassed: mono.
  EXPECT_EQ(rig.engine->GetMixChannels(), 2);
  rig.Set(kParamFilter1Bypass, 1);
  rig.Run();
  EXPECT_EQ(rig.engine->GetMixChannels(), 1);
}

TEST(VoiceRing, NumberOfVoicesChangesWhileNotesSound) {
  EngineRig rig(44100, 512, 2);
  rig.Set(kParamNumberOfVoices, 1);  // 16
  std::vector<MidiEventRecord> ev;
  for (int k = 0; k < 10; ++k) ev.push_back(On(0, 50 + k));
  rig.Run(ev);
  rig.Run({Off(0, 52)});
  rig.RunBlocks(2);
  ASSERT_EQ(rig.engine->GetActiveNodeCount(), 9);
  // Grow: every note keeps sounding on its group.
  rig.Set(kParamNumberOfVoices, 3);  // 32
  rig.Run();
  ExpectRingConsistent(*rig.engine, "grown");
  EXPECT_EQ(rig.ActiveNotes(), (std::vector<int>{50, 51, 53, 54, 55, 56, 57, 58, 59}));
  EXPECT_EQ(rig.Voices(0), 9.0f);
  // Shrink below the number of notes: the newest eight keep sounding.
  rig.Set(kParamNumberOfVoices, 0);
  rig.Run();
  ExpectRingConsistent(*rig.engine, "shrunk");
  EXPECT_EQ(rig.ActiveNotes(), (std::vector<int>{51, 53, 54, 55, 56, 57, 58, 59}));
  EXPECT_EQ(rig.Voices(0), 8.0f);
  for (int i = 8; i < kMaxRingNodes; ++i) EXPECT_EQ(rig.RingVoice(i)->GetState(), kModuleIdle) << i;
  // Every note still ends with its note-off.
  std::vector<MidiEventRecord> off;
  for (int k = 0; k < 10; ++k) off.push_back(Off(0, 50 + k));
  rig.Run(off);
  rig.RunBlocks(2);
  EXPECT_EQ(rig.engine->GetActiveNodeCount(), 0);
  EXPECT_EQ(rig.Voices(511), 0.0f);
  ExpectRingConsistent(*rig.engine, "after");
}

// Long random note sequences with size, mode and unison changes: the ring never loses or
// duplicates a node, and once every key is up and the voices have ended, nothing sounds.
TEST(VoiceRing, RandomSequencesKeepTheRingIntact) {
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    EngineRig rig(44100, 256, int(seed % 3));
    uint32_t x = seed * 2654435761u;
    auto next = [&x](uint32_t n) {
      x = x * 1664525u + 1013904223u;
      return (x >> 8) % n;
    };
    std::map<int, int> held;  // key -> note-ons without their note-off
    for (int block = 0; block < 1500; ++block) {
      std::vector<MidiEventRecord> ev;
      const int events = int(next(6));
      for (int k = 0; k < events; ++k) {
        const int32_t t = int32_t(next(256));
        const int key = 48 + int(next(24));
        if (next(2) == 0) {
          ev.push_back(On(t, key, 1 + int(next(127))));
          ++held[key];
        } else if (held[key] > 0) {
          ev.push_back(Off(t, key));
          --held[key];
        }
      }
      std::stable_sort(ev.begin(), ev.end(),
                       [](const MidiEventRecord& a, const MidiEventRecord& b) { return a.offset < b.offset; });
      if (next(97) == 0) rig.Set(kParamNumberOfVoices, int(next(8)));
      if (next(211) == 0) rig.Set(kParamPolyphony, int(next(2)));
      if (next(173) == 0) rig.Set(kParamUnison, int(next(2)));
      if (next(173) == 0) rig.Set(kParamUnisonVoices, int(next(7)));
      rig.Run(ev);
      ExpectRingConsistent(*rig.engine, "random");
      if (::testing::Test::HasFatalFailure()) return;
    }
    // Release everything that is still down.
    std::vector<MidiEventRecord> off;
    for (auto& kv : held)
      for (int k = 0; k < kv.second; ++k) off.push_back(Off(0, kv.first));
    rig.Run(off);
    rig.RunBlocks(3);
    EXPECT_EQ(rig.engine->GetActiveNodeCount(), 0) << "seed " << seed;
    for (int i = 0; i < 256; ++i) ASSERT_EQ(rig.Voices(size_t(i)), 0.0f) << "seed " << seed;
    for (int i = 0; i < kMaxRingNodes; ++i)
      ASSERT_EQ(rig.RingVoice(i)->GetState(), kModuleIdle) << "seed " << seed << " node " << i;
    ASSERT_EQ(rig.Mono()->GetState(), kModuleIdle);
  }
}
