/*
 * Wraps the Win32 calls for menus, trees, buttons, combo boxes and list boxes, mostly one message
 * or call per function, and finds the plug-in's own module for its path and bitmaps. Three
 * process-wide pointers redirect behaviour: one answers message boxes, one answers popup menus and
 * one replaces the module; null restores the normal route. FindMenuItemPath is the exception to
 * the thin wrappers, as it searches a menu tree and rebuilds a file path from the item texts.
 */
#include "params/win/MenuHelpers.h"

#include <cstring>

#include "params/MessageBoxes.h"

namespace qv {

namespace {

// out := prefix, "\" and text (text alone after an empty prefix), cut to size - 1 characters.
void JoinPath(char* out, int size, const char* prefix, const char* text) {
  if (size < 1) return;
  int len = 0;
  auto put = [&](const char* s) {
    while (*s && len < size - 1) out[len++] = *s++;
  };
  // When prefix is out itself, the text is appended in place after the characters already there.
  // With size 8, "Bass" and "Deep" give "Bass\De", seven characters and the NUL.
  if (prefix != out) {
    put(prefix);
  } else {
    len = int(std::strlen(out));
    if (len > size - 1) len = size - 1;
  }
  if (len > 0) put("\\");
  put(text);
  out[len] = 0;
}

constexpr int kMenuPathSize = 256;

MessageBoxHandler g_messageBoxHandler = nullptr;
PopupMenuTracker g_menuTracker = nullptr;
HMODULE g_moduleOverride = nullptr;

}  // namespace

bool AppendMenuItem(HMENU menu, UINT id, const char* text) {
  return AppendMenuA(menu, MF_STRING, id, text) != FALSE;
}

// Once attached, the sub-menu is destroyed together with menu. On false it still belongs to the
// caller.
bool AppendSubmenu(HMENU menu, HMENU submenu, const char* text) {
  return AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(submenu), text) != FALSE;
}

bool AppendMenuSeparator(HMENU menu) { return AppendMenuA(menu, MF_SEPARATOR, 0, nullptr) != FALSE; }

// Windows destroys the sub-menu an item had when ModifyMenu replaces it, so one that must survive
// has to be taken off with DetachSubmenu first.
bool ModifySubmenuItem(HMENU menu, UINT item, HMENU submenu, const char* text, bool byPosition,
                       bool enabled) {
  UINT flags = MF_POPUP | (enabled ? 0 : MF_GRAYED) | (byPosition ? MF_BYPOSITION : MF_BYCOMMAND);
  return ModifyMenuA(menu, item, flags, reinterpret_cast<UINT_PTR>(submenu), text) != FALSE;
}

// All the item's state is replaced, so enabled and ticked must be given on each call. item both
// finds the entry and becomes its id, so an entry changed by position gets its position as its id.
bool ModifyMenuItem(HMENU menu, UINT item, const char* text, bool byPosition, bool enabled,
                    bool ticked) {
  UINT flags = MF_STRING | (enabled ? 0 : MF_GRAYED) | (byPosition ? MF_BYPOSITION : MF_BYCOMMAND) |
               (ticked ? MF_CHECKED : 0);
  return ModifyMenuA(menu, item, flags, item, text) != FALSE;
}

void SetPopupMenuTracker(PopupMenuTracker tracker) { g_menuTracker = tracker; }

// The item stays in the menu and only its link is cleared, so destroying the menu afterwards no
// longer reaches the sub-menu.
bool DetachSubmenu(HMENU menu, UINT position) {
  MENUITEMINFOA info = {};
  info.cbSize = sizeof info;
  info.fMask = MIIM_SUBMENU;
  info.hSubMenu = nullptr;
  return SetMenuItemInfoA(menu, position, TRUE, &info) != FALSE;
}

int TrackPopupMenuCommand(HMENU menu, HWND window, int x, int y) {
  if (g_menuTracker) return g_menuTracker(menu, window, x, y);
  // TPM_RETURNCMD makes the call return the chosen id instead of a success flag; 0 means nothing
  // was chosen or the menu could not be shown.
  return int(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, x, y, 0, window, nullptr));
}

bool DestroyPopupMenu(HMENU menu) { return DestroyMenu(menu) != FALSE; }

