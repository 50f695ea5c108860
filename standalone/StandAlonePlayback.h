// The standalone's sound path: it plays the program's one engine through an MME device (winmm
// waveOut) or an ASIO driver, feeds it the MIDI messages of the winmm MIDI input or the computer
// keyboard, and records what it plays to a WAV file.
//
// The main window derives from this class and fills its seams (message box owner and caption,
// the I/O setup dialog's modal run, the status bar's device texts, the status timer); the class
// works without them, so tests drive it alone.
//
// A derived class that overrides the seams stops playback in its own destructor, while its
// overrides still exist.
//
// Threads and locks:
// - UI thread: StartPlayback, StopPlayback, the keyboard hook (OnComputerKeyboardKey), the
//   recording and program-change requests.
// - Device thread: RenderBlock, from WaveOutProc (winmm's callback thread) or from the ASIO
//   driver's buffer switch (OnAsioBufferSwitch, which alone catches exceptions of the render
//   routine: it then mutes the engine and raises the error flag the status timer reports).
// - MIDI-in thread: MidiInProc appends to the queues.
// - The MIDI lock guards the queue banks (appends and the render routine's swap); the render lock
//   guards the engine call, conversion, the recording's hand-over and delivery. The render routine
//   takes the MIDI lock and releases it before it takes the render lock; nothing holds both.
// - The render routine reads the playing flag only under the render lock: a device block that
//   comes while a start is still under way waits for it and is rendered, never dropped (an MME
//   buffer dropped then would leave the ring for good). StartPlayback holds the lock only to
//   prime the buffers and set the flag; slow steps (the MIDI input's open) come before.
// - StopPlayback clears the playing flag under the render lock and only then stops and closes the
//   device, which waits for its callback thread: a block that waited for the lock sees the flag
//   and returns without touching the buffers that are about to be freed.
// - Recording: the render routine copies each block into a lock-free ring (a full ring drops the
//   block and counts it); the UI thread (the status timer, ServiceRecording) writes the file and
//   closes it. No file call runs on the device's thread.
#pragma once
#include <atomic>
#include <cstdint>

#include "asio/Asio.h"
#include "params/ParamTypes.h"
#include "standalone/ComputerKeyboard.h"
#include "standalone/MidiQueues.h"
#include "standalone/RecordingRing.h"
#include "standalone/SampleConverters.h"
#include "standalone/StandAlonePlatform.h"
#include "standalone/WaitCountingLock.h"
#include "standalone/WaveFileWriter.h"
#include "standalone/WaveOutDevice.h"

namespace qv {

class CSynthEngine;
class CIOSetupModel;

// The running device choices (settings loader and I/O setup dialog write them while stopped).
struct PlaybackChoices {
  int32_t midiInput = 0;  // 0 the computer keyboard; n MIDI input device n - 1
  int16_t midiChannel = 1;  // 1..16: the queue played while a MIDI input device is open
  int32_t outputDevice = 0;  // position in the I/O setup dialog's output device list
  int32_t samplingRate = 44100;
  int32_t inputPort = 0;  // ASIO: position of the input channel
  int32_t leftOutput = 0, rightOutput = 1;  // ASIO: positions of the output channels
  int32_t mmeBlockSize = 512;  // samples per MME buffer
  int32_t mmeBufferCount = 8;
  int32_t guiRefreshInterval = 50;  // ms
  int32_t mouseXController = 29, mouseYController = 30;
};

constexpr int32_t kRenderEventCapacity = kMidiQueueCapacity + 1;  // a queue and a program change

class CStandAlonePlayback {
 public:
  // Becomes the process-wide playback the device, MIDI and hook callbacks reach.
  CStandAlonePlayback();
  virtual ~CStandAlonePlayback();
  CStandAlonePlayback(const CStandAlonePlayback&) = delete;
  CStandAlonePlayback& operator=(const CStandAlonePlayback&) = delete;

  // Set-up: the engine (built, sample rate set), the I/O setup dialog's state and the
  // keyboard-shortcut rows (20) the function keys send. None is owned.
  void Attach(CSynthEngine* engine, CIOSetupModel* ioSetup, const KeyboardShortcutRow* shortcutRows);

