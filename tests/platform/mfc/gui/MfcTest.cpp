// Our window classes over Win32: message tables (own entries before the base's, id ranges,
// notifications), dialogs modal and modeless with their data exchange, handler exceptions kept
// for the loop, the handle map, the status bar's panes and the file dialog's answers.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <atomic>

#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "mfc/Application.h"
#include "mfc/Controls.h"
#include "mfc/Dialog.h"
#include "mfc/FileDialog.h"
#include "support/TestSupport.h"
#include "support/win/WindowWaits.h"

namespace {

// Drives the window classes through real Win32 windows and checks what their handlers recorded.
// Messages sent or posted to a TestDialog pass through the chain of message tables, and the
// handlers found there append a line to calls, raise a counter or throw. The bound controls are
// attached while the dialog initialises, so they can be used from onInit on. A dialog made with
// Create stays until the test destroys it, while DoModal returns only after its window has gone.
constexpr UINT kTemplate = 100;
constexpr UINT kCustomNotify = 0x7F00;

// A base dialog with entries the derived one inherits or replaces.
class BaseDialog : public mfc::CDialog {
 public:
  BaseDialog() : mfc::CDialog(kTemplate) {}
  std::vector<std::string> calls;
  static const mfc::MessageTable messageTable;
  const mfc::MessageTable* GetMessageTable() const override { return &messageTable; }

 protected:
  LRESULT OnApp(WPARAM, LPARAM) {
    calls.push_back("base app");
    return 1;
  }
  LRESULT OnAppTwo(WPARAM, LPARAM) {
    calls.push_back("base app two");
    return 2;
  }
  static const mfc::MessageEntry entries[];
};
// WM_APP is also in TestDialog's table, which is searched first, so OnApp here would show up only
// if that order broke. WM_APP + 2 is listed here alone and shows the search going on to the base.
// A table carries no length, so the end entry must stay last.
const mfc::MessageEntry BaseDialog::entries[] = {
    mfc::OnMessage<&BaseDialog::OnApp>(WM_APP),
    mfc::OnMessage<&BaseDialog::OnAppTwo>(WM_APP + 2),
    mfc::kEndOfMessages,
};
const mfc::MessageTable BaseDialog::messageTable = {&mfc::CDialog::messageTable, BaseDialog::entries};

// A control bound by DDX_Control that takes one message itself.
class CountingButton : public mfc::CButton {
 public:
  int appMessages = 0;
  static const mfc::MessageTable messageTable;
  const mfc::MessageTable* GetMessageTable() const override { return &messageTable; }

 private:
  LRESULT OnApp(WPARAM, LPARAM) {
    ++appMessages;
    // SendMessageA on the button's handle gives this 7 back, which shows that the message came
    // here and not to the system's button procedure.
    return 7;
  }
  static const mfc::MessageEntry entries[];
};
const mfc::MessageEntry CountingButton::entries[] = {
    mfc::OnMessage<&CountingButton::OnApp>(WM_APP),
    mfc::kEndOfMessages,
};
const mfc::MessageTable CountingButton::messageTable = {&mfc::CButton::messageTable, CountingButton::entries};

// Records what the dialog is asked to do. onInit lets a test act while the window is being set up,
// which is the one chance to reach into a modal dialog before its loop runs.
class TestDialog : public BaseDialog {
 public:
  std::function<void(TestDialog&)> onInit;
  std::vector<bool> exchanges;  // the direction of each DoDataExchange
  int oks = 0, cancels = 0;
  mfc::CComboBox combo;
  CountingButton ten;
  mfc::CEdit edit;

