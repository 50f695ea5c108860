// The standalone's own dialogs as the main window holds them for its whole life: I/O setup
// (template 129), keyboard shortcuts (182) and program changes (161). Their windows come with
// their own work; until then each holds its data (the I/O setup state, the twenty shortcut rows)
// and DoModal finds no template and returns -1 without showing anything.
#pragma once
#include "mfc/Dialog.h"
#include "standalone/IOSetupModel.h"
#include "standalone/MidiQueues.h"

namespace qv {

class CIOSetupDialog : public mfc::CDialog, public CIOSetupModel {
 public:
  static constexpr UINT IDD = 129;
  CIOSetupDialog() : mfc::CDialog(IDD) {}
};

class CMidiSettingsDialog : public mfc::CDialog {
 public:
  static constexpr UINT IDD = 182;
  CMidiSettingsDialog() : mfc::CDialog(IDD) {}
  // F2..F11, then Shift+F2..Shift+F11; zero until the settings fill them.
  KeyboardShortcutRow rows[kShortcutRows] = {};
};

class CProgramChangeDlg : public mfc::CDialog {
 public:
  static constexpr UINT IDD = 161;
  CProgramChangeDlg() : mfc::CDialog(IDD) {}
};

}  // namespace qv
