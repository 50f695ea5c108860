// Hosts that close the RTAS window or delete the process while one of its dialogs is up: the
// real dialogs (a key's dialog, the About dialog of a click, a right-click command's file
// dialog), with the host acting inside their modal loop as a host's timer would. Each dialog ends
// as Cancel when its window or process goes; nothing of a deleted process is touched afterwards.
// These need the display: the rtas_dialog_lifetimes test runs them with it and with wine's
// freed-memory fill (a touch of anything freed then crashes the program).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "../RtasTestRig.h"
#include "params/ContextMenu.h"
#include "params/win/DialogIds.h"
#include "params/win/FileDialogs.h"
#include "params/win/MenuHelpers.h"
#include "params/win/ModalDlg.h"
#include "pll/PlugInTypes.h"
#include "rtas/RtasDialogs.h"
#include "support/win/ModalWindows.h"

using namespace qv;
using qvtest::RtasRig;

namespace {

constexpr int32_t kFirstTuningWord = 803;  // "Microtune: Note 0"

LONG WINAPI ReportAndEnd(EXCEPTION_POINTERS* e) {
  std::fprintf(stderr, "exception %08lx at %p: the test program ends\n", (unsigned long)e->ExceptionRecord->ExceptionCode,
               e->ExceptionRecord->ExceptionAddress);
  std::fflush(stderr);
  TerminateProcess(GetCurrentProcess(), 3);
  return EXCEPTION_EXECUTE_HANDLER;
}

bool HasDisplay() { return GetEnvironmentVariableA("DISPLAY", nullptr, 0) > 0; }

// The product's dialogs, but the right-click menu answers Save > Preset.
struct SavingMenu : CRtasDialogs {
  int32_t TrackContextMenu(void*, int32_t, int32_t, const ContextMenuState&, char* path, int32_t) override {
    path[0] = 0;
    return kMenuSavePreset;
  }
};

enum class HostAct { kCloseWindow, kDestroyProcess };
enum class Opener { kTuningKey, kAboutClick, kSaveCommand };

struct Case {
  const char* name;
  Opener opener;
  HostAct act;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class RtasDialogLifetime : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    if (!HasDisplay()) GTEST_SKIP() << "no display (the rtas_dialog_lifetimes test has one)";
    previousFilter_ = SetUnhandledExceptionFilter(&ReportAndEnd);
    SetDialogOpenedHook(nullptr, nullptr);
    SetFileDialogHandler(nullptr);
    SetMessageBoxHandler(nullptr);
    RtasRig::PrepareWindows();
    p_ = rig_.SetUp();
    ASSERT_NE(p_, nullptr);
    rig_.OpenWindow(p_);
    rig_.Idle(p_);
  }
  void TearDown() override {
    SetRtasDialogs(nullptr);
    if (previousFilter_) SetUnhandledExceptionFilter(previousFilter_);
  }

  std::vector<int16_t> TuningWords() {
    std::vector<int16_t> w;
    for (int k = 0; k < 128; ++k) w.push_back(int16_t(rig_.Word(p_, kFirstTuningWord + k)));
    return w;
  }

  void Open(Opener opener) {
    switch (opener) {
      case Opener::kTuningKey: {
        QvEventArgs a{};
        a.event.what = kKeyDownEvent;
        a.event.message = int32_t(0x1400) | uint8_t('t');
        a.event.modifiers = kKeyCommandModifier;
        ASSERT_EQ(rig_.host.Call(kQvOpKeyEvent, p_, &a), kQvOk);
        break;
      }
      case Opener::kAboutClick: rig_.Click(p_, 20, 100, 0); break;  // page 0's About area
      case Opener::kSaveCommand:
        SetRtasDialogs(&savingMenu_);
        rig_.Click(p_, 20, 300, kSecondaryClickModifier);  // page 0's section row
        break;
    }
  }

  LPTOP_LEVEL_EXCEPTION_FILTER previousFilter_ = nullptr;
  RtasRig rig_;
  void* p_ = nullptr;
  SavingMenu savingMenu_;
};

// The user changes what the dialog edits (a quick tuning button) or types a file name, the host
// acts, and the user then answers what is still up (OK, Save): the dialog ended with the window
// or process, as Cancel.
TEST_P(RtasDialogLifetime, TheDialogEndsAsCancelWithItsWindowOrProcess) {
  const Case& c = GetParam();
  const std::vector<int16_t> tuning = TuningWords();
  const std::string saved = rig_.root().root() + "\\Outlived.tfx";
  bool upAfterHost = true;
  qvtest::ModalWatch watch;
  watch.Then([&](HWND dialog) {
    if (c.opener == Opener::kTuningKey) SendMessageA(GetDlgItem(dialog, IDC_TUNING_QUICK_FIRST), BM_CLICK, 0, 0);
    if (c.act == HostAct::kCloseWindow) rig_.host.Call(kQvOpCloseWindow, p_, nullptr);
    else rig_.host.DestroyProcess(p_);
    upAfterHost = qvtest::IsUp(dialog);
    if (!upAfterHost) return;
    if (c.opener == Opener::kSaveCommand) qvtest::TypeFileName(dialog, saved);
    qvtest::PressModal(dialog, IDOK);
  });
  Open(c.opener);
  EXPECT_EQ(watch.ran, 1) << watch.lastSeen;
  EXPECT_FALSE(upAfterHost) << watch.lastSeen << " outlived its " << (c.act == HostAct::kCloseWindow ? "window" : "process");
  EXPECT_EQ(watch.leftUp, 0);
  EXPECT_EQ(GetFileAttributesA(saved.c_str()), INVALID_FILE_ATTRIBUTES) << "saved after its window went";
  if (c.act == HostAct::kCloseWindow) {
    EXPECT_EQ(TuningWords(), tuning);  // the quick tuning was put back
    // The process is whole: its window opens again and takes a click.
    rig_.OpenWindow(p_);
    rig_.Idle(p_);
    rig_.host.Call(kQvOpCloseWindow, p_, nullptr);
    rig_.host.DestroyProcess(p_);
  }
}

const Case kCases[] = {
    {"TuningKeyCloseWindow", Opener::kTuningKey, HostAct::kCloseWindow},
    {"TuningKeyDestroyProcess", Opener::kTuningKey, HostAct::kDestroyProcess},
    {"AboutClickCloseWindow", Opener::kAboutClick, HostAct::kCloseWindow},
    {"AboutClickDestroyProcess", Opener::kAboutClick, HostAct::kDestroyProcess},
    {"SaveCommandCloseWindow", Opener::kSaveCommand, HostAct::kCloseWindow},
    {"SaveCommandDestroyProcess", Opener::kSaveCommand, HostAct::kDestroyProcess},
};

INSTANTIATE_TEST_SUITE_P(Dialogs, RtasDialogLifetime, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
