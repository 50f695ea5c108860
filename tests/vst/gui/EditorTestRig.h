// The editor in one test process under wine and a virtual display: an instance made through the
// library's entry and driven by our test host, the editor opened in a visible window of the test,
// and every outside influence behind a seam: the kit's clock, the mouse the controls poll, the
// pop-up menus, the message boxes, the dialogs and the browser. Tests post mouse messages to the
// frame's window, advance the clock and call idle as a host would, and read back control values,
// parameter words and the opcodes the host heard.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../../engine/params/SharedStateTestSupport.h"
#include "params/ParameterStore.h"
#include "params/ParameterTable.h"
#include "params/win/MenuHelpers.h"
#include "platform/vstgui/VstGui.h"
#include "support/TestSupport.h"
#include "support/win/ScreenPictures.h"
#include "synth/SharedEngineState.h"
#include "synth/SynthEngine.h"
#include "tools/vsthost/VstHost.h"
#include "vst/ControlTable.h"
#include "vst/QuillarventEffect.h"
#include "vst/VstEntry.h"
#include "vst/win/QuillarventEffectEditor.h"
#include "vst/win/QuillarventEffectFrame.h"

namespace qvtest {

constexpr int32_t kOscVolume = 126;  // "Osc 1: Volume": two knobs
constexpr int32_t kArpSteps = 934;   // "Arpeggiator: Number Of Steps", 16 items: its lamps light up to it

// The frame drawn off-screen.
inline Pixels DrawOffScreen(vstgui::CFrame* frame) {
  return Grab(frame->getViewSize().width(), frame->getViewSize().height(), [frame](HDC dc) { frame->drawToDC(dc); });
}

// ---- the seams, process-wide ----

struct MouseState {
  int32_t x, y;     // frame coordinates
  int32_t buttons;  // vstgui::CButton bits
};

// What the controls see when they poll the mouse: the states in turn, the last one held.
struct MouseScript {
  std::deque<MouseState> states;
  MouseState current{0, 0, 0};
  int32_t polls = 0;
  std::function<void()> onPoll;  // runs at each poll, before the state is handed out
};

inline MouseScript& Mouse() {
  static MouseScript script;
  return script;
}

inline void ScriptedMouse(HWND, vstgui::CPoint& client, int32_t& buttons) {
  MouseScript& m = Mouse();
  ++m.polls;
  if (m.onPoll) m.onPoll();
  if (!m.states.empty()) {
    m.current = m.states.front();
    m.states.pop_front();
  }
  client = vstgui::CPoint(m.current.x, m.current.y);
  buttons = m.current.buttons;
}

inline uint32_t& Clock() {
  static uint32_t now = 1000;
  return now;
}
inline uint32_t ScriptedClock() { return Clock(); }

// A menu as the tracker saw it.
struct MenuItem {
  std::string text;
  UINT id;
  bool checked, grayed;
};
struct MenuScript {
  std::vector<MenuItem> items;  // of the last menu shown
  int answer = 0;               // the id chosen
  int shown = 0;
  POINT at{0, 0};
};
inline MenuScript& Menus() {
  static MenuScript script;
  return script;
}
inline int ScriptedMenu(HMENU menu, HWND, int x, int y) {
  MenuScript& m = Menus();
  m.items.clear();
  ++m.shown;
  m.at = POINT{x, y};
  const int n = GetMenuItemCount(menu);
  for (int i = 0; i < n; ++i) {
    char text[256] = {};
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STRING | MIIM_ID | MIIM_STATE;
    info.dwTypeData = text;
    info.cch = sizeof text;
    GetMenuItemInfoA(menu, UINT(i), TRUE, &info);
    m.items.push_back(MenuItem{text, info.wID, (info.fState & MFS_CHECKED) != 0, (info.fState & MFS_GRAYED) != 0});
  }
  return m.answer;
}

struct MessageBoxCall {
  HWND owner;
  std::string caption, text;
};
inline std::vector<MessageBoxCall>& MessageBoxes() {
  static std::vector<MessageBoxCall> calls;
  return calls;
}
inline int RecordMessageBox(HWND owner, const char* caption, const char* text) {
  MessageBoxes().push_back(MessageBoxCall{owner, caption ? caption : "", text ? text : ""});
  return IDOK;
}

// The dialogs and the browser as the editor started them: one line each.
inline std::vector<std::string>& Launched() {
  static std::vector<std::string> calls;
  return calls;
}
inline qv::ChunkDataParser*& LastParser() {
  static qv::ChunkDataParser* parser = nullptr;
  return parser;
}
inline const qv::EditorLaunchers& RecordingLaunchers() {
  static const qv::EditorLaunchers launchers = {
      [](qv::CDialogEngine*) -> INT_PTR {
        Launched().push_back("preset info");
        return 0;
      },
      [](qv::CDialogEngine*, qv::ChunkDataParser* p) -> INT_PTR {
        LastParser() = p;
        Launched().push_back("tuning");
        return 0;
      },
      [](qv::CDialogEngine*) -> INT_PTR {
        Launched().push_back("easy parameters");
        return 0;
      },
      [](qv::CDialogEngine*, qv::ChunkDataParser* p, int32_t parameterPlusOne) -> INT_PTR {
        LastParser() = p;
        Launched().push_back("midi links " + std::to_string(parameterPlusOne));
        return 0;
      },
      []() -> INT_PTR {
        Launched().push_back("about");
        return 0;
      },
      [](const char* address) {
        Launched().push_back(std::string("browser ") + address);
        return true;
      }};
  return launchers;
}

// ---- the fixture ----

// The picture library of the build, loaded once for the test program.
inline HMODULE PictureLibrary() {
  static HMODULE module = LoadLibraryA((ProgramFolder() + "\\QuillarventResources.dll").c_str());
  return module;
}

inline LRESULT CALLBACK TestParentProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

// A visible top-level window for the editor to open in.
inline HWND MakeParentWindow() {
  static bool registered = false;
  if (!registered) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = TestParentProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "QuillarventEditorTestParent";
    RegisterClassA(&wc);
    registered = true;
  }
  HWND w = CreateWindowExA(0, "QuillarventEditorTestParent", "Quillarvent editor test", WS_POPUP | WS_VISIBLE, 0, 0,
                           760, 584, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  return w;
}

// Runs the window messages waiting for this thread.
inline void Pump() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

class EditorTest : public ::testing::Test {
 protected:
  EditorTest() : root_("editor") {
    qv::ReleaseSharedEngine();
    vstgui::SetPictureModule(PictureLibrary());
    vstgui::SetTickSource(&ScriptedClock);
    vstgui::SetMousePoller(&ScriptedMouse);
    vstgui::SetMenuTracker(&ScriptedMenu);
    qv::SetPopupMenuTracker(&ScriptedMenu);  // the right-click menu
    qv::SetMessageBoxHandler(&RecordMessageBox);
    qv::CQuillarventEffectEditor::SetLaunchers(&RecordingLaunchers());
    qv::CQuillarventEffectEditor::ResetBufferWarning();
    Clock() = 1000;
    Mouse() = MouseScript();
    Menus() = MenuScript();
    MessageBoxes().clear();
    Launched().clear();
  }
  ~EditorTest() override {
    CloseAll();
    hosts_.clear();
    for (HWND w : parents_) DestroyWindow(w);
    qv::ReleaseSharedEngine();
    qv::SetMessageBoxHandler(nullptr);
    qv::CQuillarventEffectEditor::SetLaunchers(nullptr);
    vstgui::SetMousePoller(nullptr);
    vstgui::SetTickSource(nullptr);
    vstgui::SetMenuTracker(nullptr);
    qv::SetPopupMenuTracker(nullptr);
  }