  BOOL OnInitDialog() override {
    // The base call comes first because it runs the exchange that binds combo, ten and edit;
    // before it their handles are null, and onInit reads them.
    BaseDialog::OnInitDialog();
    if (onInit) onInit(*this);
    return TRUE;
  }
  void DoDataExchange(mfc::CDataExchange* dx) override {
    // False is the pass that fills the controls, true the one that reads them back. OK leaves
    // {false, true}, Cancel only {false}.
    exchanges.push_back(dx->m_bSaveAndValidate);
    // These calls run on the saving pass as well, when the controls are already bound.
    mfc::DDX_Control(dx, 11, combo);
    mfc::DDX_Control(dx, 10, ten);
    mfc::DDX_Control(dx, 13, edit);
  }
  void OnOK() override {
    ++oks;
    // The base call does the saving exchange and ends a modal dialog, so leaving it out would keep
    // DoModal from returning.
    BaseDialog::OnOK();
  }
  void OnCancel() override {
    ++cancels;
    // Ends a modal dialog without a saving exchange; a modeless one is only hidden and keeps its
    // window.
    BaseDialog::OnCancel();
  }
  static const mfc::MessageTable messageTable;
  const mfc::MessageTable* GetMessageTable() const override { return &messageTable; }

 private:
  LRESULT OnApp(WPARAM, LPARAM) {
    calls.push_back("derived app");
    return 3;
  }
  void OnTen() { calls.push_back("ten"); }
  // One handler serves the whole range, so it needs the id to tell the buttons apart.
  void OnRange(UINT id) { calls.push_back("range " + std::to_string(id)); }
  void OnNotifyTen(NMHDR* header, LRESULT* result) {
    calls.push_back("notify " + std::to_string(header->idFrom));
    *result = 42;
  }
  // Called from inside the window procedure, where a C++ exception must not travel through the
  // system's frames. The library catches it there and keeps it for TakeHandlerException or the
  // loop.
  void OnThrow() { throw std::runtime_error("from a handler"); }
  static const mfc::MessageEntry entries[];
};
// A command entry matches on the id and the notification code together, so a double click on 10
// finds nothing. The range includes both ends: 20 and 29 match, 19 and 30 do not.
const mfc::MessageEntry TestDialog::entries[] = {
    mfc::OnMessage<&TestDialog::OnApp>(WM_APP),
    mfc::OnCommand<&TestDialog::OnTen>(10, BN_CLICKED),
    mfc::OnCommandRange<&TestDialog::OnRange>(BN_CLICKED, 20, 29),
    mfc::OnNotify<&TestDialog::OnNotifyTen>(kCustomNotify, 10),
    mfc::OnCommand<&TestDialog::OnThrow>(12, BN_CLICKED),
    mfc::kEndOfMessages,
};
const mfc::MessageTable TestDialog::messageTable = {&BaseDialog::messageTable, TestDialog::entries};

}  // namespace

