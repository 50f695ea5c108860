// Hosts that close the RTAS window or delete the process while one of its dialogs is up: the
// real dialogs (a key's dialog, the About dialog of a click, a right-click command's file
// dialog), with the host acting inside their modal loop as a host's timer would. Each dialog ends
// as Cancel when its window or process goes; nothing of a deleted process is touched afterwards.
// These need the display: the rtas_dialog_lifetimes test runs them with it and with wine's
// freed-memory fill (a touch of anything freed then crashes the program, which ends at once with
// exit code 3: the filter every test program installs).
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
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
#include "support/win/SharedDialogBoxes.h"

using namespace qv;
using qvtest::RtasRig;

namespace {

constexpr int32_t kFirstTuningWord = 803;  // "Microtune: Note 0"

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

// The process with its window open on the display, the real dialogs.
class RtasDialogRig : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HasDisplay()) GTEST_SKIP() << "no display (the rtas_dialog_lifetimes test has one)";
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
  }

  std::vector<int16_t> TuningWords() {
    std::vector<int16_t> w;
    for (int k = 0; k < 128; ++k) w.push_back(int16_t(rig_.Word(p_, kFirstTuningWord + k)));
    return w;
  }

 public:
  void HostActs(HostAct act) {
    if (act == HostAct::kCloseWindow) rig_.host.Call(kQvOpCloseWindow, p_, nullptr);
    else rig_.host.DestroyProcess(p_);
  }

  void PressKey(char key) {
    QvEventArgs a{};
    a.event.what = kKeyDownEvent;
    a.event.message = int32_t(0x1400) | uint8_t(key);
    a.event.modifiers = kKeyCommandModifier;
    ASSERT_EQ(rig_.host.Call(kQvOpKeyEvent, p_, &a), kQvOk);
  }

  // After the host acted: a process whose window only closed is whole (the window opens again);
  // then it goes.
  void EndTheProcessAsTheHostLeftIt(HostAct act) {
    if (act != HostAct::kCloseWindow) return;
    rig_.OpenWindow(p_);
    rig_.Idle(p_);
    rig_.host.Call(kQvOpCloseWindow, p_, nullptr);
    rig_.host.DestroyProcess(p_);
  }

 protected:
  void Open(Opener opener) {
    switch (opener) {
      case Opener::kTuningKey: PressKey('t'); break;
      case Opener::kAboutClick: rig_.Click(p_, 20, 100, 0); break;  // page 0's About area
      case Opener::kSaveCommand:
        SetRtasDialogs(&savingMenu_);
        rig_.Click(p_, 20, 300, kSecondaryClickModifier);  // page 0's section row
        break;
    }
  }

  RtasRig rig_;
  void* p_ = nullptr;
  SavingMenu savingMenu_;
};

class RtasDialogLifetime : public RtasDialogRig, public ::testing::WithParamInterface<Case> {};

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
    HostActs(c.act);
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
  }
  EndTheProcessAsTheHostLeftIt(c.act);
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

const char* ActName(HostAct act) { return act == HostAct::kCloseWindow ? "CloseWindow" : "DestroyProcess"; }

// ---- the shared dialogs' own boxes and file dialogs ----

struct SharedBoxAct {
  qvtest::SharedBoxCase box;
  HostAct act;
};

void PrintTo(const SharedBoxAct& c, std::ostream* out) { *out << c.box.name << ActName(c.act); }

std::vector<SharedBoxAct> SharedBoxActs() {
  std::vector<SharedBoxAct> all;
  for (const qvtest::SharedBoxCase& c : qvtest::SharedBoxCases())
    for (HostAct a : {HostAct::kCloseWindow, HostAct::kDestroyProcess}) all.push_back(SharedBoxAct{c, a});
  return all;
}

class RtasDialogLifetimeOfBox : public RtasDialogRig, public ::testing::WithParamInterface<SharedBoxAct> {};

