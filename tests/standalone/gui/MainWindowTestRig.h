// The main window under test: made from template 108 in a private folder tree (settings file,
// presets folder with fixture presets written by our chunk code), playing on the first MME
// device. Message boxes, file dialogs and the section picker are answered from a second thread,
// as a user would answer them; the I/O setup and issue report dialogs are counted.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/params/ParamTestHelpers.h"
#include "engine/params/SharedStateTestSupport.h"
#include "params/ChunkDataParser.h"
#include "params/ProcessValues.h"
#include "params/SettingsFile.h"
#include "standalone/win/QuillarventStandAloneMFCDlg.h"
#include "standalone/win/StandAloneIds.h"
#include "synth/SharedEngineState.h"
#include "synth/SynthEngine.h"
#include "support/win/WindowWaits.h"

namespace qvtest {

class TestMainWindow : public qv::CQuillarventStandAloneMFCDlg {
 public:
  using qv::CQuillarventStandAloneMFCDlg::RunIssueReportDialog;
  int ioSetupRuns = 0;
  int issueReports = 0;
  bool issueReportAfterError = false;
  bool playingDuringIoSetup = false;
  // What the I/O setup dialog's user chooses (after the first start).
  std::function<void(qv::CIOSetupDialog&)> onIoSetup;
  // The dialog itself runs (a script answers it) instead of onIoSetup.
  bool realIoSetup = false;

 protected:
  INT_PTR RunIoSetupDialogModal() override {
    ++ioSetupRuns;
    playingDuringIoSetup = IsPlaying();
    if (realIoSetup) return qv::CQuillarventStandAloneMFCDlg::RunIoSetupDialogModal();
    if (onIoSetup) onIoSetup(GetIoSetup());
    return IDOK;
  }
  INT_PTR RunIssueReportDialog(bool afterError) override {
    ++issueReports;
    issueReportAfterError = afterError;
    return IDOK;
  }
};

// Handles the messages of this thread for ms milliseconds (timers, notifications).
inline void Pump(int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  do {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
    Sleep(5);
  } while (std::chrono::steady_clock::now() < end);
}

// Answers the modal windows (message boxes, file dialogs, the section picker) that the UI
// thread opens while it runs one command, one step per window, from a thread of its own.
class ModalAnswerer {
 public:
  struct Step {
    int button;         // IDOK, IDCANCEL, IDYES, IDNO
    std::string typed;  // a file dialog's file name; empty: nothing typed
  };
  struct Seen {
    std::string caption, text;
  };

  ModalAnswerer(HWND mainWindow, std::vector<Step> steps) : main_(mainWindow), steps_(std::move(steps)) {
    thread_ = std::thread([this] { Answer(); });
  }
  ~ModalAnswerer() { Join(); }
  void Join() {
    if (thread_.joinable()) {
      stop_ = true;
      thread_.join();
    }
  }
  // Read after Join.
  std::vector<Seen> seen;

 private:
  void Answer() {
    for (const Step& step : steps_) {
      // Each window as soon as it is up; the command may first do slow work. Once the command
      // returned (stop_) no window of it can come any more.
      HWND window = qvtest::WaitForWindow([&] { return qvtest::FindDialogOf(0, nullptr, main_); },
                                          [&] { return stop_.load(); });
      if (!window || !qvtest::WaitReady(window)) return;
      char caption[256] = "", text[1024] = "";
      GetWindowTextA(window, caption, sizeof caption);
      GetDlgItemTextA(window, 0xFFFF, text, sizeof text);  // a message box's text
      seen.push_back(Seen{caption, text});
      if (!step.typed.empty()) {
        SetDlgItemTextA(window, 1148, step.typed.c_str());  // the file name box of either style
        SetDlgItemTextA(window, 1152, step.typed.c_str());
      }
      PostMessageA(window, WM_COMMAND, MAKEWPARAM(step.button, BN_CLICKED), 0);
      qvtest::WaitGone(window, true);
    }
  }

