// Waiting for windows as a test must on a loaded machine: for a condition, with a deadline long
// enough for any load (qvtest::kWaitDeadline), never for a fixed time. A window that came is
// acted on at once; only a window that never comes costs the whole deadline.
#pragma once
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>

#include "support/TestSupport.h"

namespace qvtest {

// Handles this thread's messages (timers, posted notifications) while waiting for condition.
template <class Condition>
bool PumpUntil(Condition condition, std::chrono::milliseconds deadline = kWaitDeadline) {
  return WaitUntil(condition, deadline, [] {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
  });
}

// A visible dialog-class window ("#32770": dialogs, message boxes, file dialogs) of a process
// (0: this one), other than except; with a caption, only one with exactly that caption.
inline HWND FindDialogOf(DWORD process = 0, const char* caption = nullptr, HWND except = nullptr) {
  struct Search {
    DWORD process;
    const char* caption;
    HWND except;
    HWND found;
  } s{process ? process : GetCurrentProcessId(), caption, except, nullptr};
  EnumWindows(
      [](HWND w, LPARAM data) -> BOOL {
        Search* s = reinterpret_cast<Search*>(data);
        DWORD owner = 0;
        GetWindowThreadProcessId(w, &owner);
        char kind[16] = "", text[256] = "";
        GetClassNameA(w, kind, sizeof kind);
        if (w == s->except || owner != s->process || std::strcmp(kind, "#32770") != 0 || !IsWindowVisible(w))
          return TRUE;
        if (s->caption) {
          GetWindowTextA(w, text, sizeof text);
          if (std::strcmp(text, s->caption) != 0) return TRUE;
        }
        s->found = w;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&s));
  return s.found;
}

// Waits for find() to give a window; null when none came before the deadline or stop() held.
template <class Find, class Stop>
HWND WaitForWindow(Find find, Stop stop, std::chrono::milliseconds deadline = kWaitDeadline) {
  HWND found = nullptr;
  WaitUntil([&] { return (found = find()) != nullptr || stop(); }, deadline);
  return found;
}
template <class Find>
HWND WaitForWindow(Find find, std::chrono::milliseconds deadline = kWaitDeadline) {
  return WaitForWindow(find, [] { return false; }, deadline);
}

// Waits until the window's thread has handled everything sent before and is back in its message
// loop (so a dialog that shows has finished setting itself up): a round trip through the loop.
inline bool WaitReady(HWND window, std::chrono::milliseconds deadline = kWaitDeadline) {
  DWORD_PTR result = 0;
  return SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, UINT(deadline.count()), &result) != 0;
}

// Waits until the window is shown (created and visible).
inline bool WaitShown(HWND window, std::chrono::milliseconds deadline = kWaitDeadline) {
  return WaitUntil([&] { return IsWindow(window) && IsWindowVisible(window); }, deadline);
}

// Waits until the window is destroyed, or hidden when hiddenWillDo.
inline bool WaitGone(HWND window, bool hiddenWillDo = false, std::chrono::milliseconds deadline = kWaitDeadline) {
  return WaitUntil([&] { return !IsWindow(window) || (hiddenWillDo && !IsWindowVisible(window)); }, deadline);
}

// From a second thread, as a user would: waits for this process's next dialog (other than
// except), lets it finish setting itself up, types a file name into a file dialog's name box (of
// either style) when typed is given and presses the button. Null when none came before stop
// held or the deadline passed; else the dialog answered.
inline HWND AnswerDialog(const std::string& typed, int button, const std::atomic<bool>& stop, HWND except = nullptr,
                         std::chrono::milliseconds deadline = kWaitDeadline) {
  HWND dialog = WaitForWindow([&] { return FindDialogOf(0, nullptr, except); }, [&] { return stop.load(); }, deadline);
  if (!dialog || !WaitReady(dialog)) return nullptr;
  if (!typed.empty()) {
    SetDlgItemTextA(dialog, 1148, typed.c_str());  // cmb13
    SetDlgItemTextA(dialog, 1152, typed.c_str());  // edt1
  }
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
  return dialog;
}

}  // namespace qvtest
