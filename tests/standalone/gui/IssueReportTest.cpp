// The issue report dialog and its mail, sent through our test MAPI32.DLL (platform/mapi), which
// records what it is handed and returns the result the test asks for. Every test loads our
// library itself first and checks that it answers, so wine's own mail is never reached; the
// test entries run with wine's mapi32 off (see standalone/CMakeLists.txt), so a library that is
// not ours cannot load in its place.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../engine/params/SharedStateTestSupport.h"
#include "ModalScript.h"
#include "mfc/Application.h"
#include "standalone/win/QuillarventStandAloneMFCDlg.h"
#include "standalone/win/StandAloneDialogs.h"
#include "support/win/DialogDriver.h"

using namespace qv;
using namespace qvtest;

namespace {

// These ids hold only within this dialog's template; the keyboard shortcuts dialog gives the same
// numbers to other controls, so they can't be shared between the tests.
constexpr int kBug = 1047, kFeature = 1048, kSeverity = 1052, kDescription = 1046;
constexpr int kIncludeLog = 1049, kIncludeConfiguration = 1050, kIncludePreset = 1051;

// The result has no trailing separator, so callers add one: "C:\t\gui.exe" gives "C:\t". A path
// without a separator would come back whole, because substr up to npos keeps everything.
std::string ProgramFolder() {
  char exe[MAX_PATH] = "";
  GetModuleFileNameA(nullptr, exe, MAX_PATH);
  std::string path = exe;
  return path.substr(0, path.find_last_of("\\/"));
}

// The boxes' caption: the application's title.
std::string App() { return mfc::AfxGetAppName(); }

// A path as the mail library's record writes it: each backslash doubled.
std::string Recorded(const std::string& path) {
  std::string out;
  // "C:\q" becomes "C:\\q". The expected file lines in the case table are already written in this
  // doubled form, so only paths found at run time pass through here.
  for (char c : path) out += c == '\\' ? std::string("\\\\") : std::string(1, c);
  return out;
}

// Splits at each line feed without keeping it. "a\nb\n" gives "a" and "b": a final line feed adds
// no empty line, an empty line in the middle is kept, and empty text gives no lines at all.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // An unterminated last line runs to the end of the text; start then lands one past the size,
    // which ends the loop.
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Our mail library of one build, loaded for the test's whole run; the program's own load finds
// it by name.
class ScopedTestMapi {
 public:
  // folder: "mapi" or "mapi-nologon" beside the test program.
  ScopedTestMapi(const char* folder, const std::string& record, int result) {
    // Both variables are in place before the load, so the library finds them whether it reads them
    // on loading or on a later call.
    SetEnvironmentVariableA("QV_MAPI_RECORD", record.c_str());
    SetEnvironmentVariableA("QV_MAPI_RESULT", std::to_string(result).c_str());
    // LoadLibrary by bare name searches this folder from here on. It stays set until the
    // destructor, which covers the program's own load as well.
    SetDllDirectoryA((ProgramFolder() + "\\" + folder).c_str());
    // The reference is held for the object's whole life, so a load and release by the program in
    // between can't unmap the library.
    library_ = LoadLibraryA("MAPI32.DLL");
    using Variant = int (*)();
    // Only our builds are expected to export this function. No library, or one without the export,
    // leaves the pointer null and variant_ at 0, which the callers' ASSERT turns into a stop
    // before any dialog opens.
    Variant variant =
        library_ ? reinterpret_cast<Variant>(reinterpret_cast<void*>(GetProcAddress(library_, "QvTestMapiVariant")))
                 : nullptr;
    variant_ = variant ? variant() : 0;
  }
  // Undoes the constructor: null restores the default DLL search order and deletes each variable.
  // A folder left on the search path would let MissingLibraryIsReported find a library and fail.
  ~ScopedTestMapi() {
    if (library_) FreeLibrary(library_);
    SetDllDirectoryA(nullptr);
    SetEnvironmentVariableA("QV_MAPI_RECORD", nullptr);
    SetEnvironmentVariableA("QV_MAPI_RESULT", nullptr);
  }
  // 1: our full build, 2: our build without MAPILogon, 0: not ours (never send through it).
  int variant() const { return variant_; }

 private:
  HMODULE library_ = nullptr;
  int variant_ = 0;
};

// Keeps the mail record inside the test's own folder root and drives the dialog through Send. The
// tests remove the record and create their ScopedTestMapi before calling Send, then compare the
// boxes and the record afterwards.
class IssueReport : public ::testing::Test {
 protected:
  IssueReport() : root_("issue") {}
  std::string RecordPath() const { return Join(root_.root(), "mail.txt"); }
  std::vector<std::string> Record() const { return Lines(ReadFileBytes(RecordPath())); }

