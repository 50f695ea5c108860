#include "standalone/StandAlonePlayback.h"

#include <climits>
#include <cstring>
#include <exception>
#include <string>

#include "core/DspPrimitives.h"
#include "params/LogFile.h"
#include "params/MouseHook.h"
#include "params/ProcessValues.h"
#include "standalone/IOSetupModel.h"
#include "synth/SynthEngine.h"

namespace qv {

CStandAlonePlayback* ActivePlayback = nullptr;

namespace {
void Log(const char* line) { WriteLogLine(line, kLogMessage); }

// A label and a number on one line, then the rest of the line.
void LogNumber(const char* label, int32_t value, const char* rest = "") {
  WriteLogText(label, kLogMessage);
  WriteLogInt(value, kLogMessage);
  if (*rest) WriteLogLine(rest, kLogMessage);
  else WriteLogText("\n", kLogMessage);
}

asio::ASIOCallbacks asioCallbacks = {AsioBufferSwitch, AsioSampleRateDidChange, AsioMessage, AsioBufferSwitchTimeInfo};

constexpr char kCaption[] = "Quillarvent";
}  // namespace

CStandAlonePlayback::CStandAlonePlayback() { ActivePlayback = this; }

CStandAlonePlayback::~CStandAlonePlayback() {
  StopPlayback();
  if (keyboardHookInstalled_) RemoveKeyboardHook();
  FinishRecording();
  FreeBlocks();
  if (ActivePlayback == this) ActivePlayback = nullptr;
}

void CStandAlonePlayback::Attach(CSynthEngine* engine, CIOSetupModel* ioSetup, const KeyboardShortcutRow* shortcutRows) {
  engine_ = engine;
  ioSetup_ = ioSetup;
  shortcutRows_ = shortcutRows;
}

void CStandAlonePlayback::CopyIoSetupChoices(bool withRate) {
  if (!ioSetup_) return;
  const CIOSetupModel& d = *ioSetup_;
  running.midiChannel = int16_t(d.midiChannel);
  running.mouseXController = d.mouseXController;
  running.mouseYController = d.mouseYController;
  running.inputPort = d.inputChannel;
  running.leftOutput = d.leftOutput;
  running.rightOutput = d.rightOutput;
  if (withRate) running.samplingRate = d.samplingRate;
  running.midiInput = d.midiInput;
  running.outputDevice = d.outputDevice;
}

void CStandAlonePlayback::SyncMouseHook() {
  if (ioSetup_) FollowMouseChoice(ioSetup_->mouseAsController);
}

void CStandAlonePlayback::FollowMouseChoice(bool on) {
  const bool installed = MouseHookInstalled.load(std::memory_order_relaxed);
  if (on && !installed) InstallMouseHook();
  else if (!on && installed) RemoveMouseHook();
}

void CStandAlonePlayback::FreeBlocks() {
  FreeAligned(leftRaw_);
  FreeAligned(rightRaw_);
  leftRaw_ = rightRaw_ = nullptr;
  left_ = right_ = nullptr;
  delete[] asioOutputBlock_;
  asioOutputBlock_ = nullptr;
  outputBlock_ = nullptr;
}

// ASIO steps of the start: the driver, its buffer size, the rate, the buffers and the output
// converter. kSkipped: a step failed and the start goes on to fail at ASIOStart.
CStandAlonePlayback::AsioOpen CStandAlonePlayback::OpenAsioDevice() {
  const OutputDeviceEntry* device = ioSetup_->GetDevice(running.outputDevice);
  WriteLogText("loading ASIO driver : ", kLogMessage);
  WriteLogLine(device->name, kLogMessage);
  if (!ioSetup_->GetDriverList()->loadDriver(device->name)) return AsioOpen::kSkipped;

  asio::ASIODriverInfo* info = ioSetup_->GetDriverInfo();
  info->asioVersion = 0;
  info->sysRef = nullptr;
  if (asio::ASIOInit(info) != asio::ASE_OK) return AsioOpen::kRetry;

  int32_t minSize = 0, maxSize = 0, preferred = 0, granularity = 0;
  if (asio::ASIOGetBufferSize(&minSize, &maxSize, &preferred, &granularity) != asio::ASE_OK)
    return AsioOpen::kSkipped;
  LogNumber("ASIO Preferred buffer size = ", preferred);
  LogNumber("ASIO Granularity = ", granularity);
  hostBlockSize = preferred;

  Log("Setting engine buffer size");
  if (!engine_->SetHostBlockSize(hostBlockSize, 0)) {
    const std::string text =
        "The current ASIO device's hardware buffer size is set to " + std::to_string(hostBlockSize) +
        " samples, which is not compatible with Quillarvent.\nPlease set the hardware buffer size of your audio "
        "interface to a multiple of 16, or one of the following values and restart Quillarvent:\n128, 220, 240, "
        "256, 384, 440, 480, 512, 660, 720, 768, 880, 960, 1024";
    ShowBox(nullptr, text.c_str(), kCaption, kBoxOk | kBoxIconWarning);
    asio::ASIOControlPanel();
    return AsioOpen::kRefused;
  }

  LogNumber("Setting sample rate to ", running.samplingRate, " Hz");
  if (asio::ASIOSetSampleRate(asio::ASIOSampleRate(running.samplingRate)) != asio::ASE_OK) return AsioOpen::kSkipped;

  // The input pair holds the chosen channel: p and p + 1, or p - 1 and p when p is odd. Channels
  // the driver lacks are left out (the standalone never reads its inputs).
  const int32_t p = running.inputPort;
  const int32_t firstInput = (p & 1) ? p - 1 : p;
  asioBufferCount_ = 0;
  for (int32_t c = firstInput; c < firstInput + 2; ++c) {
    if (c < 0 || c >= device->inputCount) continue;
    asioBuffers_[asioBufferCount_++] = asio::ASIOBufferInfo{asio::ASIOTrue, c, {nullptr, nullptr}};
  }
  asioOutputSlot_ = asioBufferCount_;
  asioBuffers_[asioBufferCount_++] = asio::ASIOBufferInfo{asio::ASIOFalse, running.leftOutput, {nullptr, nullptr}};
  asioBuffers_[asioBufferCount_++] = asio::ASIOBufferInfo{asio::ASIOFalse, running.rightOutput, {nullptr, nullptr}};
  Log("Creating ASIO buffers");
  if (asio::ASIOCreateBuffers(asioBuffers_, asioBufferCount_, hostBlockSize, &asioCallbacks) != asio::ASE_OK)
    return AsioOpen::kSkipped;

  Log("Getting ASIO Channel informations");
  converter_ = nullptr;
  for (int32_t i = 0; i < asioBufferCount_; ++i) {
    asio::ASIOChannelInfo channel;
    std::memset(&channel, 0, sizeof channel);
    channel.channel = asioBuffers_[i].channelNum;
    channel.isInput = asioBuffers_[i].isInput;
    asio::ASIOGetChannelInfo(&channel);
    if (i != asioOutputSlot_) continue;
    const char* name = nullptr;
    converter_ = SelectOutputConverter(channel.type, &name);
    if (converter_) Log(name);
    else ShowBox(GetMainWindowHandle(), "Unsupported ASIO channel type!", GetApplicationName(), kBoxOk);
  }
  return AsioOpen::kOpened;
}

bool CStandAlonePlayback::StartPlayback() {
  if (!engine_ || playing_.load(std::memory_order_acquire)) return playing_.load(std::memory_order_acquire);
  engineMuted_.store(false, std::memory_order_relaxed);
  errorPending_.store(false, std::memory_order_relaxed);
  // A driver that cannot be initialised sends the user to the I/O setup dialog and the start
  // begins again with the new choices, as often as it takes.
  for (;;) {
    playing_.store(false, std::memory_order_release);
    editorRefresh.store(false, std::memory_order_relaxed);
    programChangePending_.store(false, std::memory_order_relaxed);
    pendingProgram_.store(-1, std::memory_order_relaxed);
    statusHistoryIndex = 0;
    KeyboardSourceFlag = running.midiInput == 0;
    Log("StartPlayback : begin");
    const OutputDeviceEntry* device = ioSetup_ ? ioSetup_->GetDevice(running.outputDevice) : nullptr;
    asioMode_ = device && device->kind == kDeviceKindAsio;
    if (!asioMode_) {
      hostBlockSize = running.mmeBlockSize;
      break;
    }
    const AsioOpen r = OpenAsioDevice();
    if (r == AsioOpen::kRefused) return false;
    if (r != AsioOpen::kRetry) break;
    ShowBox(nullptr, "The selected ASIO device is not currently available. Please select another device", kCaption,
            kBoxOk);
    RunIoSetupDialog();
    CopyIoSetupChoices(true);
    SyncMouseHook();
    SetStatusBarDeviceTexts();
  }

  const int32_t n = hostBlockSize;
  blocksPerSecond_ = n > 0 ? double(running.samplingRate) / double(n) : 0.0;
  engine_->SetHostBlockSize(n, 0);
  Log("Starting playback");
  engine_->Reset();
  queues_.Reset();
  FreeBlocks();
  left_ = static_cast<float*>(AllocateAligned(n, &leftRaw_, sizeof(float)));
  right_ = static_cast<float*>(AllocateAligned(n, &rightRaw_, sizeof(float)));
  counterFrequency_ = double(ReadPerformanceFrequency());

  bool started;
  if (asioMode_) {
    Log("Calling ASIOStart");
    started = asio::ASIOStart() == asio::ASE_OK;
    if (started) {
      Log("ASIOStart returned SUCCESS");
    } else {
      ShowBox(GetMainWindowHandle(), "The ASIO Driver failed to start", kCaption, kBoxOk | kBoxIconError);
      Log("ASIOStart returned FAIL");
    }
  } else {
    Log("Opening MME wave out device");
    started = waveOut_.Open(running.outputDevice, running.samplingRate, 2, 16, running.mmeBufferCount, 4 * n,
                            WaveOutProc, this);
  }
  std::memset(left_, 0, sizeof(float) * size_t(n));
  std::memset(right_, 0, sizeof(float) * size_t(n));
  keyboard_.ClearHeldKeys();
  Log("Installing keyboard hook procedure");
  // One hook at a time: a start that failed left its hook in place.
  if (!keyboardHookInstalled_) keyboardHookInstalled_ = InstallKeyboardHook();
  if (!started) {
    Log("StartPlayback : end FAIL");
    FreeBlocks();
    return false;
  }

  // The MIDI input (whose open may take hundreds of milliseconds) and the status timer come before
  // the buffers are primed: no block waits for them. Messages that arrive meanwhile are queued for
  // the first block; the timer first runs when this call has returned.
  midiInputOpen_ = running.midiInput != 0;
  if (midiInputOpen_) {
    Log("Opening midi in device");
    GetMidiDevices()->OpenInput(running.midiInput - 1);
    GetMidiDevices()->StartInput();
  }
  Log("Installing timer to run at every 1 sec");
  timerRunning_ = InstallStatusTimer(running.guiRefreshInterval);
  {
    // A primed buffer that the device gives back at once waits for this lock and is rendered.
    std::lock_guard<CWaitCountingLock> g(renderLock_);
    if (asioMode_) {
      asioOutputBlock_ = new int16_t[size_t(2 * n)];
      outputBlock_ = asioOutputBlock_;
    } else {
      outputBlock_ = static_cast<int16_t*>(waveOut_.PrimeBuffers());
    }
    playing_.store(true, std::memory_order_release);
  }
  Log("StartPlayback : end SUCCESS");
  return true;
}

bool CStandAlonePlayback::StopPlayback() {
  if (!playing_.load(std::memory_order_acquire)) return true;
  Log("StopPlayback : begin");
  if (timerRunning_) {
    Log("Killing timer");
    KillStatusTimer();
    timerRunning_ = false;
  }
  Log("Stopping playback");
  engine_->RequestAllNotesOff();
  if (keyboardHookInstalled_) {
    Log("Unhook keyboard proc");
    RemoveKeyboardHook();
    keyboardHookInstalled_ = false;
  }
  if (midiInputOpen_) {
    Log("Stopping midi in device");
    GetMidiDevices()->StopInput();
    Log("Closing midi in device");
    GetMidiDevices()->CloseInput();
    midiInputOpen_ = false;
  }
  {
    // No block is in progress once this is clear; the device is closed afterwards, since it waits
    // for its callback thread, which may be waiting for this lock.
    std::lock_guard<CWaitCountingLock> g(renderLock_);
    playing_.store(false, std::memory_order_release);
  }
  if (asioMode_) {
    Log("Calling ASIOStop");
    asio::ASIOStop();
    Log("Calling ASIODisposeBuffers");
    asio::ASIODisposeBuffers();
    Log("Calling ASIOExit");
    asio::ASIOExit();
  } else {
    Log("Closing wave out device");
    waveOut_.Close();
  }
  // Nothing renders any more: what the device handed over goes to the file, which closes.
  if (recording_.load(std::memory_order_acquire)) Log("Closing output file");
  FinishRecording();
  FreeBlocks();
  Log("StopPlayback : end");
  return true;
}

// ---- recording ----

void CStandAlonePlayback::RecordBlock(int32_t frames) {
  const int64_t bytes = int64_t(frames) * 4;  // 16-bit stereo
  // A recording that would outgrow the file ends whole before this block.
  if (!CWaveFileWriter::FitsBelowLimit(recordedBytes_, bytes, recordingByteLimit_)) {
    EndRecordingOnDevice();
    return;
  }
  if (recordingRing_.Push(outputBlock_, size_t(bytes))) recordedBytes_ += bytes;
  else droppedBlocks_.fetch_add(1, std::memory_order_relaxed);
  if (recordingStopRequested_.load(std::memory_order_relaxed)) EndRecordingOnDevice();
}

void CStandAlonePlayback::EndRecordingOnDevice() {
  recordingStopRequested_.store(false, std::memory_order_relaxed);
  recording_.store(false, std::memory_order_release);
  recordingEnded_.store(true, std::memory_order_release);
}

void CStandAlonePlayback::WriteRecordedBlocks() {
  recordingRing_.Drain([this](const uint8_t* bytes, size_t n) { writer_.Write(bytes, int32_t(n / 4)); });
}

void CStandAlonePlayback::ServiceRecording() {
  // Read first: every block handed over before the end is in the ring by then.
  const bool ended = recordingEnded_.load(std::memory_order_acquire);
  if (!writer_.IsOpen()) return;
  if (ended) {
    FinishRecording();
    return;
  }
  WriteRecordedBlocks();
}

void CStandAlonePlayback::FinishRecording() {
  recording_.store(false, std::memory_order_release);
  recordingStopRequested_.store(false, std::memory_order_relaxed);
  recordingEnded_.store(false, std::memory_order_relaxed);
  if (!writer_.IsOpen()) return;
  WriteRecordedBlocks();
  writer_.Close();
  if (const int64_t dropped = droppedBlocks_.load(std::memory_order_relaxed))
    LogNumber("Recording ended; blocks dropped : ", int32_t(dropped < INT32_MAX ? dropped : INT32_MAX));
}

bool CStandAlonePlayback::StartRecording(const char* fileName) {
  {
    // The device hands nothing over from here on.
    std::lock_guard<CWaitCountingLock> g(renderLock_);
    recording_.store(false, std::memory_order_release);
  }
  FinishRecording();
  droppedBlocks_.store(0, std::memory_order_relaxed);
  if (writer_.Open(fileName, running.samplingRate, 16, 2) != CWaveFileWriter::kOpenOk) return false;
  const int64_t fourSeconds = int64_t(running.samplingRate > 0 ? running.samplingRate : 44100) * 4 * 4;
  recordingRing_.Allocate(size_t(recordingBufferBytes > 0 ? int64_t(recordingBufferBytes) : fourSeconds));
  std::lock_guard<CWaitCountingLock> g(renderLock_);
  recordedBytes_ = 0;
  recordingByteLimit_ = writer_.maxFileBytes;
  recording_.store(true, std::memory_order_release);
  return true;
}

void CStandAlonePlayback::RequestRecordingStop() {
  {
    std::lock_guard<CWaitCountingLock> g(renderLock_);
    if (!recording_.load(std::memory_order_acquire)) return;
    if (playing_.load(std::memory_order_acquire)) {
      recordingStopRequested_.store(true, std::memory_order_relaxed);
      return;
    }
    recording_.store(false, std::memory_order_release);
  }
  // No block will come to serve the request while nothing plays.
  FinishRecording();
}

void CStandAlonePlayback::RequestProgramChange(int16_t program) {
  pendingProgram_.store(program, std::memory_order_relaxed);
  programChangePending_.store(true, std::memory_order_release);
}

void CStandAlonePlayback::OnComputerKeyboardKey(uintptr_t message, uint32_t vk) {
  keyboard_.OnKey(uint32_t(message), vk, queues_, shortcutRows_);
}

void CStandAlonePlayback::BuildEventList(const MidiChannelQueue& queue) {
  eventCount_ = 0;
  if (programChangePending_.exchange(false, std::memory_order_acquire)) {
    const int16_t program = pendingProgram_.load(std::memory_order_relaxed);
    events_[eventCount_++] = MidiEventRecord{0, 0xC0, uint8_t(program & 0xFF), 0, 0};
  }
  // Every queued message takes effect at the start of the block.
  for (int32_t i = 0; i < queue.count && eventCount_ < kRenderEventCapacity; ++i) {
    const MidiQueueEntry& e = queue.entries[i];
    events_[eventCount_++] = MidiEventRecord{0, e.status, e.data1, e.data2, 0};
  }
}

void CStandAlonePlayback::Deliver() {
  if (!asioMode_) {
    outputBlock_ = static_cast<int16_t*>(waveOut_.WriteNextBuffer());
    return;
  }
  if (!converter_) return;
  converter_(left_, hostBlockSize, currentOutput_[0]);
  converter_(right_, hostBlockSize, currentOutput_[1]);
  asio::ASIOOutputReady();
}

void CStandAlonePlayback::RenderBlock() {
  // The playing flag is read under the render lock only: a block that comes while a start is under
  // way waits for it (see the head of the header).
  const int64_t start = ReadPerformanceCounter();
  // A device on a channel outside 1..16 (a dialog box left without selection) plays channel 1.
  int32_t queueIndex = running.midiInput != 0 ? running.midiChannel - 1 : 0;
  if (queueIndex < 0 || queueIndex >= kMidiChannels) queueIndex = 0;
  const MidiQueueBank& bank = queues_.Swap();
  {
    std::lock_guard<CWaitCountingLock> g(renderLock_);
    // Not started yet, or stopped while this block waited: the device is about to be closed.
    if (!playing_.load(std::memory_order_acquire)) return;
    const int32_t n = hostBlockSize;
    if (!asioMode_) waveOut_.ReleaseDoneBuffer();
    BuildEventList(bank.channels[queueIndex]);
    if (!engineMuted_.load(std::memory_order_relaxed)) {
      engine_->ProcessHostBlock(events_, eventCount_, SilentInputBlock, left_, right_);
    } else {
      std::memset(left_, 0, sizeof(float) * size_t(n));
      std::memset(right_, 0, sizeof(float) * size_t(n));
    }
    peakLevel_.store(MeasurePeakLevel(left_, right_, n), std::memory_order_relaxed);
    ConvertToInterleavedInt16(left_, right_, outputBlock_, n);
    if (recording_.load(std::memory_order_acquire)) RecordBlock(n);
    Deliver();
    blocksRendered_.fetch_add(1, std::memory_order_relaxed);
  }
  const int64_t end = ReadPerformanceCounter();
  cpuLoad_.store(double(end - start) * blocksPerSecond_ / counterFrequency_ * 100.0, std::memory_order_relaxed);
  if (!editorRefresh.load(std::memory_order_relaxed))
    editorRefresh.store(engine_->TakeControllerChangeFlag(), std::memory_order_relaxed);
}

void CStandAlonePlayback::OnAsioBufferSwitch(int32_t index, asio::ASIOBool) {
  if (!playing_.load(std::memory_order_acquire)) return;
  const int32_t half = index & 1;
  currentOutput_[0] = asioBuffers_[asioOutputSlot_].buffers[half];
  currentOutput_[1] = asioBuffers_[asioOutputSlot_ + 1].buffers[half];
  try {
    RenderBlock();
  } catch (...) {
    ReportAudioThreadError();
  }
}

void CStandAlonePlayback::ReportAudioThreadError() {
  engineMuted_.store(true, std::memory_order_relaxed);
  errorPending_.store(true, std::memory_order_relaxed);
}

// ---- callbacks ----

void QV_STDCALL MidiInProc(void*, uint32_t message, uintptr_t, uintptr_t param1, uintptr_t) {
  if (message != kMidiInData || !ActivePlayback) return;
  const uint8_t status = uint8_t(param1);
  if (status >= 0xF0) return;  // system and real-time messages
  ActivePlayback->queues_.Append(status & 0x0F,
                                 MidiQueueEntry{status, uint8_t(param1 >> 8), uint8_t(param1 >> 16), 0});
}

void QV_STDCALL WaveOutProc(void*, uint32_t message, uintptr_t instance, uintptr_t, uintptr_t) {
  if (message == kWaveOutDone && instance) reinterpret_cast<CStandAlonePlayback*>(instance)->RenderBlock();
}

void AsioBufferSwitch(int32_t index, asio::ASIOBool directProcess) {
  if (ActivePlayback) ActivePlayback->OnAsioBufferSwitch(index, directProcess);
}

void AsioSampleRateDidChange(asio::ASIOSampleRate) {}

int32_t AsioMessage(int32_t, int32_t, void*, double*) { return 0; }

asio::ASIOTime* AsioBufferSwitchTimeInfo(asio::ASIOTime*, int32_t, asio::ASIOBool) { return nullptr; }

}  // namespace qv
