/*
 * Connects a VST 2 host to the synth engine: host parameters, programs, chunks and MIDI events
 * become calls on the engine and its parameter store, and rendered audio goes back. The engine's
 * parts are built at the first sample rate, or in resume if none came. Rendering runs in blocks of
 * the negotiated size; when the host asks for another number of frames, left_, right_ and
 * readOffset_ carry the rest from call to call. Queued events count their offsets from the same
 * buffer start, so both must stay in step.
 */
#include "vst/QuillarventEffect.h"

#include <cmath>
#include <cstring>

#include "core/DspPrimitives.h"
#include "params/ChunkDataParser.h"
#include "params/LogFile.h"
#include "params/ProcessValues.h"
#include "params/ParameterStore.h"
#include "params/ParameterTable.h"
#include "params/PresetLibrary.h"
#include "params/SettingsFile.h"
#include "platform/text/CopyBounded.h"
#include "synth/SharedEngineState.h"
#include "params/TextHelpers.h"
#include "vst/EditorFactory.h"
#include "vst/VstEntry.h"

namespace qv {

using namespace vst2;

namespace {

constexpr int32_t kParameterNameLength = 35;
constexpr int32_t kHostProductLength = 64;
constexpr int32_t kTimeFilterAll = 0xffff;
const char kBlockRefusedLine[] = "ERROR: Buffer size is not compatible with the Quillarvent engine.";

// Truncation toward zero of a host's double, clamped in double first (NaN to 0).
int32_t TruncateToInt32(double x) {
  // NaN is the one value unequal to itself. It must go first, since both comparisons below are
  // false for it and converting it to an integer is undefined.
  if (!(x == x)) return 0;
  if (x >= 2147483647.0) return INT32_MAX;
  if (x <= -2147483648.0) return INT32_MIN;
  return int32_t(x);
}

void Emit(const float* source, float* destination, int32_t count, bool add) {
  if (add) {
    for (int32_t i = 0; i < count; ++i) destination[i] += source[i];
  } else {
    std::memcpy(destination, source, sizeof(float) * size_t(count));
  }
}

int32_t ListedItemCount(int32_t index) {
  if (index < 0 || index >= kSynthParamCount || !IsParameterDiscrete(index)) return 0;
  return GetParameterItemCount(index);
}

}  // namespace

// For listed parameters the store holds an item number and the host a share of the range: with 5
// items, item 3 becomes 3 / 4 = 0.75. A single item would divide by zero.
float StoreToHostValue(int32_t index, float storeValue) {
  const int32_t n = ListedItemCount(index);
  if (n == 0) return storeValue;
  if (n == 1) return 0.0f;
  float v = storeValue / float(n - 1);
  return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

// The inverse of StoreToHostValue, rounding to the nearest item: with 5 items, 0.75 gives 3, and
// 0.6 gives 2.4 and so item 2.
float HostToStoreValue(int32_t index, float hostValue) {
  float x = hostValue > 0.0f ? (hostValue < 1.0f ? hostValue : 1.0f) : 0.0f;  // NaN to 0
  const int32_t n = ListedItemCount(index);
  if (n == 0) return x;
  return std::nearbyint(x * float(n - 1));
}

// The parsers and the store must exist before setProgram(0), which loads a preset through them,
// and skipNextProgram_ must be false or that load would be passed over. The event arrays get their
// full size here, so queuing events later allocates nothing.
CQuillarventEffect::CQuillarventEffect(HostCallback host, CSynthEngine* engine, bool ownsEngine)
    : AudioEffectX(host, 1, kVstParameterCount), engine_(engine), ownsEngine_(ownsEngine) {
  shared_ = AcquireSharedEngine(kHostVst, 1, 0, 0);
  store_ = engine_->GetPreset();
  numPrograms = PresetLibrary ? PresetLibrary->GetEntryCount() : 0;
  cEffect.numPrograms = numPrograms;
  if (host) {
    programsAreChunks(true);
    setNumOutputs(2);
    canProcessReplacing(true);
    setNumInputs(0);
    isSynth(true);
    setUniqueID(FourCC('Q', 'v', 's', 'i'));
  }
  engine_->RequestAllNotesOff();
  events_.reset(new MidiEventRecord[kVstEventCapacity]);
  dueEvents_.reset(new MidiEventRecord[kVstEventCapacity]);
  wholeParser_.reset(new ChunkDataParser);
  wholeParser_->SetKind(kChunkKindPreset, 0);
  partialParser_.reset(new ChunkDataParser);
  partialParser_->SetKind(kChunkKindPartial, 1);
  CreateEffectEditor(this, engine_);  // registers itself as this effect's editor

  skipNextProgram_ = false;
  setProgram(0);
  CopyBounded(programName_, sizeof programName_, "Default");

  restartDetection_ = false;
  char product[256] = {};
  getHostProductString(product);
  product[kHostProductLength] = 0;
  const int32_t vendorVersion = getHostVendorVersion();
  if (GeneralSettings) {
    if (const char* name = GeneralSettings->GetString("Restart Playback HostName")) {
      const int32_t maxVersion = GeneralSettings->GetInt("Restart Playback HostVersion");
      // Restart detection is on just for the host named in the settings, up to and including the
      // version given there.
      restartDetection_ = CompareNoCase(product, name) == 0 && vendorVersion <= maxVersion;
    }
    GeneralSettings->SetString("Last VST Host Name", product);
    GeneralSettings->SetInt("Last VST Host Version", vendorVersion);
  }
}

CQuillarventEffect::~CQuillarventEffect() {
  // The editor goes first: it is registered with the engine's parameter store.
  delete editor;
  editor = nullptr;
  if (ownsEngine_) delete engine_;
}

CQuillarventEffect::RenderBuffer::RenderBuffer() {
  data = static_cast<float*>(AllocateAligned(kRenderBufferFrames, &raw, sizeof(float)));
  std::memset(data, 0, sizeof(float) * kRenderBufferFrames);
}

CQuillarventEffect::RenderBuffer::~RenderBuffer() { FreeAligned(raw); }

// ---- parameters ----

void CQuillarventEffect::setParameter(int32_t index, float value) {
  store_->SetParameterNormalized(index, HostToStoreValue(index, value), true);
}

float CQuillarventEffect::getParameter(int32_t index) {
  return StoreToHostValue(index, store_->GetParameterNormalized(index));
}

void CQuillarventEffect::getParameterName(int32_t index, char* text) {
  CopyBounded(text, size_t(kParameterNameLength) + 1, GetParameterName(index));
}

void CQuillarventEffect::getParameterDisplay(int32_t index, char* text) {
  store_->GetParameterDisplay(index, text, kProgramNameLength + 1);
}

// ---- programs ----

void CQuillarventEffect::setProgram(int32_t index) {
  // setChunk raises this flag. If the host then selects a program, loading it would overwrite the
  // state just restored, so one call is swallowed and the next one loads again.
  if (skipNextProgram_) {
    skipNextProgram_ = false;
    return;
  }
  LoadProgram(index);
}

void CQuillarventEffect::ChooseProgram(int32_t index) {
  if (index < 0 || index >= numPrograms) return;
  LoadProgram(index);
  updateDisplay();
}

// The program number and name change even when the file cannot be loaded; the store is touched
// only after a successful load, so the previous sound stays.
void CQuillarventEffect::LoadProgram(int32_t index) {
  curProgram = index;
  programName_[0] = 0;
  char path[256] = {};
  if (PresetLibrary) {
    PresetLibrary->GetEntryName(index, programName_, CPresetLibrary::kCategoryOrder, true,
                                kProgramNameLength + 1);
    PresetLibrary->GetEntryPath(index, path, CPresetLibrary::kCategoryOrder, sizeof path);
  }
  if (wholeParser_->LoadFromFile(path, true) == kChunkOk)
    store_->LoadPresetFromChunk(*wholeParser_, false);
}

void CQuillarventEffect::setProgramName(char* name) { CopyBounded(programName_, sizeof programName_, name); }

void CQuillarventEffect::getProgramName(char* text) { CopyBounded(text, size_t(kProgramNameLength) + 1, programName_); }

bool CQuillarventEffect::getProgramNameIndexed(int32_t, int32_t index, char* text) {
  if (index < 0 || index >= numPrograms) return false;
  text[0] = 0;
  if (PresetLibrary)
    PresetLibrary->GetEntryName(index, text, CPresetLibrary::kCategoryOrder, true, kProgramNameLength + 1);
  return true;
}

// ---- chunks ----

int32_t CQuillarventEffect::getChunk(void** data, bool) {
  *data = nullptr;
  ChunkDataParser& parser = *wholeParser_;
  store_->SavePresetToChunk(parser);
  const int32_t size = parser.GetChunkSize();
  // A size outside these bounds ends the call before chunk_ is touched, with *data still null.
  if (size < kChunkHeaderSize || size > kChunkMaxSize) return 0;
  ChunkHeader header;
  std::memset(&header, 0, sizeof header);
  header.totalSize = uint32_t(size);
  header.version = 1;
  header.maker = kChunkMakerTag;
  header.product = kChunkProductTag;
  header.product2 = kChunkProduct2Tag;
  header.kind = kChunkKindPreset;
  size_t nameLength = std::strlen(programName_);
  if (nameLength > 31) nameLength = 31;
  // The name is stored as a length byte and up to 31 characters without a terminator: "Default"
  // gives 7 and then its 7 letters.
  header.reserved[0] = uint8_t(nameLength);
  std::memcpy(&header.reserved[1], programName_, nameLength);
  // The host keeps the pointer until it has copied the bytes: not the parser's buffer, which
  // the next program change or chunk would overwrite or replace.
  chunk_.resize(size_t(size));
  uint8_t* buffer = chunk_.data();
  std::memcpy(buffer, &header, sizeof header);
  parser.Serialize(buffer);
  ChunkHeaderToFileOrder(buffer);
  *data = buffer;
  return size;
}

// Returns byteSize when the store was loaded and 0 for any refusal. The bytes are parsed in the
// parser's own buffer, so the store changes only after Parse has accepted them.
int32_t CQuillarventEffect::setChunk(void* data, int32_t byteSize, bool) {
  skipNextProgram_ = true;
  // Nothing is read past what the host handed over, nor more than a chunk may hold.
  if (!data || byteSize < kChunkHeaderSize || byteSize > kChunkMaxSize) return 0;
  ChunkHeader header;
  std::memcpy(&header, data, sizeof header);
  ChunkHeaderToMemoryOrder(&header);
  // The header's reserved bytes hold the name's length and at most 31 characters.
  constexpr int32_t kMaxNameLength = int32_t(sizeof header.reserved) - 1;
  // The length byte is read as signed, so 200 becomes -56 and then 0, which leads to "Unknown"; 40
  // is cut to 31.
  int32_t nameLength = int8_t(header.reserved[0]);
  nameLength = nameLength < 0 ? 0 : (nameLength > kMaxNameLength ? kMaxNameLength : nameLength);
  if (nameLength > 0) {
    int32_t n = 0;
    while (n < nameLength && header.reserved[1 + n]) {
      programName_[n] = char(header.reserved[1 + n]);
      ++n;
    }
    programName_[n] = 0;
  } else {
    CopyBounded(programName_, sizeof programName_, "Unknown");
  }
  if (header.maker != kChunkMakerTag || header.product != kChunkProductTag) return 0;
  bool partial;
  if (header.kind == kChunkKindPreset) partial = false;
  else if (header.kind == kChunkKindPartial) partial = true;
  else return 0;
  // A host may hand back the chunk this instance gave it: never read past its end.
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  // Compared as integers, since C++ does not define an order for pointers into unrelated buffers.
  // With chunk_ of 1000 bytes and data 100 bytes into it, a byteSize above 900 is refused.
  const uintptr_t at = reinterpret_cast<uintptr_t>(bytes), own = reinterpret_cast<uintptr_t>(chunk_.data());
  if (at >= own && at - own < chunk_.size() && size_t(byteSize) > chunk_.size() - (at - own)) return 0;
  ChunkDataParser& parser = partial ? *partialParser_ : *wholeParser_;
  if (!parser.ReserveBuffer(byteSize)) return 0;
  uint8_t* buffer = parser.GetBuffer();
  std::memcpy(buffer, bytes, size_t(byteSize));
  std::memcpy(buffer, &header, sizeof header);
  if (parser.Parse(buffer, false, byteSize) != kChunkOk) return 0;
  store_->LoadPresetFromChunk(parser, partial);
  return byteSize;
}

// ---- rate, block size, suspend and resume ----

void CQuillarventEffect::setSampleRate(float rate) {
  // The base class stores the rate in sampleRate, which ApplySampleRate reads, so it must run
  // first.
  AudioEffectX::setSampleRate(rate);
  ApplySampleRate();
}

// Builds the engine's parts on the first call and only changes the rate on later ones. The shared
// state gets the rate first, because the parts are built with it.
void CQuillarventEffect::ApplySampleRate() {
  int32_t rate = TruncateToInt32(double(sampleRate));
  if (rate <= 0) {
    // A rate the engine cannot run at: keep the one it has (44100 before the first).
    if (engineBuilt_) return;
    rate = 44100;
  }
  shared_->SetSampleRate(rate);
  if (!engineBuilt_) {
    engine_->BuildParts(rate, shared_, 0);
    engineBuilt_ = true;
  } else {
    engine_->SetSampleRate(rate);
  }
  readOffset_ = 0;
  NegotiateBlockSize();
}

void CQuillarventEffect::NegotiateBlockSize() {
  const int32_t b = updateBlockSize();
  const bool fits = b > 0 && b <= kRenderBufferFrames;
  // Logs when a good size was in force or the refused size differs, so a host that repeats the
  // same bad size adds no further lines.
  if (!fits && (blockAccepted_ || b != renderBlock_))
    WriteLogLine(kBlockRefusedLine, kLogError);
  renderBlock_ = b;
  blockAccepted_ = fits;
  if (fits) engine_->SetHostBlockSize(b, 0);
}

// With lastPosition_ at 0, a host still standing at position 0 does not trigger the restart test
// again. Where blocks are carried over, the zeroed buffers are heard first.
void CQuillarventEffect::ClearAdapter() {
  readOffset_ = 0;
  eventCount_ = 0;
  lastPosition_ = 0;
  std::memset(left_, 0, sizeof(float) * kRenderBufferFrames);
  std::memset(right_, 0, sizeof(float) * kRenderBufferFrames);
}

int32_t CQuillarventEffect::ResetRenderBuffers() {
  ClearAdapter();
  NegotiateBlockSize();
  if (engineBuilt_) engine_->Reset();
  return 0;
}

// Runs within a render call, whose test of engineBuilt_ covers the unguarded Reset here.
void CQuillarventEffect::RestartRender() {
  ClearAdapter();
  engine_->Reset();
}

void CQuillarventEffect::suspend() { engine_->RequestAllNotesOff(); }

void CQuillarventEffect::resume() {
  // A host that never sent a rate gets the engine at the interface's rate.
  if (!engineBuilt_) ApplySampleRate();
  ResetRenderBuffers();
  wantEvents(1);
  needIdle();
}

// ---- names ----

bool CQuillarventEffect::getEffectName(char* text) {
  std::strcpy(text, "Quillarvent Instrument");
  return true;
}

bool CQuillarventEffect::getProductString(char* text) {
  std::strcpy(text, "Quillarvent");
  return true;
}

bool CQuillarventEffect::getVendorString(char* text) {
  std::strcpy(text, "Qorda Audio");
  return true;
}

int32_t CQuillarventEffect::canDo(char* text) {
  if (std::strcmp(text, "receiveVstEvents") == 0 || std::strcmp(text, "receiveVstMidiEvent") == 0) return 1;
  return -1;
}

intptr_t CQuillarventEffect::vendorSpecific(int32_t index, intptr_t, void* ptr, float) {
  // There is something to report only when the engine is built and its block size was refused or
  // it is muted. A null ptr still gets the answer 1, without the text.
  if (index != kRefusedBlockQuery || !engineBuilt_ || (blockAccepted_ && !engine_->IsMuted())) return 0;
  if (ptr) CopyBounded(static_cast<char*>(ptr), kRefusedBlockTextSize, kBlockRefusedLine);
  return 1;
}

// ---- audio thread ----

void CQuillarventEffect::AddEvent(const MidiEventRecord& r) {
  if (eventCount_ < kVstEventCapacity) {
    events_[eventCount_++] = r;
    return;
  }
  // Full: what ends notes takes the place of the latest event that does not, so that no note
  // can hang; anything else waits for no one.
  if (!MidiEventEndsNotes(r)) return;
  // Searches from the newest backwards and closes the gap, so arrival order stays: a full queue of
  // on A, off B, on C, off D takes off E as on A, off B, off D, off E. If every entry ends notes,
  // the new event is lost.
  for (int32_t i = eventCount_ - 1; i >= 0; --i) {
    if (MidiEventEndsNotes(events_[i])) continue;
    std::memmove(&events_[i], &events_[i + 1], sizeof(MidiEventRecord) * size_t(eventCount_ - 1 - i));
    events_[eventCount_ - 1] = r;
    return;
  }
}

int32_t CQuillarventEffect::processEvents(VstEvents* list) {
  if (!list) return 1;
  bool kept = false;
  int32_t keptDelta = 0;
  uint8_t keptBytes[3] = {};
  for (int32_t i = 0; i < list->numEvents; ++i) {
    const VstEvent* e = list->events[i];
    if (!e || e->type != kVstMidiType) continue;
    const VstMidiEvent* m = reinterpret_cast<const VstMidiEvent*>(e);
    const uint8_t b[4] = {uint8_t(m->midiData[0]), uint8_t(m->midiData[1]), uint8_t(m->midiData[2]),
                          uint8_t(m->midiData[3])};
    // Drops a repeat of the last kept event: equal delta, before clamping, and equal first three
    // bytes. The fourth byte is not compared.
    if (kept && m->deltaFrames == keptDelta && std::memcmp(b, keptBytes, 3) == 0) continue;
    kept = true;
    keptDelta = m->deltaFrames;
    std::memcpy(keptBytes, b, 3);
    const int32_t delta = m->deltaFrames < 0 ? 0 : (m->deltaFrames > kMaxEventDelta ? kMaxEventDelta : m->deltaFrames);
    // Offsets count from the start of the current buffer. With a block of 512, 100 samples read
    // and delta 50, the event gets 150; the next block begins 412 samples ahead, so it falls at
    // 562, one block after its delta.
    AddEvent(MidiEventRecord{readOffset_ + delta, b[0], b[1], b[2], b[3]});
  }
  return 1;
}

void CQuillarventEffect::RenderEngineBlock(const VstTimeInfo* time) {
  if (time) engine_->SetTempo(time->tempo);
  const int32_t b = renderBlock_;
  int32_t due = 0, later = 0;
  // Splits the queue in one pass, keeping its order; later never exceeds i, so no unread entry is
  // overwritten. An offset of 600 with a block of 512 waits as 88 for the next block.
  for (int32_t i = 0; i < eventCount_; ++i) {
    MidiEventRecord r = events_[i];
    if (r.offset < b) {
      dueEvents_[due++] = r;
    } else {
      r.offset -= b;
      events_[later++] = r;
    }
  }
  eventCount_ = later;
  engine_->ProcessHostBlock(dueEvents_.get(), due, SilentInputBlock, left_, right_);
}

void CQuillarventEffect::RenderHostCall(float** outputs, int32_t n, bool add) {
  if (n <= 0 || !outputs || !outputs[0] || !outputs[1]) return;
  float* outL = outputs[0];
  float* outR = outputs[1];
  const VstTimeInfo* time = getTimeInfo(kTimeFilterAll);
  // Without a time answer the position stands still: no restart, the tempo as it was.
  const int32_t pos = time ? TruncateToInt32(time->samplePos) : lastPosition_;
  // Only a jump back to the start counts as a restart: from 96000 to 0 does, a loop back to 48000
  // does not.
  if (restartDetection_ && time && pos <= 0 && pos < lastPosition_ && engineBuilt_) RestartRender();
  if (!engineBuilt_ || !blockAccepted_) {
    if (!add) {
      std::memset(outL, 0, sizeof(float) * size_t(n));
      std::memset(outR, 0, sizeof(float) * size_t(n));
    }
    // Dropped, or events would pile up and sound together once rendering starts.
    eventCount_ = 0;
    lastPosition_ = pos;
    return;
  }
  const int32_t b = renderBlock_;
  // Equal sizes need no carrying over: the block is rendered and handed out at once, without the
  // other branch's delay of one block.
  if (n == b) {
    RenderEngineBlock(time);
    Emit(left_, outL, n, add);
    Emit(right_, outR, n, add);
  } else {
    // Read what the last render left, render again whenever B samples have been read.
    int32_t done = 0;
    // With a block of 512, an offset of 0 and 700 frames wanted, this takes 512, renders, takes
    // 188 and leaves readOffset_ at 188.
    while (done < n) {
      int32_t take = b - readOffset_;
      if (take > n - done) take = n - done;
      Emit(left_ + readOffset_, outL + done, take, add);
      Emit(right_ + readOffset_, outR + done, take, add);
      done += take;
      readOffset_ += take;
      // Rendering right away keeps readOffset_ below the block size, so each pass takes at least
      // one sample and the loop ends.
      if (readOffset_ >= b) {
        readOffset_ = 0;
        RenderEngineBlock(time);
      }
    }
  }
  // Stored after the restart test, which needs the previous call's position.
  lastPosition_ = pos;
}

void CQuillarventEffect::process(float**, float** outputs, int32_t frames) {
  RenderHostCall(outputs, frames, true);
}

void CQuillarventEffect::processReplacing(float**, float** outputs, int32_t frames) {
  RenderHostCall(outputs, frames, false);
}

}  // namespace qv
