/*
 * Implements the default behaviour of a process and the steps between host calls and a program's
 * overrides. After AttachToHost has stored the host link, InitialiseProcess lets the program add
 * its controls; value changes then go through the control to the algorithm and, where wanted, back
 * to the host. Chunks are a header written here around a body the program supplies. On the audio
 * thread, Render records the call's details before RenderAudio, and a MIDI node turns queued host
 * events into offsets within the buffer. MIDI and tempo calls reach the host's services through
 * the same link.
 */
#include "pll/PlugInProcess.h"

#include <cstring>
#include <new>

#include "pll/PlugInGroup.h"

namespace {

// Shifts make the byte order independent of the machine: 100 is written as 00 00 00 64 in hex.
void WriteBE32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

// Six 32-bit words (24 bytes) and 32 zero bytes; the body starts right after them.
constexpr int32_t kChunkHeaderBytes = 56;
constexpr uint32_t kChunkFormatVersion = 1;

}  // namespace

// ---- CProcess ----

CProcess::~CProcess() { delete port_; }

int32_t CProcess::InitialiseProcess() { return 0; }
int32_t CProcess::ReleaseEngine() { return 0; }
void CProcess::DoTokenIdle() {}
int32_t CProcess::HandleMouseDown(const EventRecord&) { return 0; }

int32_t CProcess::SetViewPort(PlugInPort* port) {
  // Setting the current port again must not delete it, or port_ would be left pointing at freed
  // memory.
  if (port == port_) return 0;
  delete port_;
  // The process owns the port from here; null leaves it without one, which IsWindowOpen reports as
  // closed.
  port_ = port;
  return 0;
}

int32_t CProcess::SetChunk(uint32_t, const void*, int32_t) { return 0; }

int32_t CProcess::CompareActiveChunk(const void*, int32_t, bool* equal) {
  // The default has no state to compare, so it reports a match.
  if (equal) *equal = true;
  return 0;
}

int32_t CProcess::Prime(int32_t) { return 0; }
void CProcess::UpdateControlValueInAlgorithm(int32_t) {}
CPlugInView* CProcess::CreatePlugInView() { return nullptr; }

// The views of the window are made from its layout once the view kit exists; until then a
// window has none.
CPlugInView* CProcess::FindViewById(uint32_t) const { return nullptr; }

// Creators take no arguments, so until this call the process has no type, no services and a sample
// rate of 0.
void CProcess::AttachToHost(CEffectType* type, const HostLink& host, double sampleRate, int16_t index) {
  type_ = type;
  host_ = host;
  sampleRate_ = sampleRate;
  index_ = index;
}

// ---- CEffectProcess ----

CEffectProcess::~CEffectProcess() = default;

int32_t CEffectProcess::InitialiseProcess() {
  CProcess::InitialiseProcess();
  // Called here and not from a constructor, where the virtual call would not reach the program's
  // override.
  SetUpControls();
  return 0;
}

void CEffectProcess::SetUpControls() {}
bool CEffectProcess::HandleKeyCommand(const EventRecord&) { return false; }
void CEffectProcess::BuildChunkData() {}
bool CEffectProcess::WriteMainChunkBody(uint8_t*, int32_t) { return false; }

int32_t CEffectProcess::AddControl(CPluginControl* control) {
  controls_.emplace_back(control);
  // The size after the insertion is the 1-based index: the first control gets 1 and sits at
  // position 0 of the vector.
  return int32_t(controls_.size());
}

CPluginControl* CEffectProcess::GetControl(int32_t index) const {
  if (index < 1 || index > int32_t(controls_.size())) return nullptr;
  return controls_[size_t(index - 1)].get();
}

void CEffectProcess::SetControlValue(int32_t index, int32_t value) {
  // Checked before anything else, so the host is not told of a change to a control that does not
  // exist.
  if (!GetControl(index)) return;
  SetControlValueSkippingHost(index, value);
  const HostLink& h = GetHostLink();
  if (h.services && h.services->ControlChanged) h.services->ControlChanged(h.services->context, h.token, index, value);
}

void CEffectProcess::SetControlValueSkippingHost(int32_t index, int32_t value) {
  CPluginControl* c = GetControl(index);
  if (!c) return;
  // The value is stored first because UpdateControlValueInAlgorithm receives only the index and
  // has to read the value from the control.
  c->SetValue(value);
  UpdateControlValueInAlgorithm(index);
  RefreshControlViews(index);
}