TEST(MfcMessages, EntriesOfTheClassComeBeforeTheBaseAndIdsMatchExactly) {
  TestDialog dialog;
  ASSERT_TRUE(dialog.Create(kTemplate, nullptr));
  HWND w = dialog.m_hWnd;
  struct Case {
    UINT message;
    WPARAM wParam;
    const char* call;  // null: no handler of ours
    LRESULT result;
  };
  const Case cases[] = {
      {WM_APP, 0, "derived app", 3},
      {WM_APP + 2, 0, "base app two", 2},
      {WM_APP + 1, 0, nullptr, 0},
      {WM_COMMAND, MAKEWPARAM(10, BN_CLICKED), "ten", 0},
      {WM_COMMAND, MAKEWPARAM(10, BN_DOUBLECLICKED), nullptr, 0},
      {WM_COMMAND, MAKEWPARAM(19, BN_CLICKED), nullptr, 0},
      {WM_COMMAND, MAKEWPARAM(20, BN_CLICKED), "range 20", 0},
      {WM_COMMAND, MAKEWPARAM(29, BN_CLICKED), "range 29", 0},
      {WM_COMMAND, MAKEWPARAM(30, BN_CLICKED), nullptr, 0},
  };
  for (const Case& c : cases) {
    // Cleared for each case, so a size of one proves that exactly one handler ran: for WM_APP the
    // derived one and not the base's as well.
    dialog.calls.clear();
    SendMessageA(w, c.message, c.wParam, 0);
    if (c.call) {
      ASSERT_EQ(dialog.calls.size(), 1u) << c.message << " " << c.wParam;
      EXPECT_EQ(dialog.calls[0], c.call);
    } else {
      EXPECT_TRUE(dialog.calls.empty()) << c.message << " " << c.wParam;
    }
  }
  // A notification's result reaches the sender (the window procedure answers it).
  for (UINT_PTR id : {UINT_PTR(10), UINT_PTR(11)}) {
    dialog.calls.clear();
    // Both rounds send the same code and differ only in the id, so the silence for 11 shows that
    // the entry checks the id too.
    NMHDR header = {GetDlgItem(w, int(id)), id, kCustomNotify};
    const LRESULT result = SendMessageA(w, WM_NOTIFY, id, reinterpret_cast<LPARAM>(&header));
    if (id == 10) {
      ASSERT_EQ(dialog.calls.size(), 1u);
      EXPECT_EQ(dialog.calls[0], "notify 10");
      EXPECT_EQ(result, 42);
    } else {
      EXPECT_TRUE(dialog.calls.empty());
      EXPECT_EQ(result, 0);
    }
  }
  dialog.DestroyWindow();
  // The object outlives its window, so the handle must be cleared, or later calls would use a dead
  // one.
  EXPECT_EQ(dialog.m_hWnd, nullptr);
}

TEST(MfcDialog, ModalRunsTheExchangeBothWaysAndEndsWithTheButton) {
  struct Case {
    int button;
    INT_PTR result;
    int oks, cancels;
    std::vector<bool> exchanges;
  };
  // OK saves before it ends and Cancel does not, hence two exchanges against one.
  for (const Case& c : {Case{IDOK, IDOK, 1, 0, {false, true}}, Case{IDCANCEL, IDCANCEL, 0, 1, {false}}}) {
    TestDialog dialog;
    HWND comboSeen = nullptr, comboItem = nullptr;
    dialog.onInit = [&](TestDialog& d) {
      comboSeen = d.combo.m_hWnd;
      comboItem = GetDlgItem(d.m_hWnd, 11);
      // Posted, not sent: OnInitDialog is still running, and the button should be handled by the
      // modal loop that starts afterwards.
      PostMessageA(d.m_hWnd, WM_COMMAND, MAKEWPARAM(c.button, BN_CLICKED), 0);
    };
    EXPECT_EQ(dialog.DoModal(), c.result);
    EXPECT_EQ(dialog.oks, c.oks);
    EXPECT_EQ(dialog.cancels, c.cancels);
    EXPECT_EQ(dialog.exchanges, c.exchanges);
    EXPECT_NE(comboSeen, nullptr);
    EXPECT_EQ(comboSeen, comboItem) << "DDX_Control bound the control of that id";
    EXPECT_EQ(dialog.m_hWnd, nullptr) << "detached when the window went";
  }
}

TEST(MfcDialog, AMissingTemplateGivesMinusOne) {
  mfc::CDialog missing(4321);
  // No template has this id, so no window comes up. The -1 cannot be mistaken for a button, as
  // IDOK is 1 and IDCANCEL 2.
  EXPECT_EQ(missing.DoModal(), -1);
  EXPECT_FALSE(missing.Create(4321, nullptr));
}

