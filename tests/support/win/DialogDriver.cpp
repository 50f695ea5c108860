/*
 * Runs a test's script inside a modal dialog's own message loop. The launch blocks until the
 * dialog ends, so the opened hook only posts a message to a hidden helper window; the dialog's
 * loop dispatches it, and the helper runs the script once the dialog is visible. The file dialog
 * and message box handlers get no context, so they find the driver through one global pointer,
 * which the newest driver takes over. The control helpers use SendMessage, so the dialog has
 * handled an action when they return.
 */
#include "support/win/DialogDriver.h"

#include <commctrl.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "params/win/FileDialogs.h"
#include "params/win/MenuHelpers.h"
#include "params/win/ModalDlg.h"

namespace qvtest {

namespace {

DialogDriver* g_driver = nullptr;
constexpr UINT kRunScript = WM_APP + 17;
constexpr UINT_PTR kShownTimer = 1;
const char kHelperClass[] = "QvDialogDriverHelper";

}  // namespace

DialogDriver::DialogDriver() {
  // The window class outlives each driver, so it is registered once per process; a failed
  // registration is tried again by the next driver.
  static bool registered = false;
  if (!registered) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = HelperProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = kHelperClass;
    registered = RegisterClassA(&wc) != 0;
  }
  // A message-only window is never shown, yet any message loop of this thread dispatches what is
  // posted to it, the dialog's modal loop included.
  helper_ = CreateWindowExA(0, kHelperClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleA(nullptr),
                            nullptr);
  g_driver = this;
  qv::SetDialogOpenedHook(OnOpened, this);
  qv::SetFileDialogHandler(AnswerFileDialog);
  qv::SetMessageBoxHandler(AnswerMessageBox);
}

DialogDriver::~DialogDriver() {
  qv::SetDialogOpenedHook(nullptr, nullptr);
  qv::SetFileDialogHandler(nullptr);
  qv::SetMessageBoxHandler(nullptr);
  if (helper_) DestroyWindow(helper_);
  if (g_driver == this) g_driver = nullptr;
}

INT_PTR DialogDriver::Run(qv::CModalDlg& dialog, Script script) {
  return RunLauncher([&dialog] { return dialog.Show(); }, std::move(script));
}

// Only the two flags start afresh: opened, fileDialogs and messageBoxes keep adding up over the
// driver's runs.
INT_PTR DialogDriver::RunLauncher(const std::function<INT_PTR()>& launch, Script script) {
  script_ = std::move(script);
  scriptRan = false;
  leftOpen = false;
  current_ = nullptr;
  INT_PTR result = launch();
  script_ = nullptr;
  current_ = nullptr;
  return result;
}

// Posts instead of running the script here, so that the script starts from the message loop and
// not inside the hook's call.
void DialogDriver::OnOpened(qv::CModalDlg* dialog, HWND window, void* context) {
  DialogDriver* driver = static_cast<DialogDriver*>(context);
  ++driver->opened;
  driver->current_ = dialog;
  PostMessageA(driver->helper_, kRunScript, reinterpret_cast<WPARAM>(window), 0);
}

LRESULT CALLBACK DialogDriver::HelperProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // WM_TIMER carries no dialog handle, so the dialog still waiting to become visible is remembered
  // here between ticks.
  static HWND pending = nullptr;
  DialogDriver* driver = g_driver;
  if (message == kRunScript || (message == WM_TIMER && wParam == kShownTimer)) {
    HWND dialog = message == kRunScript ? reinterpret_cast<HWND>(wParam) : pending;
    // A window timer repeats until killed; it is set again below if the dialog is still hidden.
    if (message == WM_TIMER) KillTimer(window, kShownTimer);
    // The dialog may have ended between the post and this message.
    if (!driver || !dialog || !IsWindow(dialog)) return 0;
    // The modal loop shows the dialog once its queue is empty; a timer fires only then.
    if (!IsWindowVisible(dialog)) {
      pending = dialog;
      SetTimer(window, kShownTimer, 10, nullptr);
      return 0;
    }
    pending = nullptr;
    // Copied before the script runs: a dialog opened by the script passes through OnOpened and
    // replaces current_, while the check below must still concern this one.
    qv::CModalDlg* current = driver->current_;
    if (driver->script_) driver->script_(dialog);
    driver->scriptRan = true;
    // WM_CLOSE lets the dialog end in its own way; if it stays open, EndDialog with -2 ends the
    // modal loop, so that the launch can return.
    if (current && !current->HasEnded() && IsWindow(dialog)) {
      driver->leftOpen = true;
      SendMessageA(dialog, WM_CLOSE, 0, 0);
      if (!current->HasEnded()) EndDialog(dialog, -2);
    }
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

bool DialogDriver::AnswerFileDialog(bool save, HWND owner, const char* extension, const char* title,
                                    const char* folder, char* out, size_t size) {
  (void)owner;
  DialogDriver* driver = g_driver;
  if (!driver) return false;
  driver->fileDialogs.push_back({save, extension ? extension : "", title ? title : "", folder ? folder : ""});
  // The path needs room for its final null: with size 260, 259 characters fit and 260 count as a
  // cancel. The path is not cleared, so later file dialogs get it too.
  if (driver->nextFilePath.empty() || driver->nextFilePath.size() >= size) return false;
  std::memcpy(out, driver->nextFilePath.c_str(), driver->nextFilePath.size() + 1);
  return true;
}

int DialogDriver::AnswerMessageBox(HWND owner, const char* caption, const char* text) {
  (void)owner;
  if (g_driver) g_driver->messageBoxes.push_back({caption ? caption : "", text ? text : ""});
  return IDOK;
}

// ---- controls ----

void Click(HWND dialog, int id) { SendMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0); }

