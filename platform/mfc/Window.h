// Our own small window classes over Win32, written from what the standalone program uses: the
// object base, windows with per-class message tables, subclassing of dialog controls, and the
// handle map. Dialogs are in Dialog.h, controls in Controls.h, the application in Application.h.
//
// How a message reaches a handler: every window an object is attached to runs StandardWindowProc
// (a subclass of the control's or dialog's own procedure), which finds the object in the handle
// map and calls its virtual WindowProc. WindowProc looks the message up in the object's message
// table, then in its base classes' tables, and hands what no entry takes to DefWindowProc (the
// window's original procedure). A table is an array of entries ended by kEndOfMessages; the
// OnCommand/OnNotify/... helpers make entries from member functions without casts.
//
// Exceptions never cross Win32: the window procedure, the dialog procedure and the timer
// procedures catch them and keep the first one; the application's message loop rethrows it
// (CWinApp::Run), as if it had reached the loop.
//
// Threads: every object here belongs to the UI thread that created its window; nothing locks.
#pragma once
#include <windows.h>

#include <cstddef>
#include <exception>
#include <string>

namespace mfc {

class CWnd;
class CMenu;

class CObject {
 public:
  virtual ~CObject() = default;
};

// ---- message tables ----
using MessageThunk = LRESULT (*)(CWnd* target, WPARAM wParam, LPARAM lParam);

struct MessageEntry {
  UINT message;  // 0 ends a table
  UINT code;     // WM_COMMAND and WM_NOTIFY: the notification code
  UINT firstId;  // WM_COMMAND and WM_NOTIFY: the control or command ids taken
  UINT lastId;
  MessageThunk thunk;
};

struct MessageTable {
  const MessageTable* base;  // null for the root
  const MessageEntry* entries;
};

constexpr MessageEntry kEndOfMessages = {0, 0, 0, 0, nullptr};

namespace detail {
template <class F>
struct MemberOf;
template <class C, class R, class... A>
struct MemberOf<R (C::*)(A...)> {
  using Class = C;
};
template <auto F>
using OwnerOf = typename MemberOf<decltype(F)>::Class;

template <auto F>
LRESULT CallVoid(CWnd* w, WPARAM, LPARAM) {
  (static_cast<OwnerOf<F>*>(w)->*F)();
  return 0;
}
template <auto F>
LRESULT CallId(CWnd* w, WPARAM wParam, LPARAM) {
  (static_cast<OwnerOf<F>*>(w)->*F)(UINT(LOWORD(wParam)));
  return 0;
}
template <auto F>
LRESULT CallNotify(CWnd* w, WPARAM, LPARAM lParam) {
  LRESULT result = 0;
  (static_cast<OwnerOf<F>*>(w)->*F)(reinterpret_cast<NMHDR*>(lParam), &result);
  return result;
}
template <auto F>
LRESULT CallMessage(CWnd* w, WPARAM wParam, LPARAM lParam) {
  return (static_cast<OwnerOf<F>*>(w)->*F)(wParam, lParam);
}
}  // namespace detail

// void F(): a menu command or a control's notification (code 0 is BN_CLICKED and menus).
template <auto F>
constexpr MessageEntry OnCommand(UINT id, UINT code = 0) {
  return {WM_COMMAND, code, id, id, &detail::CallVoid<F>};
}
// void F(UINT id): one notification of every control in first..last.
template <auto F>
constexpr MessageEntry OnCommandRange(UINT code, UINT first, UINT last) {
  return {WM_COMMAND, code, first, last, &detail::CallId<F>};
}
// void F(NMHDR*, LRESULT* result): a WM_NOTIFY notification of one control.
template <auto F>
constexpr MessageEntry OnNotify(UINT code, UINT id) {
  return {WM_NOTIFY, code, id, id, &detail::CallNotify<F>};
}
// LRESULT F(WPARAM, LPARAM): any other message.
template <auto F>
constexpr MessageEntry OnMessage(UINT message) {
  return {message, 0, 0, 0, &detail::CallMessage<F>};
}

// ---- exceptions of handlers ----
// Keeps the first exception a window, dialog or timer procedure caught (later ones are dropped
// until it is taken).
void NoteHandlerException(std::exception_ptr e);
// The kept exception, or null; it is forgotten.
std::exception_ptr TakeHandlerException();
// Runs f, keeping an exception instead of letting it leave (for callbacks Win32 calls).
template <class F>
void GuardCallback(F f) {
  try {
    f();
  } catch (...) {
    NoteHandlerException(std::current_exception());
  }
}

// ---- windows ----
class CWnd : public CObject {
 public:
  CWnd() = default;
  // Unsubclasses and detaches a window still attached (its window stays).
  ~CWnd() override;
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  HWND m_hWnd = nullptr;
  HWND GetSafeHwnd() const { return m_hWnd; }
  operator HWND() const { return m_hWnd; }

  // The object attached to a window, else a temporary one kept until DeleteTemporaryObjects
  // (null for a null handle).
  static CWnd* FromHandle(HWND window);
  static CWnd* FromHandlePermanent(HWND window);
  // Frees the temporary objects of FromHandle (the message loop does it when it is idle).
  static void DeleteTemporaryObjects();

  // Puts the window in the handle map (no subclassing); false when it already has an object.
  bool Attach(HWND window);
  HWND Detach();
  // Attaches and routes the window's messages through WindowProc; the window's own procedure
  // becomes DefWindowProc.
  bool SubclassWindow(HWND window);
  bool SubclassDlgItem(UINT id, CWnd* parent);
  HWND UnsubclassWindow();

