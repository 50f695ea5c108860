// The window services the RTAS process takes from Windows: screen points and the browser.
#include <windows.h>

#include <cstdio>

#include "params/ProcessValues.h"
#include "params/win/ContextMenuWin.h"
#include "rtas/RtasDialogs.h"

namespace qv {

// The shared menu, built for each use so that it follows the folders and the library as they are.
int32_t CRtasDialogs::TrackContextMenu(void* nativeWindow, int32_t screenX, int32_t screenY,
                                       const ContextMenuState& state, char* path, int32_t pathSize) {
  CContextMenu menu;
  if (!menu.Create()) return 0;
  char chosen[kMenuPathSize] = {};
  const int32_t id = menu.Track(static_cast<HWND>(nativeWindow), screenX, screenY, state, PresetLibrary, chosen);
  if (path && pathSize > 0) std::snprintf(path, size_t(pathSize), "%s", chosen);
  return id;
}

CPresetFileUi& CRtasDialogs::FileUi(void* nativeWindow) {
  static CWinPresetFileUi ui;
  ui.SetOwner(IsWindow(static_cast<HWND>(nativeWindow)) ? static_cast<HWND>(nativeWindow) : nullptr);
  return ui;
}

void WindowPointToScreen(void* nativeWindow, int32_t* x, int32_t* y) {
  HWND window = static_cast<HWND>(nativeWindow);
  if (!IsWindow(window)) return;
  POINT p{*x, *y};
  if (!ClientToScreen(window, &p)) return;
  *x = p.x;
  *y = p.y;
}

// Internet Explorer from the system drive's program folder, the page on its command line. The
// address is our own constant, never typed text.
void CRtasDialogs::OpenWebPage(const char* address) {
  char command[512];
  std::snprintf(command, sizeof command, "\"\\Program Files\\Internet Explorer\\iexplore.exe\" %s", address);
  STARTUPINFOA start{};
  start.cb = sizeof start;
  PROCESS_INFORMATION info{};
  if (!CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start, &info)) return;
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
}

}  // namespace qv
