// Thin wrappers over the Windows user-interface services that the shared dialogs, the preset
// library and the editors use: menus, tree views, up-down controls, combo and list boxes, and a
// few control and dialog calls. Each is one call of the named service (narrow-character
// variants); they add no state. Call them on the thread that owns the windows (a GUI thread).
#pragma once
#include <windows.h>
#include <commctrl.h>

#include <cstdint>

namespace qv {

// ---- menus ----
bool AppendMenuItem(HMENU menu, UINT id, const char* text);
bool AppendSubmenu(HMENU menu, HMENU submenu, const char* text);
bool AppendMenuSeparator(HMENU menu);
// MF_POPUP, plus MF_GRAYED when not enabled and MF_BYPOSITION when byPosition.
bool ModifySubmenuItem(HMENU menu, UINT item, HMENU submenu, const char* text, bool byPosition,
                       bool enabled);
// MF_STRING keeping the command id (the item argument), MF_GRAYED / MF_BYPOSITION / MF_CHECKED.
bool ModifyMenuItem(HMENU menu, UINT item, const char* text, bool byPosition, bool enabled,
                    bool ticked);
// TPM_RETURNCMD | TPM_RIGHTBUTTON: the chosen command id, 0 for none.
int TrackPopupMenuCommand(HMENU menu, HWND window, int x, int y);
// Tests answer popup menus: while a tracker is set, TrackPopupMenuCommand calls it instead of
// showing the menu (it may read the menu's items) and returns its answer. Null restores the
// platform's menu.
using PopupMenuTracker = int (*)(HMENU menu, HWND window, int x, int y);
void SetPopupMenuTracker(PopupMenuTracker tracker);
// Takes the sub-menu off the item at position (SetMenuItemInfo: the sub-menu is neither destroyed
// nor kept); the item stays as a plain item. Whoever built the sub-menu destroys it.
bool DetachSubmenu(HMENU menu, UINT position);
bool DestroyPopupMenu(HMENU menu);
// Depth-first search for the item with command id `id`: an item of the current level wins over
// one in a sub-menu, an earlier sub-menu over a later one. On success `path` (in: the prefix,
// out: prefix, "\" and the item texts) holds the path, cut to size - 1 (at most 255) characters.
// `path` is left as it was when nothing matches.
bool FindMenuItemPath(UINT id, HMENU menu, char* path, int size = 256);
bool ClientToScreenPoint(HWND window, POINT* point);

// ---- tree views ----
HTREEITEM TreeGetNextItem(HWND tree, HTREEITEM item, UINT relation);
HTREEITEM TreeGetRootItem(HWND tree);
LPARAM TreeGetItemData(HWND tree, HTREEITEM item);
// True when the item shows the second state image (the ticked check box).
bool TreeIsItemChecked(HWND tree, HTREEITEM item);
HTREEITEM TreeInsertItem(HWND tree, const char* text, LPARAM data, HTREEITEM parent,
                         HTREEITEM insertAfter);

// ---- controls and dialogs ----
// BM_SETIMAGE with IMAGE_BITMAP; nothing when there is no bitmap.
void SetButtonBitmap(HWND button, HBITMAP bitmap);
bool EnableControl(HWND window, bool enable);
void UpDownSetBuddy(HWND upDown, HWND buddy);
// Upper limit in the low word, lower in the high word.
void UpDownSetRange(HWND upDown, int upper, int lower);
void UpDownSetPos(HWND upDown, int position);
// Checks firstId + index among firstId .. firstId + count - 1.
bool CheckRadioInGroup(HWND dialog, int firstId, int count, int index);
HWND GetDialogItem(HWND dialog, int id);
bool SetControlText(HWND window, const char* text);
// WM_GETTEXT with size; true when the copied count lies in 0..size.
bool GetControlText(HWND window, char* buffer, int size);
// An OK box through the one box seam (params/MessageBoxes.h): ShowBox(owner, text, caption, OK);
// IDCANCEL when the owner of the dialog scope it runs in ended it.
int ShowMessageBox(HWND owner, const char* caption, const char* text);
// Tests answer the boxes with a handler of this form: it is set as the seam's function (null
// restores the system's box).
using MessageBoxHandler = int (*)(HWND owner, const char* caption, const char* text);
void SetMessageBoxHandler(MessageBoxHandler handler);
bool EndModalDialog(HWND dialog);
// The module of the plug-in's own file (the module that holds this code: the plug-in DLL, or
// the program in the standalone build).
HMODULE GetPluginModule();
// Tests stand another module in for the plug-in's own (one without the dialogs' templates, for
// instance); null returns to the module that holds this code.
void SetPluginModuleOverride(HMODULE module);
// GetModuleFileNameA of that module; the character count (0 on failure).
DWORD GetPluginFilePath(char* buffer, DWORD size);
// LoadBitmapA from the plug-in module by name or MAKEINTRESOURCE number; null for a null name.
HBITMAP LoadPluginBitmap(const char* nameOrId);

// ---- combo boxes and list boxes: the message result ----
LRESULT ComboAddString(HWND combo, const char* text);
LRESULT ComboInsertString(HWND combo, int index, const char* text);
LRESULT ComboDeleteString(HWND combo, int index);
LRESULT ComboResetContent(HWND combo);
LRESULT ComboSetCurSel(HWND combo, int index);
LRESULT ComboGetCurSel(HWND combo);
LRESULT ComboGetItemData(HWND combo, int index);
// CB_GETLBTEXT into a buffer of `size` bytes; an item that would not fit (or a bad index)
// gives CB_ERR and an empty buffer.
LRESULT ComboGetItemText(HWND combo, int index, char* buffer, int size);
// First item that begins with the text (CB_FINDSTRING from index -1), or CB_ERR.
LRESULT ComboFindString(HWND combo, const char* text);
// First item whose whole text equals the text, letter case ignored as file names compare
// (CB_FINDSTRINGEXACT from index -1), or CB_ERR.
LRESULT ComboFindStringExact(HWND combo, const char* text);
// CB_ADDSTRING, then CB_SETITEMDATA on the new index; the index.
LRESULT ComboAddStringWithData(HWND combo, const char* text, LPARAM data);

LRESULT ListAddString(HWND list, const char* text);
LRESULT ListInsertString(HWND list, int index, const char* text);
LRESULT ListDeleteString(HWND list, int index);
LRESULT ListResetContent(HWND list);
LRESULT ListSetCurSel(HWND list, int index);
LRESULT ListGetCurSel(HWND list);
LRESULT ListGetItemData(HWND list, int index);
LRESULT ListSetItemData(HWND list, int index, LPARAM data);

}  // namespace qv
