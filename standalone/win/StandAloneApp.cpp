/*
 * Starts and ends the standalone program and keeps it to one running instance. A named mapping
 * holds the main window's handle: startup looks for it first and, when it exists, brings that
 * window to the front and gives up. Otherwise the picture library is loaded, the dialog created
 * and its handle registered, in that order.
 */
#include "standalone/win/StandAloneApp.h"

#include <cstdint>
#include <cstring>

#include "params/MessageBoxes.h"
#include "platform/vstgui/VstGui.h"
#include "standalone/win/QuillarventStandAloneMFCDlg.h"
#include "standalone/win/StandAloneIds.h"
#include "vst/VstEntry.h"

namespace qv {

namespace {
constexpr DWORD kMappingSize = 4;  // the main window's handle, 32 bits
}

CInstanceChecker::~CInstanceChecker() {
  // Windows drops the name with its last open handle, so a later start can register again.
  if (mapping_) CloseHandle(mapping_);
}

bool CInstanceChecker::FindRunningInstance() {
  HANDLE found = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, GetMappingName().c_str());
  if (!found) return false;
  // Repeated calls keep a single handle open.
  if (mapping_) CloseHandle(mapping_);
  mapping_ = found;
  return true;
}

bool CInstanceChecker::RegisterThisInstance(HWND mainWindow) {
  if (FindRunningInstance()) return false;
  // The paging file backs this mapping, and its bytes are zero until the handle is written.
  HANDLE created = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kMappingSize,
                                      GetMappingName().c_str());
  if (!created) return false;
  void* view = MapViewOfFile(created, FILE_MAP_WRITE, 0, 0, kMappingSize);
  if (!view) {
    CloseHandle(created);
    return false;
  }
  // Window handles are 32-bit values on every Windows.
  const uint32_t handle = uint32_t(reinterpret_cast<uintptr_t>(mainWindow));
  std::memcpy(view, &handle, sizeof handle);
  // The stored handle outlives the view as long as the mapping stays open.
  UnmapViewOfFile(view);
  // Open until the process ends: the mapping lives exactly as long as this instance.
  mapping_ = created;
  return true;
}

HWND CInstanceChecker::BringRunningInstanceToFront() {
  if (!mapping_) return nullptr;
  void* view = MapViewOfFile(mapping_, FILE_MAP_READ, 0, 0, kMappingSize);
  if (!view) {
    CloseHandle(mapping_);
    mapping_ = nullptr;
    return nullptr;
  }
  uint32_t handle = 0;
  std::memcpy(&handle, view, sizeof handle);
  // Sign extension restores the upper half in a 64-bit process: 0x80001234 becomes
  // 0xFFFFFFFF80001234.
  HWND other = reinterpret_cast<HWND>(static_cast<intptr_t>(static_cast<int32_t>(handle)));
  if (IsWindow(other)) {
    if (IsIconic(other)) ShowWindow(other, SW_RESTORE);
    // With a modal box open, the box is activated rather than its disabled owner.
    SetForegroundWindow(GetLastActivePopup(other));
  }
  UnmapViewOfFile(view);
  // Keeping this handle would hold the name alive after the other instance ends.
  CloseHandle(mapping_);
  mapping_ = nullptr;
  return other;
}

HMODULE LoadPictureLibrary() {
  if (!ResourceLibraryModule) ResourceLibraryModule = LoadLibraryA("QuillarventResources.dll");
  // The GUI kit loads every picture of the editor from this module (as the plug-in's attach
  // hands it over); without it the editor would draw nothing.
  vstgui::SetPictureModule(static_cast<HMODULE>(ResourceLibraryModule));
  return static_cast<HMODULE>(ResourceLibraryModule);
}

void FreePictureLibrary() {
  // Detached first, so the GUI kit never refers to an unloaded module.
  vstgui::SetPictureModule(nullptr);
  if (ResourceLibraryModule) FreeLibrary(static_cast<HMODULE>(ResourceLibraryModule));
  ResourceLibraryModule = nullptr;
}

int32_t AppMessageBox(const char* text, uint32_t type) {
  mfc::CWinApp* app = mfc::AfxGetApp();
  HWND owner = app && app->m_pMainWnd ? app->m_pMainWnd->m_hWnd : nullptr;
  return ShowBox(owner, text, mfc::AfxGetAppName(), type);
}

int32_t AppMessageBox(UINT id, uint32_t type) {
  // Stays empty when the string cannot be loaded; longer texts are cut to 511 characters.
  char text[512] = "";
  mfc::CWinApp* app = mfc::AfxGetApp();
  LoadStringA(app ? app->m_hInstance : GetModuleHandleA(nullptr), id, text, sizeof text);
  return AppMessageBox(text, type);
}

CQuillarventStandAloneMFCApp::CQuillarventStandAloneMFCApp() : checker_(m_pszAppName) {}

CQuillarventStandAloneMFCApp::~CQuillarventStandAloneMFCApp() { delete mainDialog_; }

CQuillarventStandAloneMFCDlg* CQuillarventStandAloneMFCApp::CreateMainDialog() { return new CQuillarventStandAloneMFCDlg; }

BOOL CQuillarventStandAloneMFCApp::InitInstance() {
  mfc::AfxInitCommonControls();
  mfc::CWinApp::InitInstance();
  mfc::AfxEnableControlContainer();
  MainWindow = nullptr;

  if (checker_.FindRunningInstance()) {
    checker_.BringRunningInstanceToFront();
    return FALSE;
  }
  LoadPictureLibrary();

  mainDialog_ = CreateMainDialog();
  if (!mainDialog_->Create(IDD_STANDALONE_MAIN, nullptr)) {
    delete mainDialog_;
    mainDialog_ = nullptr;
    return FALSE;
  }
  m_pMainWnd = mainDialog_;
  // Only possible after Create, since the mapping stores the finished window's handle.
  if (!checker_.FindRunningInstance()) checker_.RegisterThisInstance(mainDialog_->m_hWnd);
  return TRUE;
}

int CQuillarventStandAloneMFCApp::Run() {
  try {
    return mfc::CWinApp::Run();
  } catch (...) {
    // Null when the dialog is not alive; the exception then just ends the loop with code 0.
    if (MainWindow) MainWindow->OnUnexpectedError();
    return 0;
  }
}

int CQuillarventStandAloneMFCApp::ExitInstance() {
  // The dialog goes before the picture library its editor draws from; the null keeps the
  // destructor from deleting it again.
  delete mainDialog_;
  mainDialog_ = nullptr;
  const int code = mfc::CWinApp::ExitInstance();
  FreePictureLibrary();
  return code;
}

}  // namespace qv