  // Runs the dialog; the script fills it and presses "Send E-mail"; the boxes shown are answered.
  struct Outcome {
    ModalRun run;
    // In the order they appeared, each as a pair of caption and text.
    std::vector<BoxSeen> boxes;
  };
  // fill may be null, which sends the dialog as it opened. boxes must be the exact number of
  // message boxes the click leads to, since the script answers that many, one after another.
  Outcome Send(const std::function<INT_PTR()>& show, const std::function<void(const ModalUi&)>& fill, int boxes) {
    Outcome o;
    o.run = RunModal("Report an Issue", show, [&](const ModalUi& ui) {
      if (fill) fill(ui);
      // The boxes come up while this click is still being handled, so the script has to go on to
      // AnswerBox without waiting for the handling to finish.
      PostClick(ui, IDOK);
      for (int i = 0; i < boxes; ++i) o.boxes.push_back(AnswerBox(ui));
    });
    return o;
  }

  ScopedFolderRoot root_;
};

struct SendCase {
  int type;  // radio to click: kBug or kFeature
  // Row of the severity box, counted from 0: Severe, High, Medium, Low.
  int severity;
  const char* text;
  // Order: log, configuration, preset; the attachments follow the same order.
  int includes[3];
  int result;        // what the mail library returns
  std::string note;  // escaped as the record writes it
  std::vector<std::string> files;
  const char* box;
};

TEST_F(IssueReport, SendsTheComposedMessage) {
  const SendCase cases[] = {
      {kFeature,
       1,
       "Crackles",
       {1, 1, 1},
       0,
       "Issue severity = High\\nIssue type = Feature Request\\nCrackles   ",
       {"file 59 C:\\\\q\\\\log.txt | (null)", "file 60 C:\\\\q\\\\config.txt | (null)",
        "file 61 C:\\\\q\\\\last.tfx | (null)"},
       "Message sent successfuly"},
      // A cancelled send dialog is no sent mail.
      {kBug,
       0,
       "Line one\r\nLine two",
       {1, 0, 0},
       1,
       "Issue severity = Severe\\nIssue type = Bug\\nLine one\\r\\nLine two ",
       {"file 59 C:\\\\q\\\\log.txt | (null)"},
       "Message could not be sent."},
      {kBug,
       2,
       "",
       {0, 0, 1},
       2,
       "Issue severity = Medium\\nIssue type = Bug\\n ",
       {"file 41 C:\\\\q\\\\last.tfx | (null)"},
       "Message could not be sent."},
      // A failed logon is not either.
      {kFeature,
       3,
       "x",
       {0, 1, 0},
       3,
       "Issue severity = Low\\nIssue type = Feature Request\\nx ",
       {"file 51 C:\\\\q\\\\config.txt | (null)"},
       "Message could not be sent."},
      {kBug,
       3,
       "none attached",
       {0, 0, 0},
       0,
       "Issue severity = Low\\nIssue type = Bug\\nnone attached",
       {},
       "Message sent successfuly"},
  };
  for (const SendCase& c : cases) {
    SCOPED_TRACE(c.note);
    // A record left by the case before could otherwise be taken for this one's.
    DeleteFileA(RecordPath().c_str());
    ScopedTestMapi mapi("mapi", RecordPath(), c.result);
    // Stops the test before the dialog can hand a message to a library that isn't ours.
    ASSERT_EQ(mapi.variant(), 1) << "our MAPI32.DLL did not answer";
    CBugReportDialog dialog;
    dialog.logPath = "C:\\q\\log.txt";
    dialog.configurationPath = "C:\\q\\config.txt";
    dialog.presetPath = "C:\\q\\last.tfx";
    dialog.includeLog = c.includes[0];
    dialog.includeConfiguration = c.includes[1];
    dialog.includePreset = c.includes[2];
    const Outcome o = Send([&] { return dialog.DoModal(); },
                           [&](const ModalUi& ui) {
                             Click(ui.dialog, c.type);
                             PickComboRow(ui.dialog, kSeverity, c.severity);
                             Type(ui.dialog, kDescription, c.text);
                           },
                           1);
    ASSERT_TRUE(o.run.shown);
    // The dialog closes with IDOK whatever the library returned; only the box tells success from
    // failure.
    EXPECT_EQ(o.run.result, IDOK);
    EXPECT_EQ(o.boxes, (std::vector<BoxSeen>{{App(), c.box}}));
    // Ten lines come before the files, with the note at index 5 and the file count at index 9. The
    // main window test reads the record by these indexes.
    std::vector<std::string> want = {"flags 9",
                                     "session 0",
                                     "window set",
                                     "reserved 0",
                                     "subject Issue Report",
                                     "note " + c.note,
                                     "originator 0",
                                     "recipients 1",
                                     "recipient 1 helpdesk@quillarvent.example | (null)",
                                     "files " + std::to_string(c.files.size())};
    want.insert(want.end(), c.files.begin(), c.files.end());
    EXPECT_EQ(Record(), want);
  }
}

TEST_F(IssueReport, OpensWithTheCallersStates) {
  // Type 0 is a bug and 1 a feature request; severity is the row counted from 0, so 3 shows "4 -
  // Low".
  const struct {
    int16_t type, severity;
    int includes[3];
    bool bug, feature;
    const char* severityText;
  } cases[] = {
      {0, 3, {0, 0, 0}, true, false, "4 - Low"},
      {0, 0, {1, 1, 1}, true, false, "1 - Severe, Causes system crash"},
      {1, 1, {1, 0, 1}, false, true, "2 - High"},
      {1, 2, {0, 1, 0}, false, true, "3 - Medium"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.severityText);
    CBugReportDialog dialog;
    dialog.issueType = c.type;
    dialog.severity = c.severity;
    dialog.description = "Already written";
    dialog.includeLog = c.includes[0];
    dialog.includeConfiguration = c.includes[1];
    dialog.includePreset = c.includes[2];
    bool bug = false, feature = false;
    std::string severity, text;
    std::vector<std::string> severities;
    std::vector<int> checks, checksAfterClick, enabled;
    const ModalRun run = RunModal(
        "Report an Issue", [&] { return dialog.DoModal(); },
        [&](const ModalUi& ui) {
          bug = IsChecked(ui.dialog, kBug);
          feature = IsChecked(ui.dialog, kFeature);
          severities = ComboRows(ui.dialog, kSeverity);
          severity = ComboRowText(ui.dialog, kSeverity, ComboSelection(ui.dialog, kSeverity));
          text = Text(ui.dialog, kDescription);
          for (int id : {kIncludeLog, kIncludeConfiguration, kIncludePreset}) {
            checks.push_back(IsChecked(ui.dialog, id) ? 1 : 0);
            enabled.push_back(IsEnabled(ui.dialog, id) ? 1 : 0);
            Click(ui.dialog, id);  // plain check boxes: a click changes nothing
            checksAfterClick.push_back(IsChecked(ui.dialog, id) ? 1 : 0);
          }
          // Cancelling skips the send, so this test needs no mail library and has no box to
          // answer.
          PostMessageA(ui.dialog, WM_COMMAND, IDCANCEL, 0);
        });
    ASSERT_TRUE(run.shown);
    EXPECT_EQ(run.result, IDCANCEL);
    EXPECT_EQ(bug, c.bug);
    EXPECT_EQ(feature, c.feature);
    EXPECT_EQ(severities,
              (std::vector<std::string>{"1 - Severe, Causes system crash", "2 - High", "3 - Medium", "4 - Low"}));
    EXPECT_EQ(severity, c.severityText);
    EXPECT_EQ(text, "Already written");
    EXPECT_EQ(checks, std::vector<int>(c.includes, c.includes + 3));
    // Boxes that toggled themselves on a click would differ here.
    EXPECT_EQ(checksAfterClick, checks);
    EXPECT_EQ(enabled, (std::vector<int>{1, 1, 1}));
  }
}

// The main window's two ways in: the menu ("Bug", "4 - Low") and after an error ("Bug", the
// first severity); both attach the log, the settings and the last preset, in that order.
class CMainWindowForReports : public CQuillarventStandAloneMFCDlg {
 public:
  using CQuillarventStandAloneMFCDlg::RunIssueReportDialog;
};

TEST_F(IssueReport, MainWindowOpensItFromTheMenuAndAfterAnError) {
  char log[256], config[256], last[256];
  ASSERT_TRUE(GetFolderPath(log, 255, PathKind::LogFile));
  ASSERT_TRUE(GetFolderPath(config, 255, PathKind::ConfigFile));
  ASSERT_TRUE(GetFolderPath(last, 255, PathKind::LastPresetFile));
  // Shows that the paths come from the test's folder root before they are expected in the mail.
  ASSERT_EQ(std::string(log), Join(root_.base(), "Logs", "QuillarventLog.txt"));
  const struct {
    bool afterError;
    const char* severityText;
    const char* severityLine;
  } cases[] = {{false, "4 - Low", "Low"}, {true, "1 - Severe, Causes system crash", "Severe"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.afterError);
    DeleteFileA(RecordPath().c_str());
    ScopedTestMapi mapi("mapi", RecordPath(), 0);
    ASSERT_EQ(mapi.variant(), 1) << "our MAPI32.DLL did not answer";
    CMainWindowForReports window;
    bool bug = false;
    std::string severity;
    const Outcome o = Send([&] { return window.RunIssueReportDialog(c.afterError); },
                           [&](const ModalUi& ui) {
                             bug = IsChecked(ui.dialog, kBug);
                             severity = ComboRowText(ui.dialog, kSeverity, ComboSelection(ui.dialog, kSeverity));
                             Type(ui.dialog, kDescription, "It stopped");
                           },
                           1);
    ASSERT_TRUE(o.run.shown);
    EXPECT_TRUE(bug);
    EXPECT_EQ(severity, c.severityText);
    const std::vector<std::string> record = Record();
    // Ten fixed lines and three files. It is an ASSERT because the checks below index into the
    // record.
    ASSERT_EQ(record.size(), 13u);
    EXPECT_EQ(record[5],
              std::string("note Issue severity = ") + c.severityLine + "\\nIssue type = Bug\\nIt stopped   ");
    // The position of the first attachment's space. Here "\n" is one character, while the record
    // writes it as two. For "Low" it is 18 + 17 + 10 + 3 = 48, so the files stand at 48, 49 and
    // 50; for "Severe" they start at 51.
    const size_t length =
        std::string("Issue severity = \nIssue type = Bug\nIt stopped").size() + std::string(c.severityLine).size();
    EXPECT_EQ(record[9], "files 3");
    EXPECT_EQ(record[10], "file " + std::to_string(length) + " " + Recorded(log) + " | (null)");
    EXPECT_EQ(record[11], "file " + std::to_string(length + 1) + " " + Recorded(config) + " | (null)");
    EXPECT_EQ(record[12], "file " + std::to_string(length + 2) + " " + Recorded(last) + " | (null)");
  }
}

TEST_F(IssueReport, LibraryWithoutLogonIsRefused) {
  // The last check takes a missing record as proof that nothing was sent, so none may be left from
  // earlier.
  DeleteFileA(RecordPath().c_str());
  ScopedTestMapi mapi("mapi-nologon", RecordPath(), 0);
  ASSERT_EQ(mapi.variant(), 2) << "our MAPI32.DLL without MAPILogon did not answer";
  CBugReportDialog dialog;
  // Two boxes: the reason the library was refused, then the general failure.
  const Outcome o = Send([&] { return dialog.DoModal(); }, nullptr, 2);
  ASSERT_TRUE(o.run.shown);
  EXPECT_EQ(o.run.result, IDOK);
  EXPECT_EQ(o.boxes, (std::vector<BoxSeen>{{App(), "Mail system DLL is invalid."},
                                           {App(), "Could not send e-mail as MAPI initialization failed."}}));
  EXPECT_EQ(GetFileAttributesA(RecordPath().c_str()), INVALID_FILE_ATTRIBUTES) << "nothing was sent";
}

// The build's test entries run with wine's mapi32 off ("mapi32=" or "mapi32=n", native only):
// without our folder on the search path no mail library loads.
TEST(IssueReportMissing, MissingLibraryIsReported) {
  HMODULE present = LoadLibraryA("MAPI32.DLL");
  // Released before the ASSERT, which would otherwise leave the test with the library still
  // loaded.
  if (present) FreeLibrary(present);
  ASSERT_EQ(present, nullptr) << "a mail library is present; nothing may be sent through it";
  CBugReportDialog dialog;
  std::vector<BoxSeen> boxes;
  const ModalRun run = RunModal(
      "Report an Issue", [&] { return dialog.DoModal(); },
      [&](const ModalUi& ui) {
        PostClick(ui, IDOK);
        // The same general failure box comes second here; only the first one names the cause.
        for (int i = 0; i < 2; ++i) boxes.push_back(AnswerBox(ui));
      });
  ASSERT_TRUE(run.shown);
  EXPECT_EQ(run.result, IDOK);
  EXPECT_EQ(boxes, (std::vector<BoxSeen>{{App(), "Unable to load mail system support."},
                                         {App(), "Could not send e-mail as MAPI initialization failed."}}));
}

}  // namespace
