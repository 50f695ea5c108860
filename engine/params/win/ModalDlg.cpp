#include "params/win/ModalDlg.h"

#include <commctrl.h>

#include <cstdio>
#include <cstring>

#include "params/FileHelpers.h"
#include "params/ParameterTable.h"
#include "params/ProcessValues.h"
#include "params/TextHelpers.h"
#include "params/win/DialogIds.h"
#include "params/win/MenuHelpers.h"

namespace qv {

namespace {

DialogOpenedHook g_openedHook = nullptr;
void* g_openedContext = nullptr;
CDialogOwnerScope* g_ownerScope = nullptr;  // the innermost
CModalDlg* g_running = nullptr;
CSystemDialogScope* g_systemDialog = nullptr;  // the innermost

const void* CurrentOwner() { return g_ownerScope ? g_ownerScope->GetOwner() : nullptr; }

// The up-down of the tuning dialog and the tree of the section picker are common controls.
void EnsureCommonControls() {
  static bool done = false;
  if (done) return;
  INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_UPDOWN_CLASS | ICC_TREEVIEW_CLASSES | ICC_STANDARD_CLASSES};
  done = InitCommonControlsEx(&icc) != FALSE;
}

}  // namespace

void SetDialogOpenedHook(DialogOpenedHook hook, void* context) {
  g_openedHook = hook;
  g_openedContext = context;
}

CDialogOwnerScope::CDialogOwnerScope(const void* owner) : owner_(owner), outer_(g_ownerScope) { g_ownerScope = this; }

CDialogOwnerScope::~CDialogOwnerScope() { g_ownerScope = outer_; }

CSystemDialogScope::CSystemDialogScope() : owner_(CurrentOwner()), outer_(g_systemDialog) {
  g_systemDialog = this;
  // Only a dialog with an owner can be ended by it.
  if (owner_) hook_ = SetWindowsHookExA(WH_CBT, &CSystemDialogScope::WatchCreation, nullptr, GetCurrentThreadId());
}

CSystemDialogScope::~CSystemDialogScope() {
  if (hook_) UnhookWindowsHookEx(hook_);
  g_systemDialog = outer_;
}

// The first top-level dialog window made while the scope is the innermost is the system's dialog
// (its pages and controls are child windows).
LRESULT CALLBACK CSystemDialogScope::WatchCreation(int code, WPARAM wParam, LPARAM lParam) {
  CSystemDialogScope* s = g_systemDialog;
  if (code == HCBT_CREATEWND && s && s->hook_ && !s->window_) {
    const auto* create = reinterpret_cast<const CBT_CREATEWNDA*>(lParam);
    HWND window = reinterpret_cast<HWND>(wParam);
    char name[8] = {};
    if (create && create->lpcs && !(create->lpcs->style & WS_CHILD) && GetClassNameA(window, name, sizeof name) &&
        std::strcmp(name, "#32770") == 0)
      s->window_ = window;
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

void EndDialogsOf(const void* owner) {
  if (!owner) return;
  for (CDialogOwnerScope* o = g_ownerScope; o; o = o->outer_)
    if (o->owner_ == owner) o->ended_ = true;
  for (CSystemDialogScope* s = g_systemDialog; s; s = s->outer_) {
    if (s->owner_ != owner || s->cutOff_) continue;
    s->cutOff_ = true;
    HWND w = s->window_;
    if (!w || !IsWindow(w)) continue;
    SendMessageA(w, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(w, IDCANCEL)));
    if (IsWindow(w) && IsWindowVisible(w)) EndDialog(w, IDCANCEL);
  }
  for (CModalDlg* d = g_running; d; d = d->nextRunning_) {
    if (d->owner_ != owner || d->cutOff_) continue;
    // Cancel, while what the dialog edits is still there; then nothing of it runs any more.
    if (!d->ended_ && d->window_) d->OnCommand(IDCANCEL, BN_CLICKED);
    if (!d->ended_) d->EndWith(0);
    d->cutOff_ = true;
  }
}

INT_PTR CModalDlg::Show() {
  EnsureCommonControls();
  window_ = nullptr;
  ended_ = false;
  cutOff_ = false;
  owner_ = CurrentOwner();
  nextRunning_ = g_running;
  g_running = this;
  // The object travels to its window in the creation parameter, so dialogs of several plug-in
  // instances can be open at once.
  const INT_PTR result = DialogBoxParamA(GetPluginModule(), MAKEINTRESOURCEA(templateId_), nullptr, DialogProc,
                                         reinterpret_cast<LPARAM>(this));
  for (CModalDlg** link = &g_running; *link; link = &(*link)->nextRunning_) {
    if (*link == this) {
      *link = nextRunning_;
      break;
    }
  }
  nextRunning_ = nullptr;
  return result;
}

void CModalDlg::OnClose() { EndWith(0); }

void CModalDlg::EndWith(INT_PTR result) {
  if (ended_ || !window_) return;
  ended_ = true;
  EndDialog(window_, result);
}

INT_PTR CALLBACK CModalDlg::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    CModalDlg* dialog = reinterpret_cast<CModalDlg*>(lParam);
    if (!dialog) return TRUE;
    SetWindowLongPtrA(window, DWLP_USER, reinterpret_cast<LONG_PTR>(dialog));
    dialog->window_ = window;
    if (dialog->cutOff_) {  // its owner went before the window was there
      EndDialog(window, 0);
      return TRUE;
    }
    dialog->OnInitDialog();
    if (g_openedHook && !dialog->ended_) g_openedHook(dialog, window, g_openedContext);
    return TRUE;
  }
  // Controls talk to their dialog before WM_INITDIALOG and after WM_NCDESTROY: no object then.
  CModalDlg* dialog = reinterpret_cast<CModalDlg*>(GetWindowLongPtrA(window, DWLP_USER));
  if (!dialog) return FALSE;
  if (dialog->cutOff_) {
    // Its owner ended it: the messages of the window's destruction reach nothing of it.
    if (message == WM_NCDESTROY) {
      SetWindowLongPtrA(window, DWLP_USER, 0);
      dialog->window_ = nullptr;
    }
    return FALSE;
  }
  switch (message) {
    case WM_COMMAND:
      dialog->OnCommand(LOWORD(wParam), HIWORD(wParam));
      return TRUE;
    case WM_NOTIFY:
      dialog->OnNotify(wParam, lParam);
      return TRUE;
    case WM_CLOSE:
    case WM_DESTROY:
      dialog->OnClose();
      return TRUE;
    case WM_NCDESTROY:
      SetWindowLongPtrA(window, DWLP_USER, 0);
      dialog->window_ = nullptr;
      return FALSE;
    default:
      return FALSE;
  }
}