  // A started instance (rate, block, resume) through the library's entry.
  qvhost::CVstHost& NewHost(int32_t block = 512) {
    hosts_.emplace_back(new qvhost::CVstHost);
    qvhost::CVstHost& h = *hosts_.back();
    EXPECT_TRUE(h.Create(&VSTPluginMain));
    h.Start(44100.0f, block);
    return h;
  }
  static qv::CQuillarventEffect* EffectOf(qvhost::CVstHost& h) {
    return static_cast<qv::CQuillarventEffect*>(static_cast<vst2::AudioEffect*>(h.Effect()->object));
  }
  static qv::CQuillarventEffectEditor* EditorOf(qvhost::CVstHost& h) {
    return static_cast<qv::CQuillarventEffectEditor*>(EffectOf(h)->getEditor());
  }
  // Opens the editor of an instance in a window of its own and lets it paint once.
  qv::CQuillarventEffectEditor* Open(qvhost::CVstHost& h) {
    HWND parent = MakeParentWindow();
    parents_.push_back(parent);
    EXPECT_EQ(h.Dispatch(vst2::effEditOpen, 0, 0, parent), 1);
    Pump();
    UpdateWindow(parent);
    Pump();
    return EditorOf(h);
  }
  // An instance with its editor open: the usual start.
  void OpenEditor() {
    host_ = &NewHost();
    editor_ = Open(*host_);
    frame_ = editor_->GetEffectFrame();
    ASSERT_NE(frame_, nullptr);
  }
  void CloseAll() {
    for (auto& h : hosts_)
      if (h->Effect()) h->Dispatch(vst2::effEditClose);
  }

