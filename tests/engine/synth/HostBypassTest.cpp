/*
 * Drives the engine through two switches: host bypass, which turns new notes away while held ones
 * can still end, and deferred logging, which keeps refusal lines in memory until they are written
 * out. The bypass tests send timed events and read note lists, start counts and output samples.
 * The log test counts exact line matches in a temporary file.
 */
#include <gtest/gtest.h>

#include "EngineTestVoice.h"
#include "params/LogFile.h"
#include "support/TestSupport.h"
#include "engine/params/SharedStateTestSupport.h"

using namespace qv;
using qvtest::EngineRig;
using qvtest::Off;
using qvtest::On;

namespace {

TEST(HostBypass, NoNoteStartsWhileItIsSetAndHeldNotesStillEnd) {
  EngineRig rig(44100, 512);
  rig.Run({On(0, 60)});
  ASSERT_EQ(rig.ActiveNotes(), std::vector<int>{60});
  rig.engine->SetHostBypass(true);
  // A velocity-0 note-on ends a note like a note-off.
  rig.Run({On(0, 64), On(10, 67, 1), On(64, 60, 0)});
  EXPECT_TRUE(rig.ActiveNotes().empty());
  rig.Run({On(0, 62), Off(100, 62)});
  EXPECT_EQ(rig.RingVoice(0)->noteOns + rig.RingVoice(1)->noteOns, 1);  // 60 only, once
  rig.RunBlocks(2);
  EXPECT_EQ(rig.Voices(0), 0.0f);
  rig.engine->SetHostBypass(false);
  // Offset 70 lies in the second 64-sample internal block (70 / 64 = 1), so the note sounds from
  // sample 64.
  rig.Run({On(70, 62)});
  EXPECT_EQ(rig.ActiveNotes(), std::vector<int>{62});
  EXPECT_EQ(rig.Voices(63), 0.0f);
  EXPECT_EQ(rig.Voices(64), 1.0f);
}

TEST(HostBypass, BuildPartsClearsIt) {
  CSynthEngine engine;
  engine.SetHostBypass(true);
  engine.BuildParts(44100, nullptr, 0);
  EXPECT_FALSE(engine.GetHostBypass());
}

TEST(DeferredLogLines, RefusalsWaitForTheMainThreadOneLineEach) {
  qvtest::ScopedFolderRoot root("deferredlog");
  const std::string path = qvtest::Join(root.root(), "log.txt");
  OpenLogFile(path.c_str());
  SetLogLevel(kLogMessage);
  const std::string line = "ERROR: Buffer size is not compatible with the Quillarvent engine.";
  auto count = [&] {
    int n = 0;
    for (const std::string& l : qvtest::ReadLines(path)) n += l == line;
    return n;
  };
  {
    EngineRig rig(44100, 512);
    rig.engine->SetDeferLogLines(true);
    EXPECT_FALSE(rig.engine->SetHostBlockSize(34, 0));
    EXPECT_FALSE(rig.engine->SetHostBlockSize(38, 0));
    EXPECT_TRUE(rig.engine->SetHostBlockSize(512, 0));
    EXPECT_EQ(count(), 0);
    rig.engine->WriteDeferredLog();
    EXPECT_EQ(count(), 2);
    // The first write emptied the queue, so a second adds nothing.
    rig.engine->WriteDeferredLog();
    EXPECT_EQ(count(), 2);
    rig.engine->SetDeferLogLines(false);
    // With deferral off the line is written during the call itself: 2 + 1 = 3.
    EXPECT_FALSE(rig.engine->SetHostBlockSize(34, 0));
    EXPECT_EQ(count(), 3);
  }
  SetLogLevel(kLogNothing);
  CloseLogFile();
}

}  // namespace
