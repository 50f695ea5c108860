/*
 * Calls wrappers for menus, common controls, module lookup and dialogs, and checks them against
 * real Win32 objects. The fixture registers one window class for the suite, gives each test a
 * fresh owner window, and destroys it with its child controls afterwards. A typical test changes a
 * control through one wrapper and reads it back through another or through a raw message. Calls
 * that block, such as the popup menu and the message box, need their answering input arranged
 * before they start.
 */
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "params/win/MenuHelpers.h"
#include "support/win/WindowWaits.h"

using namespace qv;

namespace {

// One visible top-level window per test to host the controls.
class MenuHelpersGui : public ::testing::Test {
 protected:
  // Runs once before the first SetUp, which needs the window class registered here. The tree view
  // and up-down classes must likewise exist before Child can create them.
  static void SetUpTestSuite() {
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_TREEVIEW_CLASSES | ICC_UPDOWN_CLASS | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&icc);
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "QvMenuHelpersTest";
    RegisterClassA(&wc);
  }
  void SetUp() override {
    owner_ = CreateWindowExA(0, "QvMenuHelpersTest", "helpers", WS_OVERLAPPEDWINDOW, 100, 80, 400, 300, nullptr,
                             nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(owner_, nullptr) << "no window: is there a display?";
  }
  void TearDown() override {
    DestroyWindow(owner_);
    Pump();
  }
  // Creates a control under owner_. Controls of one test may overlap, which does no harm because
  // they are driven by messages and not by mouse position. For a child window the menu argument
  // carries the control id.
  HWND Child(const char* cls, DWORD style, int id, const char* text = "") {
    return CreateWindowExA(0, cls, text, WS_CHILD | WS_VISIBLE | style, 10, 10, 200, 150, owner_,
                           reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), GetModuleHandleA(nullptr), nullptr);
  }
  static void Pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
  HWND owner_ = nullptr;
};

std::string MenuText(HMENU menu, UINT item, UINT flag) {
  char text[64] = "";
  GetMenuStringA(menu, item, text, sizeof text, flag);
  return text;
}

}  // namespace

// The search is by command id, and ids 30, 10 and 20 each occur twice here, so the resulting path
// shows which of the two was met first.
TEST_F(MenuHelpersGui, FindMenuItemPathSearchOrder) {
  // root: "Init" (30), "Bank" > ("Init" (30), "Pads" > "Warm" (10)), "Leads" > "Warm" (10),
  //       "Other" > "Shared" (20), "Late" > "Shared" (20)
  HMENU root = CreatePopupMenu(), bank = CreatePopupMenu(), pads = CreatePopupMenu(), leads = CreatePopupMenu();
  HMENU other = CreatePopupMenu(), late = CreatePopupMenu();
  ASSERT_TRUE(AppendMenuItem(root, 30, "Init"));
  ASSERT_TRUE(AppendSubmenu(root, bank, "Bank"));
  ASSERT_TRUE(AppendMenuItem(bank, 30, "Init"));
  ASSERT_TRUE(AppendSubmenu(bank, pads, "Pads"));
  ASSERT_TRUE(AppendMenuItem(pads, 10, "Warm"));
  ASSERT_TRUE(AppendMenuSeparator(root));
  ASSERT_TRUE(AppendSubmenu(root, leads, "Leads"));
  ASSERT_TRUE(AppendMenuItem(leads, 10, "Warm"));
  ASSERT_TRUE(AppendSubmenu(root, other, "Other"));
  ASSERT_TRUE(AppendMenuItem(other, 20, "Shared"));
  ASSERT_TRUE(AppendSubmenu(root, late, "Late"));
  ASSERT_TRUE(AppendMenuItem(late, 20, "Shared"));
  EXPECT_TRUE(GetMenuState(root, 2, MF_BYPOSITION) & MF_SEPARATOR);

  struct Case {
    UINT id;
    const char* prefix;
    bool found;
    const char* want;
  };
  const Case cases[] = {
      {30, "", true, "Init"},                      // the current level wins over "Bank\Init"
      {10, "", true, "Bank\\Pads\\Warm"},          // an earlier sub-menu wins over "Leads"
      {20, "", true, "Other\\Shared"},
      {10, "Presets", true, "Presets\\Bank\\Pads\\Warm"},
      {99, "kept", false, "kept"},
  };
  // The buffer is both input and output: the names found are joined to the prefix with
  // backslashes, with none in front when the prefix is empty. Id 99 is in no menu, so "kept" must
  // come back unchanged.
  for (const Case& c : cases) {
    char path[256];
    std::strcpy(path, c.prefix);
    EXPECT_EQ(FindMenuItemPath(c.id, root, path), c.found) << c.id;
    EXPECT_STREQ(path, c.want) << c.id;
  }
  // Paths are cut to 255 characters.
  char path[256];
  // With 250 characters in place, 5 of the 255 are left. "\Bank" fills them exactly, so
  // "\Pads\Warm" is dropped, yet the search still reports success.
  std::memset(path, 'p', 250);
  path[250] = 0;
  ASSERT_TRUE(FindMenuItemPath(10, root, path));
  EXPECT_EQ(std::strlen(path), 255u);
  EXPECT_EQ(std::string(path + 250), "\\Bank");
  EXPECT_TRUE(DestroyPopupMenu(root));
}

