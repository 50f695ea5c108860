// The parameter table: one row per parameter index 0..1047 (code, display name, default step,
// discrete flag, display-mode parameter, group, display type, value-name list), the 54 editor
// sections and 15 tabs, and the process-wide tables derived from the rows once per process
// (group member lists, first section of each tab, normalized scales, code map, the empty
// clipboard and Easy slot table).
//
// The rows themselves are static: they are generated on first use (thread-safe) and never change,
// so the accessors below work before BuildParameterTables. The derived tables exist between
// BuildParameterTables and FreeParameterTables; both run on the thread that creates or destroys
// the shared engine state. After that every table here is read-only and may be read from any
// thread, the Easy tables excepted (the Easy parameters dialog rewrites them on the UI thread
// while audio threads read them; plain int32 entries, no lock).
#pragma once
#include <cstdint>

#include "params/ParamTypes.h"

namespace qv {

// Texts of a discrete parameter's items ("Split\nSpl": the display shows the part before the
// first newline), ended by an empty text. Null = no list.
using ValueNameList = const char* const*;

constexpr int kTabCount = 15;
constexpr int kSectionCount = 54;
constexpr int kSectionsPerTab = 16;
constexpr int kGroupCount = kTabCount * kSectionsPerTab;  // 240
constexpr uint16_t kNoGroup = 0xFFFF;
constexpr int kGroupListCapacity = 1071;
constexpr int kEasyLinkCount = 1072;
constexpr int kEasySlotCount = 8;
constexpr int kEasySlotMaxParams = 16;
constexpr int kDisplayTextSize = 64;  // FormatParameterValue writes at most 63 characters
constexpr int kFirstDialogCommand = 1042;

constexpr uint16_t MakeGroup(int tab, int section) { return uint16_t(tab * kSectionsPerTab + section); }

// One row of the table (the parallel columns of the original table kept side by side).
struct ParameterInfo {
  ParameterCode code;
  const char* name;        // display name, blanks exactly as listed
  int8_t defaultStep;      // default word = step << 7
  uint8_t discrete;        // 1: stepped, cannot be MIDI-linked
  int32_t displayMode;     // index of the parameter whose step selects the display variant; 0 none
  uint16_t group;          // tab * 16 + section; kNoGroup = none
  int32_t displayType;     // 0..25
  ValueNameList valueNames;
};

// Row of `index`; an index outside 0..1047 gets an empty row (code 0, name "", no list).
const ParameterInfo& GetParameterInfo(int32_t index);
ParameterCode GetParameterCode(int32_t index);
const char* GetParameterName(int32_t index);
int8_t GetParameterDefaultStep(int32_t index);
bool IsParameterDiscrete(int32_t index);
int32_t GetParameterDisplayMode(int32_t index);
uint16_t GetParameterGroup(int32_t index);
int32_t GetParameterDisplayType(int32_t index);
ValueNameList GetParameterValueNames(int32_t index);
// Number of items of the row's value-name list; 0 when it has none.
int32_t GetParameterItemCount(int32_t index);

struct SectionInfo {
  const char* displayName;
  const char* folderName;  // sub-folder of the partial presets folder
  const char* codePrefix;  // reading order; every '0' stands for no character; "0000" = none
  int16_t tab;
};
// Section 0..53; null outside.
const SectionInfo* GetSectionInfo(int32_t section);
// "Common", "Arpeggiator", "Patterns", "Ctrl LFOs", "FX", "Osc" x3, "Filter" x3, "Mod" x4; "" outside.
const char* GetTabName(int32_t tab);

// ---- derived tables (BuildParameterTables .. FreeParameterTables) ----

struct ParameterGroupList {
  int16_t count;
  int16_t members[kGroupListCapacity];  // increasing index order, only 0..1033
};

struct EasySlot {
  char label[32];  // at most 30 characters
  int32_t count;   // 0..16
  int32_t parameter[kEasySlotMaxParams];
};

// The context menu's process-wide copy buffer.
struct ParameterClipboard {
  int32_t kind;     // 0 empty, 1 preset, 2 tab, 3 section
  int16_t tab;      // -1 for a preset
  int16_t section;  // -1 for a preset or a tab
  char name[64];
  int16_t value[kSynthParamCount];  // -1 = not part of the copy; index 0 never copied
};

// Builds the derived tables once per process; later calls do nothing while they are built.
void BuildParameterTables();
// Releases the derived tables and clears the built flag; a later build starts afresh.
void FreeParameterTables();
bool ParameterTablesBuilt();

// The one clamp of a word for a parameter: 0 .. the last item of a listed discrete parameter
// (item << 7), else 0..16256; NaN gives 0 and a float is rounded to nearest (ties to even).
// Every word from a host, a file, the bank or a dialog passes here before it is stored.
ParameterValue ClampParameterWordFor(int32_t index, int32_t word);
ParameterValue ClampParameterWordFor(int32_t index, double word);

// Index of a code among 0..1033, or -1.
int16_t ParameterIndexFromCode(ParameterCode code);

// Group tab*16+section (0..239); null when the tables are not built or the group is out of range.
const ParameterGroupList* GetParameterGroupList(int32_t group);
// Global number of the first section of a tab; -1 when not built or out of range.
int32_t GetFirstSectionOfTab(int32_t tab);

// Normalized scales per index 0..1041 (1/128 and 128 for listed discrete parameters, else
// 1/16256 and 16256). Filled from the rows before main; read-only afterwards.
extern float ParameterGetScale[kStoreParamCount];
extern float ParameterSetScale[kStoreParamCount];

// Process-wide Easy tables. The slot table is zeroed by BuildParameterTables (the Easy slot
// builder fills it). The Easy links table (per index: the slot whose first parameter the index
// is, else -1) exists from the start, all -1; the builder and the Easy dialog write its entries
// (single int32 stores) while audio threads read them.
EasySlot* GetEasySlots();              // 8 slots; null when the tables are not built
// Rewrites slot s (0..7) while audio threads may read it: the entries first, then the count
// (release), then unused entries become -1, so a reader never meets an entry it may not use.
// UI thread. The readers below take the count with acquire.
void PublishEasySlot(int32_t s, const EasySlot& slot);
inline int32_t LoadEasySlotCount(const EasySlot& slot) {
  const int32_t n = __atomic_load_n(&slot.count, __ATOMIC_ACQUIRE);
  return n < 0 ? 0 : (n > kEasySlotMaxParams ? kEasySlotMaxParams : n);
}
inline int32_t LoadEasySlotParameter(const EasySlot& slot, int32_t k) {
  return __atomic_load_n(&slot.parameter[k], __ATOMIC_RELAXED);
}
int32_t* GetEasyLinks();               // kEasyLinkCount entries; never null
ParameterClipboard* GetParameterClipboard();  // null when the tables are not built

}  // namespace qv
