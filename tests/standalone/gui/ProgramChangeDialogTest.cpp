// The program changes dialog on its template: the 128 rows, dragging presets from the tree onto
// rows, the bank file OK writes and reloads, and Cancel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../engine/params/SharedStateTestSupport.h"
#include "ModalScript.h"
#include "params/ParameterTable.h"
#include "params/ProgramBank.h"
#include "params/SettingsFile.h"
#include "params/ProcessValues.h"
#include "standalone/win/StandAloneDialogs.h"
#include "support/win/DialogDriver.h"

using namespace qv;
using namespace qvtest;

namespace {

// Control ids from the dialog's template. The helpers below send messages straight to these two
// controls, so the ids must match the template. kCutoff indexes a slot's value array at the place
// where the fixture word "f1cf" lands, which lets a test tell which preset a slot was loaded from.
constexpr int kTree = 1011, kList = 1001;
constexpr int kCutoff = 248;  // "f1cf"

// Scripts call this from the second thread. SendMessage returns only after the dialog's thread has
// filled the buffer, so pointing the item at a local array is fine. LVM_GETITEMTEXT takes the row
// from wParam and ignores iItem, so only the column and the buffer are set.
std::string ListCell(HWND dialog, int row, int column) {
  char text[256] = "";
  LVITEMA item = {};
  item.iSubItem = column;
  item.pszText = text;
  item.cchTextMax = sizeof text;
  SendMessageA(GetDlgItem(dialog, kList), LVM_GETITEMTEXTA, WPARAM(row), reinterpret_cast<LPARAM>(&item));
  return text;
}

std::string ColumnHeading(HWND dialog, int column, int* width) {
  char text[64] = "";
  LVCOLUMNA c = {};
  // The mask selects what the list fills in; without LVCF_WIDTH, cx would stay 0.
  c.mask = LVCF_TEXT | LVCF_WIDTH;
  c.pszText = text;
  c.cchTextMax = sizeof text;
  SendMessageA(GetDlgItem(dialog, kList), LVM_GETCOLUMNA, WPARAM(column), reinterpret_cast<LPARAM>(&c));
  *width = c.cx;
  return text;
}

// The tree item with that label path from the top ("Folder", "Name.tfx").
HTREEITEM FindItem(HWND dialog, const std::vector<std::string>& labels) {
  HWND tree = GetDlgItem(dialog, kTree);
  HTREEITEM item = TreeView_GetRoot(tree);
  HTREEITEM found = nullptr;
  // Goes down one level per label: {"Leads", "Saw.tfx"} scans the top-level items for "Leads",
  // then its children for "Saw.tfx". Labels must match exactly, including case. A label missing on
  // its level ends the search with null, even if it exists elsewhere in the tree.
  for (size_t level = 0; level < labels.size(); ++level) {
    found = nullptr;
    for (; item; item = TreeView_GetNextSibling(tree, item)) {
      char text[256] = "";
      TVITEMA t = {};
      t.mask = TVIF_TEXT;
      t.hItem = item;
      t.pszText = text;
      t.cchTextMax = sizeof text;
      SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&t));
      if (labels[level] == text) {
        found = item;
        break;
      }
    }
    if (!found) return nullptr;
    // For a leaf this is null, so a further label finds nothing. After the last label the child
    // goes unused and the match itself is returned.
    item = TreeView_GetChild(tree, found);
  }
  return found;
}

