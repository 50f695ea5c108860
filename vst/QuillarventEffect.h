// The VST 2 instrument: CQuillarventEffect turns a host's requests into calls on one engine.
//
// One effect per plug-in instance, each with its own CSynthEngine; the process-wide shared state
// is acquired by the library's attach callback (or by the first effect of a program that links
// the shell statically). The effect presents the parameter store as 1042 host parameters, the
// preset library as programs and the live preset as a chunk, collects the host's MIDI events and
// adapts the host's buffers to the engine's host block through two render buffers:
// - a call of exactly the negotiated block size B renders at once (no latency);
// - any other call size reads the render buffers and renders a new block each time B samples
//   have been read, so the output comes exactly B samples late and every event keeps its time.
//
// Threads (the interface's contract): the host's audio thread calls processEvents, process and
// processReplacing, which neither lock nor allocate; everything else comes from the host's UI
// thread, setSampleRate and resume only while the instance is suspended. The UI thread hands
// presets to the engine through the store's staging area and writes single parameter words.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "synth/SynthEngine.h"
#include "params/ParamTypes.h"
#include "platform/vst2/AudioEffect.h"

namespace qv {

class ChunkDataParser;
class CComplexMidiSynthPreset;
class CSharedEngineState;

constexpr int32_t kVstParameterCount = 1042;
constexpr int32_t kRenderBufferFrames = 16384;  // the largest host block the adapter takes
constexpr int32_t kVstEventCapacity = 512;      // events collected before one engine render
constexpr int32_t kProgramNameLength = 63;
// An event further ahead than one full render buffer is played at that distance.
constexpr int32_t kMaxEventDelta = kRenderBufferFrames;

// Host-facing values: 0..1 for every parameter. A discrete parameter with a list of n items is
// k / (n - 1) at the host; the store (and the editor) keep the item index k.
float StoreToHostValue(int32_t index, float storeValue);
float HostToStoreValue(int32_t index, float hostValue);

class CQuillarventEffect : public vst2::AudioEffectX {
 public:
  // ownsEngine: the VST entry hands its engine over; the standalone keeps its own.
  CQuillarventEffect(vst2::HostCallback host, CSynthEngine* engine, bool ownsEngine = false);
  ~CQuillarventEffect() override;

  // ---- UI thread ----
  void setParameter(int32_t index, float value) override;  // also the audio thread of some hosts
  float getParameter(int32_t index) override;
  void getParameterName(int32_t index, char* text) override;     // at most 35 characters
  void getParameterDisplay(int32_t index, char* text) override;  // at most 63 characters
  // Loads the program's preset, unless a host chunk came since the last program change (a host
  // restoring a chunk and then selecting a program keeps the chunk's sound).
  void setProgram(int32_t index) override;
  // The user's choice from the editor's menu: the program whatever a host chunk did before, then
  // the host is asked to update its display (opcode 42).
  void ChooseProgram(int32_t index);
  void setProgramName(char* name) override;
  void getProgramName(char* text) override;  // at most 63 characters
  bool getProgramNameIndexed(int32_t category, int32_t index, char* text) override;
  // The chunk lies in a buffer of the effect's own, unchanged until the next getChunk (a host
  // may copy it later); program changes and chunks set meanwhile do not touch it.
  int32_t getChunk(void** data, bool isPreset) override;
  int32_t setChunk(void* data, int32_t byteSize, bool isPreset) override;
  void setSampleRate(float rate) override;
  void suspend() override;
  void resume() override;
  int32_t getPlugCategory() override { return vst2::kPlugCategSynth; }
  bool getEffectName(char* text) override;
  bool getProductString(char* text) override;
  bool getVendorString(char* text) override;
  int32_t getVendorVersion() override { return 1000; }
  int32_t canDo(char* text) override;
  bool keysRequired() override { return false; }
  bool beginSetProgram() override { return false; }
  bool endSetProgram() override { return false; }
  // kRefusedBlockQuery (vst/VstEntry.h); 0 for every other index.
  intptr_t vendorSpecific(int32_t index, intptr_t value, void* ptr, float opt) override;

  // Zeroes the adapter (read offset, events, last position, render buffers), negotiates the
  // host's block size with the engine and resets the engine. Returns 0. UI thread, suspended.
  int32_t ResetRenderBuffers();

  // ---- audio thread ----
  int32_t processEvents(vst2::VstEvents* events) override;  // returns 1
  void process(float** inputs, float** outputs, int32_t frames) override;
  void processReplacing(float** inputs, float** outputs, int32_t frames) override;

  // ---- read by tests and the editor ----
  CSynthEngine* GetEngine() const { return engine_; }
  int32_t GetReadOffset() const { return readOffset_; }
  int32_t GetEventCount() const { return eventCount_; }
  const MidiEventRecord* GetEvents() const { return events_.get(); }
  int32_t GetRenderBlockSize() const { return renderBlock_; }
  bool IsRestartDetectionOn() const { return restartDetection_; }
  bool IsEngineBuilt() const { return engineBuilt_; }

 private:
  // Program number, name and the preset staged from its file (kept when the file cannot be read).
  void LoadProgram(int32_t index);
  // The steps of setSampleRate after the field is stored.
  void ApplySampleRate();
  // Asks the host's block size and hands it to the engine; sizes the render buffers cannot
  // hold are refused (silence, logged).
  void NegotiateBlockSize();
  // Read offset, events, last position and render buffers to zero.
  void ClearAdapter();
  // Restart detection on the audio thread: as ResetRenderBuffers, on the block already agreed.
  void RestartRender();
  void AddEvent(const MidiEventRecord& r);
  void RenderHostCall(float** outputs, int32_t frames, bool add);
  // One engine render of B samples into the render buffers; events due later stay, moved B
  // samples earlier.
  void RenderEngineBlock(const vst2::VstTimeInfo* time);

  CSynthEngine* engine_;
  bool ownsEngine_;
  CSharedEngineState* shared_ = nullptr;
  CComplexMidiSynthPreset* store_ = nullptr;
  std::unique_ptr<ChunkDataParser> wholeParser_;    // "elck"
  std::unique_ptr<ChunkDataParser> partialParser_;  // "qvpp"
  std::vector<uint8_t> chunk_;                      // the last chunk getChunk handed out

  int32_t readOffset_ = 0;
  int32_t eventCount_ = 0;
  char programName_[kProgramNameLength + 1] = {};
  std::unique_ptr<MidiEventRecord[]> events_;
  std::unique_ptr<MidiEventRecord[]> dueEvents_;  // the events of one render
  int32_t lastPosition_ = 0;
  bool skipNextProgram_ = false;
  bool restartDetection_ = false;
  // A 64-byte aligned render buffer with the allocation it releases.
  struct RenderBuffer {
    RenderBuffer();
    ~RenderBuffer();
    RenderBuffer(const RenderBuffer&) = delete;
    RenderBuffer& operator=(const RenderBuffer&) = delete;
    void* raw = nullptr;
    float* data = nullptr;
  };
  RenderBuffer leftBuffer_;
  RenderBuffer rightBuffer_;
  float* const left_ = leftBuffer_.data;
  float* const right_ = rightBuffer_.data;

  bool engineBuilt_ = false;
  // The host block the engine was given (B); 0 or above kRenderBufferFrames when refused.
  int32_t renderBlock_ = 0;
  bool blockAccepted_ = false;
};

}  // namespace qv