TEST_F(MenuHelpersGui, ModifyItemsAndSubmenus) {
  HMENU menu = CreatePopupMenu();
  AppendMenuItem(menu, 5, "Old");
  AppendMenuItem(menu, 6, "Other");
  // The 5 must be taken as a command id, as the menu has just positions 0 and 1. The last two
  // arguments act separately: false greys the item and true ticks it, and the second call below
  // reverses both.
  ASSERT_TRUE(ModifyMenuItem(menu, 5, "New", false, false, true));
  UINT state = GetMenuState(menu, 5, MF_BYCOMMAND);
  EXPECT_TRUE(state & MF_GRAYED);
  EXPECT_TRUE(state & MF_CHECKED);
  EXPECT_EQ(MenuText(menu, 5, MF_BYCOMMAND), "New");
  EXPECT_EQ(GetMenuItemID(menu, 0), 5u) << "the command id is kept";
  ASSERT_TRUE(ModifyMenuItem(menu, 5, "Again", false, true, false));
  state = GetMenuState(menu, 5, MF_BYCOMMAND);
  EXPECT_FALSE(state & (MF_GRAYED | MF_CHECKED));

  HMENU sub = CreatePopupMenu();
  AppendMenuItem(sub, 7, "Inside");
  // Here the item is addressed by position, and "Other" turns into the entry that opens sub. From
  // then on sub belongs to menu and is destroyed with it.
  ASSERT_TRUE(ModifySubmenuItem(menu, 1, sub, "Folder", true, false));
  EXPECT_EQ(GetSubMenu(menu, 1), sub);
  EXPECT_EQ(MenuText(menu, 1, MF_BYPOSITION), "Folder");
  EXPECT_TRUE(GetMenuState(menu, 1, MF_BYPOSITION) & MF_GRAYED);
  DestroyPopupMenu(menu);
}

