// A playback for tests: the engine with test voices, the I/O setup state listing the test ASIO
// drivers, the main window's seams recorded (message boxes, the I/O setup dialog, the status
// timer, the keyboard hook) and the default keyboard-shortcut table (program changes 1..20).
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../engine/synth/EngineTestVoice.h"
#include "TestDrivers.h"
#include "params/LogFile.h"
#include "standalone/ComputerKeyboard.h"
#include "standalone/IOSetupModel.h"
#include "standalone/StandAlonePlatform.h"
#include "standalone/StandAlonePlayback.h"
#include "support/TestSupport.h"

namespace qvtest {

struct BoxRecord {
  bool owned;
  std::string text;
  std::string caption;
  uint32_t type;
  bool operator==(const BoxRecord& o) const {
    return owned == o.owned && text == o.text && caption == o.caption && type == o.type;
  }
};
inline std::ostream& operator<<(std::ostream& os, const BoxRecord& b) {
  return os << "{" << (b.owned ? "owned" : "no owner") << ", \"" << b.text << "\", \"" << b.caption << "\", " << b.type
            << "}";
}

inline std::vector<BoxRecord>& Boxes() {
  static std::vector<BoxRecord> boxes;
  return boxes;
}

// The MIDI device list and input calls, recorded (wine offers no MIDI device here).
class CFakeMidiDevices : public qv::CMidiDevices {
 public:
  int32_t GetInputCount() override { return 2; }
  bool GetInputName(int32_t d, char* name, int32_t size) override {
    if (d < 0 || d > 1) return false;
    std::snprintf(name, size_t(size), "%s", d == 0 ? "Keys In" : "Pads In");
    return true;
  }
  int32_t GetOutputCount() override { return 1; }
  bool GetOutputName(int32_t d, char* name, int32_t size) override {
    if (d != 0) return false;
    std::snprintf(name, size_t(size), "Synth Out");
    return true;
  }
  bool OpenInput(int32_t device) override {
    calls.push_back("open " + std::to_string(device));
    // A driver that takes its time to open (some take hundreds of milliseconds).
    if (openDelayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(openDelayMs));
    return true;
  }
  void StartInput() override { calls.push_back("start"); }
  void StopInput() override { calls.push_back("stop"); }
  void CloseInput() override { calls.push_back("close"); }
  std::vector<std::string> calls;
  int openDelayMs = 0;
};

inline void* const kMainWindow = reinterpret_cast<void*>(intptr_t(0x1234));

inline int32_t RecordBox(void* owner, const char* text, const char* caption, uint32_t type) {
  Boxes().push_back(BoxRecord{owner == kMainWindow, text ? text : "", caption ? caption : "", type});
  return qv::kBoxAnswerOk;
}

class CTestPlayback : public qv::CStandAlonePlayback {
 public:
  ~CTestPlayback() override { StopPlayback(); }

  void* GetMainWindowHandle() override { return kMainWindow; }
  void RunIoSetupDialog() override {
    ++dialogRuns;
    if (onDialog) onDialog();
  }
  void SetStatusBarDeviceTexts() override { ++deviceTextUpdates; }
  bool InstallStatusTimer(int32_t periodMs) override {
    timerPeriod = periodMs;
    ++timers;
    return true;
  }
  void KillStatusTimer() override { --timers; }
  bool InstallKeyboardHook() override {
    ++hooks;
    return true;
  }
  void RemoveKeyboardHook() override { --hooks; }

  using qv::CStandAlonePlayback::GetBlocksRendered;
  using qv::CStandAlonePlayback::GetEventCount;
  using qv::CStandAlonePlayback::GetEventList;
  using qv::CStandAlonePlayback::GetMidiLock;
  using qv::CStandAlonePlayback::GetRenderLock;
  using qv::CStandAlonePlayback::GetWaveFileWriter;
  using qv::CStandAlonePlayback::GetWaveOutDevice;

