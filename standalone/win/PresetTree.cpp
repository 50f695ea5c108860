// The main window's preset tree, its preset files and the program combo box.
//
// Every path the tree builds stays inside the presets folder: labels are single names, relative
// paths are checked, and a path longer than 255 characters is refused whole. A file that cannot
// be moved or removed keeps its item as it was and says so in a box.
#include <windows.h>
#include <commctrl.h>

#include <cstring>

#include "mfc/Application.h"
#include "mfc/FileDialog.h"
#include "params/DialogPresets.h"
#include "params/FileHelpers.h"
#include "params/Folders.h"
#include "params/ParameterStore.h"
#include "params/ProgramBank.h"
#include "params/win/PresetInfoDlg.h"
#include "standalone/PresetTreeWalk.h"
#include "standalone/win/QuillarventStandAloneMFCDlg.h"
#include "standalone/win/StandAloneIds.h"

namespace qv {

namespace {

constexpr char kCaption[] = "Quillarvent";

// The tree control as the stepping walk sees it.
struct TreeOfControl {
  using Item = HTREEITEM;
  const CQuillarventTreeView& tree;
  Item First() const { return tree.GetRootItem(); }
  Item Last() const { return tree.GetLastSiblingItem(tree.GetRootItem()); }
  Item Child(Item i) const { return tree.GetChildItem(i); }
  Item LastChild(Item i) const { return tree.GetLastSiblingItem(tree.GetChildItem(i)); }
  Item Next(Item i) const { return tree.GetNextSiblingItem(i); }
  Item Previous(Item i) const { return tree.GetPrevSiblingItem(i); }
  Item Parent(Item i) const { return tree.GetParentItem(i); }
  bool IsPreset(Item i) const { return !tree.IsFolder(i) && !tree.ItemHasChildren(i); }
};

// An item of the level under parent (the top level for null) whose text is exactly text.
HTREEITEM FindChildByText(const mfc::CTreeCtrl& tree, HTREEITEM parent, const std::string& text) {
  for (HTREEITEM i = parent ? tree.GetChildItem(parent) : tree.GetRootItem(); i; i = tree.GetNextSiblingItem(i))
    if (tree.GetItemText(i) == text) return i;
  return nullptr;
}

// The "\"-separated parts of a relative path.
std::vector<std::string> SplitRelativePath(const char* relative) {
  std::vector<std::string> parts;
  std::string part;
  for (const char* p = relative;; ++p) {
    if (*p == 0 || *p == '\\') {
      parts.push_back(part);
      part.clear();
      if (*p == 0) break;
    } else {
      part += *p;
    }
  }
  return parts;
}

}  // namespace

std::string CQuillarventStandAloneMFCDlg::GetTreeItemPath(HTREEITEM item) const { return qv::GetTreeItemPath(tree_, item); }

std::string CQuillarventStandAloneMFCDlg::PresetFilePath(const std::string& relative) const {
  char path[kPresetPathLimit + 1];
  if (!BuildPresetFilePath(presetsFolder_, relative.c_str(), path, sizeof path)) return std::string();
  return path;
}

void CQuillarventStandAloneMFCDlg::ShowPresetName(const char* text) { presetNameEdit_.SetWindowText(text); }

void CQuillarventStandAloneMFCDlg::LoadSelectedTreeItem() {
  HTREEITEM item = tree_.GetSelectedItem();
  if (!item || tree_.IsFolder(item)) return;
  const std::string relative = GetTreeItemPath(item);
  if (relative.empty()) return;
  const std::string path = PresetFilePath(relative);
  if (path.empty()) return;
  // The current preset path (where "Save Preset" writes) follows only a load that succeeded: a
  // damaged file must not take the place of the preset the user is editing.
  bool loaded = true;
  switch (PresetLeafKind(path.c_str())) {
    case kChunkKindPreset:
    case kChunkKindPartial:
      partialFlag_ = PresetLeafKind(path.c_str()) == kChunkKindPartial;
      loaded = LoadPresetFile(path.c_str());
      if (loaded) currentPresetPath_ = path;
      break;
    case kChunkKindTuning:
      loaded = LoadTuningFile(path.c_str()) == kChunkOk;
      break;
    case kChunkKindLinks:
      loaded = LoadMidiLinksFile(path.c_str()) == kChunkOk;
      break;
    case kChunkKindArpeggiator:
      break;
    default:
      // A file of the tree that no longer reads as a preset (changed or gone since).
      loaded = false;
      break;
  }
  if (!loaded) {
    const std::string text = "The preset could not be loaded:\n" + path;
    ShowBox(m_hWnd, text.c_str(), kCaption, kBoxOk | kBoxIconWarning);
    return;
  }
  editorRefresh.store(true, std::memory_order_relaxed);
}

bool CQuillarventStandAloneMFCDlg::LoadPresetFile(const char* path) {
  ChunkDataParser& parser = partialFlag_ ? partialParser_ : wholeParser_;
  if (parser.LoadFromFile(path, true) != kChunkOk) return false;
  store_->LoadPresetFromChunk(parser, partialFlag_);
  char name[kPresetPathLimit + 1];
  if (PresetNameOfPath(path, name, sizeof name)) ShowPresetName(name);
  return true;
}

int CQuillarventStandAloneMFCDlg::LoadTuningFile(const char* path) {
  return qv::LoadTuningFile(*store_, tuningParser_, path);
}

int CQuillarventStandAloneMFCDlg::LoadMidiLinksFile(const char* path) {
  // Through the store's staging: the audio thread swaps the links in between two blocks.
  return StageMidiLinksFile(*store_, linksParser_, path);
}

void CQuillarventStandAloneMFCDlg::SaveLastPreset() {
  if (!store_) return;
  char path[kPresetPathLimit + 1];
  if (!GetFolderPath(path, kPresetPathLimit, PathKind::LastPresetFile) || !path[0]) return;
  char folder[kPresetPathLimit + 1];
  GetFolderOfPath(path, folder, sizeof folder);
  if (folder[0]) CreateFolderTree(folder);
  store_->SavePresetToChunk(wholeParser_);
  wholeParser_.SaveToFile(path);
}

bool CQuillarventStandAloneMFCDlg::SaveWholePreset(const char* path) {
  store_->SavePresetToChunk(wholeParser_);
  if (wholeParser_.SaveToFile(path) != kChunkOk) return false;
  return AddPresetPathToTree(path);
}

bool CQuillarventStandAloneMFCDlg::SavePartialPreset(const char* path, const uint8_t* sections) {
  store_->SavePartialPresetToChunk(partialParser_, sections, true);
  if (partialParser_.SaveToFile(path) != kChunkOk) return false;
  return AddPresetPathToTree(path);
}

bool CQuillarventStandAloneMFCDlg::AddPresetPathToTree(const char* path) {
  // Only files inside the presets folder belong to its tree; the name edit shows any saved file.
  char relative[kPresetPathLimit + 1];
  if (!presetsFolder_[0] || !RelativePathInFolder(path, presetsFolder_, relative, sizeof relative)) {
    const char* name = std::strrchr(path, '\\');
    ShowPresetName(name ? name + 1 : path);
    return false;
  }
  const std::vector<std::string> parts = SplitRelativePath(relative);
  HTREEITEM parent = nullptr;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    HTREEITEM folder = FindChildByText(tree_, parent, parts[i]);
    if (!folder) {
      folder = tree_.InsertItem(parts[i].c_str(), parent ? parent : TVI_ROOT, TVI_LAST);
      tree_.SetItemData(folder, kFolderItem);
    }
    parent = folder;
  }
  if (!FindChildByText(tree_, parent, parts.back())) tree_.InsertItem(parts.back().c_str(), parent ? parent : TVI_ROOT, TVI_LAST);
  ShowPresetName(parts.back().c_str());
  return true;
}

