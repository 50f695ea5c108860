/*
 * Checks the record that carries engine changes from a writing thread to a polling reader. The
 * writer notes parameter indices and flags, Publish makes what was noted so far visible, and Take
 * moves the published set into an EngineChanges and returns whether there was one. The first two
 * tests step through this on one thread; the last runs writer and reader at once to check the
 * order between data words and their change bits.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/ChangeRecord.h"

using namespace qv;

namespace {
// NextParameter(i) gives the first changed index at or after i, or -1 when none is left, so the
// search resumes at i + 1.
std::vector<int32_t> Changed(const EngineChanges& c) {
  std::vector<int32_t> v;
  for (int32_t i = c.NextParameter(0); i >= 0; i = c.NextParameter(i + 1)) v.push_back(i);
  return v;
}
}  // namespace

TEST(ChangeRecord, NotedChangesReachTheReaderOnlyWhenPublishedAndOnlyOnce) {
  CChangeRecord record;
  EngineChanges c;
  EXPECT_FALSE(record.Take(c));
  // Every edge of the 32-bit groups and of the index range.
  for (int32_t i : {-1, 0, 31, 32, 63, 64, 1023, 1024, 1040, 1041, 1042}) record.NoteParameter(i);
  EXPECT_FALSE(record.Take(c)) << "noted but not published";
  record.Publish();
  ASSERT_TRUE(record.Take(c));
  EXPECT_EQ(Changed(c), (std::vector<int32_t>{0, 31, 32, 63, 64, 1023, 1024, 1040, 1041}));
  EXPECT_TRUE(c.ParameterChanged(1041));
  EXPECT_FALSE(c.ParameterChanged(1042));
  EXPECT_FALSE(c.ParameterChanged(-1));
  EXPECT_FALSE(c.ParameterChanged(30));
  EXPECT_FALSE(c.programChanged);
  EXPECT_FALSE(c.linksApplied);
  EXPECT_FALSE(c.presetApplied);
  // A failed Take also empties c, which still held nine indices from the take before.
  EXPECT_FALSE(record.Take(c));
  EXPECT_EQ(Changed(c), std::vector<int32_t>{});
}

TEST(ChangeRecord, FlagsAndTheLatestProgramAccumulateUntilTaken) {
  struct Case {
    const char* what;
    void (*note)(CChangeRecord&);
    bool program, links, controllers, preset;
  } cases[] = {
      {"program", [](CChangeRecord& r) { r.NoteProgram(17); }, true, false, false, false},
      {"links", [](CChangeRecord& r) { r.NoteLinksApplied(); }, false, true, false, false},
      {"controllers", [](CChangeRecord& r) { r.NoteControllersMoved(); }, false, false, true, false},
      {"preset", [](CChangeRecord& r) { r.NotePresetApplied(); }, false, false, false, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    CChangeRecord record;
    k.note(record);
    record.Publish();
    EngineChanges c;
    ASSERT_TRUE(record.Take(c));
    EXPECT_EQ(c.programChanged, k.program);
    EXPECT_EQ(c.program, k.program ? 17 : -1);
    EXPECT_EQ(c.linksApplied, k.links);
    EXPECT_EQ(c.controllersMoved, k.controllers);
    EXPECT_EQ(c.presetApplied, k.preset);
    EXPECT_EQ(c.NextParameter(0), -1);
  }
  // Many host blocks between two polls: nothing is lost, the program is the latest.
  CChangeRecord record;
  for (int block = 0; block < 100; ++block) {
    record.NoteParameter(block);
    if (block == 40) record.NoteProgram(3);
    if (block == 70) record.NoteProgram(9);
    record.Publish();
  }
  EngineChanges c;
  ASSERT_TRUE(record.Take(c));
  EXPECT_EQ(Changed(c).size(), 100u);
  EXPECT_TRUE(c.programChanged);
  EXPECT_EQ(c.program, 9);
}

// An audio thread writes words and notes them while a GUI thread takes: after the audio thread's
// last block, the words the GUI read once it last saw a word's bit are that word's final values.
TEST(ChangeRecord, AReaderNeverMissesAWordsLastChange) {
  constexpr int kWords = 200;
  std::atomic<int16_t> words[kWords];
  for (auto& w : words) w.store(0);
  CChangeRecord record;
  std::atomic<bool> done{false};
  int16_t seen[kWords] = {};
  std::thread gui([&] {
    EngineChanges c;
    for (;;) {
      // done has to be read before Take. Read after it, a final Publish landing between the two
      // would end the loop with its changes never taken.
      const bool finished = done.load(std::memory_order_acquire);
      record.Take(c);
      for (int32_t i = c.NextParameter(0); i >= 0; i = c.NextParameter(i + 1))
        seen[i] = words[i].load(std::memory_order_relaxed);
      if (finished) break;
    }
  });
  for (int block = 1; block <= 20000; ++block) {
    // 7 and 200 share no factor, so each run of 200 blocks writes every word once, 100 times in
    // all.
    const int i = (block * 7) % kWords;
    // The word is stored before it is noted. Both accesses to it are relaxed, so the ordering has
    // to come from Publish and Take.
    words[i].store(int16_t(block & 0x3FFF), std::memory_order_relaxed);
    record.NoteParameter(i);
    // The last multiple of 3 is 19998, so blocks 19999 and 20000 reach the reader only through the
    // Publish after the loop.
    if (block % 3 == 0) record.Publish();
  }
  record.Publish();
  done.store(true, std::memory_order_release);
  gui.join();
  for (int i = 0; i < kWords; ++i) ASSERT_EQ(seen[i], words[i].load()) << i;
}
