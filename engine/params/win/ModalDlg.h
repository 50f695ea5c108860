// The shared modal dialogs of the engine core: MIDI links, tuning, Easy parameters, preset
// information, the partial preset section picker and About. Each is a CModalDlg: a small object
// on its launcher's stack, a dialog template of the plug-in's own module, and one shared dialog
// procedure that hands the window messages to its virtual operations.
//
// Threads: a dialog runs on the calling shell's UI thread, in its own modal loop, as a top-level
// window without owner (the host's windows stay enabled). It changes the parameter store and
// the process-wide tables while audio threads keep rendering; no lock is taken.
//
// Lifetime: the object is bound to its window at WM_INITDIALOG (window user data) and unbound at
// WM_NCDESTROY, so messages that arrive before or after never reach it; a dialog ends once, and
// a later close (the close box after OK, the destruction after either) changes nothing.
//
// Owners: a dialog shown inside a CDialogOwnerScope belongs to that scope's owner (the VST editor
// that opened it). The dialogs run without owner window, so the host can close the editor or
// delete the instance while one is up; the owner then calls EndDialogsOf first. Each of its
// dialogs ends as its Cancel button would end it, while what it edits still exists, and is cut
// off: no later message reaches the object. Code that ran a message box checks IsCutOff before
// it touches what it edits again; a file dialog answers false once its owner ended it (see
// CSystemDialogScope), so what follows a chosen file needs no check of its own.
#pragma once
#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "params/Folders.h"

namespace qv {

class CModalDlg {
 public:
  explicit CModalDlg(int templateId) : templateId_(templateId) {}
  CModalDlg(const CModalDlg&) = delete;
  CModalDlg& operator=(const CModalDlg&) = delete;

  // Runs the dialog and returns its result once it has ended: 0 after a close, what the dialog
  // ended with otherwise, -1 when the dialog cannot be created.
  virtual INT_PTR Show();
  virtual void OnInitDialog() {}
  // Ends the dialog with result 0.
  virtual void OnClose();
  virtual void OnCommand(int id, int code) {
    (void)id;
    (void)code;
  }
  virtual void OnNotify(WPARAM wParam, LPARAM lParam) {
    (void)wParam;
    (void)lParam;
  }

  static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  HWND GetWindow() const { return window_; }
  // True once the dialog has ended (its modal loop stops at the next message).
  bool HasEnded() const { return ended_; }
  // True once its owner ended it (EndDialogsOf): what it edits may be gone.
  bool IsCutOff() const { return cutOff_; }
  int GetTemplateId() const { return templateId_; }
  HWND Item(int id) const { return GetDlgItem(window_, id); }

 protected:
  ~CModalDlg() = default;
  // Ends the modal loop with the result, the first time only.
  void EndWith(INT_PTR result);

  HWND window_ = nullptr;
  int templateId_;
  bool ended_ = false;

 private:
  friend void EndDialogsOf(const void* owner);
  const void* owner_ = nullptr;
  CModalDlg* nextRunning_ = nullptr;  // the dialogs whose modal loop runs, newest first
  bool cutOff_ = false;
};

// The owner of the dialogs shown while it lives (nested scopes: the innermost). UI thread.
// The scope lives on the caller's stack: after a dialog returns, OwnerEnded tells whether the
// owner ended its dialogs meanwhile (it may be gone then: the caller touches nothing of it).
class CDialogOwnerScope {
 public:
  explicit CDialogOwnerScope(const void* owner);
  ~CDialogOwnerScope();
  CDialogOwnerScope(const CDialogOwnerScope&) = delete;
  CDialogOwnerScope& operator=(const CDialogOwnerScope&) = delete;

  const void* GetOwner() const { return owner_; }
  bool OwnerEnded() const { return ended_; }