HTREEITEM CQuillarventStandAloneMFCDlg::FindTreeItemByPath(const char* relative) const {
  if (!relative || !*relative) return nullptr;
  HTREEITEM item = nullptr;
  for (const std::string& part : SplitRelativePath(relative)) {
    item = FindChildByText(tree_, item, part);
    if (!item) return nullptr;
  }
  return item;
}

void CQuillarventStandAloneMFCDlg::LoadDefaultPreset() {
  if (defaultPresetPath_ == "Default") return;
  HTREEITEM item = FindTreeItemByPath(defaultPresetPath_.c_str());
  if (!item) return;
  SelectAndLoad(item);
}

void CQuillarventStandAloneMFCDlg::SelectAndLoad(HTREEITEM item) {
  if (!item) return;
  tree_.SelectItem(item);
  LoadSelectedTreeItem();
}

void CQuillarventStandAloneMFCDlg::SelectNextPreset() {
  SelectAndLoad(NextPresetItem(TreeOfControl{tree_}, tree_.GetSelectedItem()));
}

void CQuillarventStandAloneMFCDlg::SelectPreviousPreset() {
  SelectAndLoad(PreviousPresetItem(TreeOfControl{tree_}, tree_.GetSelectedItem()));
}

void CQuillarventStandAloneMFCDlg::FillProgramCombo() {
  programCombo_.ResetContent();
  for (int32_t slot = 0; slot < kProgramBankSlotCount; ++slot) {
    char row[300];
    FormatProgramEntry(slot, ProgramBankSlots[slot].name, row, sizeof row);
    programCombo_.AddString(row);
  }
  if (programNumber_ >= 0) programCombo_.SetCurSel(programNumber_);
}

