// The window services the RTAS process takes from Windows: screen points and the browser.
#include <windows.h>

#include <cstdio>

#include "rtas/RtasDialogs.h"

namespace qv {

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
