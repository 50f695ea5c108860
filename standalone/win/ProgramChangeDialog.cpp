// The program changes dialog: presets dragged from the tree onto the 128 rows of the bank; OK
// writes the bank file and loads the bank from it again.
#include <cstdio>
#include <cstring>
#include <string>

#include "params/FileHelpers.h"
#include "params/Folders.h"
#include "params/ProgramBank.h"
#include "standalone/win/QuillarventTreeView.h"
#include "standalone/StandAlonePlatform.h"
#include "standalone/win/StandAloneDialogs.h"
#include "standalone/win/StandAloneIds.h"

namespace qv {

namespace {
constexpr char kNoPreset[] = "(No Preset)";

bool IsUsed(const char* name) { return name[0] && std::strcmp(name, kNoPreset) != 0; }

// What a row shows: the part after the last "\".
const char* DisplayName(const char* name) {
  if (std::strcmp(name, kNoPreset) == 0) return name;
  const char* slash = std::strrchr(name, '\\');
  return slash ? slash + 1 : name;
}
}  // namespace

int SaveProgramBank(const char* path) {
  std::FILE* file = path && path[0] ? std::fopen(path, "wb") : nullptr;
  if (!file) return -1;
  bool ok = true;
  for (int slot = 0; slot < kProgramBankSlotCount; ++slot) {
    const char* name = ProgramBankSlots[slot].name;
    if (!IsUsed(name)) continue;
    // The platform's line end, written whole whatever the C library's text mode would do.
    ok = std::fprintf(file, "%d=%s\r\n", slot, name) > 0 && ok;
  }
  return std::fclose(file) == 0 && ok ? 0 : -1;
}

const mfc::MessageEntry CProgramChangeDlg::messageEntries[] = {
    mfc::OnNotify<&CProgramChangeDlg::OnBeginDragPreset>(TVN_BEGINDRAGA, IDC_PROGRAM_CHANGES_TREE),
    mfc::OnNotify<&CProgramChangeDlg::OnBeginDragPreset>(TVN_BEGINDRAGW, IDC_PROGRAM_CHANGES_TREE),
    mfc::OnNotify<&CProgramChangeDlg::OnListItemChanged>(LVN_ITEMCHANGED, IDC_PROGRAM_CHANGES_LIST),
    mfc::OnMessage<&CProgramChangeDlg::OnDropPreset>(WM_LBUTTONUP),
    mfc::kEndOfMessages,
};
const mfc::MessageTable CProgramChangeDlg::messageTable = {&mfc::CDialog::messageTable,
                                                           CProgramChangeDlg::messageEntries};

void CProgramChangeDlg::DoDataExchange(mfc::CDataExchange* dx) {
  mfc::CDialog::DoDataExchange(dx);
  mfc::DDX_Control(dx, IDC_PROGRAM_CHANGES_TREE, tree_);
  mfc::DDX_Control(dx, IDC_PROGRAM_CHANGES_LIST, list_);
}

BOOL CProgramChangeDlg::OnInitDialog() {
  mfc::CDialog::OnInitDialog();
  dragged_ = nullptr;
  char folder[256] = "";
  if (GetPresetsFolder(folder, 255) && folder[0]) FillPresetTree(tree_, TVI_ROOT, folder);
  FillProgramList();
  RedrawWindow();
  return TRUE;
}

void CProgramChangeDlg::FillProgramList() {
  list_.DeleteAllItems();
  while (list_.SendMessage(LVM_DELETECOLUMN, 0)) {
  }
  list_.InsertColumn(0, "Program Nbr", LVCFMT_LEFT, 100);
  list_.InsertColumn(1, "Preset Name", LVCFMT_LEFT, 220);
  for (int slot = 0; slot < kProgramBankSlotCount; ++slot) {
    list_.InsertItem(slot, std::to_string(slot).c_str());
    list_.SetItemText(slot, 1, DisplayName(ProgramBankSlots[slot].name));
  }
}

void CProgramChangeDlg::OnBeginDragPreset(NMHDR* header, LRESULT* result) {
  dragged_ = reinterpret_cast<NMTREEVIEWA*>(header)->itemNew.hItem;
  SetCapture();
  *result = 0;
}

LRESULT CProgramChangeDlg::OnDropPreset(WPARAM, LPARAM lParam) {
  if (!dragged_) return 0;
  const std::string label = tree_.GetItemText(dragged_);
  const std::string path = GetTreeItemPath(tree_, dragged_);
  POINT point = {short(LOWORD(lParam)), short(HIWORD(lParam))};
  ClientToScreen(&point);
  RECT listRect;
  list_.GetWindowRect(&listRect);
  point.x -= listRect.left;
  point.y -= listRect.top;
  const int row = list_.HitTest(point);
  // A slot holds 127 characters: a longer path is refused whole rather than cut into another.
  if (row >= 0 && row < kProgramBankSlotCount && path.size() < sizeof ProgramBankSlots[row].name) {
    list_.SetItemText(row, 1, label.c_str());
    std::memcpy(ProgramBankSlots[row].name, path.c_str(), path.size() + 1);
  }
  dragged_ = nullptr;
  ReleaseCapture();
  return 0;
}

void CProgramChangeDlg::OnOK() {
  char path[256] = "";
  if (GetProgramBankPath(path, 255)) {
    // On a first save the bank's folder may not exist yet. A bank that cannot be written is not
    // read back either: that would drop the names just chosen for the old file's.
    std::string folder(path);
    const size_t slash = folder.find_last_of("\\/");
    if (slash != std::string::npos) CreateFolderTree(folder.substr(0, slash).c_str());
    if (SaveProgramBank(path) == 0) {
      LoadProgramBank(path);
    } else {
      const std::string text = std::string("The program bank could not be saved:\n") + path;
      ShowBox(m_hWnd, text.c_str(), "Quillarvent", kBoxOk | kBoxIconWarning);
    }
  }
  mfc::CDialog::OnOK();
}

}  // namespace qv