// The template's 30 units of height leave the dropped list one row. Combo boxes of the classic
// controls, and wine's, drop as far as their window's height; those of common controls 6 show as
// many rows as CB_SETMINVISIBLE asks. Both are set; the closed box keeps its size.
void CQuillarventStandAloneMFCDlg::SizeProgramList() {
  RECT closed;
  programCombo_.GetWindowRect(&closed);
  const int row = int(programCombo_.SendMessage(CB_GETITEMHEIGHT, 0));
  if (row <= 0) return;
  const int height = (closed.bottom - closed.top) + kProgramListRows * row + 2;
  programCombo_.SetWindowPos(nullptr, 0, 0, closed.right - closed.left, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  programCombo_.SendMessage(CB_SETMINVISIBLE, WPARAM(kProgramListRows));
}

void CQuillarventStandAloneMFCDlg::OnProgramSelected() {
  if (programCombo_.GetDroppedState()) return;
  const int selection = programCombo_.GetCurSel();
  if (selection < 0) return;
  programNumber_ = int16_t(selection);
  RequestProgramChange(programNumber_);
}

// ---- menu commands ----

void CQuillarventStandAloneMFCDlg::UpdatePresetMenu(HTREEITEM item) {
  mfc::CMenu* menu = GetMenu();
  if (!menu) return;
  const bool folder = item && tree_.ItemHasChildren(item);
  const UINT presetState = MF_BYCOMMAND | (folder ? MF_GRAYED : MF_ENABLED);
  for (UINT id : {ID_FILE_OPEN_PRESET, ID_FILE_SAVE_PRESET, ID_FILE_SAVE_PRESET_AS, ID_FILE_SAVE_SECTIONS,
                  ID_FILE_DELETE_PRESET, ID_FILE_SET_DEFAULT})
    menu->EnableMenuItem(id, presetState);
  menu->EnableMenuItem(ID_FILE_NEW_FOLDER, MF_BYCOMMAND | (folder ? MF_ENABLED : MF_GRAYED));
}

void CQuillarventStandAloneMFCDlg::OnTreeSelectionChanged(NMHDR* header, LRESULT* result) {
  const NMTREEVIEWA* change = reinterpret_cast<const NMTREEVIEWA*>(header);
  UpdatePresetMenu(change->itemNew.hItem);
  *result = 0;
}

void CQuillarventStandAloneMFCDlg::OnTreeDoubleClick(NMHDR*, LRESULT* result) {
  LoadSelectedTreeItem();
  *result = 0;
}

void CQuillarventStandAloneMFCDlg::OnSetPresetAsDefault() {
  HTREEITEM item = tree_.GetSelectedItem();
  if (item) defaultPresetPath_ = GetTreeItemPath(item);
}

std::string CQuillarventStandAloneMFCDlg::ChoosePresetFile() {
  mfc::CFileDialog dialog(false, "tfx", nullptr, 0, "Quillarvent Presets (*.tfx)|*.tfx|All Files (*.*)|*.*||", this);
  dialog.m_ofn.lpstrInitialDir = presetsFolder_;
  dialog.m_ofn.nMaxFile = kPresetPathLimit;
  if (dialog.DoModal() != IDOK) return std::string();
  return dialog.GetPathName();
}

void CQuillarventStandAloneMFCDlg::OnSavePreset() {
  if (currentPresetPath_.empty()) OnSavePresetAs();
  else SaveWholePreset(currentPresetPath_.c_str());
}

void CQuillarventStandAloneMFCDlg::OnSavePresetAs() {
  const std::string path = ChoosePresetFile();
  if (path.empty()) return;
  currentPresetPath_ = path;
  SaveWholePreset(path.c_str());
}

void CQuillarventStandAloneMFCDlg::OnSavePresetSections() {
  CPartialPresetDlg picker;
  if (picker.Show() != 1) return;
  if (picker.GetSections()[0] == CPartialPresetDlg::kEndMark) {
    ShowBox(m_hWnd, "You did not select any sections, save preset cancelled!", GetApplicationName(), kBoxOk);
    return;
  }
  const std::string path = ChoosePresetFile();
  if (path.empty()) return;
  currentPresetPath_ = path;
  SavePartialPreset(path.c_str(), picker.GetSections());
}

void CQuillarventStandAloneMFCDlg::OnDeletePreset() {
  HTREEITEM item = tree_.GetSelectedItem();
  if (!item) return;
  const std::string path = PresetFilePath(GetTreeItemPath(item));
  if (path.empty()) return;
  if (ShowBox(m_hWnd, "Are you sure you want to delete this preset?", kCaption, kBoxYesNo) != kBoxAnswerYes) return;
  // A file that stays (in use, read-only, or a folder) keeps its item.
  if (!DeleteFileA(path.c_str())) {
    ShowBox(m_hWnd, "The preset could not be deleted.", kCaption, kBoxOk | kBoxIconWarning);
    return;
  }
  tree_.DeleteItem(item);
}

void CQuillarventStandAloneMFCDlg::OnNewFolder() {
  HTREEITEM item = tree_.GetSelectedItem();
  if (!item) return;
  const std::string path = PresetFilePath(GetTreeItemPath(item) + "\\New Folder");
  // An item only for a folder that is there.
  if (path.empty() || !PlatformCreateFolder(path.c_str())) return;
  HTREEITEM folder = tree_.InsertItem("New Folder", item, TVI_LAST);
  tree_.SetItemData(folder, kFolderItem);
  tree_.SetItemState(folder, TVIS_BOLD, TVIS_BOLD);
  tree_.SelectItem(folder);
}

void CQuillarventStandAloneMFCDlg::OnTreeBeginLabelEdit(NMHDR* header, LRESULT* result) {
  const NMTVDISPINFOA* info = reinterpret_cast<const NMTVDISPINFOA*>(header);
  editedItemPath_ = GetTreeItemPath(info->item.hItem);
  *result = FALSE;
}

void CQuillarventStandAloneMFCDlg::OnTreeEndLabelEdit(NMHDR* header, LRESULT* result) {
  const NMTVDISPINFOA* info = reinterpret_cast<const NMTVDISPINFOA*>(header);
  *result = FALSE;
  if (!info->item.pszText) return;  // cancelled
  const char* text = info->item.pszText;
  if (!IsPresetTreeLabel(text)) {
    ShowBox(m_hWnd, "A name can not hold \\, /, : or ..", kCaption, kBoxOk | kBoxIconWarning);
    return;
  }
  HTREEITEM parent = tree_.GetParentItem(info->item.hItem);
  const std::string newPath = parent ? GetTreeItemPath(parent) + "\\" + text : std::string(text);
  if (newPath != editedItemPath_) {
    const std::string from = PresetFilePath(editedItemPath_), to = PresetFilePath(newPath);
    // The label follows the disk: a move that fails keeps the old name.
    if (from.empty() || to.empty() || !MoveFileA(from.c_str(), to.c_str())) {
      ShowBox(m_hWnd, "The preset could not be renamed.", kCaption, kBoxOk | kBoxIconWarning);
      return;
    }
  }
  tree_.SetItemText(info->item.hItem, text);
  *result = TRUE;
}

void CQuillarventStandAloneMFCDlg::OnPresetSpin(NMHDR* header, LRESULT* result) {
  const NMUPDOWN* change = reinterpret_cast<const NMUPDOWN*>(header);
  if (change->iDelta > 0) SelectNextPreset();
  else if (change->iDelta < 0) SelectPreviousPreset();
  // The control keeps its position: it never reaches an end of its range.
  *result = 1;
}

}  // namespace qv