// The views bound to a control redraw from its value at their next idle check; no view
// exists before the view kit does.
void CEffectProcess::RefreshControlViews(int32_t) {}

void CEffectProcess::TouchControl(int32_t index) {
  const HostLink& h = GetHostLink();
  if (GetControl(index) && h.services && h.services->ControlTouched)
    h.services->ControlTouched(h.services->context, h.token, index, 1);
}

void CEffectProcess::ReleaseControl(int32_t index) {
  const HostLink& h = GetHostLink();
  if (GetControl(index) && h.services && h.services->ControlTouched)
    h.services->ControlTouched(h.services->context, h.token, index, 0);
}

int32_t CEffectProcess::GetChunkSize(uint32_t kind, int32_t* size) {
  if (!size) return kQvErrorBadArgument;
  *size = 0;
  // Kind 0 means the process has no main chunk, so a request for 0 must fail even though it equals
  // the default kind.
  if (kind == 0 || kind != GetMainChunkKind()) return kQvErrorUnknownObject;
  // Comes before the size is read, since the program may only know it once its data is built.
  BuildChunkData();
  *size = GetMainChunkSize();
  return *size >= kChunkHeaderBytes ? kQvOk : kQvErrorFailed;
}

int32_t CEffectProcess::GetChunk(uint32_t kind, uint8_t* out, int32_t capacity, int32_t* size) {
  if (!size || !out) return kQvErrorBadArgument;
  *size = 0;
  if (kind == 0 || kind != GetMainChunkKind()) return kQvErrorUnknownObject;
  BuildChunkData();
  // Measured again after a fresh build, so the capacity check does not rely on what an earlier
  // GetChunkSize returned.
  const int32_t total = GetMainChunkSize();
  if (total < kChunkHeaderBytes) return kQvErrorFailed;
  if (total > capacity) {
    *size = total;  // what the host must offer
    return kQvErrorBufferTooSmall;
  }
  std::memset(out, 0, kChunkHeaderBytes);
  // On failure *size is still 0, so the caller sees no usable bytes even though out has been
  // written to.
  if (!WriteMainChunkBody(out, total)) return kQvErrorFailed;
  const CEffectType* type = GetProcessType();
  // The header follows the body, so whatever the body writer left in the first 56 bytes is
  // overwritten. The size counts the header too.
  WriteBE32(out, uint32_t(total));
  WriteBE32(out + 4, kChunkFormatVersion);
  WriteBE32(out + 8, type ? type->GetManufacturerId() : 0);
  WriteBE32(out + 12, type ? type->GetProductId() : 0);
  WriteBE32(out + 16, type ? type->GetTypeId() : 0);
  WriteBE32(out + 20, kind);
  std::memset(out + 24, 0, 32);
  *size = total;
  return kQvOk;
}

// ---- CEffectProcessRTAS ----

void CEffectProcessRTAS::ConnectExtraInput(int32_t channel) {
  // The channel goes first: a reader that sees the connected flag through its acquire load then
  // also sees this channel.
  inputChannel_.store(channel, std::memory_order_relaxed);
  inputConnected_.store(true, std::memory_order_release);
}

void CEffectProcessRTAS::DisconnectExtraInput() { inputConnected_.store(false, std::memory_order_release); }

void CEffectProcessRTAS::Render(const QvRenderArgs& args) {
  // Filled in before RenderAudio so that the override can read it through GetRenderInfo during the
  // call.
  renderInfo_.hostBufferLength = args.hostBufferLength;
  renderInfo_.callIndex = args.callIndex;
  renderInfo_.timeStamp = args.timeStamp;
  // Without an input array the count is recorded as 0, whatever the host passed.
  renderInfo_.inputCount = args.inputs ? args.inputCount : 0;
  RenderAudio(args.inputs, args.outputs, args.count);
}

// ---- CEffectProcessMIDI ----

int32_t CEffectProcessMIDI::OpenMidiConnection() {
  const HostLink& h = GetHostLink();
  if (!h.services || !h.services->OpenMidiConnection) return kQvErrorNotReady;
  const int32_t r = h.services->OpenMidiConnection(h.services->context, h.token);
  // Any other result leaves the flag as it was; likewise, a failed close keeps the connection
  // marked open.
  if (r == 0) connected_.store(true, std::memory_order_release);
  return r;
}

