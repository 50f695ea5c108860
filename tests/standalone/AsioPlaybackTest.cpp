// Playback on the test ASIO driver: the calls of the start and stop in order, the log, refused
// buffer sizes, unsupported sample types, the retry after a driver that cannot initialise, the
// error path of the render routine, the input channels handed to the driver, and starts and
// stops while the driver pulls blocks.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "PlaybackRig.h"
#include "params/LogFile.h"

using namespace qv;
using namespace qvtest;

namespace {

using Lines = std::vector<std::string>;

// What a default driver (2 inputs, 2 outputs, Int32LSB, preferred 256) records while the list is
// built.
const Lines kListingCalls = {
    "init null",        "getDriverVersion",  "getDriverName",     "canSampleRate 44100", "canSampleRate 48000",
    "canSampleRate 88200", "canSampleRate 96000", "getChannels",   "getChannelInfo 0 in", "getChannelInfo 1 in",
    "getChannelInfo 0 out", "getChannelInfo 1 out", "getBufferSize", "release"};

// The twelve calls of one clean start, in recorded order. Tests also use them by position: index 4
// is the sample rate, index 5 the buffer creation, and the last entry is the start itself, so a
// call added or moved here shifts those uses too. In "createBuffers 4 256" the 4 is two inputs
// plus two outputs and 256 is the driver's preferred size.
const Lines kStartCalls = {"init null",
                           "getDriverVersion",
                           "getDriverName",
                           "getBufferSize",
                           "setSampleRate 44100",
                           "createBuffers 4 256 in0 in1 out0 out1",
                           "asioMessage 1 -> 0",
                           "getChannelInfo 0 in",
                           "getChannelInfo 1 in",
                           "getChannelInfo 0 out",
                           "getChannelInfo 1 out",
                           "start"};

// The driver must be stopped before its buffers are disposed of, and it is released last.
const Lines kStopCalls = {"stop", "disposeBuffers", "release"};

// The first list is taken by value, so appending to it leaves constants such as kStartCalls
// unchanged.
Lines Concat(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class AsioPlaybackTest : public PlaybackTest {};

TEST_F(AsioPlaybackTest, StartAndStopCallTheDriverInOrder) {
  drivers_.Add(0, "Driver A", Config(0, "quiet=1"));
  Build();
  EXPECT_EQ(ReadRecord(RecordPath(0)), kListingCalls);
  // Drops the calls recorded while the list was built, so that the record begins with the start.
  ClearRecord(0);
  Choose("Driver A");
  ASSERT_TRUE(playback_->StartPlayback());
  EXPECT_TRUE(playback_->IsPlaying());
  EXPECT_TRUE(playback_->IsAsioMode());
  EXPECT_EQ(playback_->hostBlockSize, 256);
  EXPECT_EQ(playback_->timers, 1);
  EXPECT_EQ(playback_->timerPeriod, 50);
  EXPECT_EQ(playback_->hooks, 1);
  EXPECT_EQ(ReadRecord(RecordPath(0)), kStartCalls);
  ASSERT_TRUE(playback_->StopPlayback());
  EXPECT_FALSE(playback_->IsPlaying());
  EXPECT_EQ(playback_->timers, 0);
  EXPECT_EQ(playback_->hooks, 0);
  // The record has not been cleared since the start, so it holds both sequences one after the
  // other.
  EXPECT_EQ(ReadRecord(RecordPath(0)), Concat(kStartCalls, kStopCalls));
  // A second stop does nothing.
  ASSERT_TRUE(playback_->StopPlayback());
  // The unchanged record shows that the second stop reported success without calling the driver.
  EXPECT_EQ(ReadRecord(RecordPath(0)), Concat(kStartCalls, kStopCalls));
  EXPECT_TRUE(Boxes().empty());
}

// The whole log is compared, so a message that is added, reworded or moved fails this test. Three
// lines follow from the set-up: granularity=32 gives "ASIO Granularity = 32", type=17 gives "24
// bits LSB", and Build(48000) gives the sample rate line.
TEST_F(AsioPlaybackTest, LogNamesEveryStepWithNumbersOnTheirLines) {
  drivers_.Add(0, "Driver A", Config(0, "quiet=1\ntype=17\ngranularity=32"));
  Build(48000);
  Choose("Driver A");
  SetLogLevel(kLogMessage);
  SetLogDepthLimit(3);
  // Opened only after Build and Choose, so that the log covers just the start and the stop.
  OpenLogFile(Path("log.txt").c_str());
  ASSERT_TRUE(playback_->StartPlayback());
  playback_->StopPlayback();
  CloseLogFile();
  const Lines expected = {"Platform: Windows XP",
                          "P4 asm optimized routines are ON",
                          "StartPlayback : begin",
                          "loading ASIO driver : Driver A",
                          "ASIO Preferred buffer size = 256",
                          "ASIO Granularity = 32",
                          "Setting engine buffer size",
                          "Setting sample rate to 48000 Hz",
                          "Creating ASIO buffers",
                          "Getting ASIO Channel informations",
                          "24 bits LSB",
                          "Starting playback",
                          "Calling ASIOStart",
                          "ASIOStart returned SUCCESS",
                          "Installing keyboard hook procedure",
                          "Installing timer to run at every 1 sec",
                          "StartPlayback : end SUCCESS",
                          "StopPlayback : begin",
                          "Killing timer",
                          "Stopping playback",
                          "Unhook keyboard proc",
                          "Calling ASIOStop",
                          "Calling ASIODisposeBuffers",
                          "Calling ASIOExit",
                          "StopPlayback : end"};
  EXPECT_EQ(ReadRecord(Path("log.txt")), expected);
}

// Sizes the engine refuses (no internal block divides them) and the edges beside them.
TEST_F(AsioPlaybackTest, RefusedBufferSizeWarnsOpensThePanelAndFails) {
  struct Row {
    int32_t preferred;
    bool accepted;
  };
  // In these rows the accepted sizes are multiples of 4 and the refused ones are not. 36 and 100
  // are accepted although they are neither multiples of 16 nor named in the warning, so the values
  // listed in the warning are not the whole set the engine takes.
  const Row rows[] = {{34, false}, {36, true}, {15, false}, {16, true}, {2048, true}, {100, true}, {98, false}};
  drivers_.Add(0, "Driver A", Config(0, "quiet=1"));
  Build();
  Choose("Driver A");
  for (const Row& r : rows) {
    SCOPED_TRACE(r.preferred);
    Boxes().clear();
    // The new size takes effect without building the list again, because each start asks the
    // driver for its buffer size.
    drivers_.Configure(0, Config(0, "quiet=1\npreferred=" + std::to_string(r.preferred)));
    ClearRecord(0);
    EXPECT_EQ(playback_->StartPlayback(), r.accepted);
    EXPECT_EQ(playback_->IsPlaying(), r.accepted);
    const Lines record = ReadRecord(RecordPath(0));
    if (r.accepted) {
      EXPECT_TRUE(Boxes().empty());
      EXPECT_EQ(record.back(), "start");
      // The device has to be stopped before the next row reconfigures the same driver and starts
      // it again.
      playback_->StopPlayback();
      continue;
    }
    const std::string text = "The current ASIO device's hardware buffer size is set to " + std::to_string(r.preferred) +
                             " samples, which is not compatible with Quillarvent.\nPlease set the hardware buffer size "
                             "of your audio interface to a multiple of 16, or one of the following values and restart "
                             "Quillarvent:\n128, 220, 240, 256, 384, 440, 480, 512, 660, 720, 768, 880, 960, 1024";
    EXPECT_EQ(Boxes(), (std::vector<BoxRecord>{{false, text, "Quillarvent", kBoxOk | kBoxIconWarning}}));
    // A refused size ends the attempt before the sample rate is set or a buffer is created. There
    // is no release in the record, so the driver is still loaded when StartPlayback returns false.
    EXPECT_EQ(record, (Lines{"init null", "getDriverVersion", "getDriverName", "getBufferSize", "controlPanel"}));
    EXPECT_EQ(playback_->timers, 0);
  }
}

// An unsupported type does not fail the start: the box appears, playback runs and the engine
// renders, but nothing is converted into the driver's halves. They therefore still show the a5
// bytes they were filled with.
TEST_F(AsioPlaybackTest, FloatSampleTypeWarnsAndLeavesTheHalvesUntouched) {
  drivers_.Add(0, "Float Driver", Config(0, "type=19\npreferred=32"));
  Build();
  Choose("Float Driver");
  ASSERT_TRUE(playback_->StartPlayback());
  EXPECT_EQ(Boxes(), (std::vector<BoxRecord>{{true, "Unsupported ASIO channel type!", "QuillarventStandAlone", kBoxOk}}));
  playback_->OnComputerKeyboardKey(kMessageKeyDown, 'Z');
  ASSERT_GE(drivers_.Pull(0, 2), 2);
  EXPECT_EQ(playback_->GetPeakLevel(), 1.0f);  // the engine plays; nothing reaches the device
  std::string pattern5;
  // 32 samples of 4 bytes make 128 bytes, each written as the two digits "a5".
  for (int i = 0; i < 32 * 4; ++i) pattern5 += "a5";
  int blocks = 0;
  for (const std::string& line : ReadRecord(RecordPath(0))) {
    // The record also holds the calls of the start; only the block lines end in the sample bytes,
    // after their last space.
    if (line.rfind("block ", 0) != 0) continue;
    ++blocks;
    EXPECT_EQ(line.substr(line.rfind(' ') + 1), pattern5) << line.substr(0, 16);
    EXPECT_EQ(line.find("outputReady"), std::string::npos);
  }
  EXPECT_EQ(blocks, 4);  // two blocks, two outputs
  for (const std::string& line : ReadRecord(RecordPath(0))) EXPECT_NE(line, "outputReady");
}

// The same blocks in each integer format: the halves hold the converted samples and the driver
// hears outputReady after each block.
TEST_F(AsioPlaybackTest, IntegerSampleTypesReachTheHalves) {
  struct Row {
    int32_t type;
    const char* sample;  // the test voice's level 1.0, as the format writes it
  };
  // Level 1.0 comes out as a sixth of full scale: in 24 bits, 8388607 / 6 gives 1398101, which is
  // 0x155555. The 16-bit rows keep the upper two bytes, 0x1555, and the 32-bit rows add a zero
  // byte at the low end. Types 16 to 18 hold the same bytes as types 0 to 2 in reverse order.
  const Row rows[] = {{0, "1555"}, {1, "155555"}, {2, "15555500"}, {16, "5515"}, {17, "555515"}, {18, "00555515"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.type);
    ScopedTestDrivers drivers;
    drivers.Add(1, "Typed Driver", Config(1, "preferred=16\ntype=" + std::to_string(r.type)));
    Build();
    Choose("Typed Driver");
    ASSERT_TRUE(playback_->StartPlayback());
    playback_->OnComputerKeyboardKey(kMessageKeyDown, 'Z');
    // The note's first two blocks: the fade-in after the start, then the held level.
    ASSERT_GE(drivers.Pull(1, 2), 2);
    // Removes the start and the two earlier blocks, so the exact comparison below sees only a
    // block at the held level.
    ClearRecord(1);
    // Pull asks for further blocks but returns the total since the start, hence at least 3 after 2
    // and 1. The blocks alternate between the two halves beginning with 0, so this third one is in
    // half 0.
    ASSERT_GE(drivers.Pull(1, 1), 3);
    std::string expected;
    for (int i = 0; i < 16; ++i) expected += r.sample;
    EXPECT_EQ(ReadRecord(RecordPath(1)), (Lines{"bufferSwitch 0", "outputReady", "block 0 out0 " + expected,
                                                "block 0 out1 " + expected}));
    playback_->StopPlayback();
    // The player is a member of the fixture and would outlive this row's drivers, which go at the
    // end of the loop body, so it is destroyed first.
    playback_.reset();
  }
}

TEST_F(AsioPlaybackTest, DriverThatCannotInitialiseSendsTheUserToTheDialogUntilOneStarts) {
  drivers_.Add(0, "Broken Driver", Config(0, "quiet=1"));
  drivers_.Add(1, "Good Driver", Config(1, "quiet=1"));
  Build();
  io_->outputDevice = -1;
  const int32_t good = io_->SelectOutputDeviceByName("Good Driver");
  ASSERT_GE(good, 0);
  // It fails from now on, after the list was built.
  drivers_.Configure(0, Config(0, "quiet=1\nfail=init"));
  Choose("Broken Driver");
  ClearRecord(0);
  ClearRecord(1);
  // Plays the user in the dialog. The first two runs change nothing, so the broken driver is tried
  // again; the third picks the good driver along with a new rate and MIDI channel. All of this
  // happens inside the single StartPlayback call below.
  playback_->onDialog = [&] {
    if (playback_->dialogRuns < 3) return;
    io_->SelectOutputDeviceByName("Good Driver");
    io_->samplingRate = 48000;
    io_->midiChannel = 7;
  };
  ASSERT_TRUE(playback_->StartPlayback());
  const BoxRecord retry{false, "The selected ASIO device is not currently available. Please select another device",
                        "Quillarvent", kBoxOk};
  EXPECT_EQ(Boxes(), (std::vector<BoxRecord>{retry, retry, retry}));
  EXPECT_EQ(playback_->dialogRuns, 3);
  EXPECT_EQ(playback_->deviceTextUpdates, 3);
  // The choices were made in io_, so finding them in the running settings shows that they were
  // taken over before the start that succeeded.
  EXPECT_EQ(playback_->running.outputDevice, good);
  EXPECT_EQ(playback_->running.samplingRate, 48000);
  EXPECT_EQ(playback_->running.midiChannel, 7);
  // Three attempts on the broken driver, each released by the next load.
  Lines broken;
  for (int i = 0; i < 3; ++i)
    broken = Concat(broken, {"init null FAIL", "getErrorMessage", "release"});
  EXPECT_EQ(ReadRecord(RecordPath(0)), broken);
  Lines good48 = kStartCalls;
  // Index 4 is the setSampleRate entry; the rest of a start is the same at 48000 Hz.
  good48[4] = "setSampleRate 48000";
  EXPECT_EQ(ReadRecord(RecordPath(1)), good48);
  EXPECT_EQ(playback_->hooks, 1);
}

// A voice whose render throws once asked to.
class ThrowingFactory : public TestVoiceFactory {
 public:
  void RenderVoice(CMIDISynth* v) override {
    if (throwNow) throw std::runtime_error("render failed");
    TestVoiceFactory::RenderVoice(v);
  }
  // Atomic because the test's thread sets it while the driver's thread may be rendering.
  std::atomic<bool> throwNow{false};
};

TEST_F(AsioPlaybackTest, RenderThatThrowsMutesTheEngineAndRaisesTheErrorFlag) {
  ThrowingFactory factory;
  drivers_.Add(0, "Driver A", Config(0, "type=16\npreferred=16"));
  Build(44100, &factory);
  Choose("Driver A");
  ASSERT_TRUE(playback_->StartPlayback());
  playback_->OnComputerKeyboardKey(kMessageKeyDown, 'Z');
  ASSERT_GE(drivers_.Pull(0, 2), 2);  // past the fade-in of the first block
  EXPECT_EQ(playback_->GetPeakLevel(), 1.0f);
  EXPECT_FALSE(playback_->IsEngineMuted());
  factory.throwNow = true;
  // The block whose render throws still counts as the third, so the exception does not escape into
  // the driver.
  ASSERT_GE(drivers_.Pull(0, 1), 3);
  EXPECT_TRUE(playback_->IsEngineMuted());
  EXPECT_TRUE(playback_->IsErrorPending());
  // Silence from now on, delivered in the device's format; the render lock was released.
  ClearRecord(0);
  ASSERT_GE(drivers_.Pull(0, 1), 4);
  EXPECT_EQ(playback_->GetPeakLevel(), 0.0f);
  // 16 samples of 2 bytes, two hex digits each: 64 zeros. The block is the fourth since the start
  // and so lies in half 1.
  const std::string zeros(16 * 2 * 2, '0');
  EXPECT_EQ(ReadRecord(RecordPath(0)), (Lines{"bufferSwitch 1", "outputReady", "block 1 out0 " + zeros,
                                              "block 1 out1 " + zeros}));
  EXPECT_TRUE(playback_->StopPlayback());
  // A new start clears both flags.
  factory.throwNow = false;
  ASSERT_TRUE(playback_->StartPlayback());
  EXPECT_FALSE(playback_->IsEngineMuted());
  EXPECT_FALSE(playback_->IsErrorPending());
}

// The input pair around the chosen port: p and p + 1, or p - 1 and p for an odd p; channels the
// driver lacks are left out.
TEST_F(AsioPlaybackTest, InputChannelsStayWithinTheDriversCount) {
  struct Row {
    int32_t inputs;
    int32_t port;
    const char* buffers;
  };
  // With 3 inputs and port 2 the pair would be 2 and 3; input 3 does not exist, so only in2 is
  // passed and the count is 1 + 2 outputs = 3. With no inputs just the two outputs remain.
  const Row rows[] = {
      {2, 0, "createBuffers 4 256 in0 in1 out0 out1"}, {2, 1, "createBuffers 4 256 in0 in1 out0 out1"},
      {4, 2, "createBuffers 4 256 in2 in3 out0 out1"}, {4, 3, "createBuffers 4 256 in2 in3 out0 out1"},
      {3, 2, "createBuffers 3 256 in2 out0 out1"},     {1, 0, "createBuffers 3 256 in0 out0 out1"},
      {0, 0, "createBuffers 2 256 out0 out1"},         {6, 5, "createBuffers 4 256 in4 in5 out0 out1"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.inputs) + " inputs, port " + std::to_string(r.port));
    ScopedTestDrivers drivers;
    drivers.Add(2, "Inputs Driver", Config(2, "quiet=1\ninputs=" + std::to_string(r.inputs)));
    Build();
    Choose("Inputs Driver");
    // Set after Choose and directly in the running settings, which the start reads for its input
    // pair.
    playback_->running.inputPort = r.port;
    ClearRecord(2);
    ASSERT_TRUE(playback_->StartPlayback());
    const Lines record = ReadRecord(RecordPath(2));
    // Guards the index below: entry 5 is the createBuffers call, as in kStartCalls.
    ASSERT_GE(record.size(), 6u);
    EXPECT_EQ(record[5], r.buffers);
    EXPECT_EQ(record.back(), "start");
    playback_->StopPlayback();
    playback_.reset();
  }
}

// A step that fails before the start does not end the attempt at once. The steps between it and
// the driver's start are skipped, the start is still called, and its failure is what the user is
// told, with the same box for each row.
TEST_F(AsioPlaybackTest, FailingStepsEndAtTheFailedStart) {
  struct Row {
    const char* fail;
    Lines calls;
  };
  const Row rows[] = {
      {"getBufferSize", {"init null", "getDriverVersion", "getDriverName", "getBufferSize FAIL", "start FAIL"}},
      {"setSampleRate",
       {"init null", "getDriverVersion", "getDriverName", "getBufferSize", "setSampleRate 44100 FAIL", "start FAIL"}},
      {"createBuffers",
       {"init null", "getDriverVersion", "getDriverName", "getBufferSize", "setSampleRate 44100",
        "createBuffers 4 256 in0 in1 out0 out1 FAIL", "start FAIL"}},
      {"start", Concat(Lines(kStartCalls.begin(), kStartCalls.end() - 1), {"start FAIL"})},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.fail);
    ScopedTestDrivers drivers;
    drivers.Add(3, "Failing Driver", Config(3, "quiet=1"));
    Build();
    Choose("Failing Driver");
    // The failure is switched on only now because building the list calls getBufferSize too and
    // has to succeed for the driver to be chosen.
    drivers.Configure(3, Config(3, std::string("quiet=1\nfail=") + r.fail));
    ClearRecord(3);
    Boxes().clear();
    EXPECT_FALSE(playback_->StartPlayback());
    EXPECT_FALSE(playback_->IsPlaying());
    EXPECT_EQ(ReadRecord(RecordPath(3)), r.calls);
    EXPECT_EQ(Boxes(), (std::vector<BoxRecord>{{true, "The ASIO Driver failed to start", "Quillarvent",
                                                kBoxOk | kBoxIconError}}));
    EXPECT_EQ(playback_->timers, 0);
    // Both fixture members are dropped before this row's drivers go out of scope, and the next row
    // builds them anew.
    playback_.reset();
    io_.reset();
  }
}

