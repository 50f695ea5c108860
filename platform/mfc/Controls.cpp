/*
 * Turns method calls into control messages, mostly by filling a zeroed structure whose mask names
 * the fields that count. The combo, tree and list classes hold no state here; the control owns the
 * items and texts. CStatusBar is the exception: it keeps pane styles and widths, because the
 * control takes all pane edges in one message and ApplyParts must rebuild them after a change. For
 * a status bar, call Create first, then SetIndicators, then SetPaneInfo.
 */
#include "mfc/Controls.h"

#include <vector>

namespace mfc {

std::string CComboBox::GetLBText(int index) const {
  LRESULT length = SendMessage(CB_GETLBTEXTLEN, WPARAM(index));
  if (length == CB_ERR) return std::string();
  // CB_GETLBTEXT takes no buffer size, so the length is asked first and room for the terminator is
  // added.
  std::vector<char> text(size_t(length) + 2, 0);
  SendMessage(CB_GETLBTEXT, WPARAM(index), reinterpret_cast<LPARAM>(text.data()));
  return text.data();
}

HTREEITEM CTreeCtrl::InsertItem(const char* text, HTREEITEM parent, HTREEITEM after) {
  TVINSERTSTRUCTA insert = {};
  insert.hParent = parent;
  insert.hInsertAfter = after;
  insert.item.mask = TVIF_TEXT;
  insert.item.pszText = const_cast<char*>(text);
  return reinterpret_cast<HTREEITEM>(SendMessage(TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&insert)));
}

// Only bits set in mask change: state 0 with mask TVIS_BOLD clears bold and leaves the other
// states alone.
bool CTreeCtrl::SetItemState(HTREEITEM item, UINT state, UINT mask) {
  TVITEMA tv = {};
  tv.mask = TVIF_STATE;
  tv.hItem = item;
  tv.state = state;
  tv.stateMask = mask;
  return SendMessage(TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&tv)) != FALSE;
}

bool CTreeCtrl::SetItemData(HTREEITEM item, DWORD_PTR data) {
  TVITEMA tv = {};
  tv.mask = TVIF_PARAM;
  tv.hItem = item;
  tv.lParam = LPARAM(data);
  return SendMessage(TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&tv)) != FALSE;
}

// Returns 0 both for a failed query and for an item whose stored value is 0, so callers can't tell
// the two apart.
DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM item) const {
  TVITEMA tv = {};
  tv.mask = TVIF_PARAM;
  tv.hItem = item;
  if (!SendMessage(TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&tv))) return 0;
  return DWORD_PTR(tv.lParam);
}

// Walks forward from item, so a lone or last item returns itself and null returns null.
HTREEITEM CTreeCtrl::GetLastSiblingItem(HTREEITEM item) const {
  HTREEITEM last = item;
  for (HTREEITEM next = item; next; next = GetNextSiblingItem(next)) last = next;
  return last;
}

std::string CTreeCtrl::GetItemText(HTREEITEM item) const {
  char text[1024] = "";
  TVITEMA tv = {};
  tv.mask = TVIF_TEXT;
  tv.hItem = item;
  tv.pszText = text;
  tv.cchTextMax = sizeof text;
  if (!SendMessage(TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&tv))) return std::string();
  // The control may point pszText at a buffer of its own instead of filling ours, so the result is
  // read through the structure. Text that is copied into ours is cut at 1023 characters.
  return tv.pszText ? tv.pszText : "";
}

bool CTreeCtrl::SetItemText(HTREEITEM item, const char* text) {
  TVITEMA tv = {};
  tv.mask = TVIF_TEXT;
  tv.hItem = item;
  tv.pszText = const_cast<char*>(text);
  return SendMessage(TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&tv)) != FALSE;
}

int CListCtrl::InsertColumn(int column, const char* heading, int format, int width) {
  LVCOLUMNA c = {};
  // A negative width leaves LVCF_WIDTH out of the mask, so cx is ignored and the control picks the
  // width.
  c.mask = LVCF_TEXT | LVCF_FMT | LVCF_SUBITEM | (width >= 0 ? LVCF_WIDTH : 0);
  c.fmt = format;
  c.cx = width;
  c.pszText = const_cast<char*>(heading);
  c.iSubItem = column;
  return int(SendMessage(LVM_INSERTCOLUMNA, WPARAM(column), reinterpret_cast<LPARAM>(&c)));
}

int CListCtrl::InsertItem(int item, const char* text) {
  LVITEMA it = {};
  it.mask = LVIF_TEXT;
  it.iItem = item;
  it.pszText = const_cast<char*>(text);
  return int(SendMessage(LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&it)));
}