// A box or file dialog that a shared dialog raises itself (its key opens it), while the host
// closes the window or deletes the process (see RunSharedBoxCase).
TEST_P(RtasDialogLifetimeOfBox, TheDialogEndsWithItsWindowOrProcessWhileItsBoxIsUp) {
  const qvtest::SharedBoxCase& c = GetParam().box;
  const HostAct act = GetParam().act;
  const bool closing = act == HostAct::kCloseWindow;
  CSynthEngine* engine = RtasRig::Engine(p_);
  if (c.prepare) c.prepare(*engine->GetPreset());
  std::function<std::vector<int32_t>()> after;
  if (closing) after = [engine] { return qvtest::StoreState(*engine->GetPreset()); };
  qvtest::RunSharedBoxCase(
      c, qvtest::SharedBoxSavePath(c, rig_.root().root()), [this, act] { HostActs(act); }, [&] { PressKey(c.key); },
      closing ? "window" : "process", qvtest::StoreState(*engine->GetPreset()), after);
  if (closing) {
    EXPECT_FALSE(engine->IsLinksDialogOpen());
  }
  EndTheProcessAsTheHostLeftIt(act);
}

INSTANTIATE_TEST_SUITE_P(Dialogs, RtasDialogLifetimeOfBox, ::testing::ValuesIn(SharedBoxActs()),
                         [](const ::testing::TestParamInfo<SharedBoxAct>& info) {
                           return std::string(info.param.box.name) + ActName(info.param.act);
                         });

// ---- the order of the close ----

// What the process still has at the moment it ends a dialog (as Cancel).
struct AtTheOwnersCancel {
  bool ran = false, windowOpen = false, views = false, tabView = false, engine = false;
  int32_t word = -1;
};

// The About dialog of a click is the probe.
struct EndProbeDialogs : CRtasDialogs {
  CQuillarventProcess* process = nullptr;
  AtTheOwnersCancel seen;
  void About() override {
    qvtest::CEndProbeDlg dialog([this] {
      seen.ran = true;
      seen.windowOpen = process->IsWindowOpen();
      seen.views = process->GetDialogView() != nullptr;
      seen.tabView = process->GetTabView() != nullptr;
      CSynthEngine* engine = process->GetEngine();
      seen.engine = engine != nullptr;
      if (engine) seen.word = engine->GetPreset()->GetParameterWord(kFirstTuningWord + 5);
    });
    dialog.Show();
  }
};

class RtasDialogLifetimeEndOrder : public RtasDialogRig, public ::testing::WithParamInterface<HostAct> {};

// The window's close and the process's deletion end the dialogs first: at the moment a dialog is
// ended, the window and its views are still there, and so is the engine's store.
TEST_P(RtasDialogLifetimeEndOrder, DialogsEndBeforeTheWindowAndTheEngineGo) {
  EndProbeDialogs probe;
  probe.process = RtasRig::Process(p_);
  RtasRig::Engine(p_)->GetPreset()->WriteParameterWord(kFirstTuningWord + 5, 0x2345, false);
  SetRtasDialogs(&probe);
  qvtest::ModalWatch watch;
  watch.Then([this](HWND) { HostActs(GetParam()); });
  rig_.Click(p_, 20, 100, 0);  // page 0's About area
  SetRtasDialogs(nullptr);
  ASSERT_TRUE(probe.seen.ran);
  EXPECT_EQ(watch.leftUp, 0);
  EXPECT_TRUE(probe.seen.windowOpen);
  EXPECT_TRUE(probe.seen.views);
  EXPECT_TRUE(probe.seen.tabView);
  EXPECT_TRUE(probe.seen.engine);
  EXPECT_EQ(probe.seen.word, 0x2345);
  EndTheProcessAsTheHostLeftIt(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Dialogs, RtasDialogLifetimeEndOrder,
                         ::testing::Values(HostAct::kCloseWindow, HostAct::kDestroyProcess),
                         [](const ::testing::TestParamInfo<HostAct>& info) { return std::string(ActName(info.param)); });

}  // namespace
