/*
 * Keeps the pointer to the application object and runs the thread's message loop. Run fetches each
 * message and gives it to PumpMessage, which dispatches it to the window procedures and afterwards
 * rethrows what a handler left pending. WM_QUIT ends the loop, and its code becomes the base
 * ExitInstance's result. The message boxes read the same pointer for owner and caption, and do
 * without an owner while there is no main window.
 */
#include "mfc/Application.h"

#include <commctrl.h>

#include <cstdio>
#include <cstring>

namespace mfc {

namespace {
CWinApp* application = nullptr;
}

CWinApp* AfxGetApp() { return application; }

const char* AfxGetAppName() { return application ? application->m_pszAppName : ""; }

CWinApp::CWinApp() {
  application = this;
  m_hInstance = GetModuleHandleA(nullptr);
  char path[MAX_PATH] = "";
  DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) path[0] = 0;
  const char* name = path;
  // Keeps what follows the last separator: "C:\apps\demo.exe" gives "demo.exe", and cutting at the
  // last dot leaves "demo".
  for (const char* p = path; *p; ++p)
    if (*p == '\\' || *p == '/') name = p + 1;
  std::snprintf(appName_, sizeof appName_, "%s", name);
  if (char* dot = std::strrchr(appName_, '.')) *dot = 0;
  m_pszAppName = appName_;
}

CWinApp::~CWinApp() {
  if (application == this) application = nullptr;
}

void CWinApp::PumpMessage(MSG& message) {
  HWND main = m_pMainWnd ? m_pMainWnd->m_hWnd : nullptr;
  if (!main || !IsDialogMessageA(main, &message)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  // Taking the exception also clears it, so one failure is thrown only once.
  if (std::exception_ptr e = TakeHandlerException()) std::rethrow_exception(e);
}

int CWinApp::Run() {
  MSG message = {};
  for (;;) {
    // An empty queue means no message is waiting, so temporary wrappers go before GetMessageA
    // blocks. Pointers from FromHandle must therefore not be kept from one message to a later one.
    if (!PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE)) CWnd::DeleteTemporaryObjects();
    BOOL got = GetMessageA(&message, nullptr, 0, 0);
    if (got == -1) break;
    if (got == 0) {
      exitCode_ = int(message.wParam);
      break;
    }
    PumpMessage(message);
  }
  return ExitInstance();
}

HICON CWinApp::LoadIcon(UINT id) const { return ::LoadIconA(m_hInstance, MAKEINTRESOURCEA(id)); }

int AfxMessageBox(const char* text, UINT type) {
  HWND owner = application && application->m_pMainWnd ? application->m_pMainWnd->m_hWnd : nullptr;
  return MessageBoxA(owner, text, AfxGetAppName(), type);
}

int AfxMessageBox(UINT id, UINT type) {
  char text[512] = "";
  LoadStringA(application ? application->m_hInstance : GetModuleHandleA(nullptr), id, text, sizeof text);
  return AfxMessageBox(text, type);
}

bool AfxInitCommonControls() {
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
  return InitCommonControlsEx(&controls) != FALSE;
}

}  // namespace mfc