// path is both input and output: it must hold a terminated prefix, usually empty at the root, and
// is extended only when the id is found. If the item "Deep" lies in the sub-menu "Bass", the
// recursive call starts with "Bass" and the result is "Bass\Deep". A menu's own items are tried
// before its sub-menus.
bool FindMenuItemPath(UINT id, HMENU menu, char* path, int size) {
  if (!menu || !path || size < 1) return false;
  // The same size is passed on for candidate, so it may not exceed that buffer, even when the
  // caller's is longer.
  if (size > kMenuPathSize) size = kMenuPathSize;
  int count = GetMenuItemCount(menu);
  char text[kMenuPathSize];
  for (int pos = 0; pos < count; ++pos) {
    // Items that open a sub-menu report -1 as their id, so they are excluded here and handled by
    // the second loop.
    if (GetSubMenu(menu, pos) || GetMenuItemID(menu, UINT(pos)) != id) continue;
    text[0] = 0;
    GetMenuStringA(menu, UINT(pos), text, sizeof text, MF_BYPOSITION);
    JoinPath(path, size, path, text);
    return true;
  }
  for (int pos = 0; pos < count; ++pos) {
    HMENU sub = GetSubMenu(menu, pos);
    if (!sub) continue;
    text[0] = 0;
    GetMenuStringA(menu, UINT(pos), text, sizeof text, MF_BYPOSITION);
    // Each branch is tried in a copy, so a branch without the id leaves path unchanged.
    char candidate[kMenuPathSize];
    candidate[0] = 0;
    JoinPath(candidate, size, path, text);
    if (FindMenuItemPath(id, sub, candidate, size)) {
      std::memcpy(path, candidate, std::strlen(candidate) + 1);
      return true;
    }
  }
  return false;
}

bool ClientToScreenPoint(HWND window, POINT* point) { return ClientToScreen(window, point) != FALSE; }

HTREEITEM TreeGetNextItem(HWND tree, HTREEITEM item, UINT relation) {
  return reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, relation, reinterpret_cast<LPARAM>(item)));
}

HTREEITEM TreeGetRootItem(HWND tree) { return TreeGetNextItem(tree, nullptr, TVGN_ROOT); }

LPARAM TreeGetItemData(HWND tree, HTREEITEM item) {
  TVITEMA tv = {};
  tv.mask = TVIF_PARAM;
  tv.hItem = item;
  SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&tv));
  // Zero when the message fails, because the structure starts zeroed.
  return tv.lParam;
}

bool TreeIsItemChecked(HWND tree, HTREEITEM item) {
  TVITEMA tv = {};
  tv.mask = TVIF_STATE;
  tv.hItem = item;
  tv.stateMask = TVIS_STATEIMAGEMASK;
  SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&tv));
  // The state image index sits in bits 12 to 15. For a tree with check boxes 0x2000 gives 2,
  // checked, and 0x1000 gives 1, unchecked; 0 means no box.
  return ((tv.state & TVIS_STATEIMAGEMASK) >> 12) == 2;
}

HTREEITEM TreeInsertItem(HWND tree, const char* text, LPARAM data, HTREEITEM parent,
                         HTREEITEM insertAfter) {
  TVINSERTSTRUCTA ins = {};
  ins.hParent = parent;
  ins.hInsertAfter = insertAfter;
  ins.item.mask = TVIF_TEXT | TVIF_PARAM;
  // The cast only satisfies the structure's type, as inserting an item reads the text and does not
  // write it.
  ins.item.pszText = const_cast<char*>(text);
  ins.item.lParam = data;
  return reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&ins)));
}

void SetButtonBitmap(HWND button, HBITMAP bitmap) {
  if (bitmap) SendMessageA(button, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap));
}

// The result tells whether the window was disabled before the call, not whether the call worked.
bool EnableControl(HWND window, bool enable) { return EnableWindow(window, enable ? TRUE : FALSE) != FALSE; }

void UpDownSetBuddy(HWND upDown, HWND buddy) {
  SendMessageA(upDown, UDM_SETBUDDY, reinterpret_cast<WPARAM>(buddy), 0);
}

void UpDownSetRange(HWND upDown, int upper, int lower) {
  // The upper limit goes in the low word and the lower in the high word, each as a signed 16-bit
  // number: 100 and -100 travel as 0x0064 and 0xFF9C.
  SendMessageA(upDown, UDM_SETRANGE, 0, MAKELPARAM(upper, lower));
}

void UpDownSetPos(HWND upDown, int position) { SendMessageA(upDown, UDM_SETPOS, 0, MAKELPARAM(position, 0)); }

// The ids of the group must be consecutive. With firstId 1060, count 8 and index 2, the buttons
// 1060 to 1067 are cleared except 1062.
bool CheckRadioInGroup(HWND dialog, int firstId, int count, int index) {
  return CheckRadioButton(dialog, firstId, firstId + count - 1, firstId + index) != FALSE;
}

HWND GetDialogItem(HWND dialog, int id) { return GetDlgItem(dialog, id); }

bool SetControlText(HWND window, const char* text) {
  return SendMessageA(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) == TRUE;
}

// size counts the NUL. An empty text is a success with length 0.
bool GetControlText(HWND window, char* buffer, int size) {
  LRESULT n = SendMessageA(window, WM_GETTEXT, WPARAM(size), reinterpret_cast<LPARAM>(buffer));
  return n >= 0 && n <= size;
}

// ShowBox takes the text before the caption, the reverse of this function's order.
int ShowMessageBox(HWND owner, const char* caption, const char* text) { return ShowBox(owner, text, caption, kBoxOk); }

void SetMessageBoxHandler(MessageBoxHandler handler) {
  g_messageBoxHandler = handler;
  MessageBoxFunction answer = nullptr;
  if (handler)
    answer = [](void* owner, const char* text, const char* caption, uint32_t) -> int32_t {
      return g_messageBoxHandler(static_cast<HWND>(owner), caption, text);
    };
  SetMessageBoxFunction(answer);
}