TEST_F(MenuHelpersGui, TrackPopupMenuReturnsTheChosenCommand) {
  HMENU menu = CreatePopupMenu();
  AppendMenuItem(menu, 41, "First");
  AppendMenuItem(menu, 42, "Second");
  ShowWindow(owner_, SW_SHOW);
  SetForegroundWindow(owner_);
  POINT p = {20, 20};
  ASSERT_TRUE(ClientToScreenPoint(owner_, &p));
  RECT r;
  GetWindowRect(owner_, &r);
  EXPECT_GE(p.x, r.left + 20);
  EXPECT_GE(p.y, r.top + 20);
  // The menu's own loop reads the keys: down twice selects "Second", return chooses it.
  PostMessageA(owner_, WM_KEYDOWN, VK_DOWN, 0);
  PostMessageA(owner_, WM_KEYDOWN, VK_DOWN, 0);
  PostMessageA(owner_, WM_KEYDOWN, VK_RETURN, 0);
  // The call does not return until the menu closes, so the keys had to be waiting in the queue
  // beforehand. The result is the command id, not the position.
  EXPECT_EQ(TrackPopupMenuCommand(menu, owner_, p.x, p.y), 42);
  // Escape closes the menu without a choice, reported as 0, so an item with command id 0 could not
  // be told from a cancelled menu.
  PostMessageA(owner_, WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_EQ(TrackPopupMenuCommand(menu, owner_, p.x, p.y), 0);
  DestroyPopupMenu(menu);
}

TEST_F(MenuHelpersGui, TreeView) {
  HWND tree = Child(WC_TREEVIEWA, TVS_HASLINES | TVS_CHECKBOXES, 1);
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(TreeGetRootItem(tree), nullptr);
  HTREEITEM a = TreeInsertItem(tree, "Osc", 100, TVI_ROOT, TVI_LAST);
  HTREEITEM b = TreeInsertItem(tree, "Filter", 200, TVI_ROOT, TVI_LAST);
  HTREEITEM a1 = TreeInsertItem(tree, "Osc 1", 101, a, TVI_LAST);
  ASSERT_TRUE(a && b && a1);
  EXPECT_EQ(TreeGetRootItem(tree), a);
  EXPECT_EQ(TreeGetNextItem(tree, a, TVGN_NEXT), b);
  EXPECT_EQ(TreeGetNextItem(tree, a, TVGN_CHILD), a1);
  EXPECT_EQ(TreeGetNextItem(tree, a1, TVGN_PARENT), a);
  EXPECT_EQ(TreeGetItemData(tree, a), 100);
  EXPECT_EQ(TreeGetItemData(tree, a1), 101);
  char text[32] = "";
  TVITEMA item = {};
  item.mask = TVIF_TEXT;
  item.hItem = b;
  item.pszText = text;
  item.cchTextMax = sizeof text;
  SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
  EXPECT_STREQ(text, "Filter");
  // State image 2 is the ticked box, 1 the empty one.
  for (int image : {2, 1}) {
    TVITEMA s = {};
    s.mask = TVIF_STATE;
    s.hItem = a1;
    s.stateMask = TVIS_STATEIMAGEMASK;
    // The state image index sits in bits 12 to 15, so 2 becomes 0x2000 and 1 becomes 0x1000.
    // Trying both catches a check that merely looks for a non-zero index.
    s.state = INDEXTOSTATEIMAGEMASK(image);
    SendMessageA(tree, TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&s));
    EXPECT_EQ(TreeIsItemChecked(tree, a1), image == 2) << image;
  }
}

TEST_F(MenuHelpersGui, UpDown) {
  HWND edit = Child("EDIT", ES_NUMBER, 2);
  HWND upDown = Child(UPDOWN_CLASSA, UDS_SETBUDDYINT, 3);
  ASSERT_TRUE(edit && upDown);
  UpDownSetBuddy(upDown, edit);
  EXPECT_EQ(reinterpret_cast<HWND>(SendMessageA(upDown, UDM_GETBUDDY, 0, 0)), edit);
  UpDownSetRange(upDown, 16, 1);
  // The wrapper takes the upper limit first. Both limits come back in one value, here 1 x 65536 +
  // 16 = 65552.
  LRESULT range = SendMessageA(upDown, UDM_GETRANGE, 0, 0);
  EXPECT_EQ(LOWORD(range), 16) << "upper limit in the low word";
  EXPECT_EQ(HIWORD(range), 1);
  UpDownSetPos(upDown, 7);
  EXPECT_EQ(LOWORD(SendMessageA(upDown, UDM_GETPOS, 0, 0)), 7);
  char text[8] = "";
  ASSERT_TRUE(GetControlText(edit, text, sizeof text));
  EXPECT_STREQ(text, "7");
}

