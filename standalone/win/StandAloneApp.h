// The standalone program's application object and its single-instance guard.
//
// A second start of the program finds the mapping "CInstanceChecker_MMF_" + the application
// name that the first instance created, brings the first instance's window to the front and
// ends without a window of its own. The mapping (4 bytes: the main window's handle) exists as
// long as the first instance runs.
//
// UI thread only.
#pragma once
#include <windows.h>

#include <string>

#include "mfc/Application.h"

namespace qv {

class CQuillarventStandAloneMFCDlg;

class CInstanceChecker : public mfc::CObject {
 public:
  explicit CInstanceChecker(const char* applicationName) : name_(applicationName ? applicationName : "") {}
  ~CInstanceChecker() override;
  CInstanceChecker(const CInstanceChecker&) = delete;
  CInstanceChecker& operator=(const CInstanceChecker&) = delete;

  // True when another instance's mapping opens (its handle is kept).
  bool FindRunningInstance();
  // Creates the mapping with the main window's handle; false (nothing done) when one exists.
  bool RegisterThisInstance(HWND mainWindow);
  // Restores and raises the other instance's window; its handle, or null. Closes the mapping.
  HWND BringRunningInstanceToFront();
  std::string GetMappingName() const { return "CInstanceChecker_MMF_" + name_; }

 private:
  std::string name_;
  HANDLE mapping_ = nullptr;
};

class CQuillarventStandAloneMFCApp : public mfc::CWinApp {
 public:
  CQuillarventStandAloneMFCApp();
  ~CQuillarventStandAloneMFCApp() override;

  BOOL InitInstance() override;
  // The message loop; an exception that reaches it ends the program through the main window's
  // unexpected-error path, and Run returns 0.
  int Run() override;
  int ExitInstance() override;

  CInstanceChecker& GetInstanceChecker() { return checker_; }
  CQuillarventStandAloneMFCDlg* GetMainDialog() const { return mainDialog_; }

 protected:
  // Tests make their own main window.
  virtual CQuillarventStandAloneMFCDlg* CreateMainDialog();

 private:
  CInstanceChecker checker_;
  CQuillarventStandAloneMFCDlg* mainDialog_ = nullptr;
};

}  // namespace qv
