/*
 * Connects dialog templates to CDialog objects. DoModal and Create pass the object's address
 * through the system to DialogProc, which binds it to the window at WM_INITDIALOG and calls
 * OnInitDialog. IDOK and IDCANCEL then arrive through the message table, and EndDialog closes or
 * hides the window depending on modal_. When a window is destroyed its binding ends too, so the
 * same object can run DoModal again and DDX_Control can bind its controls afresh.
 */
#include "mfc/Dialog.h"

#include <vector>

#include "mfc/Application.h"

namespace mfc {

namespace {
HINSTANCE resourceModule = nullptr;
}

const MessageEntry CDialog::messageEntries[] = {
    OnCommand<&CDialog::OnOkCommand>(IDOK),
    OnCommand<&CDialog::OnCancelCommand>(IDCANCEL),
    kEndOfMessages,
};
// The derived table is searched before CWnd's, and a subclass's own table can take IDOK or
// IDCANCEL before this one.
const MessageTable CDialog::messageTable = {&CWnd::messageTable, CDialog::messageEntries};

void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
  // Every UpdateData call comes through here, in both directions, so controls that already have a
  // window are skipped.
  if (!control.m_hWnd) control.SubclassDlgItem(UINT(id), dx->m_pDlgWnd);
}

HINSTANCE CDialog::GetResourceModule() { return resourceModule ? resourceModule : GetModuleHandleA(nullptr); }

void CDialog::SetResourceModule(HINSTANCE module) { resourceModule = module; }

INT_PTR CALLBACK CDialog::DialogProc(HWND window, UINT message, WPARAM, LPARAM lParam) {
  // Until WM_INITDIALOG nothing is bound; afterwards the subclass sees every message first and
  // hands the rest to the system's dialog procedure, which lands here and does the default.
  if (message != WM_INITDIALOG) return FALSE;
  CDialog* dialog = reinterpret_cast<CDialog*>(lParam);
  if (!dialog || !dialog->SubclassWindow(window)) return FALSE;
  BOOL focus = TRUE;
  try {
    focus = dialog->OnInitDialog();
  } catch (...) {
    // An exception must not unwind through the system's dialog code; it is stored and rethrown
    // later by the message loop.
    NoteHandlerException(std::current_exception());
  }
  return focus;
}

INT_PTR CDialog::DoModal() {
  HWND parentWindow = parent_ ? parent_->m_hWnd : nullptr;
  if (!parentWindow) {
    CWinApp* app = AfxGetApp();
    if (app && app->m_pMainWnd) parentWindow = app->m_pMainWnd->m_hWnd;
  }
  // Set before the window exists, because OnInitDialog may already call EndDialog, which chooses
  // its way by this flag.
  modal_ = true;
  INT_PTR result = DialogBoxParamA(GetResourceModule(), MAKEINTRESOURCEA(templateId_), parentWindow,
                                   &CDialog::DialogProc, reinterpret_cast<LPARAM>(this));
  modal_ = false;
  return result;
}

bool CDialog::Create(UINT templateId, CWnd* parent) {
  templateId_ = templateId;
  parent_ = parent;
  modal_ = false;
  HWND window = CreateDialogParamA(GetResourceModule(), MAKEINTRESOURCEA(templateId), parent ? parent->m_hWnd : nullptr,
                                   &CDialog::DialogProc, reinterpret_cast<LPARAM>(this));
  return window != nullptr;
}

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::OnOK() {
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::EndDialog(int result) {
  if (!m_hWnd) return;
  if (modal_) ::EndDialog(m_hWnd, result);
  else ::ShowWindow(m_hWnd, SW_HIDE);
}

bool CDialog::UpdateData(BOOL save) {
  CDataExchange dx(this, save != FALSE);
  DoDataExchange(&dx);
  return true;
}

std::string CDialog::GetDlgItemText(int id) const {
  HWND item = ::GetDlgItem(m_hWnd, id);
  // A missing control gives a null item and length 0, so the result is an empty string.
  int length = GetWindowTextLengthA(item);
  std::vector<char> text(size_t(length) + 2, 0);
  ::GetWindowTextA(item, text.data(), length + 1);
  return text.data();
}

}  // namespace mfc
