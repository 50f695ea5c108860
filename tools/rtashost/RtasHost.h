// Our RTAS test host: drives a plug-in module through its C interface (pll/PlugInHostAbi.h) the
// way the Pro Tools host does, and records what the module tells it.
//
// The host holds the module's entry points (from a loaded .dpm, or linked into a test), offers
// the services table (sample rate, MIDI connections and queued events with absolute time
// stamps, the connection list and tempo, control notifications), sets processes up, and renders
// them on an audio thread of its own: variable buffers of any length, or fixed mode (one call
// per 32 frames with the host buffer's length, the call's index and the time stamp). Each
// process keeps a sample clock that its renders advance; MIDI events are queued against it.
//
// Threads: every member runs on the caller's (main) thread; render calls are handed to the
// host's audio thread and wait for it, unless started with StartRenderVariable (then Wait). The
// services the audio thread calls take the host's own short lock; the module takes none.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pll/PlugInHostAbi.h"

namespace qvhost {

struct ModuleEntries {
  QvPlugInOpenProc open = nullptr;
  QvNewPlugInProc newPlugIn = nullptr;
  QvGetRoutineDescriptorProc getRoutineDescriptor = nullptr;
  QvPlugInCloseProc close = nullptr;
  void* module = nullptr;  // the loaded library, when there is one
};

// A module file: loads it and finds its four exports (Windows only; elsewhere false).
bool LoadModuleFile(const std::string& path, ModuleEntries* out, std::string* error);
void UnloadModuleFile(ModuleEntries* entries);

// What the module told the host.
struct Notification {
  enum Kind { kMidiOpened, kMidiClosed, kNodeEnabled, kControlChanged, kControlTouched, kControlReleased };
  Kind kind;
  intptr_t token;
  int32_t control;  // the node's index for kNodeEnabled
  int32_t value;
  std::string name;  // kNodeEnabled
};

class CRtasHost {
 public:
  CRtasHost();
  ~CRtasHost();
  CRtasHost(const CRtasHost&) = delete;
  CRtasHost& operator=(const CRtasHost&) = delete;

  // ---- host settings (any time; the audio thread reads the last two) ----
  void SetSampleRate(double rate) { sampleRate_ = rate; }
  void SetMidiConnectionResult(int32_t result) { midiResult_ = result; }
  void SetConnectionCount(int32_t n) { connectionCount_.store(n); }
  void SetTempo(double bpm) { tempo_.store(bpm); }

  // ---- module ----
  // WinPlugInOpen, NewPlugIn, the dispatch function and the type information.
  int32_t Open(const ModuleEntries& entries);
  // Releases the type when asked, then WinPlugInClose.
  void Close();
  bool IsOpen() const { return dispatch_ != nullptr; }
  const QvTypeInfo& GetTypeInfo() const { return typeInfo_; }
  // A raw dispatch call (kQvErrorNotReady before Open).
  int32_t Call(int32_t opcode, void* process, void* args);

  // ---- processes ----
  // Sets a process up; its handle, or null (result: the module's result code).
  void* SetUpProcess(int16_t index, int32_t* result = nullptr);
  void DestroyProcess(void* process);
  intptr_t TokenOf(void* process) const;
  uint32_t GetClock(void* process) const;

  // Queues a MIDI event for a node of the process at an absolute sample time.
  void QueueMidi(void* process, int32_t node, uint32_t stamp, uint8_t status, uint8_t data1, uint8_t data2);
  int32_t QueuedMidi(void* process, int32_t node) const;

  // ---- rendering (on the audio thread) ----
  // One variable-mode call of count frames at the process's clock; the clock advances by count.
  // inputs: the host's input blocks (count frames each). left/right receive the output.
  int32_t RenderVariable(void* process, int32_t count, float* left, float* right,
                         const std::vector<const float*>& inputs = {});
  // One host buffer in fixed mode: length / 32 calls (the last may be shorter when length is
  // not a multiple of 32, as a careless host might do), each with the buffer's length, the
  // call's index and the time stamp. Returns the first failing result, else kQvOk.
  int32_t RenderFixed(void* process, int32_t length, float* left, float* right,
                      const std::vector<const float*>& inputs = {});
  // RenderVariable started on the audio thread; Wait ends it and gives its result.
  void StartRenderVariable(void* process, int32_t count, float* left, float* right,
                           const std::vector<const float*>& inputs = {});
  int32_t Wait();

  // ---- what the module said ----
  std::vector<Notification> TakeNotifications();

 private:
  struct ProcessState {
    void* handle = nullptr;
    uint32_t clock = 0;
    bool midiOpen = false;
    std::vector<QvHostMidiEvent> queue[2];
  };

  static double ServiceSampleRate(void* context);
  static int32_t ServiceOpenMidi(void* context, intptr_t token);
  static int32_t ServiceCloseMidi(void* context, intptr_t token);
  static void ServiceEnableNode(void* context, intptr_t token, int32_t node, const char* name);
  static int32_t ServiceTakeMidi(void* context, intptr_t token, int32_t node, uint32_t endStamp,
                                 QvHostMidiEvent* out, int32_t capacity);
  static int32_t ServiceConnectionCount(void* context);
  static double ServiceTempo(void* context);
  static void ServiceControlChanged(void* context, intptr_t token, int32_t control, int32_t value);
  static void ServiceControlTouched(void* context, intptr_t token, int32_t control, int32_t touched);

  std::function<int32_t()> VariableJob(void* process, int32_t count, float* left, float* right,
                                       const std::vector<const float*>& inputs);
  void StartJob(std::function<int32_t()> job);
  // Audio thread: one render call of count frames.
  int32_t CallRender(int32_t opcode, void* process, const std::vector<const float*>& inputs,
                     float* const* outputs, int32_t count, uint32_t timeStamp, int32_t length, int32_t call);
  void AdvanceClock(void* process, int32_t frames);
  void Notify(Notification n);
  ProcessState* FindState(void* handle);
  int32_t RunOnAudioThread(std::function<int32_t()> job);
  void AudioThreadMain();

  QvHostServices services_{};
  ModuleEntries entries_;
  QvDispatchProc dispatch_ = nullptr;
  QvTypeInfo typeInfo_{};
  double sampleRate_ = 44100.0;
  int32_t midiResult_ = 0;
  std::atomic<int32_t> connectionCount_{0};
  std::atomic<double> tempo_{120.0};

  mutable std::mutex lock_;  // processes, queues, notifications
  std::map<intptr_t, ProcessState> processes_;
  intptr_t nextToken_ = 1;
  std::vector<Notification> notifications_;

  std::mutex jobLock_;
  std::condition_variable jobSignal_;
  std::function<int32_t()> job_;
  bool jobPending_ = false;
  bool jobDone_ = false;
  int32_t jobResult_ = 0;
  bool stopping_ = false;
  std::thread audioThread_;
};

// Writes a stereo 32-bit float WAV file; false when it cannot be written.
bool WriteWavFile(const std::string& path, const std::vector<float>& left, const std::vector<float>& right,
                  int32_t sampleRate);

// Four characters of a code in reading order ("qvrt").
std::string CodeText(uint32_t code);
uint32_t CodeFromText(const std::string& text);

}  // namespace qvhost