// A failed start leaves its keyboard hook; the next start adds no second one.
TEST_F(AsioPlaybackTest, FailedStartAddsNoSecondKeyboardHook) {
  // This failure can be set from the beginning, since building the list never calls the driver's
  // start.
  drivers_.Add(0, "Driver A", Config(0, "quiet=1\nfail=start"));
  Build();
  Choose("Driver A");
  EXPECT_FALSE(playback_->StartPlayback());
  EXPECT_EQ(playback_->hooks, 1);
  EXPECT_FALSE(playback_->StartPlayback());
  EXPECT_EQ(playback_->hooks, 1);
  drivers_.Configure(0, Config(0, "quiet=1"));
  ASSERT_TRUE(playback_->StartPlayback());
  EXPECT_EQ(playback_->hooks, 1);
  playback_->StopPlayback();
  EXPECT_EQ(playback_->hooks, 0);
}

// A block that passed the playing check and then waited while the playback stopped must not
// render: the device is stopped after the flag is cleared, and the block checks the flag again.
TEST_F(AsioPlaybackTest, BlockWaitingWhileStoppingDoesNotRender) {
  drivers_.Add(0, "Driver A", Config(0, "type=16\npreferred=16"));
  Build();
  Choose("Driver A");
  ASSERT_TRUE(playback_->StartPlayback());
  ASSERT_GE(drivers_.Pull(0, 1), 1);
  // The baseline for the check after the stop. This first block used half 0, so the one that will
  // wait belongs to half 1.
  const int64_t rendered = playback_->GetBlocksRendered();
  ClearRecord(0);
  std::thread stopper;
  {
    // Holding the MIDI lock parks the next block between its first check of the playing flag and
    // its rendering.
    std::lock_guard<CWaitCountingLock> hold(playback_->GetMidiLock());
    // This call has to return without waiting for the block, which cannot finish while this thread
    // holds the lock.
    drivers_.Pull(0, 1, 0);
    WaitUntil("the block waiting for the MIDI lock", [&] { return playback_->GetMidiLock().GetWaiting() == 1; });
    // The stop begins only once the block is known to be waiting, and on its own thread, because
    // this one must keep the lock until the flag is cleared. Releasing it earlier would let the
    // block render legitimately.
    stopper = std::thread([&] { playback_->StopPlayback(); });
    WaitUntil("the playing flag cleared", [&] { return !playback_->IsPlaying(); });
  }
  {
    // If the stop and the waiting block held each other up, the join would never return; the
    // watchdog bounds that wait.
    Watchdog w("StopPlayback while a block waited", 120);
    stopper.join();
  }
  EXPECT_EQ(playback_->GetBlocksRendered(), rendered);
  // The waiting block wrote nothing into its halves and told the driver nothing.
  std::string pattern;
  // 16 samples of 2 bytes give 32 fill bytes.
  for (int i = 0; i < 32; ++i) pattern += "a5";
  int blocks = 0;
  for (const std::string& line : ReadRecord(RecordPath(0))) {
    EXPECT_NE(line, "outputReady");
    if (line.rfind("block 1 out", 0) != 0) continue;
    ++blocks;
    EXPECT_EQ(line.substr(line.rfind(' ') + 1), pattern);
  }
  // One line for each output; without this count the loop would also pass if the block had never
  // been recorded.
  EXPECT_EQ(blocks, 2);
}

