/*
 * Runs the preset information dialog and the section picker. The first fills its controls from the
 * preset when it opens and writes them back only on OK. The second builds a tree with check boxes
 * whose item data carries section codes, and OK turns the ticks into a list ended by 255 that
 * stays in the dialog object for its launcher to read.
 */
#include "params/win/PresetInfoDlg.h"

#include <commctrl.h>

#include "params/DialogEngine.h"
#include "params/ParameterStore.h"
#include "params/ParameterTable.h"
#include "params/PresetChunks.h"
#include "params/PresetLibrary.h"
#include "params/ProcessValues.h"
#include "params/SectionFiles.h"
#include "params/win/DialogIds.h"
#include "params/win/DialogLaunchers.h"
#include "params/win/MenuHelpers.h"

namespace qv {

// ---- preset information ----

CPresetInfoDlg::CPresetInfoDlg(CComplexMidiSynthPreset* preset, const CPresetLibrary* library)
    : CModalDlg(IDD_PRESET_INFO), preset_(preset), library_(library) {}

void CPresetInfoDlg::OnInitDialog() {
  HWND categories[2] = {Item(IDC_INFO_CATEGORY1), Item(IDC_INFO_CATEGORY2)};
  // Without a library the two lists get no rows, but the preset's own categories are still shown
  // below.
  if (library_) {
    for (int32_t i = 0; i < library_->GetCategoryCount(); ++i) {
      for (HWND list : categories) ComboAddString(list, library_->GetCategoryName(i));
    }
  }
  SetControlText(Item(IDC_INFO_AUTHOR), preset_->GetAuthor());
  SetControlText(Item(IDC_INFO_COPYRIGHT), preset_->GetCopyright());
  SetControlText(Item(IDC_INFO_DESCRIPTION), preset_->GetDescription());
  SetControlText(categories[0], preset_->GetCategory(false));
  SetControlText(categories[1], preset_->GetCategory(true));
}

void CPresetInfoDlg::OnCommand(int id, int code) {
  (void)code;
  // Only OK copies the controls back; Cancel leaves the preset's texts as they were.
  if (id == IDOK) OnOK();
  else if (id == IDCANCEL) OnClose();
}

void CPresetInfoDlg::OnOK() {
  // WM_GETTEXT copies at most size - 1 characters: each text is cut to its limit.
  GetControlText(Item(IDC_INFO_AUTHOR), preset_->GetAuthor(), kPresetAuthorLength + 1);
  // The preset's getters give its own buffers, so the text is written in place; the + 1 is room
  // for the terminating zero.
  GetControlText(Item(IDC_INFO_COPYRIGHT), preset_->GetCopyright(), kPresetCopyrightLength + 1);
  GetControlText(Item(IDC_INFO_DESCRIPTION), preset_->GetDescription(), kPresetDescriptionLength + 1);
  GetControlText(Item(IDC_INFO_CATEGORY1), preset_->GetCategory(false), kPresetCategoryLength + 1);
  GetControlText(Item(IDC_INFO_CATEGORY2), preset_->GetCategory(true), kPresetCategoryLength + 1);
  // OK also ends with result 0, so the result does not tell OK from Cancel.
  OnClose();
}

INT_PTR RunPresetInfoDialog(CDialogEngine* engine) {
  CComplexMidiSynthPreset* preset = engine ? engine->GetPreset() : nullptr;
  if (!preset) return -1;
  CPresetInfoDlg dialog(preset, PresetLibrary);
  return dialog.Show();
}

// ---- partial preset section picker ----

namespace {

// One less than the size of sections_, which keeps a place for the end mark.
constexpr int kMaxSections = 54;

}  // namespace

CPartialPresetDlg::CPartialPresetDlg() : CModalDlg(IDD_PARTIAL_PRESET) {}

void CPartialPresetDlg::OnInitDialog() {
  tree_ = Item(IDC_PARTIAL_TREE);
  // Set after creation and before filling, so that every item starts with an empty box.
  SetWindowLongPtrA(tree_, GWL_STYLE, GetWindowLongPtrA(tree_, GWL_STYLE) | TVS_CHECKBOXES);
  BuildSectionTree();
}

void CPartialPresetDlg::OnCommand(int id, int code) {
  (void)code;
  if (id == IDOK) {
    CollectSections();
    // The list is collected first, while the tree window still exists; result 1 tells the launcher
    // that it is filled.
    EndWith(1);
  } else if (id == IDCANCEL) {
    OnClose();
  }
}

void CPartialPresetDlg::BuildSectionTree() {
  for (int tab = 0; tab < kTabCount; ++tab) {
    // A tab's own item takes code 15 of its tab (tab 2: 2 x 16 + 15 = 47). CollectSections never
    // stores it, only the codes of children.
    HTREEITEM tabItem = TreeInsertItem(tree_, GetTabMenuName(tab), tab * kSectionsPerTab + 15, TVI_ROOT, TVI_LAST);
    int position = 0;
    for (int32_t s = 0; s < kSectionCount; ++s) {
      const SectionInfo* info = GetSectionInfo(s);
      if (!info || info->tab != tab) continue;
      // position counts only the sections of this tab, in table order, so the fourth section of
      // tab 2 gets 2 x 16 + 3 = 35.
      TreeInsertItem(tree_, info->displayName, tab * kSectionsPerTab + position, tabItem, TVI_LAST);
      ++position;
    }
  }
}

void CPartialPresetDlg::CollectSections() {
  int n = 0;
  for (HTREEITEM tab = TreeGetRootItem(tree_); tab; tab = TreeGetNextItem(tree_, tab, TVGN_NEXT)) {
    bool wholeTab = TreeIsItemChecked(tree_, tab);
    for (HTREEITEM section = TreeGetNextItem(tree_, tab, TVGN_CHILD); section;
         section = TreeGetNextItem(tree_, section, TVGN_NEXT)) {
      // A ticked tab counts for its sections whatever their own boxes show. The limit keeps n at
      // 54 at most, so the end mark still fits at index 54.
      if ((wholeTab || TreeIsItemChecked(tree_, section)) && n < kMaxSections)
        sections_[n++] = uint8_t(TreeGetItemData(tree_, section));
    }
  }
  sections_[n] = kEndMark;
}

}  // namespace qv
