// Processes of our plug-in library: one instance of a plug-in inside the host.
//
// A program derives its process from CEffectProcessRTAS (the render callback) and
// CEffectProcessMIDI (the MIDI connection), both on the virtual bases CEffectProcess <-
// CDSPProcess <- CProcess, and overrides the virtual operations it needs; every override calls
// the library's base. The library owns what it is given: the controls added to a process, and
// the process itself (its type deletes it when the host destroys it).
//
// Threads: RenderAudio runs on the host's audio thread, everything else on the host's main
// thread. The library shares with the audio thread only the render information, the extra
// input's state and the MIDI node's buffer (atomics or audio-thread-only fields). The value
// setter, view refresh and touch marks run on the main thread.
//
// Errors: the library's dispatch catches whatever an override throws and hands the host an
// error code; no exception leaves the module.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "pll/PlugInControls.h"
#include "pll/PlugInTypes.h"
#include "pll/ViewKit.h"

class CEffectType;

class CProcess {
 public:
  CProcess() = default;
  virtual ~CProcess();
  CProcess(const CProcess&) = delete;
  CProcess& operator=(const CProcess&) = delete;

  // ---- slots, in the library's order ----
  virtual int32_t InitialiseProcess();
  virtual int32_t ReleaseEngine();
  virtual void DoTokenIdle();
  virtual int32_t HandleMouseDown(const EventRecord& event);
  // The window's port when it opens, null when it closes.
  virtual int32_t SetViewPort(PlugInPort* port);
  // chunk: byteCount bytes in the host's form (header words 0..5 big-endian).
  virtual int32_t SetChunk(uint32_t kind, const void* chunk, int32_t byteCount);
  virtual int32_t CompareActiveChunk(const void* chunk, int32_t byteCount, bool* equal);
  virtual int32_t Prime(int32_t arg);
  // Called by the value setters whenever a control's value was set.
  virtual void UpdateControlValueInAlgorithm(int32_t index);
  virtual CPlugInView* CreatePlugInView();

  // ---- library state ----
  double GetSampleRate() const { return sampleRate_; }
  int16_t GetProcessIndex() const { return index_; }
  int16_t GetSetUpValue() const { return setUpValue_; }
  void SetSetUpValue(int16_t value) { setUpValue_ = value; }
  CEffectType* GetProcessType() const { return type_; }
  const HostLink& GetHostLink() const { return host_; }

  bool IsWindowOpen() const { return port_ != nullptr; }
  PlugInPort* GetPort() const { return port_; }
  // The window's top view while the window is open.
  CDialogView* GetTopView() const { return top_.get(); }
  // The window's view of that 4-character id; null when the layout has none.
  CPlugInView* FindViewById(uint32_t id) const;

  // Library: opens the window on the host's native window (the port, the top view and the
  // layout's views, then SetViewPort); closes it (SetViewPort(null), then the views and port go).
  int32_t OpenWindow(void* nativeWindow);
  void CloseWindow();

  // Library: binds a new process to its host before InitialiseProcess.
  void AttachToHost(CEffectType* type, const HostLink& host, double sampleRate, int16_t index);

 private:
  CEffectType* type_ = nullptr;
  HostLink host_;
  double sampleRate_ = 0.0;
  int16_t index_ = 0;
  int16_t setUpValue_ = 0;
  PlugInPort* port_ = nullptr;
  std::unique_ptr<CDialogView> top_;
};

class CDSPProcess : public virtual CProcess {};

class CEffectProcess : public virtual CDSPProcess {
 public:
  ~CEffectProcess() override;

  // Runs SetUpControls.
  int32_t InitialiseProcess() override;
  virtual void SetUpControls();
  // True when the key was taken; false leaves it to the host.
  virtual bool HandleKeyCommand(const EventRecord& event);
  // Called before the main chunk is sized or copied.
  virtual void BuildChunkData();

  // ---- the main chunk: the program owns its container ----
  // Kind of the main chunk (0: the process has none).
  virtual uint32_t GetMainChunkKind() const { return 0; }
  // Bytes of the main chunk, header included.
  virtual int32_t GetMainChunkSize() { return 0; }
  // Writes the marker and entries from byte 56 of out (size bytes, as GetMainChunkSize gave);
  // false when it cannot.
  virtual bool WriteMainChunkBody(uint8_t* out, int32_t size);

  // ---- controls (numbered from 1 in the order they are added) ----
  // Takes ownership; returns the new control's index.
  int32_t AddControl(CPluginControl* control);
  int32_t GetNumControls() const { return int32_t(controls_.size()); }
  // Null outside 1..GetNumControls().
  CPluginControl* GetControl(int32_t index) const;
  void SetMasterBypassControl(int32_t index) { masterBypass_ = index; }
  int32_t GetMasterBypassControl() const { return masterBypass_; }
  // The value setter: stores the value, updates the algorithm, refreshes the control's views and
  // tells the host. Nothing for an index without a control.
  void SetControlValue(int32_t index, int32_t value);
  // The same without telling the host (the host set it, or it follows another control).
  void SetControlValueSkippingHost(int32_t index, int32_t value);
  // Redraws the views bound to a control.
  void RefreshControlViews(int32_t index);
  void TouchControl(int32_t index);
  void ReleaseControl(int32_t index);

