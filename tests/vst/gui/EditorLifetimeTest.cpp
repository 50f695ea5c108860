// Hosts that close things in odd orders: the window or the whole instance goes while one of the
// editor's dialogs is up (the dialogs have no owner window, so the host's windows stay usable),
// and a second open without a close. The dialogs are the real ones, driven inside their modal
// loop. The freed-memory fill of the heap (WINEDEBUG=warn+heap, see the vst_gui_lifetimes_* tests)
// turns any later touch of a freed window, frame or engine into a crash, and a crash ends the test
// program at once with exit code 3 (the filter every test program installs).
#include "EditorTestRig.h"

#include <functional>
#include <ostream>

#include "params/ContextMenu.h"
#include "params/win/DialogIds.h"
#include "params/win/FileDialogs.h"
#include "params/win/ModalDlg.h"
#include "support/win/DialogDriver.h"
#include "support/win/ModalWindows.h"
#include "support/win/SharedDialogBoxes.h"

using namespace qvtest;
using vstgui::CControl;

namespace {

constexpr int32_t kFirstTuningWord = 803;  // "Microtune: Note 0"

struct DialogCase {
  const char* name;  // the test's name
  int32_t tag;       // the button that opens it
  // What the user does in the dialog before the host acts (may be empty).
  std::function<void(HWND dialog)> edit;
};

class EditorLifetime : public EditorTest {
 protected:
  EditorLifetime() {
    qv::CQuillarventEffectEditor::SetLaunchers(nullptr);  // the real dialogs
  }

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

// ---- the editor's other modal loops: file dialogs, message boxes, the right-click menu ----

enum class HostAct { kCloseWindow, kDeleteInstance };

bool FileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void PrintTo(HostAct a, std::ostream* out) { *out << (a == HostAct::kCloseWindow ? "CloseWindow" : "DeleteInstance"); }

// The real file dialogs, message boxes and pop-up menus (no seam stands in for them unless a
// test says so); the host acts from inside their modal loops, as a host's timer would.
class EditorLifetimeOfModals : public EditorLifetime {
 protected:
  EditorLifetimeOfModals() {
    qv::SetDialogOpenedHook(nullptr, nullptr);  // the section picker is left to the watch
    qv::SetFileDialogHandler(nullptr);
    qv::SetMessageBoxHandler(nullptr);
    qv::SetPopupMenuTracker(nullptr);
    vstgui::SetMenuTracker(nullptr);
  }

 public:
  // What the host does, as the test's parameter says.
  virtual HostAct Act() const = 0;
  // Closes the window or deletes the instance.
  void HostActs() {
    if (Act() == HostAct::kCloseWindow) host_->Dispatch(vst2::effEditClose);
    else host_->Close();
  }

  // Inside the modal window that is up: the host acts; what is up then is noted, and the user
  // answers what they see (a file dialog with a name and Save, anything else with OK).
  void ActInside(qvtest::ModalWatch& watch) {
    watch.Then([this](HWND up) {
      seenFileDialog_ = qvtest::IsFileDialog(up);
      boxText_ = qvtest::BoxText(up);
      HostActs();
      upAfterHost_ = qvtest::IsUp(up);
      if (!upAfterHost_) return;
      if (seenFileDialog_) qvtest::TypeFileName(up, saved_);
      qvtest::PressModal(up, IDOK);
    });
  }

  // A right click on the frame's own area (tab "Common", section "Master Controls"), the menu
  // answering `command` (0: the real menu shows).
  void RightClickChoosing(int32_t command) {
    if (command) {
      Menus().answer = command;
      qv::SetPopupMenuTracker(&ScriptedMenu);
    }
    Press(300, 30, 0, WM_RBUTTONDOWN, MK_RBUTTON, vstgui::kRButton);
  }

