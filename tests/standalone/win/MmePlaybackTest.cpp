// Playback on wine's waveOut (the ALSA null device, which runs faster than real time): blocks are
// counted, never timed.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "../PlaybackRig.h"

using namespace qv;
using namespace qvtest;

namespace {

class MmePlaybackTest : public PlaybackTest {
 protected:
  void SetUp() override {
    PlaybackTest::SetUp();
    Build();
    if (io_->GetDeviceCount() == 0 || io_->GetDevice(0)->kind != kDeviceKindMme) GTEST_SKIP() << "no waveOut device";
    playback_->running.outputDevice = 0;
    playback_->running.mmeBlockSize = 512;
  }
  int32_t Queued() {
    std::lock_guard<CWaitCountingLock> g(playback_->GetRenderLock());
    return playback_->GetWaveOutDevice().GetQueuedCount();
  }
  void WaitForBlocks(int64_t n) {
    WaitUntil("MME blocks", [&] { return playback_->GetBlocksRendered() >= n; });
  }
};

TEST_F(MmePlaybackTest, DeviceEntryOffersOneInputAndTwoOutputs) {
  const OutputDeviceEntry* e = io_->GetDevice(0);
  EXPECT_EQ(e->deviceId, 0);
  EXPECT_EQ(e->inputCount, 1);
  EXPECT_STREQ(e->inputNames[0], "No Input");
  EXPECT_EQ(e->outputCount, 2);
  EXPECT_STREQ(e->outputNames[0], "Output 1");
  EXPECT_STREQ(e->outputNames[1], "Output 2");
  EXPECT_EQ(e->rateFlags[2], e->rateFlags[3]);
}

// Buffers queued at any time: count - 2, and one with two buffers, so that sound flows.
TEST_F(MmePlaybackTest, QueuedBuffersStayConstantWhileBlocksFlow) {
  struct Row {
    int32_t buffers;
    int32_t queued;
  };
  for (const Row& r : {Row{8, 6}, Row{2, 1}, Row{3, 1}, Row{16, 14}}) {
    SCOPED_TRACE(r.buffers);
    playback_->running.mmeBufferCount = r.buffers;
    const int64_t before = playback_->GetBlocksRendered();
    ASSERT_TRUE(playback_->StartPlayback());
    EXPECT_FALSE(playback_->IsAsioMode());
    EXPECT_EQ(playback_->hostBlockSize, 512);
    for (int k = 1; k <= 4; ++k) {
      WaitForBlocks(before + 8 * k);
      EXPECT_EQ(Queued(), r.queued);
    }
    ASSERT_TRUE(playback_->StopPlayback());
    EXPECT_FALSE(playback_->GetWaveOutDevice().IsOpen());
    EXPECT_TRUE(playback_->GetWaveOutDevice().ClosedCleanly()) << "a queued buffer was not given back";
  }
}

// A MIDI input that takes 300 ms to open: every buffer the device gives back meanwhile is rendered
// and queued again once the start has finished, so sound keeps flowing (a buffer dropped then would
// leave the ring for good: silence until the next start).
TEST_F(MmePlaybackTest, SlowMidiOpenKeepsBlocksFlowing) {
  CFakeMidiDevices midi;
  midi.openDelayMs = 300;
  SetMidiDevices(&midi);
  playback_->running.midiInput = 1;
  playback_->running.midiChannel = 1;
  for (int32_t buffers : {3, 8}) {
    SCOPED_TRACE(buffers);
    playback_->running.mmeBufferCount = buffers;
    ASSERT_TRUE(playback_->StartPlayback());
    EXPECT_EQ(midi.calls.back(), "start");
    const int64_t before = playback_->GetBlocksRendered();
    // 64 blocks are 0.74 s of sound, however long a loaded machine takes to play them.
    qvtest::WaitUntil([&] { return playback_->GetBlocksRendered() >= before + 64; });
    EXPECT_GE(playback_->GetBlocksRendered(), before + 64) << "blocks stopped flowing";
    EXPECT_EQ(Queued(), buffers - 2);
    ASSERT_TRUE(playback_->StopPlayback());
    EXPECT_TRUE(playback_->GetWaveOutDevice().ClosedCleanly());
  }
}

TEST_F(MmePlaybackTest, KeyboardNoteReachesTheDeviceBlocks) {
  ASSERT_TRUE(playback_->StartPlayback());
  WaitForBlocks(2);
  playback_->OnComputerKeyboardKey(kMessageKeyDown, 'X');
  WaitUntil("the note sounding", [&] { return playback_->GetPeakLevel() == 1.0f; });
  EXPECT_EQ(rig_->ActiveNotes(), std::vector<int>{50});
  ASSERT_TRUE(playback_->StopPlayback());
}

TEST_F(MmePlaybackTest, BlockWaitingWhileStoppingDoesNotRender) {
  ASSERT_TRUE(playback_->StartPlayback());
  WaitForBlocks(3);
  std::thread stopper;
  int64_t rendered = 0;
  {
    std::lock_guard<CWaitCountingLock> hold(playback_->GetMidiLock());
    WaitUntil("a block waiting for the MIDI lock", [&] { return playback_->GetMidiLock().GetWaiting() == 1; });
    rendered = playback_->GetBlocksRendered();
    stopper = std::thread([&] { playback_->StopPlayback(); });
    WaitUntil("the playing flag cleared", [&] { return !playback_->IsPlaying(); });
  }
  {
    Watchdog w("StopPlayback while a block waited", 120);
    stopper.join();
  }
  EXPECT_EQ(playback_->GetBlocksRendered(), rendered);
  EXPECT_TRUE(playback_->GetWaveOutDevice().ClosedCleanly());
}

TEST_F(MmePlaybackTest, StartAndStopFiftyTimes) {
  playback_->running.mmeBlockSize = 128;
  Watchdog w("MME start and stop", 300);
  for (int i = 0; i < 50; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(playback_->StartPlayback());
    if (i % 2) WaitForBlocks(playback_->GetBlocksRendered() + 2);
    ASSERT_TRUE(playback_->StopPlayback());
    EXPECT_TRUE(playback_->GetWaveOutDevice().ClosedCleanly());
  }
}

TEST_F(MmePlaybackTest, DeviceThatCannotOpenFailsWithoutMessage) {
  playback_->running.outputDevice = 40;
  EXPECT_FALSE(playback_->StartPlayback());
  EXPECT_FALSE(playback_->IsPlaying());
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(playback_->timers, 0);
  EXPECT_TRUE(playback_->StopPlayback());
}

}  // namespace