TEST_F(MenuHelpersGui, ComboBox) {
  HWND combo = Child("COMBOBOX", CBS_DROPDOWNLIST, 4);
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(ComboAddString(combo, "Alpha"), 0);
  EXPECT_EQ(ComboAddStringWithData(combo, "Beta", 77), 1);
  // Inserting at 0 moves "Alpha" to row 1 and "Beta" to row 2, and the 77 attached to "Beta" moves
  // with it.
  EXPECT_EQ(ComboInsertString(combo, 0, "Zero"), 0);
  EXPECT_EQ(ComboGetItemData(combo, 2), 77);
  EXPECT_EQ(ComboFindString(combo, "Be"), 2);
  EXPECT_EQ(ComboFindString(combo, "Gamma"), CB_ERR);
  char text[8];
  EXPECT_EQ(ComboGetItemText(combo, 1, text, sizeof text), 5);
  EXPECT_STREQ(text, "Alpha");
  // "Alpha" needs 6 bytes with its terminator and 4 are offered. The buffer starts as "xyz" so
  // that the emptying done on failure can be seen.
  char small[4] = "xyz";
  EXPECT_EQ(ComboGetItemText(combo, 1, small, sizeof small), CB_ERR) << "never writes past the buffer";
  EXPECT_STREQ(small, "");
  EXPECT_EQ(ComboGetItemText(combo, 9, text, sizeof text), CB_ERR);
  EXPECT_EQ(ComboGetCurSel(combo), CB_ERR);
  EXPECT_EQ(ComboSetCurSel(combo, 1), 1);
  EXPECT_EQ(ComboGetCurSel(combo), 1);
  EXPECT_EQ(ComboDeleteString(combo, 0), 2) << "the count left";
  ComboResetContent(combo);
  EXPECT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), 0);
}

TEST_F(MenuHelpersGui, ListBox) {
  HWND list = Child("LISTBOX", 0, 5);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(ListAddString(list, "one"), 0);
  EXPECT_EQ(ListAddString(list, "two"), 1);
  EXPECT_EQ(ListInsertString(list, 1, "between"), 1);
  EXPECT_NE(ListSetItemData(list, 2, 1234), LB_ERR);
  EXPECT_EQ(ListGetItemData(list, 2), 1234);
  EXPECT_EQ(ListSetCurSel(list, 2), 2);
  EXPECT_EQ(ListGetCurSel(list), 2);
  EXPECT_EQ(ListDeleteString(list, 0), 2);
  char text[16] = "";
  // LB_GETTEXT takes no buffer size, so the array must be large enough beforehand; "between" needs
  // 8 of the 16 bytes. It is at row 0 now that "one" is gone.
  SendMessageA(list, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(text));
  EXPECT_STREQ(text, "between");
  ListResetContent(list);
  EXPECT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 0);
}

TEST_F(MenuHelpersGui, ControlsAndTexts) {
  for (int i = 0; i < 3; ++i) Child("BUTTON", BS_AUTORADIOBUTTON, 100 + i, "radio");
  // The arguments are the first id, the number of buttons and an index from 0, so index 2 ticks id
  // 100 + 2 = 102. This needs the consecutive ids given in the loop above.
  ASSERT_TRUE(CheckRadioInGroup(owner_, 100, 3, 2));
  EXPECT_EQ(IsDlgButtonChecked(owner_, 102), UINT(BST_CHECKED));
  EXPECT_EQ(IsDlgButtonChecked(owner_, 100), UINT(BST_UNCHECKED));
  CheckRadioInGroup(owner_, 100, 3, 0);
  EXPECT_EQ(IsDlgButtonChecked(owner_, 102), UINT(BST_UNCHECKED));
  EXPECT_EQ(IsDlgButtonChecked(owner_, 100), UINT(BST_CHECKED));

  HWND edit = Child("EDIT", 0, 200);
  EXPECT_EQ(GetDialogItem(owner_, 200), edit);
  EXPECT_EQ(GetDialogItem(owner_, 999), nullptr);
  ASSERT_TRUE(SetControlText(edit, "Preset name"));
  char text[32];
  ASSERT_TRUE(GetControlText(edit, text, sizeof text));
  EXPECT_STREQ(text, "Preset name");
  // Seven bytes hold six characters and the terminator. Cutting the text still counts as success,
  // unlike in ComboGetItemText, which fails on a short buffer.
  char small[7];
  ASSERT_TRUE(GetControlText(edit, small, sizeof small));
  EXPECT_STREQ(small, "Preset");
  EnableControl(edit, false);
  EXPECT_FALSE(IsWindowEnabled(edit));
  EnableControl(edit, true);
  EXPECT_TRUE(IsWindowEnabled(edit));

  HWND button = Child("BUTTON", BS_PUSHBUTTON | BS_BITMAP, 300);
  SetButtonBitmap(button, nullptr);
  EXPECT_EQ(SendMessageA(button, BM_GETIMAGE, IMAGE_BITMAP, 0), 0);
  HDC screen = GetDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 8, 8);
  ReleaseDC(nullptr, screen);
  SetButtonBitmap(button, bitmap);
  EXPECT_EQ(reinterpret_cast<HBITMAP>(SendMessageA(button, BM_GETIMAGE, IMAGE_BITMAP, 0)), bitmap);
  // The button goes first, so it is not left holding a deleted bitmap. Setting the image does not
  // hand over ownership, so the test deletes the bitmap itself.
  DestroyWindow(button);
  DeleteObject(bitmap);
}

