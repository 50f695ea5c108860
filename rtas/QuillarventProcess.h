// One instance of the instrument in the RTAS host: a CQuillarventProcess on our plug-in
// library, with its own CSynthEngine.
//
// Life: the process type's creator makes the engine and the process; the library binds it to
// the host and runs InitialiseProcess (SetUpControls: MIDI connection and nodes, engine built
// and reset, the 1046 controls, the change callback); Prime before playback (the engine's reset
// it asks for runs on the audio thread, at the start of the next buffer); RenderAudio on the
// host's audio thread; idle, control, chunk, key and window calls on the host's main thread;
// ReleaseEngine (closing: renders write silence); destruction.
//
// Threads: RenderAudio is the only audio-thread entry. It shares with the main thread only
// atomics (closing, rendering, the module's current host block length) and the engine's own
// hand-overs (parameter words, staged presets, the change record). It allocates nothing, takes
// no lock and touches no file: what it must log (a refused block size, a failed render) is
// written by the next idle. Changes the audio thread makes to parameters (MIDI links, program
// changes, staged presets) reach the controls at the next idle, pushed as they stand: no
// dependency rule and no Easy mirror runs for them, so a loaded preset stays as saved.
//
// Errors: each entry that touches the engine catches what its work throws, logs the line that
// names it and passes it on; the library turns it into an error code for the host.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "params/ChunkDataParser.h"
#include "params/ContextMenu.h"
#include "params/ParamTypes.h"
#include "pll/PlugInProcess.h"
#include "synth/SynthEngine.h"

namespace qv {

class CQuillarventContinuousControl;
class CQuillarventDialogView;
class CQuillarventTabView;
class CLabel;
struct SectionFileValues;
class CQuillarventDiscreteControl;

// Control indices (the library numbers controls from 1): control c stands for parameter c - 1.
constexpr int32_t kMasterBypassControl = 1;
constexpr int32_t kFirstEasyControl = kFirstEasyParam + 1;                     // 1035
constexpr int32_t kLastParameterControl = kStoreParamCount;                    // 1042
constexpr int32_t kPresetInfoControl = kLastParameterControl + 1;              // 1043
constexpr int32_t kTuningControl = kPresetInfoControl + 1;                     // 1044
constexpr int32_t kMidiLinksControl = kTuningControl + 1;                      // 1045
constexpr int32_t kEasyParametersControl = kMidiLinksControl + 1;              // 1046
constexpr int32_t kControlCount = kEasyParametersControl;

// Room for the events node 0 delivers for one host buffer: its buffer holds twice the block
// length, and the library refuses sizes above this.
constexpr int32_t kEventBufferCapacity = 8192;

class CQuillarventProcess : public CEffectProcessRTAS, public CEffectProcessMIDI {
 public:
  // Takes ownership of the engine.
  explicit CQuillarventProcess(CSynthEngine* engine);
  ~CQuillarventProcess() override;

  // ---- CProcess ----
  int32_t InitialiseProcess() override;
  int32_t ReleaseEngine() override;
  void DoTokenIdle() override;
  int32_t SetViewPort(PlugInPort* port) override;
  int32_t HandleMouseDown(const EventRecord& event) override;
  CPlugInView* CreatePlugInView() override;
  int32_t SetChunk(uint32_t kind, const void* chunk, int32_t byteCount) override;
  int32_t CompareActiveChunk(const void* chunk, int32_t byteCount, bool* equal) override;
  int32_t Prime(int32_t arg) override;
  void UpdateControlValueInAlgorithm(int32_t index) override;

  // ---- CEffectProcess ----
  void SetUpControls() override;
  bool HandleKeyCommand(const EventRecord& event) override;
  virtual void SetControlFromEngine(int32_t index, bool direct);
  void BuildChunkData() override;
  uint32_t GetMainChunkKind() const override { return mainParser_.GetKind(); }
  int32_t GetMainChunkSize() override { return mainParser_.GetChunkSize(); }
  bool WriteMainChunkBody(uint8_t* out, int32_t size) override;

  // ---- CEffectProcessRTAS (audio thread) ----
  void RenderAudio(const float* const* inputs, float* const* outputs, int32_t count) override;
  // While the engine is muted for the host buffer's length (main thread).
  bool IsLengthRefused(char* line, int32_t size) const override;
  // The engine's input for this call: the host's block of the extra input's channel while it
  // is connected and the host has that channel; otherwise the engine's silent input block.
  const float* InputBlockFor(const float* const* inputs, int32_t inputCount) const;

