// Dialogs from templates of the program's resources: modal (DoModal) or modeless (Create).
//
// The dialog procedure binds the object to its window at WM_INITDIALOG and subclasses the window
// there, so from then on every message runs through the object's message table; what no entry
// takes goes to the system's dialog procedure. OK and Cancel (IDOK, IDCANCEL, and Enter and
// Escape through the dialog manager) reach the virtual OnOK and OnCancel.
//
// DoDataExchange binds controls to member objects (DDX_Control subclasses each once); the base
// OnInitDialog runs it through UpdateData(FALSE).
#pragma once
#include "mfc/Window.h"

namespace mfc {

class CDialog;

class CDataExchange {
 public:
  CDataExchange(CDialog* dialog, bool saveAndValidate) : m_pDlgWnd(dialog), m_bSaveAndValidate(saveAndValidate) {}
  CDialog* m_pDlgWnd;
  bool m_bSaveAndValidate;
};

// Binds control id of the dialog to the object (subclassing it) unless it is bound already.
void DDX_Control(CDataExchange* dx, int id, CWnd& control);

class CDialog : public CWnd {
 public:
  explicit CDialog(UINT templateId = 0, CWnd* parent = nullptr) : templateId_(templateId), parent_(parent) {}

  // Runs the dialog modally: the result it ended with (IDOK, IDCANCEL, ...), -1 when the
  // template cannot be created.
  virtual INT_PTR DoModal();
  // Creates the dialog modeless (visible when the template says so); false when it cannot be.
  virtual bool Create(UINT templateId, CWnd* parent = nullptr);

  // Base: UpdateData(FALSE), then TRUE (the dialog manager sets the focus).
  virtual BOOL OnInitDialog();
  // Base: UpdateData(TRUE), then EndDialog(IDOK).
  virtual void OnOK();
  // Base: EndDialog(IDCANCEL).
  virtual void OnCancel();
  // Ends a modal dialog with the result; hides a modeless one.
  void EndDialog(int result);
  bool IsModal() const { return modal_; }

  // Runs DoDataExchange; save: controls into fields.
  bool UpdateData(BOOL save = TRUE);
  virtual void DoDataExchange(CDataExchange*) {}

  void CheckDlgButton(int id, UINT check) { ::CheckDlgButton(m_hWnd, id, check); }
  UINT IsDlgButtonChecked(int id) const { return ::IsDlgButtonChecked(m_hWnd, id); }
  void SetDlgItemText(int id, const char* text) { ::SetDlgItemTextA(m_hWnd, id, text); }
  std::string GetDlgItemText(int id) const;
  // Copies at most size - 1 characters; the count copied.
  int GetDlgItemText(int id, char* text, int size) const { return int(::GetDlgItemTextA(m_hWnd, id, text, size)); }

  UINT GetTemplateId() const { return templateId_; }

  static const MessageTable messageTable;
  const MessageTable* GetMessageTable() const override { return &messageTable; }

  // The module whose templates dialogs use (the program's own by default).
  static HINSTANCE GetResourceModule();
  static void SetResourceModule(HINSTANCE module);

 protected:
  static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  UINT templateId_;
  CWnd* parent_;
  bool modal_ = false;

 private:
  void OnOkCommand() { OnOK(); }
  void OnCancelCommand() { OnCancel(); }
  static const MessageEntry messageEntries[];
};

}  // namespace mfc