  // Creates a window of a registered class (a child when parent is given); attaches it.
  virtual bool Create(const char* className, const char* title, DWORD style, const RECT& rect,
                      CWnd* parent, UINT id);
  bool DestroyWindow();

  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // Looks the message up in the tables; true when an entry took it.
  bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
  // After the window's last message (WM_NCDESTROY), once it is detached.
  virtual void PostNcDestroy() {}

  static const MessageTable messageTable;
  virtual const MessageTable* GetMessageTable() const { return &messageTable; }

  // ---- thin wrappers ----
  BOOL ShowWindow(int command) { return ::ShowWindow(m_hWnd, command); }
  BOOL UpdateWindow() { return ::UpdateWindow(m_hWnd); }
  void Invalidate(BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, nullptr, erase); }
  BOOL RedrawWindow(UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE) {
    return ::RedrawWindow(m_hWnd, nullptr, nullptr, flags);
  }
  void GetClientRect(RECT* r) const { ::GetClientRect(m_hWnd, r); }
  void GetWindowRect(RECT* r) const { ::GetWindowRect(m_hWnd, r); }
  void ScreenToClient(RECT* r) const;
  void ScreenToClient(POINT* p) const { ::ScreenToClient(m_hWnd, p); }
  void ClientToScreen(POINT* p) const { ::ClientToScreen(m_hWnd, p); }
  // The window rectangle that the client rectangle r needs, with this window's styles and menu.
  void CalcWindowRect(RECT* r) const;
  BOOL SetWindowPos(HWND after, int x, int y, int cx, int cy, UINT flags) {
    return ::SetWindowPos(m_hWnd, after, x, y, cx, cy, flags);
  }
  BOOL EnableWindow(BOOL enable = TRUE) { return ::EnableWindow(m_hWnd, enable); }
  BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
  void SetWindowText(const char* text) { ::SetWindowTextA(m_hWnd, text); }
  std::string GetWindowText() const;
  // Copies at most size - 1 characters; the count copied.
  int GetWindowText(char* text, int size) const { return ::GetWindowTextA(m_hWnd, text, size); }
  CWnd* GetDlgItem(int id) const { return FromHandle(::GetDlgItem(m_hWnd, id)); }
  int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
  HICON SetIcon(HICON icon, BOOL big) {
    return reinterpret_cast<HICON>(SendMessage(WM_SETICON, big ? ICON_BIG : ICON_SMALL, LPARAM(icon)));
  }
  CMenu* GetSystemMenu(BOOL revert) const;
  CMenu* GetMenu() const;
  UINT_PTR SetTimer(UINT_PTR id, UINT ms, TIMERPROC proc) { return ::SetTimer(m_hWnd, id, ms, proc); }
  BOOL KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }
  int MessageBox(const char* text, const char* caption = nullptr, UINT type = MB_OK);
  CWnd* SetCapture() { return FromHandle(::SetCapture(m_hWnd)); }
  CWnd* SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
  BOOL IsIconic() const { return ::IsIconic(m_hWnd); }
  BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
  CWnd* GetLastActivePopup() const { return FromHandle(::GetLastActivePopup(m_hWnd)); }
  BOOL SetForegroundWindow() { return ::SetForegroundWindow(m_hWnd); }
  CWnd* GetTopLevelParent() const;
  CWnd* GetParent() const { return FromHandle(::GetParent(m_hWnd)); }
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
    return ::SendMessageA(m_hWnd, message, wParam, lParam);
  }
  BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
    return ::PostMessageA(m_hWnd, message, wParam, lParam);
  }

 protected:
  WNDPROC superProc_ = nullptr;  // the window's own procedure while subclassed
  bool destroying_ = false;

 private:
  friend LRESULT CALLBACK StandardWindowProc(HWND, UINT, WPARAM, LPARAM);
  static const MessageEntry messageEntries[];
};

// The window procedure of every subclassed window.
LRESULT CALLBACK StandardWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// A window class for CWnd::Create with the given class styles (arrow cursor, no background
// brush), registered once per style set; its name.
const char* AfxRegisterWndClass(UINT classStyle);

// The device context of a WM_PAINT.
class CPaintDC {
 public:
  explicit CPaintDC(CWnd* window);
  ~CPaintDC();
  CPaintDC(const CPaintDC&) = delete;
  CPaintDC& operator=(const CPaintDC&) = delete;
  HDC m_hDC;
  PAINTSTRUCT m_ps;
  BOOL DrawIcon(int x, int y, HICON icon) { return ::DrawIcon(m_hDC, x, y, icon); }

 private:
  HWND window_;
};

class CMenu : public CObject {
 public:
  HMENU m_hMenu = nullptr;
  // The object of a menu handle: temporary, as FromHandle of windows.
  static CMenu* FromHandle(HMENU menu);
  BOOL AppendMenu(UINT flags, UINT_PTR id = 0, const char* text = nullptr) {
    return ::AppendMenuA(m_hMenu, flags, id, text);
  }
  // MF_BYCOMMAND or MF_BYPOSITION with MF_ENABLED, MF_GRAYED or MF_DISABLED; the previous state
  // or -1.
  UINT EnableMenuItem(UINT item, UINT flags) { return ::EnableMenuItem(m_hMenu, item, flags); }
  UINT GetMenuState(UINT item, UINT flags) const { return ::GetMenuState(m_hMenu, item, flags); }
  int GetMenuItemCount() const { return ::GetMenuItemCount(m_hMenu); }
};

// The wait cursor while a long call runs (UI thread).
void BeginWaitCursor();
void EndWaitCursor();

}  // namespace mfc