// ---- About ----

CAboutDlg::CAboutDlg() : CModalDlg(IDD_ABOUT) {}

const char* GetBuildDateText() { return "Date: " __DATE__; }

void CAboutDlg::OnInitDialog() {
  SetControlText(Item(IDC_ABOUT_VERSION), VersionText);
  SetControlText(Item(IDC_ABOUT_DATE), GetBuildDateText());
  SetControlText(Item(IDC_ABOUT_BUILD), "Release Build");
}

void CAboutDlg::OnCommand(int id, int code) {
  (void)code;
  // OK, and Escape (which the dialog manager sends as Cancel), close it.
  if (id == IDOK || id == IDCANCEL) OnClose();
}

// ---- shared pieces ----

void FillParameterCombo(HWND combo, bool emptyFirstRow, int16_t* rows) {
  SendMessageA(combo, CB_INITSTORAGE, kSynthParamCount + 1, (kSynthParamCount + 1) * 40);
  int16_t row = 0;
  if (emptyFirstRow) {
    ComboAddStringWithData(combo, "", -1);
    ++row;
  }
  for (int32_t i = 0; i < kSynthParamCount; ++i) {
    if (IsParameterDiscrete(i)) {
      if (rows) rows[i] = -1;
      continue;
    }
    ComboAddStringWithData(combo, GetParameterName(i), i);
    if (rows) rows[i] = row;
    ++row;
  }
}

CPresetFileList::CPresetFileList(PathKind folder, const char* extension)
    : kind_(folder), extension_(extension), names_(new char[size_t(kMaxNames) * kNameSize]()) {}

CPresetFileList::~CPresetFileList() {
  delete[] names_;
  if (bitmap_) DeleteObject(bitmap_);
}

void CPresetFileList::Attach(HWND combo, HWND saveButton) {
  combo_ = combo;
  if (!bitmap_) bitmap_ = LoadPluginBitmap(MAKEINTRESOURCEA(IDB_SAVE_PRESET));
  SetButtonBitmap(saveButton, bitmap_);
  if (!GetFolderPath(folder_, kFolderLength, kind_)) folder_[0] = 0;
  Fill();
}

void CPresetFileList::Fill() {
  ComboResetContent(combo_);
  if (!folder_[0]) return;
  int n = ListFilesByExtension(folder_, extension_, names_, kNameSize, kMaxNames);
  for (int i = 0; i < n; ++i) ComboAddString(combo_, names_ + size_t(i) * kNameSize);
}

bool CPresetFileList::GetChosenPath(char* out, size_t size) const {
  if (size == 0) return false;
  out[0] = 0;
  LRESULT chosen = ComboGetCurSel(combo_);
  if (chosen < 0 || !folder_[0]) return false;
  char name[kNameSize];
  if (ComboGetItemText(combo_, int(chosen), name, sizeof name) < 0 || !name[0]) return false;
  int n = std::snprintf(out, size, "%s\\%s.%s", folder_, name, extension_);
  if (n < 0 || size_t(n) >= size) {
    out[0] = 0;
    return false;
  }
  return true;
}

void CPresetFileList::PutSavedName(const char* path) {
  // Only a file the list would load again: in the list's folder, with the list's extension.
  char folder[MAX_PATH];
  char name[MAX_PATH];
  char withExtension[MAX_PATH];
  GetFolderOfPath(path, folder, sizeof folder);
  GetFileNameOfPath(path, name, sizeof name, false);
  GetFileNameOfPath(path, withExtension, sizeof withExtension, true);
  size_t nameLength = std::strlen(name);
  if (!folder_[0] || CompareNoCase(folder, folder_) != 0) return;
  if (withExtension[nameLength] != '.' || CompareNoCase(withExtension + nameLength + 1, extension_) != 0) return;
  if (nameLength == 0 || nameLength > size_t(kNameSize - 1)) return;
  LRESULT row = ComboFindStringExact(combo_, name);
  if (row >= 0) {
    ComboDeleteString(combo_, int(row));
    row = ComboInsertString(combo_, int(row), name);
  } else {
    row = ComboAddString(combo_, name);
  }
  if (row >= 0) ComboSetCurSel(combo_, int(row));
}

}  // namespace qv