  // ---- UI thread ----
  // Opens the chosen device with the running choices, the MIDI input, the keyboard hook and the
  // status timer; true when the device runs.
  bool StartPlayback();
  // The reverse; nothing when not playing. Always true.
  bool StopPlayback();
  // The I/O setup dialog's choices into the running ones (the sampling rate only when asked).
  void CopyIoSetupChoices(bool withRate);
  // The mouse hook follows the I/O setup dialog's mouse-as-controller choice.
  void SyncMouseHook();
  // Installs the mouse hook when on and none is installed, removes it when off and one is.
  static void FollowMouseChoice(bool on);
  // The keyboard hook's message (WM_KEYDOWN, WM_KEYUP, ...) and virtual-key code.
  void OnComputerKeyboardKey(uintptr_t message, uint32_t vk);
  // The program combo: the next block starts with a program change to program on channel 1.
  void RequestProgramChange(int16_t program);
  // "Rec" ticked: opens the file at the running rate; true when recording. A file still open
  // from an earlier recording is finished first.
  bool StartRecording(const char* fileName);
  // "Rec" cleared: the recording ends after the next block (at once when nothing plays).
  void RequestRecordingStop();
  // The status timer's part of recording: writes the blocks the device handed over and closes the
  // file once the recording has ended.
  void ServiceRecording();
  // Blocks of the current (or last) recording the device could not hand over (a full ring).
  int64_t GetDroppedRecordingBlocks() const { return droppedBlocks_.load(std::memory_order_relaxed); }
  // Bytes the ring between the device and the file holds; 0: four seconds at the running rate.
  // Read when a recording starts.
  int32_t recordingBufferBytes = 0;
  // The unexpected-error path: silence from now on.
  void MuteEngine() { engineMuted_.store(true, std::memory_order_relaxed); }
  // An exception caught on the device's thread: muted, and the status timer's next tick runs
  // the main window's unexpected-error path.
  void ReportAudioThreadError();

  // ---- device threads ----
  void RenderBlock();
  void OnAsioBufferSwitch(int32_t index, asio::ASIOBool directProcess);

  // ---- read by the status display (any thread, no lock) ----
  bool IsPlaying() const { return playing_.load(std::memory_order_acquire); }
  bool IsAsioMode() const { return asioMode_; }
  bool IsRecording() const { return recording_.load(std::memory_order_acquire); }
  bool IsEngineMuted() const { return engineMuted_.load(std::memory_order_relaxed); }
  bool IsErrorPending() const { return errorPending_.load(std::memory_order_relaxed); }
  double GetCpuLoad() const { return cpuLoad_.load(std::memory_order_relaxed); }
  float GetPeakLevel() const { return peakLevel_.load(std::memory_order_relaxed); }
  double GetBlocksPerSecond() const { return blocksPerSecond_; }

  PlaybackChoices running;
  // Samples per device block: the ASIO driver's preferred size or the MME block size.
  int32_t hostBlockSize = 512;
  // Set by a block in which MIDI controllers moved linked parameters; cleared by StartPlayback.
  std::atomic<bool> editorRefresh{false};
  int32_t statusHistoryIndex = 0;  // the status display's; StartPlayback sets it to 0

 protected:
  // ---- seams the main window fills (UI thread) ----
  // Owner of the boxes the Parts give the main window as owner; null here.
  virtual void* GetMainWindowHandle() { return nullptr; }
  // Caption of those boxes: the application's name.
  virtual const char* GetApplicationName() const { return "QuillarventStandAlone"; }
  // Runs the I/O setup dialog modally (its fields are then copied by the caller).
  virtual void RunIoSetupDialog() {}
  virtual void SetStatusBarDeviceTexts() {}
  // Window timer 1 of the main window with GuiTimerProc; true when it runs.
  virtual bool InstallStatusTimer(int32_t /*periodMs*/) { return false; }
  virtual void KillStatusTimer() {}
  virtual bool InstallKeyboardHook() { return PlatformInstallKeyboardHook(); }
  virtual void RemoveKeyboardHook() { PlatformRemoveKeyboardHook(); }

  // What the render routine handed the engine in its last block (tests read it).
  const MidiEventRecord* GetEventList() const { return events_; }
  int32_t GetEventCount() const { return eventCount_; }
  CWaitCountingLock& GetRenderLock() { return renderLock_; }
  CWaitCountingLock& GetMidiLock() { return queues_.lock; }
  CWaveOutDevice& GetWaveOutDevice() { return waveOut_; }
  CWaveFileWriter& GetWaveFileWriter() { return writer_; }
  int64_t GetBlocksRendered() const { return blocksRendered_.load(std::memory_order_relaxed); }

