// The MIDI-link operations of the parameter store and the default links.
#include "params/MidiLinks.h"

#include <cstring>

#include "params/ParameterStore.h"

namespace qv {
namespace {

// Controller 64 at value 0 gives step 64, at 127 gives 64 + 36 = 100. In word units: 36 / 127 *
// 16256 + 64 * 128 = 12800, which is 100 << 7.
constexpr float kReleaseScale = 36.0f / 127.0f;  // release times between steps 64 and 100

// The macro joins letters and unit number into codes, so QV_UNIT_LINKS(2, 32) links controller 32
// to "o2v1" and controller 46 to "f2re". The sizes must add up: 9 single links, 3 * 15 unit links
// and 10 links on controller 64 make 64. Those ten share one table, which holds 16 at most.
const DefaultMidiLink kDefaultLinks[kDefaultMidiLinkCount] = {
    {1, "vbam", 1.0f, 0.0f},   {7, "mvlm", 1.0f, 0.0f},   {8, "rvds", 1.0f, 0.0f},
    {9, "rvwd", 1.0f, 0.0f},   {10, "f1pa", 1.0f, 0.0f},  {91, "rvam", 1.0f, 0.0f},
    {92, "tram", 1.0f, 0.0f},  {93, "cham", 1.0f, 0.0f},  {94, "ecam", 1.0f, 0.0f},
#define QV_UNIT_LINKS(n, base)                                                                   \
  {base + 0, "o" #n "v1", 1.0f, 0.0f}, {base + 1, "o" #n "v2", 1.0f, 0.0f},                     \
  {base + 2, "o" #n "v3", 1.0f, 0.0f}, {base + 3, "o" #n "v4", 1.0f, 0.0f},                     \
  {base + 4, "o" #n "v5", 1.0f, 0.0f}, {base + 5, "o" #n "v6", 1.0f, 0.0f},                     \
  {base + 6, "o" #n "v7", 1.0f, 0.0f}, {base + 7, "o" #n "v8", 1.0f, 0.0f},                     \
  {base + 8, "o" #n "vl", 1.0f, 0.0f}, {base + 9, "o" #n "av", 1.0f, 0.0f},                     \
  {base + 10, "o" #n "ct", 1.0f, 0.0f}, {base + 11, "o" #n "fn", 1.0f, 0.0f},                   \
  {base + 12, "f" #n "gn", 1.0f, 0.0f}, {base + 13, "f" #n "cf", 1.0f, 0.0f},                   \
  {base + 14, "f" #n "re", 1.0f, 0.0f}
    QV_UNIT_LINKS(1, 16), QV_UNIT_LINKS(2, 32), QV_UNIT_LINKS(3, 48),
#undef QV_UNIT_LINKS
    {64, "o1vr", kReleaseScale, 64.0f}, {64, "o2vr", kReleaseScale, 64.0f}, {64, "o3vr", kReleaseScale, 64.0f},
    {64, "f1fr", kReleaseScale, 64.0f}, {64, "f2fr", kReleaseScale, 64.0f}, {64, "f3fr", kReleaseScale, 64.0f},
    {64, "m1er", kReleaseScale, 64.0f}, {64, "m2er", kReleaseScale, 64.0f}, {64, "m3er", kReleaseScale, 64.0f},
    {64, "m4er", kReleaseScale, 64.0f},
};

// Guards each index into the image's link tables, which have one entry per controller.
bool ValidController(int32_t c) { return c >= 0 && c < kMidiControllerCount; }

}  // namespace

const DefaultMidiLink* GetDefaultMidiLinks() { return kDefaultLinks; }

// The pointer leads into the live image, not to a copy, so later edits show through it.
ControllerLinkTable* CComplexMidiSynthPreset::GetControllerLinks(int32_t controller) const {
  return ValidController(controller) ? &image_->links[controller] : nullptr;
}

// Gives -1 both for a bad controller and for a parameter that is not linked, so callers need a
// single test before they index the table.
int32_t CComplexMidiSynthPreset::FindMidiLink(int32_t controller, int32_t parameter) const {
  if (!ValidController(controller)) return -1;
  const ControllerLinkTable& t = image_->links[controller];
  int32_t n = GetLinkCount(t);
  for (int32_t i = 0; i < n; ++i) {
    if (t.parameter[i] == parameter) return i;
  }
  return -1;
}

// Adds a link or overwrites the one this pair already has, so a parameter appears at most once per
// controller. Overwriting works even when the table is full. False means a bad index, a discrete
// parameter or no room.
bool CComplexMidiSynthPreset::AddMidiLink(int32_t controller, int32_t parameter, uint8_t origin,
                                         const MidiLinkData* data) {
  if (!ValidController(controller) || parameter < 0 || parameter >= kStoreParamCount) return false;
  if (IsParameterDiscrete(parameter)) return false;
  LinkEditBatch batch(*this);
  ControllerLinkTable& t = image_->links[controller];
  int32_t position = FindMidiLink(controller, parameter);
  if (position >= 0) {
    t.origin[position] = origin;
    // Null data keeps the scale and minimum of an existing link; a new link gets 1 and 0 instead,
    // the full range.
    if (data) t.data[position] = *data;
    return true;
  }
  int32_t n = GetLinkCount(t);
  if (n >= kMaxLinksPerController) return false;  // the table holds 16
  t.parameter[n] = int16_t(parameter);
  t.origin[n] = origin;
  t.data[n] = data ? *data : MidiLinkData{1.0f, 0.0f};
  // The count goes last, with release: a reader that acquires n + 1 also sees the entry written
  // above.
  __atomic_store_n(&t.count, n + 1, __ATOMIC_RELEASE);
  linkTotal_.fetch_add(1, std::memory_order_relaxed);
  return true;
}

// Unlike AddMidiLink this never creates a link; an unknown pair is left alone.
void CComplexMidiSynthPreset::UpdateMidiLink(int32_t controller, int32_t parameter, uint8_t origin,
                                            const MidiLinkData* data) {
  int32_t position = FindMidiLink(controller, parameter);
  if (position < 0) return;
  LinkEditBatch batch(*this);
  ControllerLinkTable& t = image_->links[controller];
  t.origin[position] = origin;
  if (data) t.data[position] = *data;
}

void CComplexMidiSynthPreset::RemoveMidiLink(int32_t controller, int32_t parameter) {
  int32_t position = FindMidiLink(controller, parameter);
  if (position < 0) return;
  LinkEditBatch batch(*this);
  ControllerLinkTable& t = image_->links[controller];
  int32_t n = GetLinkCount(t);
  // Closes the gap so that the remaining links keep their order. Removing position 1 of 4 moves
  // entries 2 and 3 down; the old last entry stays in memory but lies beyond the new count.
  for (int32_t i = position; i + 1 < n; ++i) {
    t.parameter[i] = t.parameter[i + 1];
    t.origin[i] = t.origin[i + 1];
    t.data[i] = t.data[i + 1];
  }
  __atomic_store_n(&t.count, n - 1, __ATOMIC_RELEASE);
  linkTotal_.fetch_sub(1, std::memory_order_relaxed);
}

void CComplexMidiSynthPreset::ClearMidiLinks() {
  LinkEditBatch batch(*this);
  // Zero counts are enough to empty the tables, as readers stop at the count.
  for (auto& t : image_->links) __atomic_store_n(&t.count, 0, __ATOMIC_RELEASE);
  linkTotal_.store(0, std::memory_order_relaxed);
}

void CComplexMidiSynthPreset::SetDefaultMidiLinks() {
  LinkEditBatch batch(*this);
  ClearMidiLinks();
  for (const DefaultMidiLink& d : kDefaultLinks) {
    int16_t index = ParameterIndexFromCode(MakeParameterCode(d.code));
    // A code the parameter table does not know is skipped, so the store may end up with fewer
    // links than the list has.
    if (index < 0) continue;
    MidiLinkData data{d.scale, d.minimum};
    AddMidiLink(d.controller, index, 1, &data);
  }
}

// Hands a whole copy to the reader without a lock. Three slots rotate: one being written, one in
// the middle, one being read. If the write slot is 0 and the middle 1, the exchange leaves 0
// marked dirty in the middle and makes 1 the next write slot.
void CComplexMidiSynthPreset::PublishMidiLinks() {
  static_assert(sizeof renderLinks_[0] == sizeof image_->links, "a copy holds every table");
  std::memcpy(renderLinks_[linksWriteSlot_], image_->links, sizeof image_->links);
  const uint32_t previous = linksMiddle_.exchange(linksWriteSlot_ | kStagedDirty, std::memory_order_acq_rel);
  linksWriteSlot_ = previous & 3;
  // Called after the exchange, so the callback can already take the new copy.
  if (linksPublished_) linksPublished_(linksPublishedContext_);
}

// Without a new copy this returns the same slot again. The writer never receives the read slot, so
// the tables stay unchanged until the next call. Copies published in between are skipped and the
// newest is taken.
const ControllerLinkTable* CComplexMidiSynthPreset::TakeRenderLinks() {
  // Only the UI thread marks the middle slot; once seen marked, the exchange takes that slot.
  if (linksMiddle_.load(std::memory_order_acquire) & kStagedDirty) {
    const uint32_t previous = linksMiddle_.exchange(linksReadSlot_, std::memory_order_acq_rel);
    linksReadSlot_ = previous & 3;
  }
  return renderLinks_[linksReadSlot_];
}

}  // namespace qv