  // ---- acting as the host and the user ----
  // The host's idle: the clock moves on first.
  void Idle(uint32_t milliseconds = 50) {
    Clock() += milliseconds;
    host_->Dispatch(vst2::effEditIdle);
  }
  // The mouse rests at a point (frame coordinates), no button held.
  void MoveTo(int32_t x, int32_t y) {
    Mouse().states.clear();
    Mouse().current = MouseState{x, y, 0};
  }
  // A press at (x, y): the button message goes to the frame's window; the control then polls the
  // mouse: `held` polls with the button down, then released.
  void Press(int32_t x, int32_t y, int32_t held = 0, UINT message = WM_LBUTTONDOWN, WPARAM keys = MK_LBUTTON,
             int32_t button = vstgui::kLButton) {
    Mouse().states.clear();
    for (int32_t i = 0; i < held; ++i) Mouse().states.push_back(MouseState{x, y, button});
    Mouse().states.push_back(MouseState{x, y, 0});
    Mouse().current = MouseState{x, y, button};
    PostMessageA(editor_->GetWindow(), message, keys, MAKELPARAM(x, y));
    Pump();
  }
  // A drag from one point to another in `steps` polls, then the release.
  void Drag(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t steps = 4) {
    Mouse().states.clear();
    for (int32_t i = 1; i <= steps; ++i)
      Mouse().states.push_back(MouseState{x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps, vstgui::kLButton});
    Mouse().states.push_back(MouseState{x1, y1, 0});
    Mouse().current = MouseState{x0, y0, vstgui::kLButton};
    PostMessageA(editor_->GetWindow(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x0, y0));
    Pump();
  }
  // The centre of a control in frame coordinates.
  static POINT CentreOf(vstgui::CControl* c) {
    const vstgui::CRect r = c->getFrameRect();
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  qv::CComplexMidiSynthPreset* Store() { return EffectOf(*host_)->GetEngine()->GetPreset(); }
  int32_t Word(int32_t index) { return Store()->GetParameterWord(index); }
  // The only (or i-th) control of a tag.
  vstgui::CControl* ControlOf(int32_t tag, int32_t i = 0) {
    vstgui::CControl* c = editor_->GetControl(tag, i);
    EXPECT_NE(c, nullptr) << "no control " << i << " of tag " << tag;
    return c;
  }
  // Shows a page of the tab view.
  void ShowPage(int32_t page) {
    editor_->GetTabView()->selectTab(page);
    Idle();
  }

  ScopedFolderRoot root_;
  std::vector<std::unique_ptr<qvhost::CVstHost>> hosts_;
  std::vector<HWND> parents_;
  qvhost::CVstHost* host_ = nullptr;
  qv::CQuillarventEffectEditor* editor_ = nullptr;
  qv::CQuillarventEffectFrame* frame_ = nullptr;
};

}  // namespace qvtest
