// The editors' context menu: copy, paste, reset and randomize of a whole preset, one tab or one
// section, and the hit areas that tell which tab and section lie under the mouse.
//
// The clipboard (ParameterClipboard, ParameterTable.h) is one per process, created empty by
// BuildParameterTables, so a tab copied in one plug-in instance pastes in another. The operations
// on a store are members of CComplexMidiSynthPreset (ParameterStore.h); the engine forwards them
// (CSynthEngine::CopyPreset ..). Pasting a tab or section between units of one kind (Osc 1 onto
// Osc 3, an oscillator envelope onto a filter envelope) rewrites each parameter code with the
// sections' code prefixes, so every value lands on the parameter of the same role.
//
// Threads: everything here runs on the UI thread of the editor that opened the menu. The clipboard
// is shared by every instance of the process without a lock (one UI thread per process in
// practice); the writes into a store are single-word stores, safe beside the audio thread.
// Random values come from EngineRandom (params/EngineRandom.h), the one process-wide generator;
// tests seed it with SeedEngineRandom.
#pragma once
#include <cstdint>

#include "params/ParamTypes.h"

namespace qv {

// One rectangle of the editor: page 0 is the frame outside the tab view (frame coordinates),
// page p + 1 is page p of the tab view (page coordinates). section: SectionIndex within the tab,
// -1 the whole tab, -2 an area of the common page that belongs to no section. Edges included.
struct SectionHitArea {
  int16_t page;
  int16_t tab;
  int16_t section;
  int16_t left, top, right, bottom;
};
constexpr int kSectionHitAreaCount = 66;
// Row 0..65 in search order; null outside.
const SectionHitArea* GetSectionHitArea(int32_t row);

// The first row of that page whose rectangle holds (x, y): true with its tab and section (the
// section may be -1 or -2); false with tab and section -1 when no row does.
bool FindTabSectionAt(int32_t page, int32_t x, int32_t y, int32_t& tab, int32_t& section);

// Global section number (0..53) of a SectionIndex within a tab; -1 when the tab has no such
// section or the parameter tables are not built.
int32_t GetGlobalSection(int32_t tab, int32_t section);

// The code of the same role in another section: the source section's code prefix replaced by
// the target's ((code XOR source prefix) OR target prefix, each prefix with its '0' characters
// as zero bytes). Sections are global numbers; 0 when either does not exist.
ParameterCode MoveCodeToSection(ParameterCode code, int32_t sourceSection, int32_t targetSection);

// Queries on the process-wide clipboard (false when the tables are not built).
bool ClipboardHoldsPreset();
// True for a whole preset, or for a tab copy whose name is this tab's name ignoring case (an
// "Osc" copy pastes onto every "Osc" tab). False for a tab outside 0..14.
bool CanPasteTab(int32_t tab);
// The same with a section copy and the section's name; false for a section the tab lacks.
bool CanPasteSection(int32_t tab, int32_t section);

}  // namespace qv