// Starts a drag of the item as the tree reports it, then releases the button over a row of the
// list (row -1: left of the list, outside it).
void DragToRow(HWND dialog, HTREEITEM item, int row) {
  HWND tree = GetDlgItem(dialog, kTree);
  NMTREEVIEWA begin = {};
  begin.hdr.hwndFrom = tree;
  begin.hdr.idFrom = kTree;
  begin.hdr.code = TVN_BEGINDRAGA;
  begin.itemNew.hItem = item;
  // Sent rather than posted: the dialog has handled the start of the drag before the button
  // release below arrives, and begin is still alive while it is read.
  SendMessageA(dialog, WM_NOTIFY, kTree, reinterpret_cast<LPARAM>(&begin));
  HWND list = GetDlgItem(dialog, kList);
  POINT p = {0, 0};
  if (row >= 0) {
    RECT r = {};
    // LVM_GETITEMRECT reads r.left as the choice of rectangle before overwriting it, so it must be
    // set ahead of the call.
    r.left = LVIR_BOUNDS;
    // Scrolls first, because a row such as 127 may lie below the visible part and its rectangle
    // would then fall outside the list.
    SendMessageA(list, LVM_ENSUREVISIBLE, WPARAM(row), FALSE);
    SendMessageA(list, LVM_GETITEMRECT, WPARAM(row), reinterpret_cast<LPARAM>(&r));
    // A point inside the row at half its height. It is in the list's client coordinates, while
    // WM_LBUTTONUP carries the dialog's, hence the mapping.
    p = {r.left + 30, (r.top + r.bottom) / 2};
    MapWindowPoints(list, dialog, &p, 1);
  } else {
    RECT r;
    GetWindowRect(list, &r);
    p = {r.left - 20, r.top + 40};
    ScreenToClient(dialog, &p);
  }
  SendMessageA(dialog, WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
}

// The slots and GeneralSettings are globals shared by the tests, so each test starts from a
// cleared bank and its own folder tree. GeneralSettings points at a member of the fixture and must
// be reset before the fixture is destroyed. Slots are named before Run, since the dialog fills its
// list from them when it opens.
class ProgramChangeDialogTest : public ::testing::Test {
 protected:
  ProgramChangeDialogTest() : root_("programs"), settings_("Quillarvent General Settings", "") {}
  void SetUp() override {
    BuildParameterTables();
    presets_ = Join(root_.root(), "presets");
    MakeFolders(Join(presets_, "Leads", "Bright"));
    settings_.SetString("Plug-in Presets Folder", presets_.c_str());
    GeneralSettings = &settings_;
    ClearProgramBank();
    ASSERT_TRUE(WriteFixturePreset(Join(presets_, "Leads", "Saw.tfx"), kChunkKindPreset, {{"f1cf", 1111}}));
    ASSERT_TRUE(WriteFixturePreset(Join(presets_, "Leads", "Bright", "Glass.tfx"), kChunkKindPreset, {{"f1cf", 2222}}));
    ASSERT_TRUE(WriteFixturePreset(Join(presets_, "Pad.tfx"), kChunkKindPreset, {{"f1cf", 3333}}));
    char bank[256];
    ASSERT_TRUE(GetProgramBankPath(bank, 255));
    bank_ = bank;
    MakeFolders(Join(root_.base(), "Midi Programs"));
  }
  void TearDown() override {
    GeneralSettings = nullptr;
    ClearProgramBank();
  }
  ModalRun Run(const std::function<void(const ModalUi&)>& script) {
    return RunModal(
        "Program Changes", [&] { return dialog_.DoModal(); }, script);
  }
  // Copies without a length check, so the name must fit the slot: 127 characters and the
  // terminator.
  void Name(int slot, const std::string& name) { std::strcpy(ProgramBankSlots[slot].name, name.c_str()); }

  ScopedFolderRoot root_;
  CSettingsFile settings_;
  std::string presets_, bank_;
  CProgramChangeDlg dialog_;
};

TEST_F(ProgramChangeDialogTest, ListsAll128SlotsByDisplayName) {
  Name(0, "Pad.tfx");
  Name(5, "Leads\\Bright\\Glass.tfx");
  Name(6, "");
  Name(127, "Leads\\Saw.tfx");
  std::vector<std::string> numbers, names;
  std::string heading0, heading1;
  int width0 = 0, width1 = 0, rows = 0;
  const ModalRun run = Run([&](const ModalUi& ui) {
    rows = int(SendMessageA(GetDlgItem(ui.dialog, kList), LVM_GETITEMCOUNT, 0, 0));
    for (int r = 0; r < rows; ++r) {
      numbers.push_back(ListCell(ui.dialog, r, 0));
      names.push_back(ListCell(ui.dialog, r, 1));
    }
    heading0 = ColumnHeading(ui.dialog, 0, &width0);
    heading1 = ColumnHeading(ui.dialog, 1, &width1);
    PostClick(ui, IDCANCEL);
  });
  ASSERT_TRUE(run.shown);
  // Must stop the test on a mismatch: the loop and the indexes below read up to element 127 of
  // both vectors.
  ASSERT_EQ(rows, 128);
  for (int r = 0; r < 128; ++r) EXPECT_EQ(numbers[r], std::to_string(r));
  EXPECT_EQ(heading0, "Program Nbr");
  EXPECT_EQ(width0, 100);
  EXPECT_EQ(heading1, "Preset Name");
  EXPECT_EQ(width1, 220);
  // Rows show only the last part of the stored path, so "Leads\Bright\Glass.tfx" in slot 5 reads
  // "Glass.tfx". A slot never assigned reads "(No Preset)".
  EXPECT_EQ(names[0], "Pad.tfx");
  EXPECT_EQ(names[1], "(No Preset)");
  EXPECT_EQ(names[5], "Glass.tfx");
  EXPECT_EQ(names[6], "");
  EXPECT_EQ(names[127], "Saw.tfx");
}

TEST_F(ProgramChangeDialogTest, DropStoresTheRelativePathAndOkWritesTheBank) {
  Name(3, "Pad.tfx");  // replaced by a drop
  Name(9, "Pad.tfx");
  std::vector<std::string> shown;
  const ModalRun run = Run([&](const ModalUi& ui) {
    DragToRow(ui.dialog, FindItem(ui.dialog, {"Leads", "Bright", "Glass.tfx"}), 3);
    DragToRow(ui.dialog, FindItem(ui.dialog, {"Leads", "Saw.tfx"}), 127);
    DragToRow(ui.dialog, FindItem(ui.dialog, {"Pad.tfx"}), 0);
    // Outside the rows: nothing changes.
    DragToRow(ui.dialog, FindItem(ui.dialog, {"Leads", "Saw.tfx"}), -1);
    // A button release without a drag does nothing either.
    SendMessageA(ui.dialog, WM_LBUTTONUP, 0, 0);
    // Read before OK, while the list still exists.
    for (int r : {0, 3, 9, 127}) shown.push_back(ListCell(ui.dialog, r, 1));
    PostClick(ui, IDOK);
  });
  ASSERT_TRUE(run.shown);
  EXPECT_EQ(run.result, IDOK);
  EXPECT_EQ(shown, (std::vector<std::string>{"Pad.tfx", "Glass.tfx", "Pad.tfx", "Saw.tfx"}));
  // The file keeps the relative paths, not the names shown, and leaves out slots without a preset.
  EXPECT_EQ(ReadFileBytes(bank_), "0=Pad.tfx\r\n3=Leads\\Bright\\Glass.tfx\r\n9=Pad.tfx\r\n127=Leads\\Saw.tfx\r\n");
  // Reloaded from the file: each slot holds its preset's values.
  EXPECT_STREQ(ProgramBankSlots[3].name, "Leads\\Bright\\Glass.tfx");
  EXPECT_EQ(ProgramBankSlots[3].value[kCutoff], 2222);
  EXPECT_EQ(ProgramBankSlots[127].value[kCutoff], 1111);
  EXPECT_EQ(ProgramBankSlots[0].value[kCutoff], 3333);
  EXPECT_EQ(ProgramBankSlots[9].value[kCutoff], 3333);
  EXPECT_STREQ(ProgramBankSlots[1].name, "(No Preset)");
}

TEST_F(ProgramChangeDialogTest, OkWithoutDropsRewritesTheUsedSlotsAscending) {
  Name(100, "Pad.tfx");
  Name(2, "Leads\\Saw.tfx");
  Name(50, "");
  ASSERT_TRUE(WriteFileBytes(bank_, "7=Old.tfx\r\n"));
  const ModalRun run = Run([&](const ModalUi& ui) { PostClick(ui, IDOK); });
  ASSERT_TRUE(run.shown);
  // The old line for slot 7 is gone: the file is rewritten from the slots in memory, not merged
  // with what it held.
  EXPECT_EQ(ReadFileBytes(bank_), "2=Leads\\Saw.tfx\r\n100=Pad.tfx\r\n");
}

// A first save creates the bank's folder rather than losing the names chosen.
TEST_F(ProgramChangeDialogTest, OkCreatesAMissingBankFolder) {
  const std::string folder = Join(root_.base(), "Midi Programs");
  // Succeeds only on an empty folder, which holds here because no bank has been written yet.
  ASSERT_TRUE(RemoveDirectoryA(folder.c_str()));
  Name(9, "Pad.tfx");
  const ModalRun run = Run([&](const ModalUi& ui) { PostClick(ui, IDOK); });
  ASSERT_TRUE(run.shown);
  EXPECT_EQ(ReadFileBytes(bank_), "9=Pad.tfx\r\n");
  EXPECT_STREQ(ProgramBankSlots[9].name, "Pad.tfx");
}

// A drop changes the slot at once. Cancel neither undoes it nor touches the file, so memory and
// file differ afterwards.
TEST_F(ProgramChangeDialogTest, CancelKeepsDroppedNamesInMemoryOnly) {
  ASSERT_TRUE(WriteFileBytes(bank_, "1=Pad.tfx\r\n"));
  const ModalRun run = Run([&](const ModalUi& ui) {
    DragToRow(ui.dialog, FindItem(ui.dialog, {"Leads"}), 4);  // a folder drags like a preset
    PostClick(ui, IDCANCEL);
  });
  ASSERT_TRUE(run.shown);
  EXPECT_EQ(run.result, IDCANCEL);
  EXPECT_STREQ(ProgramBankSlots[4].name, "Leads");
  EXPECT_EQ(ReadFileBytes(bank_), "1=Pad.tfx\r\n");
}

// A slot holds 127 characters: a longer path is refused, not cut into another preset's name.
TEST_F(ProgramChangeDialogTest, DroppedPathLongerThanASlotIsRefused) {
  // "Leads\" + folder + "\" + file: 127 and 128 characters.
  const std::string file = "P.tfx";
  // 127 - 6 - 1 - 5 leaves 115 letters, so the stored path is exactly 127 characters; one more
  // letter makes 128.
  const std::string fits = std::string(127 - 6 - 1 - file.size(), 'f');
  const std::string tooLong = fits + "g";
  MakeFolders(Join(presets_, "Leads", fits));
  MakeFolders(Join(presets_, "Leads", tooLong));
  ASSERT_TRUE(WriteFixturePreset(Join(presets_, "Leads", fits, file), kChunkKindPreset, {{"f1cf", 1}}));
  ASSERT_TRUE(WriteFixturePreset(Join(presets_, "Leads", tooLong, file), kChunkKindPreset, {{"f1cf", 1}}));
  Name(20, "Pad.tfx");
  Name(21, "Pad.tfx");
  std::string shown20, shown21;
  const ModalRun run = Run([&](const ModalUi& ui) {
    DragToRow(ui.dialog, FindItem(ui.dialog, {"Leads", fits, file}), 20);
    DragToRow(ui.dialog, FindItem(ui.dialog, {"Leads", tooLong, file}), 21);
    shown20 = ListCell(ui.dialog, 20, 1);
    shown21 = ListCell(ui.dialog, 21, 1);
    PostClick(ui, IDCANCEL);
  });
  ASSERT_TRUE(run.shown);
  EXPECT_EQ(std::string(ProgramBankSlots[20].name), "Leads\\" + fits + "\\" + file);
  EXPECT_EQ(shown20, file);
  // The refused drop leaves both the slot and its row with the earlier name.
  EXPECT_STREQ(ProgramBankSlots[21].name, "Pad.tfx");
  EXPECT_EQ(shown21, "Pad.tfx");
}

TEST_F(ProgramChangeDialogTest, SaveProgramBankRefusesAnUnwritablePath) {
  Name(1, "Pad.tfx");
  // Saving does not create a missing folder itself; it reports -1, and 0 on success.
  EXPECT_EQ(SaveProgramBank(Join(root_.root(), "no such folder", "bank.bnk").c_str()), -1);
  EXPECT_EQ(SaveProgramBank(""), -1);
  const std::string path = Join(root_.root(), "bank.bnk");
  EXPECT_EQ(SaveProgramBank(path.c_str()), 0);
  EXPECT_EQ(ReadFileBytes(path), "1=Pad.tfx\r\n");
}

}  // namespace
