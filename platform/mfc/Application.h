// The application object: one per program, constructed as a static object. Our WinMain
// (WinMain.cpp, linked into programs only) calls InitInstance and, when it returned true, Run;
// Run's loop calls ExitInstance when the main window has gone (a normal end) and returns its
// result, the program's exit code.
//
// Run passes the main window's messages through the dialog manager (a modeless dialog: Tab,
// Enter and Escape work as in any dialog) and rethrows an exception a handler caught, as if it
// had reached the loop (Window.h).
#pragma once
#include "mfc/Window.h"

namespace mfc {

class CWinApp : public CObject {
 public:
  // Becomes the program's application object; the application name is the program file's
  // name without its extension.
  CWinApp();
  ~CWinApp() override;

  virtual BOOL InitInstance() { return TRUE; }
  // The message loop; ExitInstance's result after WM_QUIT.
  virtual int Run();
  // Base: the exit code WM_QUIT carried.
  virtual int ExitInstance() { return exitCode_; }

  // Handles one message of the loop (the dialog manager for the main window, else translate
  // and dispatch); rethrows a handler's exception.
  void PumpMessage(MSG& message);

  HICON LoadIcon(UINT id) const;

  CWnd* m_pMainWnd = nullptr;
  HINSTANCE m_hInstance = nullptr;
  const char* m_pszAppName = "";

 private:
  char appName_[MAX_PATH] = "";
  int exitCode_ = 0;
};

// The application object (null before its construction and after its destruction).
CWinApp* AfxGetApp();
const char* AfxGetAppName();

// A box owned by the main window (when there is one) with the application name as caption.
int AfxMessageBox(const char* text, UINT type = MB_OK);
// The text is string resource id of the program.
int AfxMessageBox(UINT id, UINT type = MB_OK);

// Common controls and control containers (the latter: nothing to do here).
bool AfxInitCommonControls();
inline void AfxEnableControlContainer() {}

}  // namespace mfc
