// The modal windows of a thread, as the test hosts and the window tests meet them: dialogs,
// message boxes and file dialogs (class "#32770") and pop-up menus ("#32768"). A host acts inside
// a plug-in's modal loop the way a real one does: a timer of the thread fires in every modal loop
// the thread runs, so a watch set before a click runs its actions from inside the loop that the
// click started (while the plug-in's dialog is up), then lets the loop go on. Windows only; UI
// thread only.
#pragma once
#include <windows.h>

#include <cstring>
#include <deque>
#include <functional>
#include <string>

namespace qvtest {

enum class ModalKind { kNone, kDialog, kMenu };

inline ModalKind KindOfWindow(HWND window) {
  char name[16] = {};
  if (!window || !GetClassNameA(window, name, sizeof name)) return ModalKind::kNone;
  if (std::strcmp(name, "#32770") == 0) return ModalKind::kDialog;
  if (std::strcmp(name, "#32768") == 0) return ModalKind::kMenu;
  return ModalKind::kNone;
}

// The topmost visible modal window of the thread (null when none is up).
inline HWND FindModalWindow(DWORD thread = GetCurrentThreadId()) {
  HWND found = nullptr;
  EnumThreadWindows(
      thread,
      [](HWND w, LPARAM out) -> BOOL {
        if (!IsWindowVisible(w) || KindOfWindow(w) == ModalKind::kNone) return TRUE;
        *reinterpret_cast<HWND*>(out) = w;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

inline bool IsUp(HWND window) { return window && IsWindow(window) && IsWindowVisible(window); }

inline std::string WindowCaption(HWND window) {
  char text[256] = {};
  if (window) GetWindowTextA(window, text, sizeof text);
  return text;
}

// What is up, for a log line: "none", "menu" or "dialog \"<caption>\"".
inline std::string DescribeModal(HWND window) {
  switch (KindOfWindow(IsUp(window) ? window : nullptr)) {
    case ModalKind::kDialog: return "dialog \"" + WindowCaption(window) + "\"";
    case ModalKind::kMenu: return "menu";
    case ModalKind::kNone: break;
  }
  return "none";
}

// A file dialog's name box, of either style (a drop-down list with an edit, or an edit).
inline bool TypeFileName(HWND dialog, const std::string& name) {
  for (int id : {0x47C /* cmb13 */, 0x480 /* edt1 */}) {
    HWND box = GetDlgItem(dialog, id);
    if (box && SetWindowTextA(box, name.c_str())) return true;
  }
  return false;
}

// Presses a dialog's button as the button reports it (IDCANCEL: Cancel, or Escape); a menu is
// left without a choice. False when the window is no longer up.
inline bool PressModal(HWND window, int id) {
  if (!IsUp(window)) return false;
  if (KindOfWindow(window) == ModalKind::kMenu) {
    EndMenu();
    return true;
  }
  SendMessageA(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(window, id)));
  return true;
}

// Runs each action once from inside a modal loop of this thread: the first when a modal window is
// up, each next one when a modal window other than the one before it is up. What an action leaves
// up when the watch has no more actions is counted (leftUp) and ended, so a loop never waits for a
// user. One watch at a time.
class ModalWatch {
 public:
  using Action = std::function<void(HWND window)>;

  ModalWatch() { current() = this; }
  ~ModalWatch() {
    Stop();
    if (current() == this) current() = nullptr;
  }
  ModalWatch(const ModalWatch&) = delete;
  ModalWatch& operator=(const ModalWatch&) = delete;

  // Queues an action and starts watching.
  void Then(Action action) {
    actions_.push_back(std::move(action));
    if (!timer_) timer_ = SetTimer(nullptr, 0, 20, &ModalWatch::Tick);
  }
  void Stop() {
    if (timer_) KillTimer(nullptr, timer_);
    timer_ = 0;
  }

  int ran = 0;     // actions run
  int leftUp = 0;  // modal windows still up after the last action, ended by the watch
  std::string lastSeen;  // what the last action found up

 private:
  static ModalWatch*& current() {
    static ModalWatch* watch = nullptr;
    return watch;
  }
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    ModalWatch* w = current();
    if (!w || w->running_ || w->actions_.empty()) return;
    HWND window = FindModalWindow();
    if (!window || window == w->previous_) return;
    w->running_ = true;
    Action action = std::move(w->actions_.front());
    w->actions_.pop_front();
    w->lastSeen = DescribeModal(window);
    w->previous_ = window;
    action(window);
    ++w->ran;
    if (w->actions_.empty()) {
      w->Stop();
      // Nothing more to do: what is still up would wait for a user.
      for (HWND left = FindModalWindow(); left; left = FindModalWindow()) {
        ++w->leftUp;
        if (KindOfWindow(left) == ModalKind::kMenu) {
          EndMenu();
          break;  // the menu goes when its loop runs again
        }
        PressModal(left, IDCANCEL);
        if (IsUp(left)) {
          EndDialog(left, IDCANCEL);
          break;
        }
      }
    }
    w->running_ = false;
  }

  std::deque<Action> actions_;
  UINT_PTR timer_ = 0;
  HWND previous_ = nullptr;
  bool running_ = false;
};

}  // namespace qvtest
