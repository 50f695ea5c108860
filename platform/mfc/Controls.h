// Thin control classes over the Win32 common controls: each member is one message of the
// control (narrow-character variants). Bind them to a dialog's controls with DDX_Control, or
// create the status bar with Create.
#pragma once
#include "mfc/Window.h"
// After <windows.h>.
#include <commctrl.h>

#include <string>

namespace mfc {

class CButton : public CWnd {
 public:
  int GetCheck() const { return int(SendMessage(BM_GETCHECK)); }
  void SetCheck(int check) { SendMessage(BM_SETCHECK, WPARAM(check)); }
};

class CEdit : public CWnd {
 public:
  void SetReadOnly(bool readOnly = true) { SendMessage(EM_SETREADONLY, readOnly ? TRUE : FALSE); }
  void SetLimitText(UINT characters) { SendMessage(EM_SETLIMITTEXT, characters); }
};

class CComboBox : public CWnd {
 public:
  void ResetContent() { SendMessage(CB_RESETCONTENT); }
  // The new item's index (sorted lists place it), CB_ERR or CB_ERRSPACE.
  int AddString(const char* text) { return int(SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text))); }
  int InsertString(int index, const char* text) {
    return int(SendMessage(CB_INSERTSTRING, WPARAM(index), reinterpret_cast<LPARAM>(text)));
  }
  int SetCurSel(int index) { return int(SendMessage(CB_SETCURSEL, WPARAM(index))); }
  // -1 when nothing is selected.
  int GetCurSel() const { return int(SendMessage(CB_GETCURSEL)); }
  int GetCount() const { return int(SendMessage(CB_GETCOUNT)); }
  bool GetDroppedState() const { return SendMessage(CB_GETDROPPEDSTATE) != FALSE; }
  std::string GetLBText(int index) const;
  int SetItemData(int index, DWORD_PTR data) { return int(SendMessage(CB_SETITEMDATA, WPARAM(index), LPARAM(data))); }
  DWORD_PTR GetItemData(int index) const { return DWORD_PTR(SendMessage(CB_GETITEMDATA, WPARAM(index))); }
};

class CSpinButtonCtrl : public CWnd {
 public:
  void SetRange(short lower, short upper) { SendMessage(UDM_SETRANGE, 0, MAKELPARAM(upper, lower)); }
  CWnd* SetBuddy(CWnd* buddy) {
    return FromHandle(reinterpret_cast<HWND>(SendMessage(UDM_SETBUDDY, reinterpret_cast<WPARAM>(buddy->m_hWnd))));
  }
  int SetPos(int position) { return int(short(LOWORD(SendMessage(UDM_SETPOS, 0, MAKELPARAM(position, 0))))); }
  int GetPos() const { return int(short(LOWORD(SendMessage(UDM_GETPOS)))); }
};

class CTreeCtrl : public CWnd {
 public:
  // A text item under parent (TVI_ROOT for the top level) after `after` (TVI_LAST: at the end).
  HTREEITEM InsertItem(const char* text, HTREEITEM parent = TVI_ROOT, HTREEITEM after = TVI_LAST);
  bool SetItemState(HTREEITEM item, UINT state, UINT mask);
  bool SetItemData(HTREEITEM item, DWORD_PTR data);
  DWORD_PTR GetItemData(HTREEITEM item) const;
  UINT GetItemState(HTREEITEM item, UINT mask) const {
    return UINT(SendMessage(TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item), LPARAM(mask)));
  }
  HTREEITEM GetNextItem(HTREEITEM item, UINT relation) const {
    return reinterpret_cast<HTREEITEM>(SendMessage(TVM_GETNEXTITEM, relation, reinterpret_cast<LPARAM>(item)));
  }
  HTREEITEM GetRootItem() const { return GetNextItem(nullptr, TVGN_ROOT); }
  HTREEITEM GetChildItem(HTREEITEM item) const { return GetNextItem(item, TVGN_CHILD); }
  HTREEITEM GetNextSiblingItem(HTREEITEM item) const { return GetNextItem(item, TVGN_NEXT); }
  HTREEITEM GetPrevSiblingItem(HTREEITEM item) const { return GetNextItem(item, TVGN_PREVIOUS); }
  HTREEITEM GetLastSiblingItem(HTREEITEM item) const;
  HTREEITEM GetParentItem(HTREEITEM item) const { return GetNextItem(item, TVGN_PARENT); }
  HTREEITEM GetSelectedItem() const { return GetNextItem(nullptr, TVGN_CARET); }
  bool SelectItem(HTREEITEM item) {
    return SendMessage(TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item)) != FALSE;
  }
  std::string GetItemText(HTREEITEM item) const;
  bool SetItemText(HTREEITEM item, const char* text);
  bool ItemHasChildren(HTREEITEM item) const { return GetChildItem(item) != nullptr; }
  bool DeleteItem(HTREEITEM item) { return SendMessage(TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(item)) != FALSE; }
  bool DeleteAllItems() { return DeleteItem(TVI_ROOT); }
  int GetCount() const { return int(SendMessage(TVM_GETCOUNT)); }
  bool Expand(HTREEITEM item, UINT code) {
    return SendMessage(TVM_EXPAND, code, reinterpret_cast<LPARAM>(item)) != FALSE;
  }
};

class CListCtrl : public CWnd {
 public:
  int InsertColumn(int column, const char* heading, int format = LVCFMT_LEFT, int width = -1);
  int InsertItem(int item, const char* text);
  bool SetItemText(int item, int subItem, const char* text);
  std::string GetItemText(int item, int subItem) const;
  bool DeleteAllItems() { return SendMessage(LVM_DELETEALLITEMS) != FALSE; }
  int GetItemCount() const { return int(SendMessage(LVM_GETITEMCOUNT)); }
  // The row under a point of the list's client area, -1 for none.
  int HitTest(POINT point, UINT* flags = nullptr) const;
  DWORD SetExtendedStyle(DWORD style) { return DWORD(SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LPARAM(style))); }
};

// The status bar at the bottom of a window: panes with texts, set up from indicator ids.
class CStatusBar : public CWnd {
 public:
  static constexpr int kMaxPanes = 16;
  // Creates the bar as a child of parent along its bottom edge.
  bool Create(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM_STYLE, UINT id = kStatusBarId);
  // One pane per id, each showing the string resource of its id (empty when none).
  bool SetIndicators(const UINT* ids, int count);
  // Pane i's id, style (kStretch: the pane takes what the others leave) and width in pixels.
  void SetPaneInfo(int index, UINT id, UINT style, int width);
  bool SetPaneText(int index, const char* text);
  std::string GetPaneText(int index) const;
  int GetCount() const { return count_; }
  // Moves the bar to the bottom of its parent's client area (after the parent changed size).
  void PlaceAtBottom();
  // The right edges of the panes as the control holds them (-1: to the bar's end).
  int GetPartEdges(int* edges, int capacity) const;

  static constexpr UINT kStretch = 0x0800;
  static constexpr UINT kStatusBarId = 0xE801;
  static constexpr DWORD CBRS_BOTTOM_STYLE = CCS_BOTTOM;

 private:
  void ApplyParts();
  int count_ = 0;
  UINT ids_[kMaxPanes] = {};
  UINT styles_[kMaxPanes] = {};
  int widths_[kMaxPanes] = {};
};

}  // namespace mfc