// Packs the id into the low word and the notification code into the high word, with the control's
// handle in lParam, as WM_COMMAND from a control does.
void Command(HWND dialog, int id, int code) {
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// CB_SETCURSEL changes the selection without notifying the parent, so the dialog would not react
// without the command sent after it.
void PickComboRow(HWND dialog, int id, int row) {
  SendMessageA(GetDlgItem(dialog, id), CB_SETCURSEL, WPARAM(row), 0);
  Command(dialog, id, CBN_SELCHANGE);
}

void PickListRow(HWND dialog, int id, int row) {
  SendMessageA(GetDlgItem(dialog, id), LB_SETCURSEL, WPARAM(row), 0);
  Command(dialog, id, LBN_SELCHANGE);
}

void Type(HWND dialog, int id, const std::string& text) {
  SendMessageA(GetDlgItem(dialog, id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

std::string Text(HWND dialog, int id) {
  HWND control = GetDlgItem(dialog, id);
  int length = GetWindowTextLengthA(control);
  // The zeroed buffer stays terminated even if nothing is read: a length of 5 gives 7 bytes, of
  // which at most 6 are written.
  std::vector<char> text(size_t(length) + 2, 0);
  GetWindowTextA(control, text.data(), length + 1);
  return text.data();
}

// A three-state box in its indeterminate state counts as not checked.
bool IsChecked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }
bool IsEnabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE; }

int ComboSelection(HWND dialog, int id) { return int(SendMessageA(GetDlgItem(dialog, id), CB_GETCURSEL, 0, 0)); }
int ComboCount(HWND dialog, int id) { return int(SendMessageA(GetDlgItem(dialog, id), CB_GETCOUNT, 0, 0)); }

std::string ComboRowText(HWND dialog, int id, int row) {
  HWND combo = GetDlgItem(dialog, id);
  LRESULT length = SendMessageA(combo, CB_GETLBTEXTLEN, WPARAM(row), 0);
  if (length < 0) return "<none>";
  std::vector<char> text(size_t(length) + 1, 0);
  SendMessageA(combo, CB_GETLBTEXT, WPARAM(row), reinterpret_cast<LPARAM>(text.data()));
  return text.data();
}

LPARAM ComboRowData(HWND dialog, int id, int row) {
  return SendMessageA(GetDlgItem(dialog, id), CB_GETITEMDATA, WPARAM(row), 0);
}

std::vector<std::string> ComboRows(HWND dialog, int id) {
  std::vector<std::string> rows;
  for (int i = 0, n = ComboCount(dialog, id); i < n; ++i) rows.push_back(ComboRowText(dialog, id, i));
  return rows;
}

std::vector<std::string> ListRows(HWND dialog, int id) {
  HWND list = GetDlgItem(dialog, id);
  std::vector<std::string> rows;
  for (LRESULT i = 0, n = SendMessageA(list, LB_GETCOUNT, 0, 0); i < n; ++i) {
    LRESULT length = SendMessageA(list, LB_GETTEXTLEN, WPARAM(i), 0);
    // A failed length query still gets one zero byte, so that row reads as empty text.
    std::vector<char> text(size_t(length < 0 ? 0 : length) + 1, 0);
    SendMessageA(list, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text.data()));
    rows.push_back(text.data());
  }
  return rows;
}

int ListSelection(HWND dialog, int id) { return int(SendMessageA(GetDlgItem(dialog, id), LB_GETCURSEL, 0, 0)); }

LPARAM ListRowData(HWND dialog, int id, int row) {
  return SendMessageA(GetDlgItem(dialog, id), LB_GETITEMDATA, WPARAM(row), 0);
}

// ---- pictures ----

bool SaveWindowPicture(HWND window, const std::string& path) {
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  RECT r;
  if (!GetWindowRect(window, &r)) return false;
  const int width = r.right - r.left, height = r.bottom - r.top;
  if (width <= 0 || height <= 0) return false;
  // The window DC covers the frame and caption as well, matching the size taken from
  // GetWindowRect.
  HDC source = GetWindowDC(window);
  HDC memory = CreateCompatibleDC(source);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;  // bottom-up, as the file stores it
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  bool ok = bitmap && bits;
  if (ok) {
    HGDIOBJ old = SelectObject(memory, bitmap);
    ok = BitBlt(memory, 0, 0, width, height, source, 0, 0, SRCCOPY) != FALSE;
    // GDI may batch drawing; the flush completes the copy before the bits are read directly from
    // memory.
    GdiFlush();
    SelectObject(memory, old);
  }
  // BMP rows are padded to a multiple of 4 bytes: a width of 5 needs 15 and takes 16, a width of 4
  // needs exactly 12.
  const DWORD row = (DWORD(width) * 3 + 3) & ~3u;
  const DWORD image = row * DWORD(height);
  if (ok) {
    BITMAPFILEHEADER file = {};
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof file + sizeof info.bmiHeader;
    file.bfSize = file.bfOffBits + image;
    info.bmiHeader.biSizeImage = image;
    FILE* f = std::fopen(path.c_str(), "wb");
    ok = f != nullptr;
    if (f) {
      ok = std::fwrite(&file, sizeof file, 1, f) == 1 && std::fwrite(&info.bmiHeader, sizeof info.bmiHeader, 1, f) == 1 &&
           std::fwrite(bits, 1, image, f) == image;
      // fclose comes first in the expression so that the file is closed even after a failed write;
      // its own failure also fails the save.
      ok = std::fclose(f) == 0 && ok;
    }
  }
  if (bitmap) DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(window, source);
  return ok;
}

}  // namespace qvtest
