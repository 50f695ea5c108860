/*
 * Maps window handles to CWnd objects and routes window messages to their handlers. SubclassWindow
 * records the object in the permanent map and installs StandardWindowProc, which looks the object
 * up for each message and calls WindowProc; that tries the message tables first and then the
 * window's earlier procedure. Handles without an object get temporary wrappers, which live until
 * DeleteTemporaryObjects runs or a real object is attached. Exceptions from handlers are parked in
 * one shared slot until the message loop takes them.
 */
#include "mfc/Window.h"

#include <commctrl.h>

#include <cstdio>
#include <memory>
#include <unordered_map>
#include <vector>

#include "mfc/Application.h"

namespace mfc {

namespace {

std::exception_ptr pendingException;

// Does not own its objects: Attach adds them, Detach removes them, and a handle has at most one.
std::unordered_map<HWND, CWnd*>& PermanentWindows() {
  static std::unordered_map<HWND, CWnd*> map;
  return map;
}

// Owns its wrappers, so erasing an entry deletes the object that FromHandle gave out.
std::unordered_map<HWND, std::unique_ptr<CWnd>>& TemporaryWindows() {
  static std::unordered_map<HWND, std::unique_ptr<CWnd>> map;
  return map;
}

std::unordered_map<HMENU, std::unique_ptr<CMenu>>& TemporaryMenus() {
  static std::unordered_map<HMENU, std::unique_ptr<CMenu>> map;
  return map;
}

int waitCursorDepth = 0;

}  // namespace

const MessageEntry CWnd::messageEntries[] = {kEndOfMessages};
const MessageTable CWnd::messageTable = {nullptr, CWnd::messageEntries};

void NoteHandlerException(std::exception_ptr e) {
  // The first exception wins; later ones are dropped until TakeHandlerException empties the slot.
  if (!pendingException) pendingException = e;
}

std::exception_ptr TakeHandlerException() {
  std::exception_ptr e = pendingException;
  pendingException = nullptr;
  return e;
}

CWnd::~CWnd() {
  if (!m_hWnd) return;
  // The window outlives the object, so it gets its earlier procedure back. Otherwise
  // StandardWindowProc would find no object and a control would get only default window handling.
  if (superProc_) UnsubclassWindow();
  else Detach();
}

CWnd* CWnd::FromHandlePermanent(HWND window) {
  auto& map = PermanentWindows();
  auto it = map.find(window);
  return it == map.end() ? nullptr : it->second;
}

// Prefers the permanent object, else makes or reuses a temporary one. The caller doesn't own the
// result and must not store it.
CWnd* CWnd::FromHandle(HWND window) {
  if (!window) return nullptr;
  if (CWnd* w = FromHandlePermanent(window)) return w;
  auto& temporary = TemporaryWindows()[window];
  if (!temporary) {
    temporary.reset(new CWnd);
    temporary->m_hWnd = window;
  }
  return temporary.get();
}

void CWnd::DeleteTemporaryObjects() {
  // With the handle cleared, the wrapper's destructor returns at once and leaves the window alone.
  for (auto& entry : TemporaryWindows()) entry.second->m_hWnd = nullptr;
  TemporaryWindows().clear();
  TemporaryMenus().clear();
}

// Fails for a null handle, for an object that already has a window and for a window that already
// has an object. Success deletes the window's temporary wrapper, so earlier FromHandle pointers to
// it become invalid.
bool CWnd::Attach(HWND window) {
  if (!window || m_hWnd || FromHandlePermanent(window)) return false;
  m_hWnd = window;
  PermanentWindows()[window] = this;
  // A temporary object of the same window would outlive its meaning.
  auto& temporary = TemporaryWindows();
  auto it = temporary.find(window);
  if (it != temporary.end()) {
    it->second->m_hWnd = nullptr;
    temporary.erase(it);
  }
  return true;
}

HWND CWnd::Detach() {
  HWND window = m_hWnd;
  if (window) {
    auto& map = PermanentWindows();
    auto it = map.find(window);
    // The entry is erased only if it is ours, so a temporary wrapper can't remove the permanent
    // object of the same window.
    if (it != map.end() && it->second == this) map.erase(it);
  }
  m_hWnd = nullptr;
  return window;
}

bool CWnd::SubclassWindow(HWND window) {
  // The map entry must exist before the procedure is switched, since StandardWindowProc finds the
  // object through it.
  if (!Attach(window)) return false;
  superProc_ = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&StandardWindowProc)));
  if (!superProc_) {
    Detach();
    return false;
  }
  return true;
}

