// The window services the RTAS process takes from Windows: screen points, the About dialog, the
// browser, the right-click menu and the file commands' dialogs.
#include <windows.h>

#include "params/ProcessValues.h"
#include "params/win/FileDialogs.h"
#include "params/win/ContextMenuWin.h"
#include "params/win/ModalDlg.h"
#include "rtas/RtasDialogs.h"

namespace qv {

// The shared menu, built for each use so that it follows the folders and the library as they are.
int32_t CRtasDialogs::TrackContextMenu(void* nativeWindow, int32_t screenX, int32_t screenY,
                                       const ContextMenuState& state, char* path, int32_t pathSize) {
  if (!path || pathSize < 1) return 0;
  CContextMenu menu;
  if (!menu.Create()) return 0;
  return menu.Track(static_cast<HWND>(nativeWindow), screenX, screenY, state, PresetLibrary, path, pathSize);
}

CPresetFileUi& CRtasDialogs::FileUi(void* nativeWindow) {
  static CWinPresetFileUi ui;
  ui.SetOwner(IsWindow(static_cast<HWND>(nativeWindow)) ? static_cast<HWND>(nativeWindow) : nullptr);
  return ui;
}

CRtasDialogOwner::CRtasDialogOwner(const void* owner) : scope_(new CDialogOwnerScope(owner)) {}
CRtasDialogOwner::~CRtasDialogOwner() { delete static_cast<CDialogOwnerScope*>(scope_); }
bool CRtasDialogOwner::OwnerEnded() const { return static_cast<CDialogOwnerScope*>(scope_)->OwnerEnded(); }
void EndRtasDialogsOf(const void* owner) { EndDialogsOf(owner); }

void CRtasDialogs::About() {
  CAboutDlg dialog;
  dialog.Show();
}

void WindowPointToScreen(void* nativeWindow, int32_t* x, int32_t* y) {
  HWND window = static_cast<HWND>(nativeWindow);
  if (!IsWindow(window)) return;
  POINT p{*x, *y};
  if (!ClientToScreen(window, &p)) return;
  *x = p.x;
  *y = p.y;
}

// The shared launcher: Internet Explorer with the page on its command line.
void CRtasDialogs::OpenWebPage(const char* address) { OpenUrlInBrowser(address); }

}  // namespace qv
