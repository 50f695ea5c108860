// Copy, paste, reset and randomize of the parameter store, and the context menu's hit areas.
#include "params/ParameterClipboard.h"

#include <cstring>

#include "params/EngineRandom.h"
#include "params/ParameterStore.h"
#include "params/ParameterTable.h"
#include "params/TextHelpers.h"

namespace qv {
namespace {

// Tabs 5..7 (Osc 1..3) share one page layout.
#define QV_OSC_PAGE(page, tab)                                                            \
  {page, tab, 0, 12, 293, 389, 372}, {page, tab, 1, 12, 9, 387, 282},                     \
      {page, tab, 2, 12, 388, 600, 517}, {page, tab, 3, 403, 13, 600, 182},               \
      {page, tab, 4, 403, 195, 600, 372}, { page, tab, -1, 0, 0, 609, 529 }
// Two Mod tabs side by side on one page.
#define QV_MOD_PAGE(page, leftTab, rightTab)                                                     \
  {page, leftTab, 0, 7, 7, 301, 273}, {page, leftTab, 1, 16, 274, 298, 376},                     \
      {page, leftTab, 2, 16, 395, 301, 521}, {page, leftTab, -1, 7, 7, 301, 521},                \
      {page, rightTab, 0, 307, 7, 609, 275}, {page, rightTab, 1, 307, 274, 609, 375},            \
      {page, rightTab, 2, 307, 396, 609, 521}, { page, rightTab, -1, 307, 7, 609, 521 }
// The three Filter tabs side by side, 200 pixels apart.
#define QV_FILTER_COLUMN(tab, dx)                                                                 \
  {7, tab, 0, 7 + dx, 7, 200 + dx, 210}, {7, tab, 1, 7 + dx, 220, 200 + dx, 370},                 \
      {7, tab, 2, 7 + dx, 380, 200 + dx, 460}, { 7, tab, -1, 7 + dx, 7, 200 + dx, 460 }

// Searched in this order: a section's rectangle wins over its tab's rectangle listed after it.
const SectionHitArea kHitAreas[kSectionHitAreaCount] = {
    {0, 0, -1, 0, 0, 270, 40},
    {0, 0, -2, 670, 10, 750, 50},
    {0, 0, 0, 280, 10, 640, 50},
    {0, 0, 0, 50, 310, 130, 534},
    QV_OSC_PAGE(2, 5),
    QV_OSC_PAGE(3, 6),
    QV_OSC_PAGE(4, 7),
    QV_MOD_PAGE(5, 11, 12),
    QV_MOD_PAGE(6, 13, 14),
    QV_FILTER_COLUMN(8, 0),
    QV_FILTER_COLUMN(9, 200),
    QV_FILTER_COLUMN(10, 400),
    {8, 4, 0, 480, 10, 600, 172},
    {8, 4, 2, 6, 6, 366, 330},
    {8, 4, 3, 374, 7, 472, 172},
    {8, 4, 4, 374, 181, 600, 295},
    {8, 4, 5, 6, 340, 183, 521},
    {8, 4, 6, 194, 340, 371, 521},
    {8, 3, 0, 385, 303, 600, 405},
    {8, 3, 1, 385, 418, 600, 521},
    {9, 2, 0, 4, 4, 601, 112},
    {9, 2, 1, 4, 124, 601, 232},
    {9, 1, 0, 450, 280, 601, 388},
    {9, 1, 1, 20, 266, 412, 326},
    {9, 1, 2, 16, 332, 418, 357},
    {9, 1, 3, 16, 359, 418, 383},
    {9, 1, -1, 4, 240, 601, 388},
    {9, 4, 1, 4, 396, 601, 524},
};
#undef QV_OSC_PAGE
#undef QV_MOD_PAGE
#undef QV_FILTER_COLUMN

constexpr int kMaxTabSections = 8;  // tab operations cover sections 0..7

// The tab must also have a first section, since section numbers are counted from it.
bool ValidTab(int32_t tab) { return tab >= 0 && tab < kTabCount && GetFirstSectionOfTab(tab) >= 0; }

// A section's code prefix as a 32-bit code; every '0' is the byte 0, so it masks nothing.
ParameterCode PrefixCode(const char* prefix) {
  ParameterCode code = 0;
  bool ended = false;
  // After the terminator the remaining bytes are 0 and the text is not read further, so a prefix
  // may be shorter than four characters: "f1" gives 0x66310000.
  for (int i = 0; i < 4; ++i) {
    char c = ended ? 0 : prefix[i];
    if (c == 0) ended = true;
    code = (code << 8) | (c == '0' ? 0u : ParameterCode(uint8_t(c)));
  }
  return code;
}

// Wipes the previous copy, so it must run before any word is stored. Kind 1 is a preset, 2 a tab,
// 3 a section; the name is what CanPasteTab and CanPasteSection later compare.
void FillClipboard(ParameterClipboard& c, int32_t kind, int32_t tab, int32_t section, const char* name) {
  c.kind = kind;
  c.tab = int16_t(tab);
  c.section = int16_t(section);
  CopyBounded(c.name, sizeof c.name, name, sizeof c.name - 2);  // at most 62 characters
  // Words run from 0 to 16256, so -1 cannot be mistaken for a copied value.
  for (auto& v : c.value) v = -1;
}

const ParameterGroupList* GroupOf(int32_t tab, int32_t section) {
  return GetParameterGroupList(MakeGroup(tab, section));
}

// Calls f for every member of one section of a valid tab, in group order.
template <class F>
void ForEachMember(int32_t tab, int32_t section, F f) {
  // A bad tab or a section without a group simply yields no calls, which lets the tab operations
  // try all eight section numbers.
  if (!ValidTab(tab)) return;
  const ParameterGroupList* members = GroupOf(tab, section);
  if (!members) return;
  for (int32_t k = 0; k < members->count; ++k) f(int32_t(members->members[k]));
}

// r mod the item count for a discrete parameter (1 item without a list), else r mod 16256.
int32_t RandomWord(int32_t index) {
  // With 5 items, r = 13 gives item 3 and the word 3 << 7 = 384. A continuous parameter takes the
  // remainder as its word, so 16256 itself is never drawn.
  int32_t r = EngineRandom();
  if (IsParameterDiscrete(index)) {
    int32_t count = GetParameterItemCount(index);
    // Keeps the modulo below from dividing by zero.
    if (count < 1) count = 1;
    return (r % count) << 7;
  }
  return r % kMaxParameterWord;
}

}  // namespace

// ---- process-wide ----

const SectionHitArea* GetSectionHitArea(int32_t row) {
  return (row < 0 || row >= kSectionHitAreaCount) ? nullptr : &kHitAreas[row];
}

// All four edges belong to a rectangle, and the first match wins. On page 5 the point (10, 385)
// misses the three sections of tab 11 and falls to its tab rectangle, section -1. A hit can
// therefore carry a negative section; only the return value tells a miss.
bool FindTabSectionAt(int32_t page, int32_t x, int32_t y, int32_t& tab, int32_t& section) {
  for (const SectionHitArea& a : kHitAreas) {
    if (a.page == page && x >= a.left && x <= a.right && y >= a.top && y <= a.bottom) {
      tab = a.tab;
      section = a.section;
      return true;
    }
  }
  tab = -1;
  section = -1;
  return false;
}

int32_t GetGlobalSection(int32_t tab, int32_t section) {
  if (!ValidTab(tab) || section < 0 || section >= kSectionsPerTab) return -1;
  int32_t global = GetFirstSectionOfTab(tab) + section;
  const SectionInfo* info = GetSectionInfo(global);
  // A tab may have fewer sections than kSectionsPerTab, and the sum would then run into another
  // tab's sections. Comparing the owner catches this.
  return (info && info->tab == tab) ? global : -1;
}

ParameterCode MoveCodeToSection(ParameterCode code, int32_t sourceSection, int32_t targetSection) {
  const SectionInfo* source = GetSectionInfo(sourceSection);
  const SectionInfo* target = GetSectionInfo(targetSection);
  if (!source || !target) return 0;
  // The exclusive or clears the source prefix, the or sets the target's. With prefixes "f1" and
  // "f2", 'f1cf' becomes 0, 0, 'c', 'f' and then 'f2cf'. The code must start with the source
  // prefix, or bits of both get mixed.
  return PrefixCode(target->codePrefix) | (PrefixCode(source->codePrefix) ^ code);
}

bool ClipboardHoldsPreset() {
  const ParameterClipboard* c = GetParameterClipboard();
  return c && c->kind == 1;
}

// A preset copy fits any valid tab; a tab copy fits tabs of the same name, whatever their number.
bool CanPasteTab(int32_t tab) {
  const ParameterClipboard* c = GetParameterClipboard();
  if (!c || !ValidTab(tab)) return false;
  if (c->kind == 1) return true;
  return c->kind == 2 && CompareNoCase(c->name, GetTabName(tab)) == 0;
}

// Compares display names, not numbers, so a section copy also fits a section of the same name in
// another tab.
bool CanPasteSection(int32_t tab, int32_t section) {
  const ParameterClipboard* c = GetParameterClipboard();
  int32_t global = GetGlobalSection(tab, section);
  if (!c || global < 0) return false;
  if (c->kind == 1) return true;
  return c->kind == 3 && CompareNoCase(c->name, GetSectionInfo(global)->displayName) == 0;
}

// ---- copy ----

void CComplexMidiSynthPreset::CopyPresetToClipboard() {
  ParameterClipboard* c = GetParameterClipboard();
  if (!c) return;
  FillClipboard(*c, 1, -1, -1, "");
  // Parameter 0 is left out and keeps its -1, as are the Easy parameters from 1034 on.
  for (int32_t i = 1; i < kSynthParamCount; ++i) c->value[i] = GetParameterWord(i);
}

void CComplexMidiSynthPreset::CopyTabToClipboard(int32_t tab) {
  ParameterClipboard* c = GetParameterClipboard();
  // Checked before the clipboard is filled, so a refused copy leaves the earlier contents in
  // place.
  if (!c || !ValidTab(tab)) return;
  FillClipboard(*c, 2, tab, -1, GetTabName(tab));
  for (int32_t i = 1; i < kSynthParamCount; ++i) {
    uint16_t group = GetParameterGroup(i);
    // The no-group mark is tested first because dividing it would also give a number that might
    // pass for a tab.
    if (group != kNoGroup && group / kSectionsPerTab == tab) c->value[i] = GetParameterWord(i);
  }
}

void CComplexMidiSynthPreset::CopySectionToClipboard(int32_t tab, int32_t section) {
  ParameterClipboard* c = GetParameterClipboard();
  int32_t global = GetGlobalSection(tab, section);
  // A section of -1 or -2 from a hit area ends here, with the earlier copy kept.
  if (!c || global < 0) return;
  FillClipboard(*c, 3, tab, section, GetSectionInfo(global)->displayName);
  const uint16_t group = MakeGroup(tab, section);
  for (int32_t i = 1; i < kSynthParamCount; ++i) {
    if (GetParameterGroup(i) == group) c->value[i] = GetParameterWord(i);
  }
}

// ---- paste ----

void CComplexMidiSynthPreset::PastePresetFromClipboard() {
  // The kind is not looked at: after a tab or section copy, only the words held are written, each
  // back to its own parameter.
  const ParameterClipboard* c = GetParameterClipboard();
  if (!c) return;
  // -1 marks a word the copy does not hold: writing it would zero the parameter.
  for (int32_t i = 1; i < kSynthParamCount; ++i) {
    if (c->value[i] >= 0) WriteParameterWord(i, c->value[i], true);
  }
}

namespace {

// One section pair of a paste: each member of the source section goes to the target parameter
// whose code is the member's code with the source prefix replaced by the target prefix.
void PasteSectionPair(CComplexMidiSynthPreset& store, const ParameterClipboard& c, int32_t sourceTab,
                      int32_t sourceSection, int32_t targetTab, int32_t targetSection) {
  const ParameterGroupList* members = GroupOf(sourceTab, sourceSection);
  if (!members || members->count <= 0) return;
  int32_t source = GetGlobalSection(sourceTab, sourceSection);
  int32_t target = GetGlobalSection(targetTab, targetSection);
  if (source < 0 || target < 0) return;
  for (int32_t k = 0; k < members->count; ++k) {
    int32_t m = members->members[k];
    // Members without a copied word are passed over, so their targets keep their present values.
    if (m < 1 || m >= kSynthParamCount || c.value[m] < 0) continue;
    int16_t n = ParameterIndexFromCode(MoveCodeToSection(GetParameterCode(m), source, target));
    // Source members with no counterpart in the target section find no index and are dropped.
    // Words come from the clipboard, not the store, so edits made since the copy have no
    // influence.
    if (n >= 1) store.WriteParameterWord(n, c.value[m], true);
  }
}

}  // namespace

// Does not compare names; CanPasteTab answers that question separately.
void CComplexMidiSynthPreset::PasteTabFromClipboard(int32_t tab) {
  const ParameterClipboard* c = GetParameterClipboard();
  if (!c || !ValidTab(tab) || c->kind == 0) return;
  // A whole preset names no source tab: the target tab takes its own parameters from it.
  int32_t sourceTab = c->kind == 1 ? tab : c->tab;
  if (!ValidTab(sourceTab)) return;
  // Sections are paired by number. A pair of which either side does not exist is skipped inside
  // PasteSectionPair.
  for (int32_t s = 0; s < kMaxTabSections; ++s) PasteSectionPair(*this, *c, sourceTab, s, tab, s);
}

void CComplexMidiSynthPreset::PasteSectionFromClipboard(int32_t tab, int32_t section) {
  const ParameterClipboard* c = GetParameterClipboard();
  if (!c || GetGlobalSection(tab, section) < 0 || c->kind == 0) return;
  int32_t sourceTab = c->kind == 1 ? tab : c->tab;
  // With a preset, source and target are the same section, so each code maps to itself. A tab copy
  // holds section -1, which GetGlobalSection refuses, and nothing is written.
  int32_t sourceSection = c->kind == 1 ? section : c->section;
  PasteSectionPair(*this, *c, sourceTab, sourceSection, tab, section);
}

// ---- reset and randomize ----

void CComplexMidiSynthPreset::ResetPreset() {
  // Defaults are whole steps; the shift turns step 64 into the word 8192, with fraction 0.
  for (int32_t i = 1; i < kSynthParamCount; ++i) WriteParameterWord(i, GetDefaultStep(i) << 7, true);
}

void CComplexMidiSynthPreset::ResetTab(int32_t tab) {
  for (int32_t s = 0; s < kMaxTabSections; ++s)
    ForEachMember(tab, s, [this](int32_t m) { WriteParameterWord(m, GetDefaultStep(m) << 7, true); });
}

void CComplexMidiSynthPreset::ResetSection(int32_t tab, int32_t section) {
  // Rejects the negative sections a hit area can report, so a click on a tab's background resets
  // nothing here.
  if (GetGlobalSection(tab, section) < 0) return;
  ForEachMember(tab, section, [this](int32_t m) { WriteParameterWord(m, GetDefaultStep(m) << 7, true); });
}

void CComplexMidiSynthPreset::RandomizePreset() {
  // Draws a fresh number for each parameter in index order, discrete ones staying within their
  // item lists.
  for (int32_t i = 1; i < kSynthParamCount; ++i) WriteParameterWord(i, RandomWord(i), true);
}

// Reaches parameters through the section groups, as ResetTab does, so those without a group are
// untouched.
void CComplexMidiSynthPreset::RandomizeTab(int32_t tab) {
  for (int32_t s = 0; s < kMaxTabSections; ++s)
    ForEachMember(tab, s, [this](int32_t m) { WriteParameterWord(m, RandomWord(m), true); });
}

void CComplexMidiSynthPreset::RandomizeSection(int32_t tab, int32_t section) {
  // The same guard as in ResetSection: without a real section of this tab no parameter changes.
  if (GetGlobalSection(tab, section) < 0) return;
  ForEachMember(tab, section, [this](int32_t m) { WriteParameterWord(m, RandomWord(m), true); });
}

}  // namespace qv
