// Runs one of the standalone's modal dialogs on the test's thread while a script acts on it from
// a second thread, as a user would: the script posts or sends messages to the controls, reads
// them back and answers the message boxes the dialog shows. Assertions stay on the test's thread:
// scripts only record what they saw.
#pragma once
#include <windows.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "support/win/WindowWaits.h"

namespace qvtest {

struct ModalUi {
  DWORD thread;  // the dialog's thread
  HWND dialog;
};

struct BoxSeen {
  std::string caption, text;
  bool operator==(const BoxSeen& o) const { return caption == o.caption && text == o.text; }
};
inline std::ostream& operator<<(std::ostream& os, const BoxSeen& b) {
  return os << "{\"" << b.caption << "\", \"" << b.text << "\"}";
}

namespace detail {
struct Search {
  const char* caption;  // null: any message box other than except
  HWND except;
  HWND found;
};
inline BOOL CALLBACK FindTopWindow(HWND window, LPARAM context) {
  Search* s = reinterpret_cast<Search*>(context);
  if (window == s->except || !IsWindowVisible(window)) return TRUE;
  char text[256] = "", kind[64] = "";
  GetWindowTextA(window, text, sizeof text);
  GetClassNameA(window, kind, sizeof kind);
  if (s->caption ? std::string(text) == s->caption : std::string(kind) == "#32770") {
    s->found = window;
    return FALSE;
  }
  return TRUE;
}
inline BOOL CALLBACK ReadStaticText(HWND child, LPARAM context) {
  char kind[64] = "", text[1024] = "";
  GetClassNameA(child, kind, sizeof kind);
  GetWindowTextA(child, text, sizeof text);
  std::string* out = reinterpret_cast<std::string*>(context);
  if (CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, kind, -1, "Static", -1) == CSTR_EQUAL && text[0] &&
      out->empty())
    *out = text;
  return TRUE;
}
inline HWND WaitForWindow(DWORD thread, const char* caption, HWND except, const std::atomic<bool>* stop,
                          std::chrono::milliseconds deadline) {
  return qvtest::WaitForWindow(
      [&]() -> HWND {
        Search s{caption, except, nullptr};
        EnumThreadWindows(thread, &FindTopWindow, reinterpret_cast<LPARAM>(&s));
        return s.found;
      },
      [&] { return stop && stop->load(); }, deadline);
}
}  // namespace detail

// From a script: waits for a message box of the dialog's thread, reads it and presses its OK.
// An empty record when none came within the time.
inline BoxSeen AnswerBox(const ModalUi& ui, std::chrono::milliseconds deadline = kWaitDeadline) {
  HWND box = detail::WaitForWindow(ui.thread, nullptr, ui.dialog, nullptr, deadline);
  BoxSeen seen;
  if (!box || !WaitReady(box, deadline)) return seen;
  char caption[256] = "";
  GetWindowTextA(box, caption, sizeof caption);
  seen.caption = caption;
  EnumChildWindows(box, &detail::ReadStaticText, reinterpret_cast<LPARAM>(&seen.text));
  PostMessageA(box, WM_COMMAND, IDOK, 0);
  // Gone before the script goes on, so that the next box is a new one.
  WaitGone(box, false, deadline);
  return seen;
}

// Presses a button as a click would report it, without waiting for what the click does (it
// may show a box that the script must answer).
inline void PostClick(const ModalUi& ui, int id) {
  PostMessageA(ui.dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(ui.dialog, id)));
}

// Waits until the dialog's window is gone (the script ended it).
inline bool WaitClosed(const ModalUi& ui, std::chrono::milliseconds deadline = kWaitDeadline) {
  return WaitGone(ui.dialog, false, deadline);
}

struct ModalRun {
  INT_PTR result = -2;
  bool shown = false;     // the dialog's window appeared and the script ran
  bool leftOpen = false;  // the script did not end the dialog; it was closed for it
};

// Runs run() (which shows the dialog captioned caption modally) on this thread; script runs on
// a second thread once the dialog is visible.
inline ModalRun RunModal(const char* caption, const std::function<INT_PTR()>& run,
                         const std::function<void(const ModalUi&)>& script) {
  ModalRun r;
  const DWORD thread = GetCurrentThreadId();
  std::atomic<bool> returned{false};
  std::thread helper([&] {
    HWND dialog = detail::WaitForWindow(thread, caption, nullptr, &returned, kWaitDeadline);
    if (!dialog || !WaitReady(dialog)) return;
    r.shown = true;
    ModalUi ui{thread, dialog};
    script(ui);
    if (!WaitClosed(ui)) {
      r.leftOpen = true;
      PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    }
  });
  r.result = run();
  returned.store(true);
  helper.join();
  return r;
}

}  // namespace qvtest
