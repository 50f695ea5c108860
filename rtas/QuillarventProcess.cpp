// The process's life cycle and its render callback.
#include "rtas/QuillarventProcess.h"

#include <climits>
#include <cstring>

#include "params/LogFile.h"
#include "params/ParameterStore.h"
#include "params/ParameterTable.h"
#include "params/ProcessValues.h"
#include "platform/text/CopyBounded.h"
#include "rtas/QuillarventControls.h"
#include "rtas/QuillarventGroup.h"
#include "rtas/RtasDialogs.h"
#include "synth/SharedEngineState.h"

namespace qv {

namespace {

// The store reports a parameter index and controls are numbered one higher: parameter 1034 moves
// control 1035. The user pointer must have been a CQuillarventProcess* when it was registered,
// because the class has two bases and a base pointer could hold another address.
int32_t NotifyHostParameterChanged(void* user, int32_t index) {
  static_cast<CQuillarventProcess*>(user)->SetControlFromEngine(index + 1, false);
  return 0;
}

void WriteSilence(float* left, float* right, int32_t count) {
  // A negative count would turn into a huge size_t in the memset calls.
  if (count <= 0) return;
  std::memset(left, 0, sizeof(float) * size_t(count));
  std::memset(right, 0, sizeof(float) * size_t(count));
}

}  // namespace

CQuillarventProcess::CQuillarventProcess(CSynthEngine* engine) : engine_(engine) {}

CQuillarventProcess::~CQuillarventProcess() {
  EndRtasDialogsOf(this);  // first, while what they edit is there
  if (IsMidiConnected()) CloseMidiConnection();
  // The nodes are the process's own in our library: freed whether or not the host let the
  // connection close.
  connections_.reset();
  node1_.reset();
  node0_.reset();
  // Left to the implicit destruction, the engine would go first, since members are destroyed in
  // reverse order of declaration. The explicit resets let it outlive the connection object and
  // both nodes.
  engine_.reset();
}

int32_t CQuillarventProcess::InitialiseProcess() {
  CEffectProcess::InitialiseProcess();
  mainParser_.SetKind(kChunkKindPreset, 0);
  wholeFileBuffer_.SetKind(kChunkKindPreset, 0);
  partialParser_.SetKind(kChunkKindPartial, 1);
  partialFileBuffer_.SetKind(kChunkKindPartial, 1);
  // Undoes what ReleaseEngine set; while the flag stands, RenderAudio writes only silence.
  closing_.store(false, std::memory_order_release);
  WriteLogLine(AskVariableBufferSupport() != 0 ? "DAE supports variable size RTAS buffers"
                                               : "DAE does not support variable size RTAS buffers",
               kLogMessage);
  return 0;
}

void CQuillarventProcess::SetUpControls() {
  SetSetUpValue(1);
  // When the connection does not open, the nodes and connections_ stay null. CollectEvents then
  // delivers no events and UpdateTempo leaves the tempo alone, so the instrument is set up all the
  // same.
  if (OpenMidiConnection() == 0) {
    Str255 typeName;
    if (GetProcessType()) GetProcessType()->GetTypeName(typeName);
    else CopyCStringToPString("", typeName);
    char name[64];  // the type name's first 63 characters
    CopyPStringToCString(typeName, name, sizeof name);
    node0_.reset(new CEffectMIDIOtherBufferedNode(GetConnectionOwner(), kEventBufferCapacity, 0, name));
    node0_->Enable(1, 1);
    node1_.reset(new CEffectMIDIOtherBufferedNode(GetConnectionOwner(), kEventBufferCapacity, 1, ""));
    connections_.reset(new SPIFicConnectionsAPI(GetConnectionOwner()));
  }
  arpeggiatorParser_.SetKind(kChunkKindArpeggiator, 0);
  tuningParser_.SetKind(kChunkKindTuning, 0);
  midiLinksParser_.SetKind(kChunkKindLinks, 0);
  patternParser_.SetKind(kChunkKindPattern, 0);

  if (engine_) {
    // Block sizes are negotiated on the audio thread here: their log lines wait for the idle.
    engine_->SetDeferLogLines(true);
    engine_->BuildParts(SampleRateFromHost(GetSampleRate()), AcquireSharedEngine(kHostStandalone, 1, 0, 0),
                        GetProcessIndex());
    engine_->Reset();
  }

  CComplexMidiSynthPreset* store = engine_ ? engine_->GetPreset() : nullptr;
  // The order of the AddControl calls fixes the control numbers, which must match the constants in
  // the header. The bypass is control 1 in the place of parameter 0, the loop's parameters 1..1041
  // become controls 2..1042, and the four on/off controls after it take 1043..1046. A control
  // inserted or moved here would shift those after it away from their parameters.
  AddControl(new CPluginControl_Discrete(MakeParameterCode("mbps"), "Master Bypass", 0, 1, 0, true));
  for (int32_t p = 1; p < kStoreParamCount; ++p) {
    // Without an engine there is no store, and the controls are bound to a null word.
    ParameterValue* word = store ? store->GetParameterPointer(p) : nullptr;
    if (IsParameterDiscrete(p)) {
      auto* c = new CQuillarventDiscreteControl;
      c->Bind(GetParameterCode(p), GetParameterName(p), GetParameterValueNames(p), word,
              GetParameterDefaultStep(p), false, p, store);
      AddControl(c);
    } else {
      auto* c = new CQuillarventContinuousControl;
      // The flag is true for continuous parameters below kFirstEasyParam (1034) and false for
      // those from there on.
      c->Bind(GetParameterCode(p), GetParameterName(p), word, GetParameterDefaultStep(p), p < kFirstEasyParam, p,
              store);
      AddControl(c);
    }
  }
  AddControl(new CPluginControl_OnOff(MakeParameterCode("PINF"), "Preset Info", false, false));
  AddControl(new CPluginControl_OnOff(MakeParameterCode("PTUN"), "Tuning", false, false));
  AddControl(new CPluginControl_OnOff(MakeParameterCode("PCTR"), "Midi Links", false, false));
  AddControl(new CPluginControl_OnOff(MakeParameterCode("EASY"), "Easy Parameters Configuration", false, false));
  SetMasterBypassControl(kMasterBypassControl);
  // Registered last, so that a change reported by the store finds its control already added.
  if (store) store->SetChangeCallback(this, &NotifyHostParameterChanged);
}

int32_t CQuillarventProcess::ReleaseEngine() {
  // Set before the library's release starts, so that a render beginning during it already takes
  // the silent path.
  closing_.store(true, std::memory_order_release);
  return CProcess::ReleaseEngine();
}

int32_t CQuillarventProcess::Prime(int32_t arg) {
  try {
    rendering_.store(false, std::memory_order_release);
    if (engine_) {
      // The host may prime while a render runs: the audio thread resets its engine itself, at
      // the start of its next buffer.
      engine_->RequestAllNotesOff();
      engine_->RequestReset();
    }
    return CProcess::Prime(arg);
  } catch (...) {
    WriteLogLine("ERROR: Prime failed!", kLogMessage);
    throw;
  }
}

// ---- audio thread ----

void CQuillarventProcess::RenderAudio(const float* const* inputs, float* const* outputs, int32_t count) {
  rendering_.store(true, std::memory_order_release);
  float* left = outputs[0];
  float* right = outputs[1];
  if (closing_.load(std::memory_order_acquire) || !engine_) {
    WriteSilence(left, right, count);
    return;
  }
  try {
    if (VariableBufferFlag.load(std::memory_order_relaxed) != 0)
      RenderVariable(inputs, left, right, count);
    else
      RenderFixed(inputs, left, right, count);
  } catch (...) {
    // The rethrow skips the store at the end of this function, so the handler clears rendering_
    // itself.
    HandleRenderFailure(left, right, count);
    throw;
  }
  rendering_.store(false, std::memory_order_release);
}

// Takes the whole host buffer in one call. If a call of 300 samples follows one of 512, the
// module's length becomes 300, the engine is told, and events are collected for 300 samples before
// the engine runs.
void CQuillarventProcess::RenderVariable(const float* const* inputs, float* left, float* right, int32_t count) {
  if (count <= 0) return;
  int32_t length = CurrentHostBlockLength.load(std::memory_order_relaxed);
  if (count != length) {
    length = count;
    CurrentHostBlockLength.store(length, std::memory_order_relaxed);
  }
  // The module's length is shared by all instances, so another process may already have stored the
  // new one. Only the engine's own last size shows whether this engine still has to be told.
  if (engine_->GetLastHostBlockSize() != length) engine_->SetHostBlockSize(length, 0);
  CollectEvents(GetRenderInfo().timeStamp, length);
  UpdateTempo();
  // The engine writes exactly its host block (zeros while it refuses the length).
  engine_->ProcessHostBlock(eventBuffer_, eventCount_, InputBlockFor(inputs, GetRenderInfo().inputCount), left, right);
}

// Here one host buffer may arrive as several calls. Call 0 does the work that counts for the whole
// buffer: block size, events, tempo and the engine's control routine. Each call, the first
// included, then renders one engine block. If 512 samples came as four calls of 128, events would
// be collected once, for 512, and each call would render only with an engine block of 128.
void CQuillarventProcess::RenderFixed(const float* const* inputs, float* left, float* right, int32_t count) {
  const RenderInfo& info = GetRenderInfo();
  if (info.callIndex == 0) {
    const int32_t length = info.hostBufferLength;
    if (length != CurrentHostBlockLength.load(std::memory_order_relaxed))
      CurrentHostBlockLength.store(length, std::memory_order_relaxed);
    if (engine_->GetLastHostBlockSize() != length) engine_->SetHostBlockSize(length, 0);
    CollectEvents(info.timeStamp, length);
    UpdateTempo();
    engine_->ControlRoutine(eventBuffer_, eventCount_);
  }
  // One engine block per call: only when the engine's block is exactly this call's length.
  if (!engine_->IsMuted() && engine_->GetBlockSize() == count)
    engine_->RenderBlock(InputBlockFor(inputs, GetRenderInfo().inputCount), left, right);
  else
    WriteSilence(left, right, count);
}

void CQuillarventProcess::CollectEvents(uint32_t timeStamp, int32_t length) {
  // Cleared before the early return, so that events of the previous buffer are not played again.
  eventCount_ = 0;
  if (!node0_ || length <= 0) return;  // no MIDI connection: the engine renders without events
  // Twice the block length; the node refuses what it cannot hold, and its events then wait.
  const int64_t wanted = 2 * int64_t(length);
  // The doubling is done in 64 bits because it would overflow an int32_t for lengths above
  // 1073741823. A length of 512 asks for 1024, and 4096 asks for 8192, which is just
  // kEventBufferCapacity.
  const int32_t size = wanted > INT32_MAX ? INT32_MAX : int32_t(wanted);
  // The node is resized only when the wanted size differs from its present one.
  if (node0_->GetBufferSize() == size || node0_->SetBufferSize(size)) node0_->Collect(timeStamp, length);
  const int32_t n = node0_->GetEventCount();
  const PlugInMidiEvent* events = node0_->GetEvents();
  // Bounded by the array as well as by the node's count, so eventCount_ never exceeds
  // kEventBufferCapacity.
  for (int32_t i = 0; i < n && i < kEventBufferCapacity; ++i) {
    eventBuffer_[i] = MidiEventRecord{events[i].offset, events[i].status, events[i].data1, events[i].data2,
                                      events[i].data3};
    ++eventCount_;
  }
}

void CQuillarventProcess::UpdateTempo() {
  if (!IsMidiConnected() || !connections_ || !engine_) return;
  double bpm = 0.0;
  // When the host gives no tempo, the engine keeps the one it had.
  if (connections_->GetTempo(&bpm) == 0) engine_->SetTempo(bpm);
}

bool CQuillarventProcess::IsLengthRefused(char* line, int32_t size) const {
  if (!engine_ || !engine_->IsMuted()) return false;
  // The caller may pass a null line to ask only for the answer.
  if (line && size > 0)
    CopyBounded(line, size_t(size), "ERROR: Buffer size is not compatible with the Quillarvent engine.");
  return true;
}

const float* CQuillarventProcess::InputBlockFor(const float* const* inputs, int32_t inputCount) const {
  if (!IsExtraInputConnected()) return SilentInputBlock;
  const int32_t channel = GetExtraInputChannel();
  // Channels count from 1, so channel 2 reads inputs[1]. With an inputCount of 1 that channel does
  // not exist, and the silent block is returned.
  if (!inputs || channel < 1 || channel > inputCount || !inputs[channel - 1]) return SilentInputBlock;
  return inputs[channel - 1];
}

// The outputs hold whatever the render left: the host gets silence instead. The log line is
// written by the next idle (no file on the audio thread).
void CQuillarventProcess::HandleRenderFailure(float* left, float* right, int32_t count) {
  WriteSilence(left, right, count);
  // A counter and not a flag, so that several failures between two idles each get their line.
  renderFailures_.fetch_add(1, std::memory_order_relaxed);
  rendering_.store(false, std::memory_order_release);
}

void CQuillarventProcess::WritePendingLogLines() {
  if (engine_) engine_->WriteDeferredLog();
  // The exchange takes the count and clears it in one step: after three failures it writes three
  // lines, and a failure that happens during the loop stays counted for the next idle.
  for (int32_t n = renderFailures_.exchange(0, std::memory_order_relaxed); n > 0; --n)
    WriteLogLine("ERROR: RenderAudio failed!", kLogError);
}

}  // namespace qv