  // ---- library: host calls ----
  // The main chunk of that kind for the host: header (size, 1, maker, product, type, kind, 32
  // zero bytes; words 0..5 big-endian) and body.
  int32_t GetChunkSize(uint32_t kind, int32_t* size);
  int32_t GetChunk(uint32_t kind, uint8_t* out, int32_t capacity, int32_t* size);

 private:
  std::vector<std::unique_ptr<CPluginControl>> controls_;
  int32_t masterBypass_ = 0;
};

class CEffectProcessRTAS : public virtual CEffectProcess {
 public:
  // Audio thread. inputs: the host's input blocks; outputs: left and right; count frames.
  virtual void RenderAudio(const float* const* inputs, float* const* outputs, int32_t count) = 0;

  // What the library knows about the render call under way (audio thread).
  struct RenderInfo {
    int32_t hostBufferLength;  // fixed mode: frames of the host buffer
    int32_t callIndex;         // fixed mode: index of this 32-frame call
    uint32_t timeStamp;        // sample time of the host buffer
    int32_t inputCount;        // host input blocks of this call
  };
  const RenderInfo& GetRenderInfo() const { return renderInfo_; }

  // True, with the words it logs the refusal with (size bytes with the NUL), while the process
  // renders silence because it refused the host buffer's length; our test host asks it. Main thread.
  virtual bool IsLengthRefused(char* line, int32_t size) const {
    (void)line;
    (void)size;
    return false;
  }

  // The extra audio input and its 1-based channel, as the host's connect calls left them.
  bool IsExtraInputConnected() const { return inputConnected_.load(std::memory_order_acquire); }
  int32_t GetExtraInputChannel() const { return inputChannel_.load(std::memory_order_relaxed); }

  // ---- library: host calls ----
  void ConnectExtraInput(int32_t channel);
  void DisconnectExtraInput();
  // Audio thread: records the render information and calls RenderAudio.
  void Render(const QvRenderArgs& args);

 private:
  RenderInfo renderInfo_{};
  std::atomic<bool> inputConnected_{false};
  std::atomic<int32_t> inputChannel_{0};
};

class CEffectProcessMIDI;

// What MIDI nodes and the connections interface are created on.
class CMidiConnectionOwner {
 public:
  explicit CMidiConnectionOwner(const CProcess* process) : process_(process) {}
  const HostLink& GetHostLink() const { return process_->GetHostLink(); }

 private:
  const CProcess* process_;
};

class CEffectProcessMIDI : public virtual CEffectProcess {
 public:
  CEffectProcessMIDI() : owner_(this) {}
  // True while the connection to the host's MIDI services is open.
  bool IsMidiConnected() const { return connected_.load(std::memory_order_acquire); }
  CMidiConnectionOwner* GetConnectionOwner() { return &owner_; }
  // 0 on success (the flag is then set); the host's code otherwise.
  int32_t OpenMidiConnection();
  // The host's result; the flag is cleared on success.
  int32_t CloseMidiConnection();

 private:
  std::atomic<bool> connected_{false};
  CMidiConnectionOwner owner_;
};

// A MIDI input of a process. Its buffer holds the events of one host buffer; Collect takes the
// host's queued events whose time lies before the buffer's end: an event inside the buffer
// gets its offset, an earlier one offset 0, a later one waits for its buffer.
class CEffectMIDIOtherBufferedNode {
 public:
  // Main thread. capacity: the largest buffer size (events); the name is copied.
  CEffectMIDIOtherBufferedNode(CMidiConnectionOwner* owner, int32_t capacity, int32_t index,
                               const char* name);
  ~CEffectMIDIOtherBufferedNode();
  CEffectMIDIOtherBufferedNode(const CEffectMIDIOtherBufferedNode&) = delete;
  CEffectMIDIOtherBufferedNode& operator=(const CEffectMIDIOtherBufferedNode&) = delete;

  void Enable(int32_t active, int32_t flags);
  const char* GetName() const { return name_; }
  int32_t GetIndex() const { return index_; }

  // ---- audio thread ----
  int32_t GetBufferSize() const { return bufferSize_; }
  // False (and nothing changes but the event count, which becomes 0) for a size outside
  // 1..capacity: events are never delivered twice.
  bool SetBufferSize(int32_t size);
  // Replaces the node's events by those of the host buffer [timeStamp, timeStamp + frames).
  void Collect(uint32_t timeStamp, int32_t frames);
  int32_t GetEventCount() const { return count_; }
  const PlugInMidiEvent* GetEvents() const { return events_.get(); }

 private:
  CMidiConnectionOwner* owner_;
  int32_t capacity_;
  int32_t index_;
  char* name_;
  bool enabled_ = false;
  int32_t bufferSize_ = 0;
  int32_t count_ = 0;
  std::unique_ptr<QvHostMidiEvent[]> raw_;
  std::unique_ptr<PlugInMidiEvent[]> events_;
};

// The host's connection list: its tempo. Audio thread.
class SPIFicConnectionsAPI {
 public:
  enum : int32_t { kNoTempo = -1 };
  explicit SPIFicConnectionsAPI(CMidiConnectionOwner* owner) : owner_(owner) {}
  // 0 and the tempo in beats per minute; kNoTempo while the host's connection list holds fewer
  // than two entries.
  int32_t GetTempo(double* beatsPerMinute) const;

 private:
  CMidiConnectionOwner* owner_;
};