  // Reads a preset file and hands it to SetChunk as a host would (menu Load > Preset).
  void LoadPresetFile(const char* path);

  // Dialog launchers: nothing without a window or while a render is under way.
  void ShowPresetInfoDialog();
  void ShowTuningDialog();
  void ShowEasyParametersDialog();
  // controlIndex: the control to start on; -1 = the window's hovered control (0 when none).
  void ShowMidiLinksDialog(int32_t controlIndex = -1);

  // ---- the window ----
  // The step views follow the loop (patterns) and step count (arpeggiator); only while the
  // window is open, skipping views the layout lacks.
  void UpdatePattern1StepViews();
  void UpdatePattern2StepViews();
  void UpdateArpeggiatorStepViews();
  // Carries out a command of the right-click menu for (tab, section); path: the file a Load item
  // chose. False when the window closed or the process was deleted meanwhile (see
  // CRtasDialogOwner): the caller touches nothing of it then.
  bool RunContextCommand(int32_t command, int32_t tab, int32_t section, const char* path);
  // A tab or section file's words, set through the controls; its links added to the store.
  void ApplyFileValuesThroughControls(const SectionFileValues& values);
  CQuillarventDialogView* GetDialogView() const;
  // Where a point of the open window lies in the section hit table (page 0 without pages).
  HitTablePoint HitTablePointOfWindow(int32_t x, int32_t y) const;
  CQuillarventTabView* GetTabView() const { return tabView_; }
  CLabel* GetEasyLabel(int32_t i) const { return i >= 0 && i < 8 ? easyLabels_[i] : nullptr; }

  CSynthEngine* GetEngine() const { return engine_.get(); }
  bool IsClosing() const { return closing_.load(std::memory_order_acquire); }
  bool IsRendering() const { return rendering_.load(std::memory_order_acquire); }

 private:
  void UpdateTempo();
  void CollectEvents(uint32_t timeStamp, int32_t length);
  void RenderVariable(const float* const* inputs, float* left, float* right, int32_t count);
  void RenderFixed(const float* const* inputs, float* left, float* right, int32_t count);
  void HandleRenderFailure(float* left, float* right, int32_t count);
  void WritePendingLogLines();

  // Parameter exchange.
  void ApplyDependencyRules(int32_t parameter, int32_t step);
  void SetDependentStep(int32_t parameter, int32_t step);
  void PushChangesFromEngine();
  void PushControlFromEngine(int32_t index);
  void SyncEasyControls();
  int32_t HoveredControlIndex() const;
  bool MayOpenDialog() const;
  void FindWindowViews();
  void ForgetWindowViews();
  void UpdateEasyLabels();
  void UpdateStepViews(CPlugInView* const* views, int32_t count, int32_t first, int32_t last, bool patterns);

  // Chunk containers with their kinds (the main-chunk parser is the library's main chunk).
  ChunkDataParser mainParser_;
  ChunkDataParser wholeFileBuffer_;
  ChunkDataParser partialParser_;
  ChunkDataParser partialFileBuffer_;
  ChunkDataParser arpeggiatorParser_;
  ChunkDataParser midiLinksParser_;
  ChunkDataParser tuningParser_;
  ChunkDataParser patternParser_;

  MidiEventRecord eventBuffer_[kEventBufferCapacity];
  int32_t eventCount_ = 0;
  std::unique_ptr<CEffectMIDIOtherBufferedNode> node0_;
  std::unique_ptr<CEffectMIDIOtherBufferedNode> node1_;
  std::unique_ptr<SPIFicConnectionsAPI> connections_;
  std::unique_ptr<CSynthEngine> engine_;

  std::atomic<bool> closing_{false};
  std::atomic<bool> rendering_{false};
  bool easyGuard_ = false;
  bool pushingFromEngine_ = false;
  // The open window's views (null when the layout lacks one), its handles and the menu's path.
  CLabel* easyLabels_[8] = {};
  CPlugInView* arpeggiatorSteps_[16] = {};
  CPlugInView* pattern1Steps_[32] = {};
  CPlugInView* pattern2Steps_[32] = {};
  CQuillarventTabView* tabView_ = nullptr;
  void* nativeWindow_ = nullptr;
  char menuPath_[260] = {};

  // Lines the audio thread could not write; the next idle writes them.
  std::atomic<int32_t> renderFailures_{0};
};

}  // namespace qv