TEST_F(MenuHelpersGui, PluginModule) {
  // In a program the code's own module is the program.
  EXPECT_EQ(GetPluginModule(), GetModuleHandleA(nullptr));
  char path[MAX_PATH];
  ASSERT_GT(GetPluginFilePath(path, sizeof path), 0u);
  std::string p = path;
  EXPECT_NE(p.find("test_params_gui"), std::string::npos) << p;
  char tiny[4];
  GetPluginFilePath(tiny, sizeof tiny);
  EXPECT_EQ(tiny[3], 0);
  EXPECT_EQ(LoadPluginBitmap(nullptr), nullptr);
  EXPECT_EQ(LoadPluginBitmap("NoSuchBitmap"), nullptr);
}

namespace {

// Ends the dialog from inside its modal loop. WM_INITDIALOG posts WM_APP instead of ending at
// once, and a posted message is handled later, when lParam has already been stored.
INT_PTR CALLBACK EndingDialogProc(HWND dialog, UINT message, WPARAM, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    PostMessageA(dialog, WM_APP, 0, 0);
    SetWindowLongPtrA(dialog, DWLP_USER, lParam);
    return TRUE;
  }
  if (message == WM_APP) {
    bool* ended = reinterpret_cast<bool*>(GetWindowLongPtrA(dialog, DWLP_USER));
    *ended = EndModalDialog(dialog);
    return TRUE;
  }
  return FALSE;
}

}  // namespace

TEST_F(MenuHelpersGui, ModalDialogAndMessageBox) {
  // An empty in-memory dialog template that ends itself with result 0.
  alignas(4) WORD tmpl[32] = {};
  // The zeroed words after the DLGTEMPLATE header stand for no menu, the default class and an
  // empty title. The item count stays 0 too, so no control data follows.
  DLGTEMPLATE* t = reinterpret_cast<DLGTEMPLATE*>(tmpl);
  t->style = WS_POPUP | WS_CAPTION | DS_MODALFRAME;
  t->cx = 100;
  t->cy = 50;
  bool ended = false;
  INT_PTR result = DialogBoxIndirectParamA(GetModuleHandleA(nullptr), t, owner_, EndingDialogProc,
                                           reinterpret_cast<LPARAM>(&ended));
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(ended);

  // The message box is answered by a helper thread that presses its OK button (this process's box:
  // the tests of other processes show boxes of the same caption at the same time).
  std::atomic<bool> answered{false};
  // ShowMessageBox blocks this thread, so another one must press the button and has to be started
  // first. The click is posted, so the helper does not wait for the box to handle it.
  std::thread answer([&answered] {
    HWND box = qvtest::WaitForWindow([] { return qvtest::FindDialogOf(0, "Validation Error"); },
                                     [&answered] { return answered.load(); });
    if (box && qvtest::WaitReady(box)) PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  });
  EXPECT_EQ(ShowMessageBox(owner_, "Validation Error", "Controller Number can not be greater than 120!"), IDOK);
  // Set before the join, so that a wait still in progress can see that the box call has returned.
  answered = true;
  answer.join();
  Pump();
}
