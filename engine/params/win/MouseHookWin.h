// The Win32 low-level mouse hook procedure (WH_MOUSE_LL). Tests call it with crafted input.
#pragma once
#include <windows.h>

namespace qv {

// For code >= 0 handles the message (params/MouseHook.h); always passes it on and returns
// the next hook's result.
LRESULT CALLBACK MouseHookProc(int code, WPARAM message, LPARAM data);

}  // namespace qv
