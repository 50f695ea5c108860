/*
 * Turns a right click into a tab and section, fills in what the menu shows for them, and runs the
 * command picked. The same target serves both later steps: the state is built from it before the
 * menu is shown, and the command is applied to it afterwards. Nothing is kept here between calls,
 * so the caller holds the target meanwhile. Whole-store operations go to the shell's store, file
 * work to the file commands, and library presets and controller links to the shell.
 */
#include "params/ContextMenu.h"

#include <cstring>

#include "params/ParameterClipboard.h"
#include "params/ParameterStore.h"
#include "params/ParameterTable.h"
#include "params/TextHelpers.h"

namespace qv {

HitTablePoint HitTablePointOf(int32_t x, int32_t y, int32_t shownPage, const WindowArea& pages) {
  // Both edges count as inside: with kEditorPageArea and page 0 shown, (151, 55) becomes page 1 at
  // (0, 0) and (760, 584) becomes page 1 at (609, 529).
  if (shownPage >= 0 && x >= pages.left && x <= pages.right && y >= pages.top && y <= pages.bottom)
    return HitTablePoint{shownPage + 1, x - pages.left, y - pages.top};
  return HitTablePoint{0, x, y};
}

ContextMenuTarget FindContextMenuTarget(int32_t x, int32_t y, int32_t currentPage) {
  const HitTablePoint at = HitTablePointOf(x, y, currentPage, kEditorPageArea);
  ContextMenuTarget t;
  FindTabSectionAt(at.page, at.x, at.y, t.tab, t.section);
  // Only the section is normalized; the tab stays as found, so a click can yield a tab without a
  // section.
  if (t.section < 0) t.section = -1;
  return t;
}

void MakeContextMenuState(const CComplexMidiSynthPreset& store, const ContextMenuTarget& target,
                          bool controlUnderMouse, ContextMenuState& out) {
  const int32_t global = GetGlobalSection(target.tab, target.section);
  out.hasTab = GetFirstSectionOfTab(target.tab) >= 0;
  out.hasSection = out.hasTab && global >= 0;
  out.tab = out.hasTab ? target.tab : -1;
  out.section = out.hasSection ? target.section : -1;
  CopyBounded(out.tabText, sizeof out.tabText, out.hasTab ? GetTabMenuName(out.tab) : "No Tab");
  if (out.hasSection) {
    // n is the write position for the next piece, and each copy gets only the space left: "Osc 2"
    // and " : " bring n to 8, leaving 56 bytes for the section name.
    size_t n = CopyBounded(out.sectionText, sizeof out.sectionText, out.tabText);
    n += CopyBounded(out.sectionText + n, sizeof out.sectionText - n, " : ");
    CopyBounded(out.sectionText + n, sizeof out.sectionText - n, GetSectionMenuName(global));
  } else {
    CopyBounded(out.sectionText, sizeof out.sectionText, "No Section");
  }
  out.pastePreset = ClipboardHoldsPreset();
  // Asks with the normalized out.tab, not target.tab, so a rejected tab arrives as -1.
  out.pasteTab = CanPasteTab(out.tab);  // false without a tab or section
  out.pasteSection = CanPasteSection(out.tab, out.section);
  out.link = controlUnderMouse;
  // Undoes the shift by 7 used when the command writes the word: id 803 stores 384, which reads
  // back as item 3.
  out.unisonItem = store.GetParameterWord(kUnisonVoicesParameter) >> 7;
}

void CarryOutContextCommand(int32_t id, const ContextMenuTarget& target, const char* path, CContextMenuShell& shell,
                            CPresetFileCommands& files) {
  const bool hasPath = path && path[0];
  // The ranges are tested from the highest down because each test checks only its lower bound;
  // 20005 would also pass the tab file test.
  if (id >= kMenuLibraryPresetFirst) {
    if (hasPath) shell.LoadLibraryPreset(id - kMenuLibraryPresetFirst, path);
    return;
  }
  if (id >= kMenuSectionFileFirst) {
    if (hasPath) files.LoadSectionFile(target.tab, target.section, path);
    return;
  }
  if (id >= kMenuTabFileFirst) {
    if (hasPath) files.LoadTabFile(target.tab, path);
    return;
  }
  // Fetched after the load commands, which therefore run without a store; everything below needs
  // one, saving and linking included.
  CComplexMidiSynthPreset* store = shell.GetFileStore();
  if (!store) return;
  const int32_t tab = target.tab, section = target.section;
  switch (id) {
    case kMenuCopyPreset: store->CopyPresetToClipboard(); break;
    case kMenuCopyPreset + 1: store->CopyTabToClipboard(tab); break;
    case kMenuCopyPreset + 2: store->CopySectionToClipboard(tab, section); break;
    case kMenuPastePreset: store->PastePresetFromClipboard(); break;
    case kMenuPastePreset + 1: store->PasteTabFromClipboard(tab); break;
    case kMenuPastePreset + 2: store->PasteSectionFromClipboard(tab, section); break;
    case kMenuResetPreset: store->ResetPreset(); break;
    case kMenuResetPreset + 1: store->ResetTab(tab); break;
    case kMenuResetPreset + 2: store->ResetSection(tab, section); break;
    case kMenuSavePreset: files.SavePresetFile(); break;
    case kMenuSavePreset + 1: files.SaveTabFile(tab); break;
    case kMenuSavePreset + 2: files.SaveSectionFile(tab, section); break;
    case kMenuSaveMultipleSections: files.SaveMultipleSectionsFile(); break;
    case kMenuRandomizePreset: store->RandomizePreset(); break;
    case kMenuRandomizePreset + 1: store->RandomizeTab(tab); break;
    case kMenuRandomizePreset + 2: store->RandomizeSection(tab, section); break;
    case kMenuLinkController: shell.LinkControlUnderMouse(); break;
    default:
      if (id >= kMenuUnisonFirst && id <= kMenuUnisonLast)
        store->WriteParameterWord(kUnisonVoicesParameter, (id - kMenuUnisonFirst) << 7, false);
      break;
  }
}

}  // namespace qv