 private:
  enum class AsioOpen { kOpened, kSkipped, kRetry, kRefused };
  AsioOpen OpenAsioDevice();
  void ShowStartError(const char* text);
  void FreeBlocks();
  void BuildEventList(const MidiChannelQueue& queue);
  void Deliver();
  // Device thread: hands the output block to the recording; ends it at a stop request or before
  // the file's size limit.
  void RecordBlock(int32_t frames);
  void EndRecordingOnDevice();
  // UI thread, while the device hands nothing over: writes what is left and closes the file.
  void FinishRecording();
  void WriteRecordedBlocks();

  CSynthEngine* engine_ = nullptr;
  CIOSetupModel* ioSetup_ = nullptr;
  const KeyboardShortcutRow* shortcutRows_ = nullptr;

  std::atomic<bool> playing_{false};
  bool asioMode_ = false;
  std::atomic<bool> engineMuted_{false};
  std::atomic<bool> errorPending_{false};
  std::atomic<bool> programChangePending_{false};
  std::atomic<int16_t> pendingProgram_{-1};
  double blocksPerSecond_ = 0.0;
  double counterFrequency_ = 1.0;
  std::atomic<double> cpuLoad_{0.0};
  std::atomic<float> peakLevel_{0.0f};
  std::atomic<int64_t> blocksRendered_{0};

  float* left_ = nullptr;
  float* right_ = nullptr;
  void* leftRaw_ = nullptr;
  void* rightRaw_ = nullptr;
  int16_t* outputBlock_ = nullptr;  // MME: the device buffer to fill next
  int16_t* asioOutputBlock_ = nullptr;  // ASIO: owned

  // ASIO: the buffer table handed to the driver (the inputs that exist, then left and right
  // output) and the halves the current switch selected.
  asio::ASIOBufferInfo asioBuffers_[4] = {};
  int32_t asioBufferCount_ = 0;
  int32_t asioOutputSlot_ = 0;
  void* currentOutput_[2] = {};
  OutputConverter converter_ = nullptr;

  CWaveOutDevice waveOut_;
  CMidiQueues queues_;
  CComputerKeyboard keyboard_;
  CWaitCountingLock renderLock_;
  MidiEventRecord events_[kRenderEventCapacity] = {};
  int32_t eventCount_ = 0;

  bool keyboardHookInstalled_ = false;
  bool midiInputOpen_ = false;
  bool timerRunning_ = false;

  CWaveFileWriter writer_;
  CRecordingRing recordingRing_;
  // Set by the UI thread under the render lock; cleared by the device (stop request, size limit)
  // or by the UI thread under the render lock.
  std::atomic<bool> recording_{false};
  std::atomic<bool> recordingStopRequested_{false};
  // The device ended the recording: the UI thread closes the file.
  std::atomic<bool> recordingEnded_{false};
  std::atomic<int64_t> droppedBlocks_{0};
  // Device thread, while recording: data bytes handed over, and the file's size limit.
  int64_t recordedBytes_ = 0;
  int64_t recordingByteLimit_ = 0;

  friend void QV_STDCALL MidiInProc(void*, uint32_t, uintptr_t, uintptr_t, uintptr_t);
};

// The process-wide playback (set by the constructor, cleared by the destructor).
extern CStandAlonePlayback* ActivePlayback;

// winmm MIDI-in callback (CALLBACK_FUNCTION, instance 0): MIM_DATA messages other than system
// and real-time messages go to their channel's queue.
constexpr uint32_t kMidiInData = 0x3C3;  // MIM_DATA
void QV_STDCALL MidiInProc(void* device, uint32_t message, uintptr_t instance, uintptr_t param1, uintptr_t param2);
// winmm waveOut callback: WOM_DONE renders the next block of the playback given as instance.
void QV_STDCALL WaveOutProc(void* device, uint32_t message, uintptr_t instance, uintptr_t param1, uintptr_t param2);
// ASIO callbacks handed to ASIOCreateBuffers.
void AsioBufferSwitch(int32_t index, asio::ASIOBool directProcess);
void AsioSampleRateDidChange(asio::ASIOSampleRate rate);
int32_t AsioMessage(int32_t selector, int32_t value, void* message, double* opt);
asio::ASIOTime* AsioBufferSwitchTimeInfo(asio::ASIOTime* params, int32_t index, asio::ASIOBool directProcess);

}  // namespace qv
