/*
 * Builds the popup menu tree once, fits it to the current state at each use and reports the chosen
 * command, with a file path where one belongs to it. Create has to come before Track, which hangs
 * three fresh sub-menus into Load, shows the menu, looks up the path and takes them out again.
 * Release undoes Create, also one that failed half-way. CWinPresetFileUi answers the file
 * commands' questions with dialogs.
 */
#include "params/win/ContextMenuWin.h"

#include <cstring>

#include "params/Folders.h"
#include "params/ParameterClipboard.h"
#include "params/ParameterTable.h"
#include "params/PresetLibrary.h"
#include "params/win/FileDialogs.h"
#include "params/win/MenuHelpers.h"
#include "params/win/PresetInfoDlg.h"

namespace qv {

namespace {

// The Copy, Paste, Reset, Save and Randomize items: "Preset", "Tab", "Section" at first + 0..2.
bool AppendScopeItems(HMENU menu, UINT first) {
  return AppendMenuItem(menu, first, "Preset") && AppendMenuItem(menu, first + 1, "Tab") &&
         AppendMenuItem(menu, first + 2, "Section");
}

// The tab's or section's file menu, or an empty one (grayed) when the folder cannot be listed.
HMENU FolderMenu(bool exists, const char* folder, int firstId, int lastId, bool* enabled) {
  HMENU menu = nullptr;
  // The folder text is read only when exists is true; otherwise the caller may not have filled its
  // buffer.
  if (exists) {
    int counter = 0;
    menu = BuildFolderMenu("", folder, firstId, &counter, lastId);
  }
  *enabled = menu != nullptr;
  return menu ? menu : CreatePopupMenu();
}

}  // namespace

bool CContextMenu::Create() {
  if (root_) return true;
  HMENU* const menus[] = {&root_, &copy_, &paste_, &reset_, &load_, &save_, &randomize_, &unison_};
  for (HMENU* m : menus) *m = CreatePopupMenu();
  bool ok = true;
  for (HMENU* m : menus) ok = ok && *m != nullptr;
  ok = ok && AppendScopeItems(copy_, kMenuCopyPreset) && AppendScopeItems(paste_, kMenuPastePreset) &&
       AppendScopeItems(reset_, kMenuResetPreset) && AppendScopeItems(save_, kMenuSavePreset) &&
       AppendMenuItem(save_, kMenuSaveMultipleSections, "Multiple Sections") &&
       AppendScopeItems(randomize_, kMenuRandomizePreset);
  // Plain items until each use puts its sub-menu in.
  ok = ok && AppendMenuItem(load_, 0, "Preset") && AppendMenuItem(load_, 0, "Tab") && AppendMenuItem(load_, 0, "Section");
  ValueNameList voices = GetParameterValueNames(kUnisonVoicesParameter);
  for (int32_t i = 0; ok && i <= kMenuUnisonLast - kMenuUnisonFirst; ++i) {
    char text[kMenuTextSize] = "";
    // Names are cut at a line break or at the buffer's end. A missing name still adds an item with
    // empty text, so the ids run on without a gap.
    if (voices && voices[i]) {
      size_t n = std::strcspn(voices[i], "\n");
      if (n > sizeof text - 1) n = sizeof text - 1;
      std::memcpy(text, voices[i], n);
      text[n] = 0;
    }
    ok = AppendMenuItem(unison_, UINT(kMenuUnisonFirst + i), text);
  }
  ok = ok && AppendSubmenu(root_, copy_, "Copy") && AppendSubmenu(root_, paste_, "Paste") &&
       AppendSubmenu(root_, reset_, "Reset") && AppendSubmenu(root_, load_, "Load") &&
       AppendSubmenu(root_, save_, "Save") && AppendSubmenu(root_, randomize_, "Randomize") &&
       AppendMenuSeparator(root_) && AppendMenuItem(root_, kMenuLinkController, "Link to Controller") &&
       AppendMenuSeparator(root_) && AppendSubmenu(root_, unison_, "Unison");
  // Release sets root_ back to null, so a later Create starts afresh instead of returning early.
  if (!ok) Release();
  return ok;
}

bool CContextMenu::Release() {
  // Destroying a Win32 menu destroys its sub-menus as well, so they are detached first and each is
  // then destroyed once through its own handle.
  for (HMENU menu : {root_, load_}) {
    if (!menu) continue;
    const int count = GetMenuItemCount(menu);
    for (int pos = 0; pos < count; ++pos)
      if (GetSubMenu(menu, pos)) DetachSubmenu(menu, UINT(pos));
  }
  bool ok = true;
  HMENU* const menus[] = {&copy_, &paste_, &reset_, &load_, &save_, &randomize_, &unison_, &root_};
  for (HMENU* m : menus) {
    if (*m && !DestroyPopupMenu(*m)) ok = false;
    *m = nullptr;
  }
  return ok;
}

bool CContextMenu::Destroy() { return Release(); }

int32_t CContextMenu::Track(HWND window, int32_t x, int32_t y, const ContextMenuState& state,
                            const CPresetLibrary* library, char* path, int32_t pathSize) {
  if (!path || pathSize < 1) return 0;
  path[0] = 0;
  if (!root_) return 0;

  // Load: the three sub-menus of this use.
  HMENU presets = library ? library->BuildCategoryMenu(kMenuLibraryPresetFirst) : nullptr;
  if (!presets) presets = CreatePopupMenu();
  char folder[kMenuPathSize];
  bool tabEnabled, sectionEnabled;
  // One buffer serves both folders in turn: the tab's menu is built before the section's path
  // overwrites it. The limit does not count the NUL, hence the - 1.
  const bool tabFolder = state.hasTab && GetTabFilesFolder(state.tab, folder, kMenuPathSize - 1);
  HMENU tabFiles = FolderMenu(tabFolder, folder, kMenuTabFileFirst, kMenuTabFileLast, &tabEnabled);
  const bool sectionFolder =
      state.hasSection && GetSectionFilesFolder(state.tab, state.section, folder, kMenuPathSize - 1);
  HMENU sectionFiles = FolderMenu(sectionFolder, folder, kMenuSectionFileFirst, kMenuSectionFileLast, &sectionEnabled);
  // The three Load items share id 0, so they are reached by position.
  ModifySubmenuItem(load_, 0, presets, "Preset", true, true);
  ModifySubmenuItem(load_, 1, tabFiles, state.tabText, true, tabEnabled);
  ModifySubmenuItem(load_, 2, sectionFiles, state.sectionText, true, sectionEnabled);

  ModifyMenuItem(paste_, kMenuPastePreset, "Preset", false, state.pastePreset, false);
  ModifyMenuItem(paste_, kMenuPastePreset + 1, state.tabText, false, state.pasteTab, false);
  ModifyMenuItem(paste_, kMenuPastePreset + 2, state.sectionText, false, state.pasteSection, false);
  // The "Preset" item at first + 0 stays as created; only the tab and section items follow the
  // state. Paste is handled apart because it has flags of its own.
  for (HMENU menu : {copy_, reset_, save_, randomize_}) {
    const UINT first = menu == copy_ ? kMenuCopyPreset
                       : menu == reset_ ? kMenuResetPreset
                       : menu == save_  ? kMenuSavePreset
                                        : kMenuRandomizePreset;
    ModifyMenuItem(menu, first + 1, state.tabText, false, state.hasTab, false);
    ModifyMenuItem(menu, first + 2, state.sectionText, false, state.hasSection, false);
  }
  ModifyMenuItem(root_, kMenuLinkController, "Link to MIDI Controller", false, state.link, false);
  for (int32_t i = 0; i <= kMenuUnisonLast - kMenuUnisonFirst; ++i) {
    char text[kMenuTextSize] = "";
    // The name given by Create is read back and handed on unchanged; only the item whose number
    // equals state.unisonItem gets true as the last argument.
    GetMenuStringA(unison_, UINT(kMenuUnisonFirst + i), text, sizeof text, MF_BYCOMMAND);
    ModifyMenuItem(unison_, UINT(kMenuUnisonFirst + i), text, false, true, state.unisonItem == i);
  }

  const int32_t id = TrackPopupMenuCommand(root_, window, x, y);

  // There is no upper bound, so every id from here up is taken as a library entry, counted in
  // category order: kMenuLibraryPresetFirst + 3 is entry 3.
  if (id >= kMenuLibraryPresetFirst) {
    if (library) library->GetEntryPath(id - kMenuLibraryPresetFirst, path, CPresetLibrary::kCategoryOrder, pathSize);
  } else if (id >= kMenuTabFileFirst && id <= kMenuSectionFileLast) {
    // The lookup needs the file menus, so it comes before they are destroyed. When it finds
    // nothing, the id is still returned, with an empty path.
    if (!FindMenuItemPath(UINT(id), id >= kMenuSectionFileFirst ? sectionFiles : tabFiles, path, pathSize))
      path[0] = 0;
  }
  // load_ outlives this call, so it must let go of the three menus before they are destroyed;
  // otherwise it would keep dead handles.
  for (UINT pos = 0; pos < 3; ++pos) DetachSubmenu(load_, pos);
  for (HMENU menu : {presets, tabFiles, sectionFiles})
    if (menu) DestroyPopupMenu(menu);
  return id;
}

// ---- dialogs ----

bool CWinPresetFileUi::ChooseFile(bool save, const char* extension, const char* title, const char* folder,
                                  char* path, size_t size) {
  return save ? SaveFileDialog(owner_, extension, title, folder, path, size)
              : OpenFileDialog(owner_, extension, title, folder, path, size);
}

bool CWinPresetFileUi::ChooseSections(uint8_t (&groups)[kPickedSectionListSize]) {
  CPartialPresetDlg picker;
  if (picker.Show() != 1) return false;
  const uint8_t* chosen = picker.GetSections();
  int n = 0;
  // The list comes from the local picker, so the codes are copied out. At most 54 are taken, one
  // for each section, which keeps the last slot for the end mark.
  for (; n < kPickedSectionListSize - 1 && chosen[n] != kSectionListEnd; ++n) groups[n] = chosen[n];
  groups[n] = kSectionListEnd;
  return true;
}

void CWinPresetFileUi::ShowMessage(const char* caption, const char* text) { ShowMessageBox(owner_, caption, text); }

}  // namespace qv
