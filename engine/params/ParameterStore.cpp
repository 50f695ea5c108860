/*
 * Keeps a synth preset as 16-bit words in a patch image and carries changes to it between threads.
 * A single write is clamped, stored through the pointer table and mirrored between a parameter and
 * its Easy slot, with the listener told on request. A whole preset takes another path:
 * BeginStagedPreset hands out a cleared slot, CommitStagedPreset enters its links and swaps the
 * slot into middle_, and ApplyStagedPreset swaps it out on the audio thread and writes the words.
 */
#include "params/ParameterStore.h"

#include <cmath>
#include <cstring>

#include "params/TextHelpers.h"

namespace qv {
namespace {

// -1 can mark an untouched word because stored words run from 0 to 16256. Old entries stay in
// links; the count of 0 keeps them from being read.
void ClearStaged(StagedPreset& s) {
  for (auto& w : s.words) w = -1;
  s.linkCount = 0;
  s.replaceLinks = false;
}

}  // namespace

// ---- CSynthPreset ----

CSynthPreset::CSynthPreset() = default;
CSynthPreset::~CSynthPreset() = default;

void CSynthPreset::Reset() {
  for (int32_t i = 0; i < parameterCount_; ++i) SetParameter(i, GetDefaultStep(i));
}

// Does nothing while values_ is null, as it is in a CComplexMidiSynthPreset, whose words are set
// through SetParameterRaw and its siblings.
void CSynthPreset::SetParameter(int32_t index, int16_t value) {
  if (values_ && index >= 0 && index < parameterCount_) values_[index] = value;
}

int16_t CSynthPreset::GetParameter(int32_t index) {
  return (values_ && index >= 0 && index < parameterCount_) ? values_[index] : int16_t(0);
}

void CSynthPreset::SetName(const char* text) {
  if (nameField_) CopyBounded(nameField_, kPresetNameSize, text, 126);
}

// ---- CComplexMidiSynthPreset ----

CComplexMidiSynthPreset::CComplexMidiSynthPreset(int32_t ownerId, PatchImage* image, int32_t tag) {
  (void)ownerId;
  (void)tag;
  if (!image) {
    image = new PatchImage;
    ownsImage_ = true;
  }
  // Wipes a caller's image too, so its earlier content is lost. Must come before the name, magic,
  // version and size are written.
  std::memset(static_cast<void*>(image), 0, sizeof(PatchImage));
  image_ = image;
  imageSize_ = int32_t(sizeof(PatchImage));
  parameterCount_ = kSynthParamCount;
  nameField_ = image->name;
  for (auto& s : staged_) ClearStaged(s);
  // Has to precede LoadDefaultValues: StoreWord drops a word whose pointer is null, so the
  // defaults would vanish without an error.
  BuildParameterPointerTable();
  LoadDefaultValues();
  SetDefaultMidiLinks();
  SetName("<empty preset>");
  std::memcpy(image->magic, "QVPF", 4);
  image->version[0] = 1;
  image->version[1] = 0;
  image->version[2] = 1;
  image->version[3] = 0;
  image->size = imageSize_;
}

CComplexMidiSynthPreset::~CComplexMidiSynthPreset() {
  if (ownsImage_) delete image_;
}

// Unlike the base, leaves the current words alone. Only the dirty bit is cleared; the slot index
// must survive, or two threads could end up owning one slot. A failed exchange reloads m, so the
// loop also ends when the audio thread has just taken the preset.
void CComplexMidiSynthPreset::Reset() {
  uint32_t m = middle_.load(std::memory_order_acquire);
  while ((m & kStagedDirty) &&
         !middle_.compare_exchange_weak(m, m & ~kStagedDirty, std::memory_order_acq_rel)) {
  }
}

int16_t CComplexMidiSynthPreset::GetParameter(int32_t index) {
  // Drops the low 7 bits: word 12850 reads as step 100, just like 12800.
  return int16_t(GetParameterWord(index) >> 7);
}

void CComplexMidiSynthPreset::BuildParameterPointerTable() {
  for (int32_t i = 0; i < kStoreParamCount; ++i) {
    // A negative offset means the image has no word for this index; its null pointer makes reads
    // give 0 and writes do nothing.
    int32_t w = GetParameterWordOffset(i);
    pointers_[i] = w >= 0 ? &image_->words[w] : nullptr;
  }
}

void CComplexMidiSynthPreset::LoadDefaultValues() {
  for (int32_t i = 0; i < kSynthParamCount; ++i) SetParameterRaw(i, GetDefaultStep(i), false);
}

void CComplexMidiSynthPreset::StoreWord(int32_t index, ParameterValue w) {
  ParameterValue* p = GetParameterPointer(index);
  if (p) StoreParameterWord(p, w);
}

void CComplexMidiSynthPreset::NotifyParameterChanged(int32_t index) {
  const CallbackRecord& r = callbacks_[activeCallback_.load(std::memory_order_acquire) & 1];
  if (r.function) r.function(r.context, index);
}

void CComplexMidiSynthPreset::SetChangeCallback(void* context, ParameterChangeCallback function) {
  // Fills the record not in use, then switches to it. The release store pairs with the acquire
  // load in NotifyParameterChanged, so context and function are seen as a pair.
  int32_t next = 1 - (activeCallback_.load(std::memory_order_relaxed) & 1);
  callbacks_[next].context = context;
  callbacks_[next].function = function;
  activeCallback_.store(next, std::memory_order_release);
}

// Goes one way per call and uses StoreWord, so a mirrored write never mirrors back. A linked
// parameter updates its Easy word but not the slot's other parameters; an Easy write reaches every
// valid parameter in its slot. The caller has already checked index.
void CComplexMidiSynthPreset::ApplyEasyMirror(int32_t index, ParameterValue w, bool notify) {
  if (index < kSynthParamCount) {
    const int32_t* links = GetEasyLinks();
    if (!links) return;
    const int32_t e = __atomic_load_n(&links[index], __ATOMIC_RELAXED);
    if (e < 0 || e >= kEasySlotCount) return;
    StoreWord(kFirstEasyParam + e, w);
    if (notify) NotifyParameterChanged(kFirstEasyParam + e);
    return;
  }
  const EasySlot* slots = GetEasySlots();
  if (!slots) return;
  const EasySlot& slot = slots[index - kFirstEasyParam];
  const int32_t count = LoadEasySlotCount(slot);
  for (int32_t i = 0; i < count; ++i) {
    const int32_t p = LoadEasySlotParameter(slot, i);
    if (p < 0 || p >= kSynthParamCount) continue;
    // Clamped again for each target, since a word valid for the Easy parameter may lie outside a
    // discrete target's list.
    StoreWord(p, ClampParameterWordFor(p, w));
    if (notify) NotifyParameterChanged(p);
  }
}

void CComplexMidiSynthPreset::SetParameterRaw(int32_t index, int32_t step, bool notify) {
  if (index < 0 || index >= kStoreParamCount) return;
  // Clamping before the shift keeps the word in range: step 200 becomes 127, hence 16256.
  step = step < 0 ? 0 : (step > 127 ? 127 : step);
  ParameterValue w = ClampParameterWordFor(index, step << 7);
  StoreWord(index, w);
  if (notify) NotifyParameterChanged(index);
  ApplyEasyMirror(index, w, notify);
}

float CComplexMidiSynthPreset::GetParameterNormalized(int32_t index) {
  if (index < 0 || index >= kStoreParamCount) return 0.0f;
  return float(GetParameterWord(index)) * ParameterGetScale[index];
}

void CComplexMidiSynthPreset::SetParameterNormalized(int32_t index, float x, bool notify) {
  if (index < 0 || index >= kStoreParamCount) return;
  float scaled = x * ParameterSetScale[index];
  // With a set scale of 16256, x = 0.5 gives word 8128.
  ParameterValue w = ClampParameterWordFor(index, double(scaled));
  StoreWord(index, w);
  if (notify) NotifyParameterChanged(index);
  ApplyEasyMirror(index, w, notify);
}

void CComplexMidiSynthPreset::WriteParameterWord(int32_t index, int32_t word, bool notify) {
  if (index < 0 || index >= kStoreParamCount) return;
  StoreWord(index, ClampParameterWordFor(index, word));
  if (notify) NotifyParameterChanged(index);
}

ParameterValue CComplexMidiSynthPreset::GetParameterWord(int32_t index) const {
  const ParameterValue* p = GetParameterPointer(index);
  return p ? LoadParameterWord(p) : ParameterValue(0);
}

ParameterValue* CComplexMidiSynthPreset::GetParameterPointer(int32_t index) const {
  return (index >= 0 && index < kStoreParamCount) ? pointers_[index] : nullptr;
}

ParameterValue* CComplexMidiSynthPreset::GetUnitBlock(int32_t block) const {
  const PatchBlockInfo* info = GetPatchBlockInfo(block);
  return info ? &image_->words[info->firstWord] : nullptr;
}

// ---- staging ----

StagedPreset& CComplexMidiSynthPreset::BeginStagedPreset() {
  StagedPreset& s = staged_[writeSlot_];
  ClearStaged(s);
  return s;
}

void CComplexMidiSynthPreset::CommitStagedPreset() {
  StagedPreset& s = staged_[writeSlot_];
  s.words[0] = -1;  // presets never carry "Master Bypass"
  if (s.linkCount < 0) s.linkCount = 0;
  if (s.linkCount > kMaxStagedLinks) s.linkCount = kMaxStagedLinks;
  // The links now, on this thread, their one writer; the audio thread gets them whole at its
  // next host block, with the words or just before them.
  if (s.linkCount > 0) {
    // Holds back publication until the scope closes, so the clear and all the adds reach the audio
    // thread as one set, before the words are published below. A preset without links never gets
    // here and keeps the existing ones, even with replaceLinks set.
    LinkEditBatch batch(*this);
    if (s.replaceLinks) ClearMidiLinks();
    for (int32_t i = 0; i < s.linkCount; ++i) {
      MidiLinkData data{s.links[i].scale, s.links[i].minimum};
      AddMidiLink(s.links[i].controller, s.links[i].parameter, 0, &data);
    }
  }
  // The swap returns the slot to fill next. From the initial state, middle_ goes from 2 to 4 (slot
  // 0, dirty) and writeSlot_ becomes 2. A second commit before any apply stores 6 and gets slot 0
  // back, discarding the first preset.
  uint32_t previous = middle_.exchange(writeSlot_ | kStagedDirty, std::memory_order_acq_rel);
  writeSlot_ = previous & 3;
}

bool CComplexMidiSynthPreset::IsPresetPending() const {
  return (middle_.load(std::memory_order_acquire) & kStagedDirty) != 0;
}

bool CComplexMidiSynthPreset::ApplyStagedPreset(ParameterChangeCallback written, void* context) {
  if (!(middle_.load(std::memory_order_acquire) & kStagedDirty)) return false;
  // Gives back the slot read last time and takes the published one. readSlot_ must be updated even
  // if Reset cleared the bit in between, because the slots have already changed hands.
  uint32_t previous = middle_.exchange(readSlot_, std::memory_order_acq_rel);
  readSlot_ = previous & 3;
  if (!(previous & kStagedDirty)) return false;  // dropped by Reset meanwhile
  const StagedPreset& s = staged_[readSlot_];
  for (int32_t i = 1; i < kSynthParamCount; ++i) {
    if (s.words[i] == -1) continue;
    // Skips the Easy mirror, so linked Easy words keep their values, and passes false to keep the
    // listener off the audio thread.
    WriteParameterWord(i, s.words[i], false);
    if (written) written(context, i);
  }
  return true;
}

}  // namespace qv