bool EndModalDialog(HWND dialog) { return EndDialog(dialog, 0) != FALSE; }

void SetPluginModuleOverride(HMODULE module) { g_moduleOverride = module; }

HMODULE GetPluginModule() {
  if (g_moduleOverride) return g_moduleOverride;
  HMODULE module = nullptr;
  // The address of this very function identifies the module that contains it, which in a plug-in
  // is the DLL and not the host's program. The reference count is left alone, so no FreeLibrary is
  // due.
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCSTR>(&GetPluginModule), &module);
  return module;
}

DWORD GetPluginFilePath(char* buffer, DWORD size) {
  if (!buffer || size == 0) return 0;
  buffer[0] = 0;
  DWORD n = GetModuleFileNameA(GetPluginModule(), buffer, size);
  buffer[size - 1] = 0;  // XP leaves a cut path unterminated
  return n;
}

// Takes a name or an id wrapped with MAKEINTRESOURCE. The caller owns the bitmap and frees it with
// DeleteObject.
HBITMAP LoadPluginBitmap(const char* nameOrId) {
  if (!nameOrId) return nullptr;
  return LoadBitmapA(GetPluginModule(), nameOrId);
}

LRESULT ComboAddString(HWND combo, const char* text) {
  return SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
}
LRESULT ComboInsertString(HWND combo, int index, const char* text) {
  return SendMessageA(combo, CB_INSERTSTRING, WPARAM(index), reinterpret_cast<LPARAM>(text));
}
LRESULT ComboDeleteString(HWND combo, int index) { return SendMessageA(combo, CB_DELETESTRING, WPARAM(index), 0); }
LRESULT ComboResetContent(HWND combo) { return SendMessageA(combo, CB_RESETCONTENT, 0, 0); }
// Index -1 clears the selection; the result is then CB_ERR although nothing failed.
LRESULT ComboSetCurSel(HWND combo, int index) { return SendMessageA(combo, CB_SETCURSEL, WPARAM(index), 0); }
LRESULT ComboGetCurSel(HWND combo) { return SendMessageA(combo, CB_GETCURSEL, 0, 0); }
// An error also returns -1, so it cannot be told from an item whose data is -1.
LRESULT ComboGetItemData(HWND combo, int index) { return SendMessageA(combo, CB_GETITEMDATA, WPARAM(index), 0); }

LRESULT ComboGetItemText(HWND combo, int index, char* buffer, int size) {
  if (!buffer || size < 1) return CB_ERR;
  buffer[0] = 0;
  LRESULT len = SendMessageA(combo, CB_GETLBTEXTLEN, WPARAM(index), 0);
  // CB_GETLBTEXT takes no buffer size, so the length is checked first. A size of 8 admits at most
  // 7 characters, which leaves room for the NUL.
  if (len < 0 || len >= size) return CB_ERR;
  return SendMessageA(combo, CB_GETLBTEXT, WPARAM(index), reinterpret_cast<LPARAM>(buffer));
}

LRESULT ComboFindString(HWND combo, const char* text) {
  // Matches the start of an item without regard to case, so "Ba" finds "Bass". The -1 searches
  // from the first item.
  return SendMessageA(combo, CB_FINDSTRING, WPARAM(-1), reinterpret_cast<LPARAM>(text));
}

LRESULT ComboFindStringExact(HWND combo, const char* text) {
  return SendMessageA(combo, CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(text));
}

LRESULT ComboAddStringWithData(HWND combo, const char* text, LPARAM data) {
  LRESULT index = ComboAddString(combo, text);
  // The index returned by the add is used because a sorted combo box may place the text anywhere.
  // Negative results are errors, and no data is set for them.
  if (index >= 0) SendMessageA(combo, CB_SETITEMDATA, WPARAM(index), data);
  return index;
}

LRESULT ListAddString(HWND list, const char* text) {
  return SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
}
LRESULT ListInsertString(HWND list, int index, const char* text) {
  return SendMessageA(list, LB_INSERTSTRING, WPARAM(index), reinterpret_cast<LPARAM>(text));
}
LRESULT ListDeleteString(HWND list, int index) { return SendMessageA(list, LB_DELETESTRING, WPARAM(index), 0); }
LRESULT ListResetContent(HWND list) { return SendMessageA(list, LB_RESETCONTENT, 0, 0); }
// Meant for single-selection list boxes; -1 removes the selection.
LRESULT ListSetCurSel(HWND list, int index) { return SendMessageA(list, LB_SETCURSEL, WPARAM(index), 0); }
LRESULT ListGetCurSel(HWND list) { return SendMessageA(list, LB_GETCURSEL, 0, 0); }
LRESULT ListGetItemData(HWND list, int index) { return SendMessageA(list, LB_GETITEMDATA, WPARAM(index), 0); }
LRESULT ListSetItemData(HWND list, int index, LPARAM data) {
  return SendMessageA(list, LB_SETITEMDATA, WPARAM(index), data);
}

}  // namespace qv
