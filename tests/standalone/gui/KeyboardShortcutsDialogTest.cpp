// The keyboard shortcuts dialog on its template: the rows' controls, opening, enabling and
// storing by type, and Escape.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ModalScript.h"
#include "standalone/win/StandAloneDialogs.h"
#include "support/win/DialogDriver.h"

using namespace qv;
using namespace qvtest;

namespace {

// The control ids of the twenty rows (type box, data 1, data 2), F2..F11 then Shift+F2..Shift+F11.
const int kRowIds[kShortcutRows][3] = {{1036, 1037, 1038}, {1039, 1040, 1041}, {1042, 1043, 1044}, {1045, 1046, 1047},
                                       {1048, 1049, 1050}, {1051, 1052, 1053}, {1054, 1055, 1056}, {1063, 1064, 1065},
                                       {1066, 1067, 1068}, {1069, 1070, 1071}, {1072, 1073, 1074}, {1075, 1076, 1077},
                                       {1078, 1079, 1080}, {1081, 1082, 1083}, {1084, 1085, 1086}, {1087, 1088, 1089},
                                       {1090, 1091, 1092}, {1093, 1094, 1095}, {1096, 1097, 1098}, {1099, 1100, 1101}};

std::vector<uint8_t> Bytes(const KeyboardShortcutRow& r) { return {r.type, r.data1, r.data2, r.data3}; }

ModalRun RunShortcuts(CMidiSettingsDialog& dialog, const std::function<void(const ModalUi&)>& script) {
  return RunModal(
      "Keyboard Shortcuts", [&] { return dialog.DoModal(); }, script);
}

TEST(KeyboardShortcutsDialog, EveryRowHasItsThreeControlsAndTheFiveTypes) {
  CMidiSettingsDialog dialog;
  std::vector<std::vector<std::string>> items(kShortcutRows);
  std::vector<int> missing;
  const ModalRun run = RunShortcuts(dialog, [&](const ModalUi& ui) {
    for (int r = 0; r < kShortcutRows; ++r) {
      for (int c = 0; c < 3; ++c)
        if (!GetDlgItem(ui.dialog, kRowIds[r][c])) missing.push_back(kRowIds[r][c]);
      items[r] = ComboRows(ui.dialog, kRowIds[r][0]);
    }
    PostMessageA(ui.dialog, WM_COMMAND, IDCANCEL, 0);
  });
  ASSERT_TRUE(run.shown);
  EXPECT_EQ(run.result, IDCANCEL);
  EXPECT_EQ(missing, std::vector<int>{});
  const std::vector<std::string> types = {"Not Assigned", "Control Chg", "Program Chg", "Note On", "Note Off"};
  for (int r = 0; r < kShortcutRows; ++r) {
    EXPECT_EQ(items[r], types) << "row " << r;
    EXPECT_EQ(CMidiSettingsDialog::TypeBoxId(r), kRowIds[r][0]) << "row " << r;
  }
}

// One row per type: what opening shows, what choosing the type's item again enables and
// empties, and what OK stores when the edits then hold 77 and 55.
struct TypeCase {
  uint8_t type, data1, data2;
  int item;  // shown at opening (-1: none)
  std::string shown1, shown2;
  bool enabled1, enabled2;      // after the item is chosen
  std::string after1, after2;   // edit texts after the item is chosen
  std::vector<uint8_t> stored;  // after OK (with 77 and 55 typed where enabled)
};

TEST(KeyboardShortcutsDialog, OpeningEnablingAndStoringByType) {
  const TypeCase cases[] = {
      {0, 20, 30, 0, "", "", false, false, "", "", {0, 0, 0, 0}},
      {8, 21, 31, 4, "21", "31", true, true, "21", "31", {8, 77, 55, 0}},
      {9, 22, 32, 3, "22", "32", true, true, "22", "32", {9, 77, 55, 0}},
      {11, 23, 33, 1, "23", "33", true, true, "23", "33", {11, 77, 55, 0}},
      {12, 24, 34, 2, "24", "", true, false, "24", "", {12, 77, 0, 0}},
      // Pitch wheel from the settings: nothing shown, kept as it is while its box is untouched.
      {14, 25, 35, -1, "", "", true, true, "", "", {14, 25, 35, 0}},
  };
  for (const TypeCase& c : cases) {
    SCOPED_TRACE(int(c.type));
    CMidiSettingsDialog dialog;
    // Row 3 carries the case; its neighbours distinct rows that must come back unchanged.
    for (int r = 0; r < kShortcutRows; ++r) dialog.rows[r] = KeyboardShortcutRow{12, uint8_t(r + 1), 0, 0};
    const int row = 3;
    dialog.rows[row] = KeyboardShortcutRow{c.type, c.data1, c.data2, 0};
    int item = -2;
    std::string shown1, shown2, after1, after2;
    bool enabled1 = false, enabled2 = false;
    const int* ids = kRowIds[row];
    const ModalRun run = RunShortcuts(dialog, [&](const ModalUi& ui) {
      item = ComboSelection(ui.dialog, ids[0]);
      shown1 = Text(ui.dialog, ids[1]);
      shown2 = Text(ui.dialog, ids[2]);
      if (c.item >= 0) {
        PickComboRow(ui.dialog, ids[0], c.item);
        after1 = Text(ui.dialog, ids[1]);
        after2 = Text(ui.dialog, ids[2]);
        enabled1 = IsEnabled(ui.dialog, ids[1]);
        enabled2 = IsEnabled(ui.dialog, ids[2]);
        if (enabled1) Type(ui.dialog, ids[1], "77");
        if (enabled2) Type(ui.dialog, ids[2], "55");
      } else {
        enabled1 = IsEnabled(ui.dialog, ids[1]);
        enabled2 = IsEnabled(ui.dialog, ids[2]);
      }
      PostClick(ui, 1014);
    });
    ASSERT_TRUE(run.shown);
    EXPECT_EQ(run.result, IDOK);
    EXPECT_EQ(item, c.item);
    EXPECT_EQ(shown1, c.shown1);
    EXPECT_EQ(shown2, c.shown2);
    EXPECT_EQ(after1, c.after1);
    EXPECT_EQ(after2, c.after2);
    EXPECT_EQ(enabled1, c.enabled1);
    EXPECT_EQ(enabled2, c.enabled2);
    EXPECT_EQ(Bytes(dialog.rows[row]), c.stored);
    for (int r = 0; r < kShortcutRows; ++r) {
      if (r == row) continue;
      EXPECT_EQ(Bytes(dialog.rows[r]), (std::vector<uint8_t>{12, uint8_t(r + 1), 0, 0})) << r;
    }
  }
}

// What an edit stores: the leading digits of its first 7 characters, at most 127.
TEST(KeyboardShortcutsDialog, DataEditsStoreMidiBytes) {
  const struct {
    const char* text;
    uint8_t stored;
  } cases[] = {{"", 0},      {"0", 0},     {"126", 126},     {"127", 127},    {"128", 127},
               {"200", 127}, {"300", 127}, {"1234567", 127}, {"00000050", 5}, {"99999999", 127}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    CMidiSettingsDialog dialog;
    dialog.rows[19] = KeyboardShortcutRow{11, 1, 2, 0};
    const ModalRun run = RunShortcuts(dialog, [&](const ModalUi& ui) {
      Type(ui.dialog, 1100, c.text);
      Type(ui.dialog, 1101, c.text);
      PostClick(ui, 1014);
    });
    ASSERT_TRUE(run.shown);
    EXPECT_EQ(Bytes(dialog.rows[19]), (std::vector<uint8_t>{11, c.stored, c.stored, 0}));
  }
}

TEST(KeyboardShortcutsDialog, EscapeKeepsEveryRow) {
  CMidiSettingsDialog dialog;
  for (int r = 0; r < kShortcutRows; ++r)
    dialog.rows[r] = KeyboardShortcutRow{uint8_t(r % 2 ? 9 : 11), uint8_t(r + 40), uint8_t(r + 60), 0};
  const ModalRun run = RunShortcuts(dialog, [&](const ModalUi& ui) {
    for (int r = 0; r < kShortcutRows; ++r) {
      PickComboRow(ui.dialog, kRowIds[r][0], 0);
      Type(ui.dialog, kRowIds[r][1], "5");
    }
    // Escape reaches a dialog as IDCANCEL.
    PostMessageA(ui.dialog, WM_COMMAND, IDCANCEL, 0);
  });
  ASSERT_TRUE(run.shown);
  EXPECT_EQ(run.result, IDCANCEL);
  for (int r = 0; r < kShortcutRows; ++r)
    EXPECT_EQ(Bytes(dialog.rows[r]),
              (std::vector<uint8_t>{uint8_t(r % 2 ? 9 : 11), uint8_t(r + 40), uint8_t(r + 60), 0}))
        << r;
}

}  // namespace