  HWND main_;
  std::vector<Step> steps_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class MainWindowTest : public ::testing::Test {
 protected:
  MainWindowTest() : folders_("mainwindow") {}

  void SetUp() override {
    qv::ReleaseSharedEngine();
    qv::SetPluginFolderOverride(folders_.plugin().c_str());
    presets_ = Join(folders_.root(), "Presets");
    MakeFolders(presets_);
    config_ = Join(folders_.base(), "Config", "QuillarventConfig.txt");
    lastPreset_ = Join(folders_.base(), "Logs", "QuillarventLastPreset.tfx");
  }
  void TearDown() override {
    if (window_ && window_->m_hWnd) window_->OnExit();
    window_.reset();
    qv::ReleaseSharedEngine();
  }

  // The settings file of a program that ran before: the keyboard as MIDI input, our presets
  // folder, and extra lines.
  void WriteSettings(const std::vector<std::string>& extra = {}) {
    MakeFolders(Join(folders_.base(), "Config"));
    std::string text = "Type=Quillarvent General Settings\r\nVersion=1.0\r\nMidi Input Device=PC Keyboard\r\n"
                       "Plug-in Presets Folder=" + presets_ + "\r\n";
    for (const std::string& line : extra) text += line + "\r\n";
    ASSERT_TRUE(WriteFileBytes(config_, text));
  }

  // A whole preset (or another kind) in the presets folder with the given words.
  void WritePreset(const std::string& relative, uint32_t kind, const std::vector<FixtureWord>& words = {}) {
    const std::string path = Join(presets_, relative);
    const size_t cut = path.find_last_of('\\');
    MakeFolders(path.substr(0, cut));
    ASSERT_TRUE(WriteFixturePreset(path, kind, words)) << relative;
  }

  void Open() {
    window_.reset(new TestMainWindow);
    ASSERT_TRUE(window_->Create(IDD_STANDALONE_MAIN, nullptr));
    Pump(50);
  }
  HWND Main() const { return window_->m_hWnd; }
  HWND Item(int id) const { return GetDlgItem(Main(), id); }
  qv::CQuillarventTreeView& Tree() { return window_->GetTree(); }
  qv::CComplexMidiSynthPreset& Store() { return *window_->GetEngine()->GetPreset(); }

  // Runs a command of the menu or a control as the window receives it.
  void Command(int id, int code = 0) { SendMessageA(Main(), WM_COMMAND, MAKEWPARAM(id, code), LPARAM(0)); }
  // Runs it while the answerer answers its windows; what the windows showed.
  std::vector<ModalAnswerer::Seen> CommandAnswering(int id, std::vector<ModalAnswerer::Step> steps) {
    ModalAnswerer answerer(Main(), std::move(steps));
    Command(id);
    answerer.Join();
    return answerer.seen;
  }

  std::string EditText(int id) {
    char text[512] = "";
    GetDlgItemTextA(Main(), id, text, sizeof text);
    return text;
  }
  std::string PaneText(int pane) {
    char text[256] = "";
    SendMessageA(window_->GetStatusBar().m_hWnd, SB_GETTEXTA, WPARAM(pane), reinterpret_cast<LPARAM>(text));
    return text;
  }

  // The texts of one level of the tree (the top level for null).
  std::set<std::string> Level(HTREEITEM parent) {
    std::set<std::string> texts;
    for (HTREEITEM i = parent ? Tree().GetChildItem(parent) : Tree().GetRootItem(); i; i = Tree().GetNextSiblingItem(i))
      texts.insert(Tree().GetItemText(i));
    return texts;
  }
  HTREEITEM Find(const char* relative) { return window_->FindTreeItemByPath(relative); }
  void Select(const char* relative) {
    HTREEITEM item = Find(relative);
    ASSERT_NE(item, nullptr) << relative;
    Tree().SelectItem(item);
  }
  bool IsBold(HTREEITEM item) { return (Tree().GetItemState(item, TVIS_BOLD) & TVIS_BOLD) != 0; }

  // Waits until the audio thread applied what the UI thread staged.
  bool WaitForWord(const char* code, int16_t want) {
    const int32_t index = Index(code);
    return PumpUntil([&] { return Store().GetParameterWord(index) == want; });
  }

  ScopedFolderRoot folders_;
  std::string presets_, config_, lastPreset_;
  std::unique_ptr<TestMainWindow> window_;
};

}  // namespace qvtest
