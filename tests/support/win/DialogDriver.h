// Drives the shared modal dialogs from a test (or the picture tool) on the dialog's own thread:
// Run shows a dialog and, once it is open and visible, runs a script inside the dialog's modal
// loop; the script presses buttons, picks list rows and types text exactly as the controls
// would report them, reads the controls back and ends the dialog. The file dialogs and message
// boxes of the dialogs are answered by the recorders below instead of opening windows.
#pragma once
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace qv {
class CModalDlg;
}

namespace qvtest {

class DialogDriver {
 public:
  using Script = std::function<void(HWND dialog)>;

  // Installs the dialog hook and answers file dialogs and message boxes for its lifetime.
  DialogDriver();
  ~DialogDriver();
  DialogDriver(const DialogDriver&) = delete;
  DialogDriver& operator=(const DialogDriver&) = delete;

  // Shows the dialog with the script; returns Show's result. A script that leaves the dialog
  // open is noted (leftOpen) and the dialog is closed for it.
  INT_PTR Run(qv::CModalDlg& dialog, Script script);
  // Runs a launcher (or anything that shows one dialog) with the script.
  INT_PTR RunLauncher(const std::function<INT_PTR()>& launch, Script script);

  bool scriptRan = false;
  bool leftOpen = false;
  int opened = 0;  // dialogs seen opening

  // ---- answers ----
  struct FileDialogCall {
    bool save;
    std::string extension, title, folder;
  };
  std::vector<FileDialogCall> fileDialogs;
  // The next file dialog returns this path; empty: it is cancelled.
  std::string nextFilePath;
  struct MessageBoxCall {
    std::string caption, text;
  };
  std::vector<MessageBoxCall> messageBoxes;

 private:
  static void OnOpened(qv::CModalDlg* dialog, HWND window, void* context);
  static LRESULT CALLBACK HelperProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static bool AnswerFileDialog(bool save, HWND owner, const char* extension, const char* title,
                               const char* folder, char* out, size_t size);
  static int AnswerMessageBox(HWND owner, const char* caption, const char* text);

  HWND helper_ = nullptr;
  Script script_;
  qv::CModalDlg* expected_ = nullptr;
  qv::CModalDlg* current_ = nullptr;
};

// ---- acting on controls as a user would; each sends what the control itself reports ----
// BM_CLICK on a button, check box or radio button.
void Click(HWND dialog, int id);
// Selects a row of a drop-down list (-1 for none) and reports CBN_SELCHANGE.
void PickComboRow(HWND dialog, int id, int row);
// Selects a row of a list box and reports LBN_SELCHANGE.
void PickListRow(HWND dialog, int id, int row);
// Types a text into an edit or an editable drop-down list (WM_SETTEXT; edits report EN_CHANGE).
void Type(HWND dialog, int id, const std::string& text);
// Sends the dialog a command as a control would (id, notification code).
void Command(HWND dialog, int id, int code);

// ---- reading controls ----
std::string Text(HWND dialog, int id);
bool IsChecked(HWND dialog, int id);
bool IsEnabled(HWND dialog, int id);
int ComboSelection(HWND dialog, int id);
int ComboCount(HWND dialog, int id);
std::string ComboRowText(HWND dialog, int id, int row);
LPARAM ComboRowData(HWND dialog, int id, int row);
// Row texts of a drop-down list or a list box.
std::vector<std::string> ComboRows(HWND dialog, int id);
std::vector<std::string> ListRows(HWND dialog, int id);
int ListSelection(HWND dialog, int id);
LPARAM ListRowData(HWND dialog, int id, int row);

// Saves a picture of the window (frame included) as a 24-bit BMP; false when it cannot be read
// or written. The window is redrawn first.
bool SaveWindowPicture(HWND window, const std::string& path);

}  // namespace qvtest
