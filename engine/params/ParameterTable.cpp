// The tables derived from the parameter rows once per process.
#include "params/ParameterTable.h"

#include <cmath>
#include <cstring>
#include <map>
#include <memory>

namespace qv {

// Turns the static parameter rows into lookups at two points in time. The scales are filled before
// main and the word limits on the first clamp, so neither needs a build step. The group lists,
// first sections, code map, clipboard and Easy slots share one heap object that lives from
// BuildParameterTables to FreeParameterTables; outside that span their getters return null or -1,
// while ParameterIndexFromCode falls back to scanning the rows. The Easy links stand apart from
// that object and keep their contents across a free and rebuild.
float ParameterGetScale[kStoreParamCount];
float ParameterSetScale[kStoreParamCount];

namespace {

struct DerivedTables {
  ParameterGroupList groups[kGroupCount];
  int32_t firstSectionOfTab[kTabCount];
  std::map<ParameterCode, int16_t> codeMap;
  ParameterClipboard clipboard;
  EasySlot easySlots[kEasySlotCount];
};

std::unique_ptr<DerivedTables> g_tables;
bool g_built = false;

// The Easy links exist from the start, all -1: nothing has to create them.
struct EasyLinkTable {
  int32_t slot[kEasyLinkCount];
  // Being constexpr, it lets the -1 entries be set before dynamic initializers run, so early code
  // cannot read a 0, which would mean slot 0.
  constexpr EasyLinkTable() : slot() {
    for (int32_t& s : slot) s = -1;
  }
};
EasyLinkTable g_easyLinks;

// The normalized scales follow from the rows alone: filled before main, not by a build step.
struct ScaleFiller {
  ScaleFiller() {
    for (int i = 0; i < kStoreParamCount; ++i) {
      // Item n of a list is the word n << 7, so word 384 times 1/128 gives item 3.0; elsewhere
      // word 8128 times 1/16256 gives 0.5.
      const bool listed = i < kSynthParamCount && IsParameterDiscrete(i) && GetParameterValueNames(i) != nullptr;
      ParameterGetScale[i] = listed ? 1.0f / 128.0f : 1.0f / 16256.0f;
      ParameterSetScale[i] = listed ? 128.0f : 16256.0f;
    }
  }
};
const ScaleFiller g_scaleFiller;

// Highest word a parameter may hold: the last item of a listed discrete parameter, else 16256.
// Derived from the rows alone, so it needs no build step.
struct WordLimits {
  int32_t maxWord[kStoreParamCount];
  WordLimits() {
    for (int32_t i = 0; i < kStoreParamCount; ++i) {
      int32_t items = IsParameterDiscrete(i) ? GetParameterItemCount(i) : 0;
      // Five items give (5 - 1) << 7 = 512, and a single item gives 0.
      maxWord[i] = items > 0 ? (items - 1) << 7 : kMaxParameterWord;
    }
  }
};
int32_t WordLimit(int32_t index) {
  static const WordLimits limits;
  return (index >= 0 && index < kStoreParamCount) ? limits.maxWord[index] : kMaxParameterWord;
}

}  // namespace

ParameterValue ClampParameterWordFor(int32_t index, int32_t word) {
  const int32_t limit = WordLimit(index);
  return ParameterValue(word < 0 ? 0 : (word > limit ? limit : word));
}

ParameterValue ClampParameterWordFor(int32_t index, double word) {
  const int32_t limit = WordLimit(index);
  if (!(word > 0.0)) return 0;  // NaN and negatives
  // Tested before rounding, so a huge or infinite value never reaches the narrowing conversion.
  if (word >= double(limit)) return ParameterValue(limit);
  return ParameterValue(std::nearbyint(word));
}

void BuildParameterTables() {
  if (g_built) return;
  g_built = true;
  g_tables.reset(new DerivedTables());
  DerivedTables& t = *g_tables;
  for (auto& g : t.groups) g.count = 0;
  for (int i = 0; i < kSynthParamCount; ++i) {
    uint16_t group = GetParameterGroup(i);
    if (group != kNoGroup && group < kGroupCount) {
      ParameterGroupList& g = t.groups[group];
      if (g.count < kGroupListCapacity) g.members[g.count++] = int16_t(i);
    }
  }
  for (int tab = 0; tab < kTabCount; ++tab) t.firstSectionOfTab[tab] = -1;
  int previousTab = -1;
  for (int s = 0; s < kSectionCount; ++s) {
    int tab = GetSectionInfo(s)->tab;
    // A section counts as first when its tab differs from the one before: tabs 0, 0, 1 give
    // sections 0 and 2. This relies on the sections of a tab being adjacent, since a second run
    // would overwrite the first.
    if (tab != previousTab && tab >= 0 && tab < kTabCount) t.firstSectionOfTab[tab] = s;
    previousTab = tab;
  }
  // emplace keeps the first entry for a repeated code, so the map agrees with the row scan, which
  // returns the lowest index.
  for (int i = 0; i < kSynthParamCount; ++i) t.codeMap.emplace(GetParameterCode(i), int16_t(i));
  t.clipboard.kind = 0;
  t.clipboard.tab = -1;
  t.clipboard.section = -1;
  t.clipboard.name[0] = 0;
  for (auto& v : t.clipboard.value) v = -1;
  // Unused entries start as 0, a valid index, not -1, so readers must go by the count.
  std::memset(t.easySlots, 0, sizeof t.easySlots);
}

void FreeParameterTables() {
  // Every group list, slot or clipboard pointer handed out earlier dangles from here on.
  g_tables.reset();
  g_built = false;
}

bool ParameterTablesBuilt() { return g_built; }

int16_t ParameterIndexFromCode(ParameterCode code) {
  if (g_tables) {
    auto it = g_tables->codeMap.find(code);
    return it == g_tables->codeMap.end() ? int16_t(-1) : it->second;
  }
  // Before the tables exist: the rows themselves.
  for (int i = 0; i < kSynthParamCount; ++i) {
    if (GetParameterCode(i) == code) return int16_t(i);
  }
  return -1;
}

const ParameterGroupList* GetParameterGroupList(int32_t group) {
  if (!g_tables || group < 0 || group >= kGroupCount) return nullptr;
  return &g_tables->groups[group];
}

int32_t GetFirstSectionOfTab(int32_t tab) {
  if (!g_tables || tab < 0 || tab >= kTabCount) return -1;
  return g_tables->firstSectionOfTab[tab];
}

EasySlot* GetEasySlots() { return g_tables ? g_tables->easySlots : nullptr; }

void PublishEasySlot(int32_t s, const EasySlot& built) {
  EasySlot* slots = GetEasySlots();
  if (!slots || s < 0 || s >= kEasySlotCount) return;
  EasySlot& slot = slots[s];
  const int32_t count = built.count < 0 ? 0 : (built.count > kEasySlotMaxParams ? kEasySlotMaxParams : built.count);
  std::memcpy(slot.label, built.label, sizeof slot.label);  // read on UI threads only
  for (int32_t k = 0; k < count; ++k) __atomic_store_n(&slot.parameter[k], built.parameter[k], __ATOMIC_RELAXED);
  // Pairs with the acquire in LoadEasySlotCount: when a slot grows from 2 to 5 entries, a reader
  // that sees 5 also sees entries 0 to 4.
  __atomic_store_n(&slot.count, count, __ATOMIC_RELEASE);
  for (int32_t k = count; k < kEasySlotMaxParams; ++k) __atomic_store_n(&slot.parameter[k], -1, __ATOMIC_RELAXED);
}

int32_t* GetEasyLinks() { return g_easyLinks.slot; }

ParameterClipboard* GetParameterClipboard() { return g_tables ? &g_tables->clipboard : nullptr; }

}  // namespace qv