TEST_F(AsioPlaybackTest, StartAndStopFiftyTimesWhileTheDriverPulls) {
  drivers_.Add(0, "Driver A", Config(0, "quiet=1\nblocks=endless\npreferred=64\ntype=18"));
  Build();
  Choose("Driver A");
  Watchdog w("start and stop while the driver pulls", 300);
  // The odd rounds wait for a threshold that grows by 3 each time: i = 1 waits for 3 rendered
  // blocks, i = 3 for 6, i = 49 for 75. The even rounds stop without waiting, which puts the stop
  // close to the driver's first blocks.
  for (int i = 0; i < 50; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(playback_->StartPlayback());
    playback_->OnComputerKeyboardKey(kMessageKeyDown, 'Z');
    // Every other round stops at once, the others after some blocks.
    if (i % 2 == 1) WaitUntil("blocks while playing", [&] { return playback_->GetBlocksRendered() >= 3 * (i / 2 + 1); });
    ASSERT_TRUE(playback_->StopPlayback());
    // Read right after the stop and compared again below: no block may be rendered once
    // StopPlayback has returned.
    const int64_t after = playback_->GetBlocksRendered();
    EXPECT_EQ(drivers_.BlocksPulled(0), -1);  // the driver's thread has ended
    EXPECT_EQ(playback_->GetBlocksRendered(), after);
    // Lets the key go, so that the next round's key-down is a fresh press.
    playback_->OnComputerKeyboardKey(kMessageKeyUp, 'Z');
  }
  // Fifty rounds must leave nothing behind: each hook and timer installed by a start was removed
  // by its stop.
  EXPECT_EQ(playback_->hooks, 0);
  EXPECT_EQ(playback_->timers, 0);
}

}  // namespace