bool CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
  if (!parent || !parent->m_hWnd) return false;
  HWND item = ::GetDlgItem(parent->m_hWnd, int(id));
  return item && SubclassWindow(item);
}

HWND CWnd::UnsubclassWindow() {
  if (m_hWnd && superProc_)
    SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(superProc_));
  superProc_ = nullptr;
  return Detach();
}

// The object is bound only after CreateWindowExA returns, so messages sent during creation, such
// as WM_CREATE, don't reach its message table.
bool CWnd::Create(const char* className, const char* title, DWORD style, const RECT& rect, CWnd* parent,
                  UINT id) {
  HWND parentWindow = parent ? parent->m_hWnd : nullptr;
  // For a child window the menu argument carries the control id; other windows start without a
  // menu of their own.
  HMENU menuOrId = (style & WS_CHILD) ? reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)) : nullptr;
  HWND window = CreateWindowExA(0, className, title ? title : "", style, rect.left, rect.top,
                                rect.right - rect.left, rect.bottom - rect.top, parentWindow, menuOrId,
                                GetModuleHandleA(nullptr), nullptr);
  if (!window) return false;
  if (!SubclassWindow(window)) {
    ::DestroyWindow(window);
    return false;
  }
  return true;
}

bool CWnd::DestroyWindow() {
  if (!m_hWnd) return false;
  // A subclassed window clears m_hWnd during the call, when WM_NCDESTROY arrives, so the handle is
  // copied first.
  HWND window = m_hWnd;
  bool destroyed = ::DestroyWindow(window) != FALSE;
  // A window without our procedure (attached only) leaves the map here.
  if (destroyed && m_hWnd == window) Detach();
  return destroyed;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (OnWndMsg(message, wParam, lParam, &result)) return result;
  return DefWindowProc(message, wParam, lParam);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // A subclassed control must go on to its earlier procedure, as that is where its own behaviour
  // lives.
  if (superProc_) return CallWindowProcA(superProc_, m_hWnd, message, wParam, lParam);
  return ::DefWindowProcA(m_hWnd, message, wParam, lParam);
}

// Searches from the most derived table to the base, and the first match ends the search. A click
// on button 1 arrives as WM_COMMAND with wParam 0x00000001, giving id 1 and code 0. False means
// that no entry matched and the default should run.
bool CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  UINT id = 0, code = 0;
  const bool routed = message == WM_COMMAND || message == WM_NOTIFY;
  if (message == WM_COMMAND) {
    id = LOWORD(wParam);
    code = HIWORD(wParam);
  } else if (message == WM_NOTIFY) {
    const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
    if (!header) return false;
    id = UINT(header->idFrom);
    code = header->code;
  }
  for (const MessageTable* table = GetMessageTable(); table; table = table->base) {
    for (const MessageEntry* e = table->entries; e->message; ++e) {
      if (e->message != message) continue;
      // Only commands and notifications are matched by code and id range, both ends included;
      // other messages match by number alone.
      if (routed && (e->code != code || id < e->firstId || id > e->lastId)) continue;
      *result = e->thunk(this, wParam, lParam);
      return true;
    }
  }
  return false;
}

LRESULT CALLBACK StandardWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  CWnd* w = CWnd::FromHandlePermanent(window);
  if (!w) return DefWindowProcA(window, message, wParam, lParam);
  LRESULT result = 0;
  try {
    result = w->WindowProc(message, wParam, lParam);
  } catch (...) {
    // Exceptions can't pass through the system's calling code, so they wait here for PumpMessage.
    // The message itself then returns 0.
    NoteHandlerException(std::current_exception());
  }
  if (message == WM_NCDESTROY) {
    // WM_NCDESTROY is the window's last message, so the object lets go of the handle here, after
    // its own handlers have run.
    w->UnsubclassWindow();
    CWinApp* app = AfxGetApp();
    // The application ends with its main window.
    if (app && app->m_pMainWnd == w) {
      app->m_pMainWnd = nullptr;
      PostQuitMessage(0);
    }
    // Comes last because an override may delete the object; w is not used after this call.
    w->PostNcDestroy();
  }
  return result;
}

