// The main window's menu commands that run the standalone's own dialogs for real: what each
// dialog stores reaches the window (the program combo rebuilt from the bank, the shortcut rows).
#include "MainWindowTestRig.h"
#include "ModalScript.h"
#include "params/MouseHook.h"
#include "params/ProgramBank.h"
#include "support/win/DialogDriver.h"

using namespace qv;
using namespace qvtest;

namespace {

TEST_F(MainWindowTest, ProgramChangesRebuildTheProgramCombo) {
  WritePreset("Pad.tfx", kChunkKindPreset, {{"f1cf", 4321}});
  // The bank's folder comes with the installation, as the settings' folder does.
  MakeFolders(Join(folders_.base(), "Midi Programs"));
  WriteSettings();
  Open();
  const ModalRun run = RunModal(
      "Program Changes",
      [&] {
        Command(ID_EDIT_PROGRAM_CHANGES);
        return INT_PTR(0);
      },
      [&](const ModalUi& ui) {
        // Pad.tfx is the tree's only item; drop it on row 7.
        HWND tree = GetDlgItem(ui.dialog, 1011);
        NMTREEVIEWA begin = {};
        begin.hdr.hwndFrom = tree;
        begin.hdr.idFrom = 1011;
        begin.hdr.code = TVN_BEGINDRAGA;
        begin.itemNew.hItem = TreeView_GetRoot(tree);
        SendMessageA(ui.dialog, WM_NOTIFY, 1011, reinterpret_cast<LPARAM>(&begin));
        HWND list = GetDlgItem(ui.dialog, 1001);
        RECT r = {};
        r.left = LVIR_BOUNDS;
        SendMessageA(list, LVM_GETITEMRECT, 7, reinterpret_cast<LPARAM>(&r));
        POINT p = {r.left + 30, (r.top + r.bottom) / 2};
        MapWindowPoints(list, ui.dialog, &p, 1);
        SendMessageA(ui.dialog, WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
        PostClick(ui, IDOK);
      });
  ASSERT_TRUE(run.shown);
  const std::vector<std::string> rows = ComboRows(Main(), IDC_PROGRAM);
  ASSERT_EQ(rows.size(), 128u);
  EXPECT_EQ(rows[7], "007-Pad");
  EXPECT_EQ(rows[6], "006-(No Preset)");
  EXPECT_EQ(ProgramBankSlots[7].value[248], 4321);
  EXPECT_EQ(ReadFileBytes(Join(folders_.base(), "Midi Programs", "QuillarventDefaultBank.bnk")), "7=Pad.tfx\r\n");
}

TEST_F(MainWindowTest, KeyboardShortcutsStoreIntoTheWindowsRows) {
  WriteSettings();
  Open();
  const std::vector<uint8_t> f3Before = {window_->GetShortcutRows()[1].type, window_->GetShortcutRows()[1].data1};
  const ModalRun run = RunModal(
      "Keyboard Shortcuts",
      [&] {
        Command(ID_EDIT_KEYBOARD_SHORTCUTS);
        return INT_PTR(0);
      },
      [&](const ModalUi& ui) {
        PickComboRow(ui.dialog, 1036, 3);  // F2: "Note On"
        Type(ui.dialog, 1037, "60");
        Type(ui.dialog, 1038, "100");
        PostClick(ui, 1014);
      });
  ASSERT_TRUE(run.shown);
  const KeyboardShortcutRow& f2 = window_->GetShortcutRows()[0];
  EXPECT_EQ((std::vector<int>{f2.type, f2.data1, f2.data2, f2.data3}), (std::vector<int>{9, 60, 100, 0}));
  const KeyboardShortcutRow& f3 = window_->GetShortcutRows()[1];
  EXPECT_EQ((std::vector<uint8_t>{f3.type, f3.data1}), f3Before);
}

// "Use Mouse as a 2D MIDI Controller" shows whether the mouse hook runs; Cancel leaves the hook
// as it was, and the settings written at exit say what the hook is.
TEST_F(MainWindowTest, MouseBoxStartsFromTheHookAndCancelKeepsIt) {
  struct Case {
    bool enabled;  // "Enable Mouse As Midi Controller" at start
    bool click;    // the user clicks the box once
    int button;    // then OK (1009) or Cancel (1010)
    bool after;    // the hook afterwards
  };
  const Case cases[] = {
      {true, false, 1010, true}, {true, true, 1010, true},   {false, false, 1010, false}, {false, true, 1010, false},
      {true, false, 1009, true}, {true, true, 1009, false}, {false, true, 1009, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.enabled ? "enabled" : "disabled") + (c.click ? ", clicked, " : ", ") +
                 (c.button == 1009 ? "OK" : "Cancel"));
    WriteSettings({std::string("Enable Mouse As Midi Controller=") + (c.enabled ? "True" : "False")});
    Open();
    ASSERT_EQ(MouseHookInstalled.load(), c.enabled);
    window_->realIoSetup = true;
    bool ticked = !c.enabled;
    const ModalRun run = RunModal(
        "Quillarvent I/O Setup",
        [&] {
          Command(ID_EDIT_IO_SETUP);
          return INT_PTR(0);
        },
        [&](const ModalUi& ui) {
          ticked = IsChecked(ui.dialog, 1054);
          if (c.click) Click(ui.dialog, 1054);
          PostClick(ui, c.button);
        });
    ASSERT_TRUE(run.shown);
    EXPECT_FALSE(run.leftOpen);
    EXPECT_EQ(ticked, c.enabled) << "the box starts from the hook";
    EXPECT_EQ(MouseHookInstalled.load(), c.after);
    EXPECT_TRUE(window_->IsPlaying());
    window_->OnExit();
    window_.reset();
    const std::string written = ReadFileBytes(config_);
    const std::string line = std::string("Enable Mouse As Midi Controller=") + (c.after ? "True" : "False") + "\r\n";
    EXPECT_NE(written.find(line), std::string::npos) << "the settings say otherwise";
    ReleaseSharedEngine();
  }
}

}  // namespace
