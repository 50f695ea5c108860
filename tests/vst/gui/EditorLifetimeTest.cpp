// Hosts that close things in odd orders: the window or the whole instance goes while one of the
// editor's dialogs is up (the dialogs have no owner window, so the host's windows stay usable),
// and a second open without a close. The dialogs are the real ones, driven inside their modal
// loop. The freed-memory fill of the heap (WINEDEBUG=warn+heap, see the vst_gui_lifetimes test)
// turns any later touch of a freed window, frame or engine into a crash.
#include "EditorTestRig.h"

#include <cstdio>
#include <functional>
#include <ostream>

#include "params/win/DialogIds.h"
#include "params/win/ModalDlg.h"
#include "support/win/DialogDriver.h"

using namespace qvtest;
using vstgui::CControl;

namespace {

constexpr int32_t kFirstTuningWord = 803;  // "Microtune: Note 0"

// A touch of freed memory ends the test program at once, saying so, rather than waiting for a
// debugger.
LONG WINAPI ReportAndEnd(EXCEPTION_POINTERS* e) {
  std::fprintf(stderr, "exception %08lx at %p: the test program ends\n", (unsigned long)e->ExceptionRecord->ExceptionCode,
               e->ExceptionRecord->ExceptionAddress);
  std::fflush(stderr);
  TerminateProcess(GetCurrentProcess(), 3);
  return EXCEPTION_EXECUTE_HANDLER;
}

struct DialogCase {
  const char* name;  // the test's name
  int32_t tag;       // the button that opens it
  // What the user does in the dialog before the host acts (may be empty).
  std::function<void(HWND dialog)> edit;
};

class EditorLifetime : public EditorTest {
 protected:
  EditorLifetime() : previousFilter_(SetUnhandledExceptionFilter(&ReportAndEnd)) {
    qv::CQuillarventEffectEditor::SetLaunchers(nullptr);  // the real dialogs
  }
  ~EditorLifetime() override { SetUnhandledExceptionFilter(previousFilter_); }

  // A point of the button inside the visible part of its page, with that page shown.
  POINT ShowButton(int32_t tag) {
    CControl* c = ControlOf(tag);
    for (int32_t i = 0; i < 9; ++i)
      if (editor_->GetPage(i) && editor_->GetPage(i)->isChild(c)) ShowPage(i);
    const vstgui::CRect r = c->getFrameRect();
    return POINT{r.left + 4, (r.top + r.bottom) / 2};
  }

  // Clicks the button; once its dialog shows, `act` runs inside the dialog's modal loop.
  void ClickAndAct(int32_t tag, const std::function<void(HWND)>& act) {
    const POINT at = ShowButton(tag);
    driver_.RunLauncher(
        [&]() -> INT_PTR {
          Press(at.x, at.y);
          return 0;
        },
        act);
  }

  std::vector<int16_t> TuningWords() {
    std::vector<int16_t> w;
    for (int k = 0; k < 128; ++k) w.push_back(int16_t(Word(kFirstTuningWord + k)));
    return w;
  }