// The row travels in wParam, and sub-item 0 is the row's own label. The row must already exist, as
// this message does not insert one.
bool CListCtrl::SetItemText(int item, int subItem, const char* text) {
  LVITEMA it = {};
  it.iSubItem = subItem;
  it.pszText = const_cast<char*>(text);
  return SendMessage(LVM_SETITEMTEXTA, WPARAM(item), reinterpret_cast<LPARAM>(&it)) != FALSE;
}

std::string CListCtrl::GetItemText(int item, int subItem) const {
  char text[512] = "";
  LVITEMA it = {};
  it.iSubItem = subItem;
  it.pszText = text;
  it.cchTextMax = sizeof text;
  SendMessage(LVM_GETITEMTEXTA, WPARAM(item), reinterpret_cast<LPARAM>(&it));
  // The message's result is not checked; the buffer starts empty, and longer texts are cut at 511
  // characters.
  return text;
}

int CListCtrl::HitTest(POINT point, UINT* flags) const {
  LVHITTESTINFO info = {};
  info.pt = point;
  int row = int(SendMessage(LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)));
  // The flags are passed on even when the row is -1, where they tell on which side or empty area
  // the point fell.
  if (flags) *flags = info.flags;
  return row;
}

bool CStatusBar::Create(CWnd* parent, DWORD style, UINT id) {
  if (!parent || !parent->m_hWnd) return false;
  HWND bar = CreateWindowExA(0, STATUSCLASSNAMEA, "", style, 0, 0, 0, 0, parent->m_hWnd,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleA(nullptr), nullptr);
  if (!bar) return false;
  // A bar that can't be bound to this object is destroyed, so that no ownerless window stays in
  // the parent.
  if (!SubclassWindow(bar)) {
    ::DestroyWindow(bar);
    return false;
  }
  return true;
}

// Resets every pane to style 0 and width 0, so SetPaneInfo has to come after this call, not before
// it. A count outside 0 to kMaxPanes changes nothing.
bool CStatusBar::SetIndicators(const UINT* ids, int count) {
  if (count < 0 || count > kMaxPanes) return false;
  count_ = count;
  for (int i = 0; i < count; ++i) {
    ids_[i] = ids[i];
    styles_[i] = 0;
    widths_[i] = 0;
  }
  // The panes must exist in the control before texts can be put into them.
  ApplyParts();
  for (int i = 0; i < count; ++i) {
    char text[256] = "";
    LoadStringA(GetModuleHandleA(nullptr), ids[i], text, sizeof text);
    SetPaneText(i, text);
  }
  return true;
}

void CStatusBar::SetPaneInfo(int index, UINT id, UINT style, int width) {
  if (index < 0 || index >= count_) return;
  ids_[index] = id;
  styles_[index] = style;
  widths_[index] = width;
  ApplyParts();
}

// The control wants right edges, not widths, so widths are summed: 100, 50 and a last pane with
// kStretch give 100, 150 and -1, where -1 means the bar's right end. With no window or no panes
// nothing is sent.
void CStatusBar::ApplyParts() {
  if (!m_hWnd || count_ == 0) return;
  int edges[kMaxPanes];
  int x = 0;
  for (int i = 0; i < count_; ++i) {
    x += widths_[i];
    edges[i] = (styles_[i] & kStretch) ? -1 : x;
  }
  SendMessage(SB_SETPARTS, WPARAM(count_), reinterpret_cast<LPARAM>(edges));
}

bool CStatusBar::SetPaneText(int index, const char* text) {
  if (index < 0 || index >= count_) return false;
  return SendMessage(SB_SETTEXTA, WPARAM(index), reinterpret_cast<LPARAM>(text)) != FALSE;
}

std::string CStatusBar::GetPaneText(int index) const {
  // The high word holds the drawing style and must be dropped: 0x01000005 means 5 characters, not
  // 16 million.
  LRESULT length = LOWORD(SendMessage(SB_GETTEXTLENGTHA, WPARAM(index)));
  std::vector<char> text(size_t(length) + 2, 0);
  SendMessage(SB_GETTEXTA, WPARAM(index), reinterpret_cast<LPARAM>(text.data()));
  return text.data();
}

void CStatusBar::PlaceAtBottom() {
  // The control places itself along its parent's bottom edge when it is told of a new size.
  if (m_hWnd) SendMessage(WM_SIZE, 0, 0);
}

// The result is the number of panes the control has, which can exceed capacity; at most capacity
// edges are written.
int CStatusBar::GetPartEdges(int* edges, int capacity) const {
  return int(SendMessage(SB_GETPARTS, WPARAM(capacity), reinterpret_cast<LPARAM>(edges)));
}

}  // namespace mfc
