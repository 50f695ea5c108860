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

#include <cstdint>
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

// The editor's picture library ("QuillarventResources.dll", found by name): loaded once before
// the main window is made and freed at the end. A missing library only shows as missing pictures.
HMODULE LoadPictureLibrary();
void FreePictureLibrary();

// A box captioned with the application's name and owned by its main window when there is one,
// through the one box seam (params/MessageBoxes.h).
int32_t AppMessageBox(const char* text, uint32_t type);
// The text is the program's string resource id.
int32_t AppMessageBox(UINT id, uint32_t type);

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
