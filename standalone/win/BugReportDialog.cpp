// The issue report: the user's type, severity and text go by mail to our help desk, with the
// log, the settings and the last preset attached as the caller chose.
#include "mfc/Application.h"
#include "params/Folders.h"
#include "standalone/win/MapiMessage.h"
#include "standalone/win/StandAloneApp.h"
#include "standalone/win/QuillarventStandAloneMFCDlg.h"
#include "standalone/win/StandAloneDialogs.h"
#include "standalone/win/StandAloneIds.h"

namespace qv {

const char kHelpDeskAddress[] = "helpdesk@quillarvent.example";

namespace {
// The severity number is the index into both arrays and the position in the box, so the two lists
// must keep the same order and length.
const char* const kSeverityNames[] = {"1 - Severe, Causes system crash", "2 - High", "3 - Medium", "4 - Low"};
const char* const kSeverityLines[] = {"Issue severity = Severe\n", "Issue severity = High\n",
                                      "Issue severity = Medium\n", "Issue severity = Low\n"};
}  // namespace

void CBugReportDialog::DoDataExchange(mfc::CDataExchange* dx) {
  mfc::CDialog::DoDataExchange(dx);
  mfc::DDX_Control(dx, IDC_ISSUE_SEVERITY, severityBox_);
  mfc::DDX_Control(dx, IDC_ISSUE_DESCRIPTION, descriptionEdit_);
  mfc::DDX_Control(dx, IDC_ISSUE_INCLUDE_LOG, includeLogCheck_);
  mfc::DDX_Control(dx, IDC_ISSUE_INCLUDE_CONFIGURATION, includeConfigurationCheck_);
  mfc::DDX_Control(dx, IDC_ISSUE_INCLUDE_PRESET, includePresetCheck_);
}

BOOL CBugReportDialog::OnInitDialog() {
  // The base call comes first: as in MFC, it runs DoDataExchange, which attaches the control
  // members used below.
  mfc::CDialog::OnInitDialog();
  CheckDlgButton(IDC_ISSUE_BUG, issueType == 0 ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(IDC_ISSUE_FEATURE, issueType == 1 ? BST_CHECKED : BST_UNCHECKED);
  severityBox_.ResetContent();
  for (const char* name : kSeverityNames) severityBox_.AddString(name);
  severityBox_.SetCurSel(severity);
  descriptionEdit_.SetWindowText(description.c_str());
  mfc::CButton* checks[] = {&includeLogCheck_, &includeConfigurationCheck_, &includePresetCheck_};
  // Runs parallel to the checks array; the same index must mean the same attachment in both.
  const int states[] = {includeLog, includeConfiguration, includePreset};
  for (int i = 0; i < 3; ++i) {
    checks[i]->EnableWindow(TRUE);
    checks[i]->SetCheck(states[i]);
  }
  return TRUE;
}

void CBugReportDialog::OnOK() {
  description = descriptionEdit_.GetWindowText();
  // If neither button is checked, the type set by the caller stays.
  if (IsDlgButtonChecked(IDC_ISSUE_BUG) == BST_CHECKED)
    issueType = 0;
  else if (IsDlgButtonChecked(IDC_ISSUE_FEATURE) == BST_CHECKED)
    issueType = 1;
  // Without a selection this is -1, and the range test below then leaves out the severity line.
  severity = int16_t(severityBox_.GetCurSel());
  std::string body = issueType == 0 ? "Issue type = Bug\n" : "Issue type = Feature Request\n";
  if (severity >= 0 && severity <= 3) body = kSeverityLines[severity] + body;
  // The header lines go in front of the user's text, severity first: severity 1, a bug and "No
  // sound" give "Issue severity = High", "Issue type = Bug" and "No sound" on three lines.
  // SendReport mails this member, so it must be complete before the call.
  description = body + description;
  SendReport();
  EndDialog(IDOK);
}

void CBugReportDialog::SendReport() {
  CMapiMessage message(m_hWnd);
  // The error is checked before the message is filled; on failure the user is told and nothing is
  // sent. OnOK closes the dialog with IDOK in either case.
  if (message.TakeError() != 0) {
    AppMessageBox("Could not send e-mail as MAPI initialization failed.", kBoxOk);
    return;
  }
  message.AddRecipients(kHelpDeskAddress);
  message.SetSubject("Issue Report");
  message.body = description;
  // The caller's include states decide; the boxes only show them.
  if (includeLog == BST_CHECKED) message.AddAttachment(logPath.c_str(), nullptr);
  if (includeConfiguration == BST_CHECKED) message.AddAttachment(configurationPath.c_str(), nullptr);
  if (includePreset == BST_CHECKED) message.AddAttachment(presetPath.c_str(), nullptr);
  message.Send();
}

INT_PTR CQuillarventStandAloneMFCDlg::RunIssueReportDialog(bool afterError) {
  CBugReportDialog dialog(this);
  // One buffer serves the three lookups, and each result is stored in the dialog before the next
  // call overwrites it. A failed lookup gives an empty path.
  char path[256] = "";
  dialog.logPath = GetFolderPath(path, 255, PathKind::LogFile) ? path : "";
  dialog.configurationPath = GetFolderPath(path, 255, PathKind::ConfigFile) ? path : "";
  dialog.presetPath = GetFolderPath(path, 255, PathKind::LastPresetFile) ? path : "";
  // These states are the ones SendReport obeys, so all three files are meant to go along.
  dialog.includeLog = dialog.includeConfiguration = dialog.includePreset = BST_CHECKED;
  // After an error the form opens as a bug with severity 0, the box's "1 - Severe" entry;
  // otherwise the dialog's own initial values stand.
  if (afterError) {
    dialog.issueType = 0;
    dialog.severity = 0;
  }
  return dialog.DoModal();
}

}  // namespace qv
