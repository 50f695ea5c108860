/*
 * Puts a low-level mouse hook in place and hands each event's message, screen position and
 * mouseData to HandleMouseHookMessage; installing, removing and the procedure share one handle.
 */
#include "params/win/MouseHookWin.h"

#include "params/MouseHook.h"
#include "params/win/MenuHelpers.h"

namespace qv {

namespace {
HHOOK g_mouseHook = nullptr;

}  // namespace

LRESULT CALLBACK MouseHookProc(int code, WPARAM message, LPARAM data) {
  if (code >= 0 && data) {
    const MSLLHOOKSTRUCT* info = reinterpret_cast<const MSLLHOOKSTRUCT*>(data);
    HandleMouseHookMessage(uint32_t(message), int32_t(info->pt.x), int32_t(info->pt.y),
                           uint32_t(info->mouseData));
  }
  return CallNextHookEx(g_mouseHook, code, message, data);
}

void PlatformGetMouseScreenSize(int32_t* width, int32_t* height) {
  *width = GetSystemMetrics(SM_CXFULLSCREEN);
  *height = GetSystemMetrics(SM_CYFULLSCREEN);
}

bool PlatformInstallMouseHook() {
  // Windows calls this hook on the installing thread, which must therefore keep pumping messages.
  g_mouseHook = SetWindowsHookExA(WH_MOUSE_LL, MouseHookProc, GetPluginModule(), 0);
  return g_mouseHook != nullptr;
}

void PlatformRemoveMouseHook() {
  if (g_mouseHook) UnhookWindowsHookEx(g_mouseHook);
  // Clearing the handle makes a second removal harmless.
  g_mouseHook = nullptr;
}

}  // namespace qv
