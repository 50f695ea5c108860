/*
 * Holds the group's names, view classes and effect types, and creates, looks up and destroys the
 * processes of a type. SetUpProcess makes a process, binds it to the host and enters it in a fixed
 * table of slots; FindProcess checks handles against that table, and DestroyProcess or ReleaseType
 * empties a slot and deletes what it held. The slots are atomic because a lookup may come from the
 * audio thread while the main thread changes them.
 */
#include "pll/PlugInGroup.h"

#include <cstring>

// ---- CProcessType ----

CProcessType::~CProcessType() = default;
int32_t CProcessType::InitialiseType() { return 0; }
int32_t CProcessType::ReleaseType() { return 0; }
int32_t CProcessType::SetUpProcess(ProcessRecord* record) {
  if (record) record->process = nullptr;
  return kQvErrorFailed;
}

// ---- CEffectType ----

CEffectType::CEffectType(uint32_t typeId, uint32_t productId, int32_t category)
    : typeId_(typeId), productId_(productId), category_(category) {}

// The slots hold raw pointers, so without this call the remaining processes would leak.
CEffectType::~CEffectType() { CEffectType::ReleaseType(); }

int32_t CEffectType::ReleaseType() {
  for (auto& slot : processes_) {
    // The slot is emptied before the delete, so a later lookup cannot return a dead process and a
    // second release finds nothing to delete.
    CEffectProcess* p = slot.exchange(nullptr, std::memory_order_acq_rel);
    delete p;
  }
  return 0;
}

int32_t CEffectType::SetUpProcess(ProcessRecord* record) {
  if (!record) return kQvErrorBadArgument;
  record->process = nullptr;
  if (!creator_) return kQvErrorFailed;
  // Takes the lowest empty slot: with 0 and 1 in use, free becomes 2 and the loop ends. A full
  // table is refused before the creator runs.
  int32_t free = -1;
  for (int32_t i = 0; i < kMaxProcessesPerType && free < 0; ++i)
    if (!processes_[i].load(std::memory_order_relaxed)) free = i;
  if (free < 0) return kQvErrorFailed;
  CEffectProcess* p = creator_();
  if (!p) return kQvErrorFailed;
  HostLink link;
  link.services = services_;
  link.token = record->token;
  // Must precede both the store, which makes the process visible to other threads, and
  // InitialiseProcess, which may use the host link and sample rate.
  p->AttachToHost(this, link, sampleRate_, record->index);
  // Owned from here on, so that a process whose set-up fails is still destroyed with the type.
  processes_[free].store(p, std::memory_order_release);
  record->process = p;
  return p->InitialiseProcess();
}

void CEffectType::SetTypeNames(const char* names) { names_ = names ? names : ""; }

void CEffectType::AddOption(int32_t option) { options_.push_back(option); }

void CEffectType::DefineStemFormats(int32_t input, int32_t output) {
  inputStem_ = input;
  outputStem_ = output;
}

void CEffectType::GetTypeName(Str255& out) const { CopyCStringToPString(names_.c_str(), out); }

// Compares addresses without dereferencing the handle, so a stale or foreign one is harmless here.
// The handle must come from a CEffectProcess pointer: with virtual bases, a pointer to another
// class of the same object may hold a different address.
CEffectProcess* CEffectType::FindProcess(const void* handle) const {
  if (!handle) return nullptr;
  for (const auto& slot : processes_) {
    CEffectProcess* p = slot.load(std::memory_order_acquire);
    if (p && static_cast<const void*>(p) == handle) return p;
  }
  return nullptr;
}

bool CEffectType::DestroyProcess(CEffectProcess* process) {
  for (auto& slot : processes_) {
    // Set anew for each slot, because a failed exchange overwrites it with the slot's content.
    CEffectProcess* expected = process;
    if (process && slot.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel)) {
      delete process;
      return true;
    }
  }
  return false;
}

// ---- groups ----

CProcessGroupInterface::~CProcessGroupInterface() = default;

CProcessGroup::~CProcessGroup() = default;

int32_t CProcessGroup::InitialiseGroup() { return 0; }
int32_t CProcessGroup::CreateProcessType() { return 0; }

namespace {
// The first byte is the length: 3, 'a', 'b', 'c' gives "abc", with no terminator needed.
std::string FromPString(const Str255& s) { return std::string(reinterpret_cast<const char*>(s.bytes + 1), s.bytes[0]); }
}  // namespace

void CProcessGroup::RegisterLibraryView(const Str255& layoutName) {
  views_.push_back(ViewClass{FromPString(layoutName), nullptr, false});
}

void CProcessGroup::RegisterOwnView(const Str255& layoutName, PlugInViewCreator creator) {
  views_.push_back(ViewClass{FromPString(layoutName), creator, true});
}

void CProcessGroup::SetManufacturerNames(const char* names, uint32_t manufacturerId) {
  manufacturerNames_ = names ? names : "";
  manufacturerId_ = manufacturerId;
}

void CProcessGroup::SetPlugInNames(const char* names, int32_t value) {
  plugInNames_ = names ? names : "";
  plugInNamesValue_ = value;
}

void CProcessGroup::AddProcessType(CEffectType* type) {
  if (!type) return;
  // The id is copied now; a later SetManufacturerNames does not reach this type.
  type->SetManufacturerId(manufacturerId_);
  types_.emplace_back(type);
}

CEffectType* CProcessGroup::GetType(int32_t i) const {
  return i >= 0 && i < int32_t(types_.size()) ? types_[size_t(i)].get() : nullptr;
}