void CWnd::ScreenToClient(RECT* r) const {
  POINT corners[2] = {{r->left, r->top}, {r->right, r->bottom}};
  ::ScreenToClient(m_hWnd, &corners[0]);
  ::ScreenToClient(m_hWnd, &corners[1]);
  *r = RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}

void CWnd::CalcWindowRect(RECT* r) const {
  // As the window's frame needs it; the menu bar is not counted.
  AdjustWindowRectEx(r, DWORD(GetWindowLongPtrA(m_hWnd, GWL_STYLE)), FALSE,
                     DWORD(GetWindowLongPtrA(m_hWnd, GWL_EXSTYLE)));
}

std::string CWnd::GetWindowText() const {
  int length = GetWindowTextLengthA(m_hWnd);
  std::vector<char> text(size_t(length) + 2, 0);
  ::GetWindowTextA(m_hWnd, text.data(), length + 1);
  return text.data();
}

CMenu* CWnd::GetSystemMenu(BOOL revert) const { return CMenu::FromHandle(::GetSystemMenu(m_hWnd, revert)); }

CMenu* CWnd::GetMenu() const { return CMenu::FromHandle(::GetMenu(m_hWnd)); }

int CWnd::MessageBox(const char* text, const char* caption, UINT type) {
  if (!caption) caption = AfxGetAppName();
  return ::MessageBoxA(m_hWnd, text, caption, type);
}

// Climbs while the window has WS_CHILD, so a window without that style returns its own object. The
// result may be a temporary wrapper.
CWnd* CWnd::GetTopLevelParent() const {
  HWND window = m_hWnd;
  while (window && (GetWindowLongPtrA(window, GWL_STYLE) & WS_CHILD)) window = ::GetParent(window);
  return FromHandle(window);
}

// Registers one class per style value and remembers its name: style 0x2b gives "QvWindow:2b". The
// returned pointer stays valid because map entries don't move when the map grows. Null means that
// registration failed.
const char* AfxRegisterWndClass(UINT classStyle) {
  static std::unordered_map<UINT, std::string> names;
  auto it = names.find(classStyle);
  if (it != names.end()) return it->second.c_str();
  char name[48];
  std::snprintf(name, sizeof name, "QvWindow:%x", classStyle);
  WNDCLASSA wc = {};
  wc.style = classStyle;
  // The class has only default behaviour; handlers come in when CWnd::Create subclasses the
  // window.
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.lpszClassName = name;
  if (!RegisterClassA(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return nullptr;
  return names.emplace(classStyle, name).first->second.c_str();
}

// BeginPaint and EndPaint must be paired on the same window, so the handle is copied and the
// object should live only within one WM_PAINT handler.
CPaintDC::CPaintDC(CWnd* window) : window_(window->m_hWnd) { m_hDC = BeginPaint(window_, &m_ps); }

CPaintDC::~CPaintDC() { EndPaint(window_, &m_ps); }

CMenu* CMenu::FromHandle(HMENU menu) {
  if (!menu) return nullptr;
  // The same menu handle gets the same wrapper until the temporary objects are deleted.
  auto& temporary = TemporaryMenus()[menu];
  if (!temporary) {
    temporary.reset(new CMenu);
    temporary->m_hMenu = menu;
  }
  return temporary.get();
}

void BeginWaitCursor() {
  ++waitCursorDepth;
  SetCursor(LoadCursor(nullptr, IDC_WAIT));
}

void EndWaitCursor() {
  // Calls nest: after two begins, the first end leaves the wait cursor and the second restores the
  // arrow. An extra end does nothing.
  if (waitCursorDepth > 0 && --waitCursorDepth == 0) SetCursor(LoadCursor(nullptr, IDC_ARROW));
}

}  // namespace mfc