  std::function<void()> onDialog;
  int dialogRuns = 0;
  int deviceTextUpdates = 0;
  int timerPeriod = 0;
  int timers = 0;
  int hooks = 0;
};

// Aborts the test program when a step deadlocks, naming it (a deadlock would otherwise only end
// at the test's time limit).
class Watchdog {
 public:
  Watchdog(const char* what, int seconds) : what_(what) {
    thread_ = std::thread([this, seconds] {
      std::unique_lock<std::mutex> lock(mutex_);
      // Woken as soon as the step is done: a watched step costs no more than itself.
      if (!ended_.wait_for(lock, std::chrono::seconds(seconds), [this] { return done_; })) {
        std::fprintf(stderr, "deadlock: %s\n", what_);
        std::fflush(stderr);
        std::abort();
      }
    });
  }
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    ended_.notify_one();
    thread_.join();
  }

 private:
  const char* what_;
  std::mutex mutex_;
  std::condition_variable ended_;
  bool done_ = false;
  std::thread thread_;
};

// Waits (bounded by a watchdog) until condition holds. Each condition is a state that stays once
// reached, so the wait sleeps between checks instead of spinning a core the threads it waits for
// need.
template <class F>
void WaitUntil(const char* what, F condition) {
  Watchdog w(what, 120);
  while (!condition()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

class PlaybackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTempDir("playback");
    Boxes().clear();
    qv::SetMessageBoxFunction(RecordBox);
    qv::KeyboardTransposition = 0;
    qv::RightShiftFlag = false;
    for (int i = 0; i < qv::kShortcutRows; ++i) rows_[i] = qv::KeyboardShortcutRow{12, uint8_t(i + 1), 0, 0};
  }
  void TearDown() override {
    playback_.reset();
    io_.reset();
    rig_.reset();
    qv::SetMessageBoxFunction(nullptr);
    qv::SetMidiDevices(nullptr);
    qv::CloseLogFile();
    qv::SetLogLevel(qv::kLogNothing);
    qv::KeyboardTransposition = 0;
    qv::RightShiftFlag = false;
  }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  std::string RecordPath(int slot) const { return Path("driver" + std::to_string(slot) + ".txt"); }
  // A driver's configuration with its record file.
  std::string Config(int slot, const std::string& extra = "") const {
    return "log=" + RecordPath(slot) + "\n" + extra;
  }

  // The engine, the I/O setup state (its device list built now, after the drivers were added)
  // and the playback on both. The voices sound at kUnitLevel and the chain passes the mix
  // through, so a held note plays exactly 1 from the block after its first.
  void Build(int32_t rate = 44100, TestVoiceFactory* factory = nullptr) {
    rig_.reset(new EngineRig(rate, 512));
    TestVoiceFactory* voices = factory ? factory : &rig_->factory;
    voices->level = kUnitLevel;
    rig_->engine.reset(new qv::CSynthEngine);
    rig_->engine->SetVoiceFactory(voices);
    rig_->engine->BuildParts(rate, nullptr, 0);
    rig_->engine->Reset();
    PassMixThrough(rig_->engine.get());
    AttachPlayback(rate);
  }
  // The same with the engine's own voices and every parameter at its default: what a user hears.
  void BuildWithEngineVoices(int32_t rate = 44100) {
    rig_.reset(new EngineRig(rate, 512, 2, 0, false));
    AttachPlayback(rate);
  }
  void AttachPlayback(int32_t rate) {
    io_.reset(new qv::CIOSetupModel);
    io_->BuildDeviceList();
    playback_.reset(new CTestPlayback);
    playback_->Attach(rig_->engine.get(), io_.get(), rows_);
    playback_->running.samplingRate = rate;
  }
  // Chooses the output device of that name (it must be listed).
  void Choose(const char* device) {
    const int32_t before = io_->outputDevice;
    io_->outputDevice = -1;
    const int32_t position = io_->SelectOutputDeviceByName(device);
    ASSERT_GE(position, 0) << device << " not listed";
    playback_->running.outputDevice = position;
    io_->outputDevice = position >= 0 ? position : before;
  }
  // The record file from now on holds only what follows.
  void ClearRecord(int slot) { WriteFileBytes(RecordPath(slot), ""); }

  std::string dir_;
  ScopedTestDrivers drivers_;
  std::unique_ptr<EngineRig> rig_;
  std::unique_ptr<qv::CIOSetupModel> io_;
  std::unique_ptr<CTestPlayback> playback_;
  qv::KeyboardShortcutRow rows_[qv::kShortcutRows];
};

}  // namespace qvtest