int32_t CEffectProcessMIDI::CloseMidiConnection() {
  const HostLink& h = GetHostLink();
  if (!h.services || !h.services->CloseMidiConnection) return kQvErrorNotReady;
  const int32_t r = h.services->CloseMidiConnection(h.services->context, h.token);
  if (r == 0) connected_.store(false, std::memory_order_release);
  return r;
}

// ---- CEffectMIDIOtherBufferedNode ----

CEffectMIDIOtherBufferedNode::CEffectMIDIOtherBufferedNode(CMidiConnectionOwner* owner, int32_t capacity,
                                                           int32_t index, const char* name)
    : owner_(owner), capacity_(capacity < 1 ? 1 : capacity), index_(index), name_(CopyPlugInName(name)) {
  // Both arrays are allocated once at full capacity, so that Collect needs no allocation on the
  // audio thread. The capacity is raised to at least 1.
  raw_.reset(new QvHostMidiEvent[size_t(capacity_)]);
  events_.reset(new PlugInMidiEvent[size_t(capacity_)]);
}

CEffectMIDIOtherBufferedNode::~CEffectMIDIOtherBufferedNode() { delete[] name_; }

void CEffectMIDIOtherBufferedNode::Enable(int32_t active, int32_t) {
  enabled_ = active != 0;
  const HostLink& h = owner_->GetHostLink();
  // Only enabling is passed on to the host; disabling just changes the flag.
  if (enabled_ && h.services && h.services->EnableMidiNode)
    h.services->EnableMidiNode(h.services->context, h.token, index_, name_);
}

bool CEffectMIDIOtherBufferedNode::SetBufferSize(int32_t size) {
  // With a capacity of 64, sizes 1 to 64 are accepted; 0 or 65 drops the current events and keeps
  // the former size.
  if (size < 1 || size > capacity_) {
    count_ = 0;
    return false;
  }
  bufferSize_ = size;
  return true;
}

void CEffectMIDIOtherBufferedNode::Collect(uint32_t timeStamp, int32_t frames) {
  // Cleared first, so each early return leaves the node empty instead of showing the previous
  // buffer's events. Until SetBufferSize has succeeded once, bufferSize_ is 0 and nothing is
  // collected.
  count_ = 0;
  const HostLink& h = owner_->GetHostLink();
  if (!h.services || !h.services->TakeMidiEvents || bufferSize_ < 1 || frames < 0) return;
  const uint32_t end = timeStamp + uint32_t(frames);
  // At most bufferSize_ events are taken. The rest stay queued with the host, and one whose time
  // has passed by the next Collect arrives at offset 0.
  int32_t n = h.services->TakeMidiEvents(h.services->context, h.token, index_, end, raw_.get(), bufferSize_);
  if (n < 0) n = 0;
  // Keeps the loop inside both arrays whatever count the host returns.
  if (n > bufferSize_) n = bufferSize_;
  for (int32_t i = 0; i < n; ++i) {
    const QvHostMidiEvent& e = raw_[size_t(i)];
    // Stamps are compared as distances from the buffer start, so the clock may wrap.
    const uint32_t distance = e.stamp - timeStamp;
    PlugInMidiEvent& out = events_[size_t(i)];
    // With timeStamp 0xFFFFFFF0 and 32 frames, stamp 4 gives distance 20 and so offset 20. Stamp
    // 0xFFFFFFE0 lies 16 samples before the buffer; its distance wraps to a huge number, so it
    // gets offset 0.
    out.offset = distance < uint32_t(frames) ? int32_t(distance) : 0;
    out.status = e.status;
    out.data1 = e.data1;
    out.data2 = e.data2;
    out.data3 = e.data3;
  }
  count_ = n;
}

// ---- SPIFicConnectionsAPI ----

int32_t SPIFicConnectionsAPI::GetTempo(double* beatsPerMinute) const {
  const HostLink& h = owner_->GetHostLink();
  if (!beatsPerMinute || !h.services || !h.services->GetConnectionCount || !h.services->GetTempo) return kNoTempo;
  // With fewer than two entries the host is not asked for a tempo and *beatsPerMinute stays
  // untouched, so callers must check the result before using it.
  if (h.services->GetConnectionCount(h.services->context) < 2) return kNoTempo;
  *beatsPerMinute = h.services->GetTempo(h.services->context);
  return 0;
}
