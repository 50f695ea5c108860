// The right-click menu of the plug-ins' windows, apart from any window: its command ids, where a
// click lands (tab and section under the mouse), what the menu shows at one use (texts, grayed
// and checked items) and what each chosen command does. The VST editor and the RTAS plug-in both
// use it; the Win32 layer (params/win/ContextMenuWin.h) builds, shows and destroys the menus.
//
// The menu works on the whole preset, the tab or the section under the mouse: copy, paste,
// reset and randomize (the parameter store's own operations), load and save files
// (params/SectionFiles.h), a library preset (a hook each shell fills), linking the control under
// the mouse to a MIDI controller (the shell's links dialog) and the number of unison voices.
//
// Threads: the shell's UI thread only.
#pragma once
#include <cstdint>

#include "params/SectionFiles.h"

namespace qv {

class CComplexMidiSynthPreset;

// ---- command ids ----
constexpr int32_t kMenuCopyPreset = 100;  // + 1 tab, + 2 section
constexpr int32_t kMenuPastePreset = 200;
constexpr int32_t kMenuResetPreset = 300;
constexpr int32_t kMenuSavePreset = 500;  // 503 multiple sections
constexpr int32_t kMenuSaveMultipleSections = 503;
constexpr int32_t kMenuRandomizePreset = 600;
constexpr int32_t kMenuLinkController = 700;
constexpr int32_t kMenuUnisonFirst = 800;  // "2 Voices" .. 806 "8 Voices"
constexpr int32_t kMenuUnisonLast = 806;
constexpr int32_t kMenuTabFileFirst = 10000;
constexpr int32_t kMenuTabFileLast = 19999;
constexpr int32_t kMenuSectionFileFirst = 20000;
constexpr int32_t kMenuSectionFileLast = 29999;
constexpr int32_t kMenuLibraryPresetFirst = 30000;

constexpr int32_t kUnisonVoicesParameter = 1032;

// ---- where the click lands ----

// The pages' area in frame coordinates (left, top, right, bottom; edges included): the first
// page's rectangle moved by the tab view's origin.
constexpr int32_t kPageAreaLeft = 151, kPageAreaTop = 55, kPageAreaRight = 760, kPageAreaBottom = 584;

// A rectangle of a window, edges included.
struct WindowArea {
  int32_t left, top, right, bottom;
};
constexpr WindowArea kEditorPageArea{kPageAreaLeft, kPageAreaTop, kPageAreaRight, kPageAreaBottom};

// Where a point of a window lies in the section hit table (params/ParameterClipboard.h), for both
// plug-ins' windows: inside the pages' area while the window shows page shownPage of the tab
// view (its pages in the editor's order), on hit-table page shownPage + 1 relative to the area's
// top left; elsewhere, or when the window shows no pages (shownPage < 0), on page 0 as it is.
struct HitTablePoint {
  int32_t page, x, y;
};
HitTablePoint HitTablePointOf(int32_t x, int32_t y, int32_t shownPage, const WindowArea& pages);

struct ContextMenuTarget {
  int32_t tab = -1;      // -1: none
  int32_t section = -1;  // SectionIndex within the tab; -1: none (the hit table's -2 counts as none)
};

// A point in frame coordinates with the tab view on page currentPage: inside the pages' area it
// is looked up on page currentPage + 1 relative to the page's origin, elsewhere on page 0 as it is.
ContextMenuTarget FindContextMenuTarget(int32_t x, int32_t y, int32_t currentPage);

// ---- what the menu shows at one use ----

constexpr int kMenuTextSize = 64;  // 63 characters and a NUL

struct ContextMenuState {
  int32_t tab;
  int32_t section;
  char tabText[kMenuTextSize];      // "No Tab", or the tab's name ("Osc 2")
  char sectionText[kMenuTextSize];  // "No Section", or "Osc 2 : Volume Envelope"
  bool hasTab;
  bool hasSection;
  bool pastePreset;
  bool pasteTab;
  bool pasteSection;
  bool link;             // a control is under the mouse
  int32_t unisonItem;    // the "Unison Voices" item; its menu item 800 + item is checked
};

void MakeContextMenuState(const CComplexMidiSynthPreset& store, const ContextMenuTarget& target,
                          bool controlUnderMouse, ContextMenuState& out);

// ---- carrying a command out ----

// What each shell does its own way, beside the file hooks.
class CContextMenuShell : public CPresetFileShell {
 public:
  // Load > Preset: the library entry at position index in category order, with its file.
  virtual void LoadLibraryPreset(int32_t index, const char* path) = 0;
  // "Link to MIDI Controller": the links dialog for the control under the mouse at the click.
  virtual void LinkControlUnderMouse() = 0;

 protected:
  ~CContextMenuShell() = default;
};

// Carries out the command chosen for the target: path is the chosen file relative to the tab's
// or section's folder (10000..29999), or the library entry's path (30000 and above). A file
// command without a path, and an id the menu does not have, do nothing. The unison voices are
// written straight into the store (no change callback, no host call).
void CarryOutContextCommand(int32_t id, const ContextMenuTarget& target, const char* path, CContextMenuShell& shell,
                            CPresetFileCommands& files);

}  // namespace qv