  // After the host acted: the instance is whole when only its window closed (the window opens
  // again and answers a right click), and gone when it was deleted.
  void ExpectTheInstanceAsTheHostLeftIt(int32_t editors) {
    if (Act() == HostAct::kDeleteInstance) {
      EXPECT_EQ(qv::CQuillarventEffectEditor::GetLiveEditorCount(), editors - 1);
      Pump();
      return;
    }
    EXPECT_FALSE(editor_->IsOpen());
    editor_ = Open(*host_);
    frame_ = editor_->GetEffectFrame();
    const int32_t requests = editor_->GetContextMenuRequests();
    qv::SetPopupMenuTracker(&ScriptedMenu);
    Menus().answer = 0;
    Press(300, 30, 0, WM_RBUTTONDOWN, MK_RBUTTON, vstgui::kRButton);
    EXPECT_EQ(editor_->GetContextMenuRequests(), requests + 1);
    host_->Dispatch(vst2::effEditClose);
  }

  std::string saved_ = root_.root() + "\\Outlived.tfx";
  bool seenFileDialog_ = false;
  std::string boxText_;
  bool upAfterHost_ = false;
};

class EditorLifetimeOfModal : public EditorLifetimeOfModals, public ::testing::WithParamInterface<HostAct> {
 public:
  HostAct Act() const override { return GetParam(); }
};

// Save > Preset, Tab and Section: the host acts while the file dialog is up; the dialog ends as
// Cancel with the window, and the name the user then types saves nothing.
TEST_P(EditorLifetimeOfModal, SaveFileDialogs) {
  for (int32_t command : {qv::kMenuSavePreset, qv::kMenuSavePreset + 1, qv::kMenuSavePreset + 2}) {
    SCOPED_TRACE(command);
    OpenEditor();
    const int32_t editors = qv::CQuillarventEffectEditor::GetLiveEditorCount();
    qvtest::ModalWatch watch;
    ActInside(watch);
    RightClickChoosing(command);
    EXPECT_EQ(watch.ran, 1);
    EXPECT_TRUE(seenFileDialog_) << watch.lastSeen;
    EXPECT_FALSE(upAfterHost_) << "the file dialog outlived its window";
    EXPECT_EQ(watch.leftUp, 0);
    EXPECT_FALSE(FileExists(saved_));
    ExpectTheInstanceAsTheHostLeftIt(editors);
  }
}

// Save > Multiple Sections: the host acts while the section picker is up, or, once it is
// confirmed, while the file dialog is.
TEST_P(EditorLifetimeOfModal, MultipleSectionsPickerAndFileDialog) {
  for (bool inFileDialog : {false, true}) {
    SCOPED_TRACE(inFileDialog ? "file dialog" : "picker");
    OpenEditor();
    const int32_t editors = qv::CQuillarventEffectEditor::GetLiveEditorCount();
    qvtest::ModalWatch watch;
    if (inFileDialog) watch.Then([](HWND picker) { Command(picker, IDOK, BN_CLICKED); });
    ActInside(watch);
    RightClickChoosing(qv::kMenuSaveMultipleSections);
    EXPECT_EQ(watch.ran, inFileDialog ? 2 : 1);
    EXPECT_EQ(seenFileDialog_, inFileDialog) << watch.lastSeen;
    EXPECT_FALSE(upAfterHost_);
    EXPECT_EQ(watch.leftUp, 0);
    EXPECT_FALSE(FileExists(saved_));
    ExpectTheInstanceAsTheHostLeftIt(editors);
  }
}

// A save that fails says so in a message box; the host acts while it is up.
TEST_P(EditorLifetimeOfModal, SaveFailedMessageBox) {
  OpenEditor();
  const int32_t editors = qv::CQuillarventEffectEditor::GetLiveEditorCount();
  qv::SetFileDialogHandler([](bool, HWND, const char*, const char*, const char*, char* out, size_t size) {
    lstrcpynA(out, "Z:\\no-such-folder-of-quillarvent\\x.tfx", int(size));
    return true;
  });
  qvtest::ModalWatch watch;
  ActInside(watch);
  RightClickChoosing(qv::kMenuSavePreset);
  EXPECT_EQ(watch.ran, 1);
  EXPECT_EQ(watch.lastSeen, "dialog \"Quillarvent\"");
  EXPECT_FALSE(upAfterHost_) << "the message box outlived its window";
  EXPECT_EQ(watch.leftUp, 0);
  ExpectTheInstanceAsTheHostLeftIt(editors);
}

// A file dialog that answers only after the host acted (the host acts inside it, and the answer
// is a name and Save): the answer comes too late, nothing is saved.
EditorLifetimeOfModals* g_answering = nullptr;

TEST_P(EditorLifetimeOfModal, AnAnswerAfterTheHostActedSavesNothing) {
  OpenEditor();
  const int32_t editors = qv::CQuillarventEffectEditor::GetLiveEditorCount();
  g_answering = this;
  qv::SetFileDialogHandler([](bool, HWND, const char*, const char*, const char*, char* out, size_t size) {
    g_answering->HostActs();
    lstrcpynA(out, g_answering->saved_.c_str(), int(size));
    return true;
  });
  RightClickChoosing(qv::kMenuSavePreset);
  g_answering = nullptr;
  EXPECT_FALSE(FileExists(saved_));
  ExpectTheInstanceAsTheHostLeftIt(editors);
}

// The block-size warning, shown from the host's idle call: the host acts while it is up.
TEST_P(EditorLifetimeOfModal, BlockSizeWarning) {
  host_ = &NewHost(1001);
  editor_ = Open(*host_);
  frame_ = editor_->GetEffectFrame();
  const int32_t editors = qv::CQuillarventEffectEditor::GetLiveEditorCount();
  ASSERT_TRUE(EffectOf(*host_)->GetEngine()->IsMuted());
  qvtest::ModalWatch watch;
  ActInside(watch);
  host_->Dispatch(vst2::effEditIdle);
  EXPECT_EQ(watch.ran, 1);
  EXPECT_EQ(watch.lastSeen, "dialog \"Quillarvent\"");
  EXPECT_FALSE(upAfterHost_) << "the warning outlived its window";
  EXPECT_EQ(watch.leftUp, 0);
  ExpectTheInstanceAsTheHostLeftIt(editors);
}

// The right-click menu itself: the host acts while it is up; nothing is chosen.
TEST_P(EditorLifetimeOfModal, ContextMenu) {
  OpenEditor();
  const int32_t editors = qv::CQuillarventEffectEditor::GetLiveEditorCount();
  const int32_t unison = Word(qv::kUnisonVoicesParameter);
  qvtest::ModalWatch watch;
  ActInside(watch);
  RightClickChoosing(0);
  EXPECT_EQ(watch.ran, 1);
  EXPECT_EQ(watch.lastSeen, "menu");
  EXPECT_FALSE(upAfterHost_) << "the menu outlived its window";
  EXPECT_EQ(watch.leftUp, 0);
  if (Act() == HostAct::kCloseWindow) {
    EXPECT_EQ(Word(qv::kUnisonVoicesParameter), unison);
  }
  ExpectTheInstanceAsTheHostLeftIt(editors);
}

// The editor's close ends its dialogs first: at the moment a dialog is ended (as Cancel), the
// editor's frame, its window and its table of controls are still there, and so is the store.
struct AtTheOwnersCancel {
  bool ran = false, open = false, frame = false, window = false;
  int32_t controls = 0;
  int32_t word = -1;
};
struct {
  qv::CQuillarventEffectEditor* editor = nullptr;
  HWND window = nullptr;
  qv::CComplexMidiSynthPreset* store = nullptr;
  AtTheOwnersCancel seen;
} g_endProbe;
constexpr int32_t kUnisonTag = 8;  // an on/off button on the frame

INT_PTR RunEndProbe() {
  qvtest::CEndProbeDlg dialog([] {
    AtTheOwnersCancel& s = g_endProbe.seen;
    s.ran = true;
    s.open = g_endProbe.editor->IsOpen();
    s.frame = g_endProbe.editor->GetEffectFrame() != nullptr;
    s.window = IsWindow(g_endProbe.window) != FALSE;
    s.controls = g_endProbe.editor->GetControlCount(kUnisonTag);
    s.word = g_endProbe.store->GetParameterWord(kFirstTuningWord + 5);
  });
  return dialog.Show();
}

TEST_P(EditorLifetimeOfModal, DialogsEndBeforeTheWindowAndTheStoreGo) {
  OpenEditor();
  Store()->WriteParameterWord(kFirstTuningWord + 5, 0x2345, false);
  g_endProbe.editor = editor_;
  g_endProbe.window = editor_->GetWindow();
  g_endProbe.store = Store();
  g_endProbe.seen = AtTheOwnersCancel();
  static qv::EditorLaunchers probe = RecordingLaunchers();
  probe.about = &RunEndProbe;
  qv::CQuillarventEffectEditor::SetLaunchers(&probe);
  const int32_t editors = qv::CQuillarventEffectEditor::GetLiveEditorCount();
  const POINT at = ShowButton(1046);
  qvtest::ModalWatch watch;
  watch.Then([this](HWND) { HostActs(); });
  Press(at.x, at.y);
  const AtTheOwnersCancel& s = g_endProbe.seen;
  ASSERT_TRUE(s.ran);
  EXPECT_EQ(watch.leftUp, 0);
  EXPECT_TRUE(s.open);
  EXPECT_TRUE(s.frame);
  EXPECT_TRUE(s.window);
  EXPECT_GT(s.controls, 0);
  EXPECT_EQ(s.word, 0x2345);
  qv::CQuillarventEffectEditor::SetLaunchers(&RecordingLaunchers());
  ExpectTheInstanceAsTheHostLeftIt(editors);
}

INSTANTIATE_TEST_SUITE_P(Host, EditorLifetimeOfModal, ::testing::Values(HostAct::kCloseWindow, HostAct::kDeleteInstance),
                         [](const ::testing::TestParamInfo<HostAct>& info) {
                           return std::string(info.param == HostAct::kCloseWindow ? "CloseWindow" : "DeleteInstance");
                         });

// ---- the shared dialogs' own boxes and file dialogs ----

struct SharedBoxAct {
  qvtest::SharedBoxCase box;
  HostAct act;
};

void PrintTo(const SharedBoxAct& c, std::ostream* out) {
  *out << c.box.name;
  PrintTo(c.act, out);
}

std::vector<SharedBoxAct> SharedBoxActs() {
  std::vector<SharedBoxAct> all;
  for (const qvtest::SharedBoxCase& c : qvtest::SharedBoxCases())
    for (HostAct a : {HostAct::kCloseWindow, HostAct::kDeleteInstance}) all.push_back(SharedBoxAct{c, a});
  return all;
}

class EditorLifetimeOfSharedBox : public EditorLifetimeOfModals, public ::testing::WithParamInterface<SharedBoxAct> {
 public:
  HostAct Act() const override { return GetParam().act; }
};

// A box or file dialog that a shared dialog raises itself: the host acts while it is up, the user
// then answers it if it is still there (or, through the file dialog's seam, answers Save only
// after the host acted). The dialog ended as Cancel with its owner: the box went with it, the
// answer does nothing (no link stored, no file saved, what the dialog changed put back), and
// nothing freed is touched afterwards.
TEST_P(EditorLifetimeOfSharedBox, TheDialogEndsWithItsOwnerWhileItsBoxIsUp) {
  const qvtest::SharedBoxCase& c = GetParam().box;
  const bool closing = Act() == HostAct::kCloseWindow;
  OpenEditor();
  const int32_t editors = qv::CQuillarventEffectEditor::GetLiveEditorCount();
  qv::CSynthEngine* engine = EffectOf(*host_)->GetEngine();
  if (c.prepare) c.prepare(*Store());
  const POINT at = ShowButton(c.key == 'l' ? 1044 : c.key == 't' ? 1043 : 1045);
  std::function<std::vector<int32_t>()> after;
  if (closing) after = [this] { return qvtest::StoreState(*Store()); };
  qvtest::RunSharedBoxCase(
      c, qvtest::SharedBoxSavePath(c, root_.root()), [this] { HostActs(); }, [&] { Press(at.x, at.y); },
      closing ? "window" : "instance", qvtest::StoreState(*Store()), after);
  if (closing) {
    EXPECT_FALSE(engine->IsLinksDialogOpen());
  }
  ExpectTheInstanceAsTheHostLeftIt(editors);
}

INSTANTIATE_TEST_SUITE_P(Host, EditorLifetimeOfSharedBox, ::testing::ValuesIn(SharedBoxActs()),
                         [](const ::testing::TestParamInfo<SharedBoxAct>& info) {
                           return std::string(info.param.box.name) +
                                  (info.param.act == HostAct::kCloseWindow ? "CloseWindow" : "DeleteInstance");
                         });

}  // namespace