 private:
  friend void EndDialogsOf(const void* owner);
  const void* owner_;
  CDialogOwnerScope* outer_;
  bool ended_ = false;
};

// A dialog of the system (a file dialog, a message box) belongs to the owner of the scope it is
// shown in, as our own dialogs do: made around the call that runs it, it finds the dialog's
// window as it is created, and EndDialogsOf ends that window as its Cancel button would. After
// the call, IsCutOff tells that the answer is Cancel whatever the window returned. UI thread.
class CSystemDialogScope {
 public:
  CSystemDialogScope();
  ~CSystemDialogScope();
  CSystemDialogScope(const CSystemDialogScope&) = delete;
  CSystemDialogScope& operator=(const CSystemDialogScope&) = delete;

  bool IsCutOff() const { return cutOff_; }

 private:
  friend void EndDialogsOf(const void* owner);
  static LRESULT CALLBACK WatchCreation(int code, WPARAM wParam, LPARAM lParam);
  const void* owner_;
  CSystemDialogScope* outer_;
  HHOOK hook_ = nullptr;
  HWND window_ = nullptr;
  bool cutOff_ = false;
};

// Ends every running dialog of the owner as Cancel would (the system's dialogs first, they run
// innermost), then cuts it off (see above). The modal loops return once the caller has returned
// to them. UI thread.
void EndDialogsOf(const void* owner);

// Tests and the picture tool see every dialog once it is initialised (its controls filled), on
// the dialog's thread, before it shows. Null removes the hook.
using DialogOpenedHook = void (*)(CModalDlg* dialog, HWND window, void* context);
void SetDialogOpenedHook(DialogOpenedHook hook, void* context);

class CAboutDlg : public CModalDlg {
 public:
  CAboutDlg();
  void OnInitDialog() override;
  void OnCommand(int id, int code) override;
};

// The build date as the About dialog shows it: "Date: " and the compiler's date ("Mmm dd yyyy").
const char* GetBuildDateText();

// ---- pieces the dialogs share ----

// Fills a drop-down list with every parameter 0..1033 that is not stepped, by display name in
// parameter order, the item data its number; with an empty first row (item data -1) when asked.
// rows (1034 entries) receives each parameter's row, -1 for stepped parameters.
void FillParameterCombo(HWND combo, bool emptyFirstRow, int16_t* rows);

// The preset list of a dialog that keeps presets: the files of one folder with one extension,
// shown by name in a drop-down list, and the picture button (bitmap 106) that saves one.
class CPresetFileList {
 public:
  static constexpr int kMaxNames = 256;
  static constexpr int kNameSize = 128;
  static constexpr int kFolderLength = 127;

  CPresetFileList(PathKind folder, const char* extension);
  ~CPresetFileList();
  CPresetFileList(const CPresetFileList&) = delete;
  CPresetFileList& operator=(const CPresetFileList&) = delete;

  // Takes the list and the button, puts the picture on the button (when it loads), resolves the
  // folder and fills the list.
  void Attach(HWND combo, HWND saveButton);
  // The names, without extension, of up to 256 files of the folder; names that do not fit a
  // buffer are left out.
  void Fill();
  // folder, "\", the chosen name, "." and the extension; false without a choice or when the
  // path would not fit (out holds size bytes).
  bool GetChosenPath(char* out, size_t size) const;
  // Puts the name of a saved file into the list: a row of the same name (letter case ignored,
  // as file names compare) is replaced in place, otherwise the name is appended; the row is
  // selected. A name longer than a row's buffer is not listed (it would name another file).
  void PutSavedName(const char* path);
  const char* GetFolder() const { return folder_; }
  const char* GetExtension() const { return extension_; }
  HWND GetCombo() const { return combo_; }

 private:
  PathKind kind_;
  const char* extension_;
  char folder_[kFolderLength + 1] = "";
  char* names_ = nullptr;  // kMaxNames buffers of kNameSize bytes
  HWND combo_ = nullptr;
  HBITMAP bitmap_ = nullptr;
};

}  // namespace qv
