// The standalone's own dialogs. The main window holds the I/O setup (template 129), keyboard
// shortcuts (182) and program changes (161) dialogs for its whole life, each with the data it
// edits (the I/O setup state, the twenty shortcut rows; the program bank is process-wide); each
// run creates the dialog's window anew from that data. The issue report (239) is built for one
// run by its caller.
//
// Threads: UI thread only. The main window stops playback before the I/O setup runs (it loads
// drivers); the other dialogs run while the program plays.
#pragma once
#include <string>

#include "mfc/Controls.h"
#include "mfc/Dialog.h"
#include "standalone/IOSetupModel.h"
#include "standalone/MidiQueues.h"
#include "standalone/win/StandAloneIds.h"

namespace qv {

// ---- I/O setup ----
class CIOSetupDialog : public mfc::CDialog, public CIOSetupModel {
 public:
  static constexpr UINT IDD = IDD_IO_SETUP;
  CIOSetupDialog() : mfc::CDialog(IDD) {}

  BOOL OnInitDialog() override;
  void DoDataExchange(mfc::CDataExchange* dx) override;
  // The "Output Device" box's selection change: rates, port boxes and ASIO controls follow the
  // selected entry.
  void OnOutputDeviceChanged();
  void UpdateAsioControls();
  void OnMouseControllerToggled();
  void UpdateMouseControllerControls();
  void OnControlPanel();
  // Reads every control into the fields and closes with OK. A box without a selection keeps
  // its field.
  void OnOkButton();

  static const mfc::MessageTable messageTable;
  const mfc::MessageTable* GetMessageTable() const override { return &messageTable; }

 private:
  void OnRateClicked(UINT) {}
  void OnCancelButton() { OnCancel(); }
  const OutputDeviceEntry* SelectedEntry() const { return GetDevice(outputDeviceBox_.GetCurSel()); }
  static const mfc::MessageEntry messageEntries[];

  mfc::CComboBox midiInputBox_, channelBox_, mouseXBox_, mouseYBox_;
  mfc::CComboBox outputDeviceBox_, inputPortBox_, leftOutputBox_, rightOutputBox_;
  mfc::CButton mouseCheck_, controlPanelButton_, asioGroup_;
  mfc::CEdit bufferSizeEdit_, granularityEdit_;
  mfc::CWnd mouseXLabel_, mouseYLabel_, bufferSizeLabel_, granularityLabel_;
};

// ---- keyboard shortcuts ----
class CMidiSettingsDialog : public mfc::CDialog {
 public:
  static constexpr UINT IDD = IDD_KEYBOARD_SHORTCUTS;
  CMidiSettingsDialog() : mfc::CDialog(IDD) {}

  BOOL OnInitDialog() override;
  void DoDataExchange(mfc::CDataExchange* dx) override;
  // Enables the row's data edits for a type box selection (an item index, -1 for none).
  void EnableRowFields(int selection, int data1Id, int data2Id);
  void OnOkButton();

  // F2..F11, then Shift+F2..Shift+F11; zero until the settings fill them.
  KeyboardShortcutRow rows[kShortcutRows] = {};

  // The control ids of row r: type box, data 1 edit, data 2 edit.
  static int TypeBoxId(int row) {
    return row < 7 ? IDC_SHORTCUT_F2 + 3 * row
                   : (row < 10 ? IDC_SHORTCUT_F9 + 3 * (row - 7) : IDC_SHORTCUT_SHIFT_F2 + 3 * (row - 10));
  }

  static const mfc::MessageTable messageTable;
  const mfc::MessageTable* GetMessageTable() const override { return &messageTable; }

 private:
  void OnTypeChanged(UINT id);
  void OnPresetList() {}
  void OnPresetButton() {}
  static const mfc::MessageEntry messageEntries[];

  mfc::CComboBox typeBoxes_[kShortcutRows];
};

// The items of every type box, in order, and the row types they stand for.
constexpr int kShortcutTypeItems = 5;
extern const char* const kShortcutTypeNames[kShortcutTypeItems];
extern const uint8_t kShortcutTypes[kShortcutTypeItems];

// ---- program changes ----
class CProgramChangeDlg : public mfc::CDialog {
 public:
  static constexpr UINT IDD = IDD_PROGRAM_CHANGES;
  CProgramChangeDlg() : mfc::CDialog(IDD) {}

  BOOL OnInitDialog() override;
  void DoDataExchange(mfc::CDataExchange* dx) override;
  void OnOK() override;
  void FillProgramList();

  static const mfc::MessageTable messageTable;
  const mfc::MessageTable* GetMessageTable() const override { return &messageTable; }

 private:
  void OnBeginDragPreset(NMHDR* header, LRESULT* result);
  LRESULT OnDropPreset(WPARAM, LPARAM);
  void OnListItemChanged(NMHDR*, LRESULT* result) { *result = 0; }
  static const mfc::MessageEntry messageEntries[];

  mfc::CTreeCtrl tree_;
  mfc::CListCtrl list_;
  HTREEITEM dragged_ = nullptr;
};

// Writes the bank's used slots ("N=name" lines, ascending, CRLF) to path: 0, or -1 when the
// file cannot be written.
int SaveProgramBank(const char* path);

// ---- issue report ----
// Where reports go: our help desk.
extern const char kHelpDeskAddress[];

class CBugReportDialog : public mfc::CDialog {
 public:
  static constexpr UINT IDD = IDD_ISSUE_REPORT;
  explicit CBugReportDialog(mfc::CWnd* parent = nullptr) : mfc::CDialog(IDD, parent) {}

  BOOL OnInitDialog() override;
  void DoDataExchange(mfc::CDataExchange* dx) override;
  // "Send E-mail": reads the controls, composes the body, sends, closes with OK.
  void OnOK() override;
  void SendReport();

  int16_t severity = 3;   // 0 "1 - Severe, ..." .. 3 "4 - Low"
  int16_t issueType = 0;  // 0 "Bug", 1 "Feature Request"
  std::string description;
  int includeLog = BST_UNCHECKED;
  int includeConfiguration = BST_UNCHECKED;
  int includePreset = BST_UNCHECKED;
  std::string logPath, configurationPath, presetPath;

 private:
  mfc::CComboBox severityBox_;
  mfc::CEdit descriptionEdit_;
  mfc::CButton includeLogCheck_, includeConfigurationCheck_, includePresetCheck_;
};

}  // namespace qv