TEST(MfcDialog, BoundControlsTakeTheirOwnMessagesAndComboAnswersMinusOneWhenEmpty) {
  TestDialog dialog;
  ASSERT_TRUE(dialog.Create(kTemplate, nullptr));
  // Sent to the control's own window, so it goes through CountingButton's table; the dialog's
  // WM_APP entry takes no part.
  EXPECT_EQ(SendMessageA(GetDlgItem(dialog.m_hWnd, 10), WM_APP, 0, 0), 7);
  EXPECT_EQ(dialog.ten.appMessages, 1);
  // The permanent map gives back the very C++ object bound to a handle, and null for a control
  // such as 30 that no object was attached to.
  EXPECT_EQ(mfc::CWnd::FromHandlePermanent(GetDlgItem(dialog.m_hWnd, 10)), &dialog.ten);
  EXPECT_EQ(mfc::CWnd::FromHandle(dialog.m_hWnd), &dialog);
  EXPECT_EQ(mfc::CWnd::FromHandlePermanent(GetDlgItem(dialog.m_hWnd, 30)), nullptr) << "an unbound control";

  EXPECT_EQ(dialog.combo.GetCurSel(), -1);
  // Added out of order on purpose: sorted they stand as 000-a, 001-c, 002-b, so index 1 is the row
  // added last.
  for (const char* row : {"002-b", "000-a", "001-c"}) dialog.combo.AddString(row);
  EXPECT_EQ(dialog.combo.GetCount(), 3);
  EXPECT_EQ(dialog.combo.GetLBText(1), "001-c") << "a sorted list";
  dialog.combo.SetCurSel(2);
  EXPECT_EQ(dialog.combo.GetCurSel(), 2);
  dialog.combo.ResetContent();
  EXPECT_EQ(dialog.combo.GetCurSel(), -1);
  EXPECT_FALSE(dialog.combo.GetDroppedState());

  // Enter and Escape through the dialog manager reach OnOK and OnCancel; a modeless dialog hides.
  ShowWindow(dialog.m_hWnd, SW_SHOW);
  SendMessageA(dialog.m_hWnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  EXPECT_EQ(dialog.cancels, 1);
  EXPECT_FALSE(IsWindowVisible(dialog.m_hWnd));
  // Cancel only hid the window, so it still has to be destroyed.
  dialog.DestroyWindow();
}

TEST(MfcDialog, AHandlerExceptionIsKeptForTheLoop) {
  TestDialog dialog;
  ASSERT_TRUE(dialog.Create(kTemplate, nullptr));
  EXPECT_EQ(mfc::TakeHandlerException(), nullptr);
  // The send returns normally although the handler threw; the exception is waiting in the library
  // by then.
  SendMessageA(dialog.m_hWnd, WM_COMMAND, MAKEWPARAM(12, BN_CLICKED), 0);
  std::exception_ptr kept = mfc::TakeHandlerException();
  ASSERT_NE(kept, nullptr);
  EXPECT_THROW(std::rethrow_exception(kept), std::runtime_error);
  EXPECT_EQ(mfc::TakeHandlerException(), nullptr) << "taken once";
  EXPECT_TRUE(IsWindow(dialog.m_hWnd));
  dialog.DestroyWindow();
}

TEST(MfcStatusBar, PanesEndAtTheirWidthsAndTheStretchingOneTakesTheRest) {
  TestDialog dialog;
  ASSERT_TRUE(dialog.Create(kTemplate, nullptr));
  mfc::CStatusBar bar;
  ASSERT_TRUE(bar.Create(&dialog));
  const UINT ids[4] = {5000, 5001, 5002, 5003};  // no such strings: empty panes
  ASSERT_TRUE(bar.SetIndicators(ids, 4));
  // Widths are given pane by pane, while the control stores right edges, so the library has to add
  // them up.
  bar.SetPaneInfo(0, ids[0], 0, 140);
  bar.SetPaneInfo(1, ids[1], 0, 70);
  bar.SetPaneInfo(2, ids[2], mfc::CStatusBar::kStretch, 0);
  bar.SetPaneInfo(3, ids[3], 0, 30);
  int edges[4] = {};
  ASSERT_EQ(bar.GetPartEdges(edges, 4), 4);
  // Edges are running sums: 140, then 140 + 70 = 210. The stretching pane has -1, with which the
  // status control extends a part to the right end.
  EXPECT_EQ(edges[0], 140);
  EXPECT_EQ(edges[1], 210);
  EXPECT_EQ(edges[2], -1);
  EXPECT_TRUE(bar.SetPaneText(1, "Idle"));
  EXPECT_EQ(bar.GetPaneText(1), "Idle");
  EXPECT_EQ(bar.GetPaneText(0), "");
  // Four panes have the indices 0 to 3, so 4 is the first one refused.
  EXPECT_FALSE(bar.SetPaneText(4, "past the end"));
  dialog.DestroyWindow();
}

namespace {

// Answers this process's file dialog from a second thread: types a name, then the button. It
// gives up once the dialog's caller set done (no dialog came).
std::thread AnswerFileDialog(std::string typed, int button, const std::atomic<bool>& done) {
  // The text and the button are copied into the thread, but done is a reference: the caller must
  // join before its flag goes out of scope.
  return std::thread([typed, button, &done] { qvtest::AnswerDialog(typed, button, done); });
}

}  // namespace

TEST(MfcFileDialog, SaveTakesTheDefaultExtensionAndCancelLeavesNoPath) {
  const std::string folder = qvtest::MakeTempDir("mfcfile");
  {
    // The bars of the filter become NULs: 18 characters, a NUL, 5 characters and two NULs make the
    // 26 compared below.
    mfc::CFileDialog dialog(false, "wav", nullptr, OFN_OVERWRITEPROMPT, "Wave files (*.wav)|*.wav||");
    std::atomic<bool> done{false};
    // Started before DoModal, which blocks this thread until somebody answers the dialog.
    std::thread answer = AnswerFileDialog(folder + "\\take", IDOK, done);
    EXPECT_EQ(dialog.DoModal(), IDOK);
    // Set before the join: had no dialog appeared, the thread would otherwise go on looking for
    // one and the join would never return.
    done = true;
    answer.join();
    // The name was typed without an extension, so the default one is added.
    EXPECT_EQ(dialog.GetPathName(), folder + "\\take.wav");
    // The pairs as the system wants them: separated by NULs, the list ended by two.
    EXPECT_EQ(std::string(dialog.m_ofn.lpstrFilter, 26), std::string("Wave files (*.wav)\0*.wav\0\0", 26));
  }
  {
    mfc::CFileDialog dialog(false, "tfx", nullptr, 0, "Quillarvent Presets (*.tfx)|*.tfx|All Files (*.*)|*.*||");
    std::atomic<bool> done{false};
    std::thread answer = AnswerFileDialog("", IDCANCEL, done);
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    done = true;
    answer.join();
    EXPECT_EQ(dialog.GetPathName(), "");
  }
}

TEST(MfcApplication, TheLoopRethrowsAHandlersExceptionAndEndsWithTheMainWindow) {
  mfc::CWinApp app;
  EXPECT_STREQ(mfc::AfxGetAppName(), "test_platform_mfc_gui") << "the program file's name without extension";
  EXPECT_EQ(mfc::AfxGetApp(), &app);

  TestDialog dialog;
  ASSERT_TRUE(dialog.Create(kTemplate, nullptr));
  // Run watches this window: when it goes, the loop ends.
  app.m_pMainWnd = &dialog;
  // Posted so that the handler runs inside Run's loop; a send would call it here, before the loop
  // exists.
  PostMessageA(dialog.m_hWnd, WM_COMMAND, MAKEWPARAM(12, BN_CLICKED), 0);
  // The handler's exception is kept while the message is dispatched, then thrown again from Run,
  // where ordinary C++ callers can catch it.
  EXPECT_THROW(app.Run(), std::runtime_error);
  EXPECT_TRUE(IsWindow(dialog.m_hWnd));

  // The main window gone, the loop ends with ExitInstance's result.
  dialog.DestroyWindow();
  // Destroying the window also clears the application's pointer, so nothing is left pointing to
  // the dialog's dead window.
  EXPECT_EQ(app.m_pMainWnd, nullptr);
  // Entered again with the window already gone, the loop must still end and not wait for messages.
  EXPECT_EQ(app.Run(), 0);
}
