// The keyboard shortcuts dialog: twenty rows (type box, data 1 and data 2 edits) over the
// shortcut table that the keyboard handler reads.
#include <cstdlib>
#include <cstring>
#include <string>

#include "standalone/win/StandAloneDialogs.h"
#include "standalone/win/StandAloneIds.h"

namespace qv {

const char* const kShortcutTypeNames[kShortcutTypeItems] = {"Not Assigned", "Control Chg", "Program Chg", "Note On",
                                                            "Note Off"};
const uint8_t kShortcutTypes[kShortcutTypeItems] = {0, 11, 12, 9, 8};

namespace {
constexpr int kItemNotAssigned = 0;
constexpr int kItemProgramChange = 2;

// An edit as the row stores it: its first 7 characters by the leading-digits rule, clamped to a
// MIDI data byte (a number above 127 would otherwise keep only its low 8 bits).
uint8_t ReadDataEdit(HWND dialog, int id) {
  char text[8] = "";
  GetDlgItemTextA(dialog, id, text, sizeof text);
  const long value = std::strtol(text, nullptr, 10);
  return uint8_t(value < 0 ? 0 : (value > 127 ? 127 : value));
}
}  // namespace

const mfc::MessageEntry CMidiSettingsDialog::messageEntries[] = {
    mfc::OnCommand<&CMidiSettingsDialog::OnOkButton>(IDC_SHORTCUT_OK, BN_CLICKED),
    mfc::OnCommandRange<&CMidiSettingsDialog::OnTypeChanged>(CBN_SELCHANGE, IDC_SHORTCUT_F2, IDC_SHORTCUT_LAST),
    mfc::OnCommand<&CMidiSettingsDialog::OnPresetList>(IDC_SHORTCUT_PRESET, CBN_SELCHANGE),
    mfc::OnCommand<&CMidiSettingsDialog::OnPresetButton>(IDC_SHORTCUT_PRESET_BUTTON, BN_CLICKED),
    mfc::kEndOfMessages,
};
const mfc::MessageTable CMidiSettingsDialog::messageTable = {&mfc::CDialog::messageTable,
                                                             CMidiSettingsDialog::messageEntries};

void CMidiSettingsDialog::DoDataExchange(mfc::CDataExchange* dx) {
  mfc::CDialog::DoDataExchange(dx);
  for (int r = 0; r < kShortcutRows; ++r) mfc::DDX_Control(dx, TypeBoxId(r), typeBoxes_[r]);
}

BOOL CMidiSettingsDialog::OnInitDialog() {
  mfc::CDialog::OnInitDialog();
  for (int r = 0; r < kShortcutRows; ++r) {
    mfc::CComboBox& box = typeBoxes_[r];
    const int id = TypeBoxId(r);
    box.ResetContent();
    for (const char* name : kShortcutTypeNames) box.AddString(name);
    const KeyboardShortcutRow& row = rows[r];
    switch (row.type) {
      case 0:
        box.SetCurSel(kItemNotAssigned);
        SetDlgItemText(id + 1, "");
        SetDlgItemText(id + 2, "");
        break;
      case 8:
      case 9:
      case 11:
        box.SetCurSel(row.type == 8 ? 4 : (row.type == 9 ? 3 : 1));
        SetDlgItemText(id + 1, std::to_string(row.data1).c_str());
        SetDlgItemText(id + 2, std::to_string(row.data2).c_str());
        break;
      case 12:
        box.SetCurSel(kItemProgramChange);
        SetDlgItemText(id + 1, std::to_string(row.data1).c_str());
        SetDlgItemText(id + 2, "");
        break;
      default:
        // Another type from the settings: shown as nothing, kept unless the box is changed.
        break;
    }
  }
  return TRUE;
}

void CMidiSettingsDialog::OnTypeChanged(UINT id) {
  // Only the type boxes of the range are rows; the edits share it.
  for (int r = 0; r < kShortcutRows; ++r) {
    if (UINT(TypeBoxId(r)) != id) continue;
    EnableRowFields(typeBoxes_[r].GetCurSel(), int(id) + 1, int(id) + 2);
    return;
  }
}

void CMidiSettingsDialog::EnableRowFields(int selection, int data1Id, int data2Id) {
  HWND data1 = ::GetDlgItem(m_hWnd, data1Id);
  HWND data2 = ::GetDlgItem(m_hWnd, data2Id);
  if (selection < 0) return;
  if (selection == kItemNotAssigned) {
    SetDlgItemText(data1Id, "");
    SetDlgItemText(data2Id, "");
    ::EnableWindow(data1, FALSE);
    ::EnableWindow(data2, FALSE);
  } else if (selection == kItemProgramChange) {
    ::EnableWindow(data1, TRUE);
    SetDlgItemText(data2Id, "");
    ::EnableWindow(data2, FALSE);
  } else {
    ::EnableWindow(data1, TRUE);
    ::EnableWindow(data2, TRUE);
  }
}

void CMidiSettingsDialog::OnOkButton() {
  for (int r = 0; r < kShortcutRows; ++r) {
    const int id = TypeBoxId(r);
    const int selection = typeBoxes_[r].GetCurSel();
    if (selection < 0 || selection >= kShortcutTypeItems) continue;
    KeyboardShortcutRow& row = rows[r];
    row.type = kShortcutTypes[selection];
    if (selection == kItemNotAssigned) {
      row.data1 = 0;
      row.data2 = 0;
    } else {
      row.data1 = ReadDataEdit(m_hWnd, id + 1);
      row.data2 = selection == kItemProgramChange ? 0 : ReadDataEdit(m_hWnd, id + 2);
    }
  }
  mfc::CDialog::OnOK();
}

}  // namespace qv