  LPTOP_LEVEL_EXCEPTION_FILTER previousFilter_;
  DialogDriver driver_;
};

const DialogCase kDialogs[] = {
    {"PresetInfo", 1042, [](HWND d) { Type(d, IDC_INFO_AUTHOR, "Typed, not kept"); }},
    {"Tuning", 1043, [](HWND d) { Click(d, IDC_TUNING_QUICK_FIRST); }},  // -55 cents on C5
    {"MidiLinks", 1044, nullptr},
    {"Easy", 1045, nullptr},
    {"About", 1046, nullptr},
};

void PrintTo(const DialogCase& c, std::ostream* out) { *out << c.name; }

class EditorLifetimeOfDialog : public EditorLifetime, public ::testing::WithParamInterface<DialogCase> {};

// The window closes while a dialog is up, then the user presses Cancel: the dialog ended as
// Cancel when the window went (what it changed is put back), the frame and its window are gone
// once the click that opened the dialog is done, and the instance goes on (its window opens
// again and the dialog with it).
TEST_P(EditorLifetimeOfDialog, ClosingTheWindowEndsItAsCancel) {
  const DialogCase& c = GetParam();
  OpenEditor();
  const std::vector<int16_t> tuning = TuningWords();
  const std::string author = Store()->GetAuthor();
  HWND frameWindow = editor_->GetWindow();
  qv::CSynthEngine* engine = EffectOf(*host_)->GetEngine();
  bool linksFlagWhileOpen = false;
  ClickAndAct(c.tag, [&](HWND dialog) {
    if (c.edit) c.edit(dialog);
    linksFlagWhileOpen = engine->IsLinksDialogOpen();
    host_->Dispatch(vst2::effEditClose);
    // Ended with the window, as Cancel: hidden, and what it changed put back.
    EXPECT_FALSE(IsWindow(frameWindow));
    EXPECT_FALSE(IsWindowVisible(dialog));
    EXPECT_EQ(TuningWords(), tuning);
    Command(dialog, IDCANCEL, BN_CLICKED);  // Cancel, or Escape
  });
  EXPECT_TRUE(driver_.scriptRan);
  EXPECT_FALSE(driver_.leftOpen) << "the dialog outlived its window";
  EXPECT_FALSE(editor_->IsOpen());
  EXPECT_EQ(TuningWords(), tuning);
  EXPECT_EQ(std::string(Store()->GetAuthor()), author);
  EXPECT_EQ(linksFlagWhileOpen, c.tag == 1044);
  EXPECT_FALSE(engine->IsLinksDialogOpen());
  // The instance is whole: its window opens again and so does the dialog.
  const int opened = driver_.opened;
  editor_ = Open(*host_);
  frame_ = editor_->GetEffectFrame();
  ClickAndAct(c.tag, [](HWND dialog) { Command(dialog, IDCANCEL, BN_CLICKED); });
  EXPECT_EQ(driver_.opened, opened + 1);
  EXPECT_FALSE(driver_.leftOpen);
  host_->Dispatch(vst2::effEditClose);
}

// The instance is deleted while a dialog is up, then the user presses Cancel: the dialog ended
// (as Cancel) before the engine went, and nothing of the instance is touched afterwards.
TEST_P(EditorLifetimeOfDialog, DeletingTheInstanceEndsItFirst) {
  const DialogCase& c = GetParam();
  OpenEditor();
  HWND frameWindow = editor_->GetWindow();
  const int32_t editors = qv::CQuillarventEffectEditor::GetLiveEditorCount();
  ClickAndAct(c.tag, [&](HWND dialog) {
    if (c.edit) c.edit(dialog);
    host_->Close();
    EXPECT_FALSE(IsWindowVisible(dialog)) << "still up after its instance went";
    Command(dialog, IDCANCEL, BN_CLICKED);  // Cancel, or Escape
  });
  EXPECT_TRUE(driver_.scriptRan);
  EXPECT_FALSE(driver_.leftOpen) << "the dialog outlived its instance";
  EXPECT_FALSE(IsWindow(frameWindow));
  EXPECT_EQ(qv::CQuillarventEffectEditor::GetLiveEditorCount(), editors - 1);
  Pump();
}

INSTANTIATE_TEST_SUITE_P(Dialogs, EditorLifetimeOfDialog, ::testing::ValuesIn(kDialogs),
                         [](const ::testing::TestParamInfo<DialogCase>& info) { return std::string(info.param.name); });

// A second open without a close: one window, the new one. A click on the first one, after the
// instance is gone, reaches nothing.
TEST_F(EditorLifetime, ASecondOpenReplacesTheFirstWindow) {
  constexpr int32_t kUnison = 8;  // an on/off button on the frame
  host_ = &NewHost();
  editor_ = Open(*host_);
  HWND first = editor_->GetWindow();
  ASSERT_TRUE(IsWindow(first));
  const POINT u = CentreOf(ControlOf(kUnison));
  editor_ = Open(*host_);
  HWND second = editor_->GetWindow();
  EXPECT_NE(second, first);
  EXPECT_FALSE(IsWindow(first));
  EXPECT_TRUE(IsWindow(second));
  // The new window works.
  ASSERT_EQ(Word(kUnison), 0);
  Press(u.x, u.y);
  EXPECT_EQ(Word(kUnison), 128);
  host_->Close();
  EXPECT_FALSE(IsWindow(second));
  Mouse().states.clear();
  Mouse().current = MouseState{u.x, u.y, 0};
  PostMessageA(first, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(u.x, u.y));
  Pump();
}

}  // namespace
