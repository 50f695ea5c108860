// The system's file dialog (open or save) with a filter of name and pattern pairs.
#pragma once
#include "mfc/Window.h"
// After <windows.h>.
#include <commdlg.h>

#include <string>

namespace mfc {

class CFileDialog : public CObject {
 public:
  // filter: pairs of a shown name and a pattern, each ended by "|", the list ended by a second
  // "|" ("Wave files (*.wav)|*.wav||"). defaultExtension without the dot; fileName the starting
  // name (may be null).
  CFileDialog(bool open, const char* defaultExtension, const char* fileName, DWORD flags, const char* filter,
              CWnd* parent = nullptr);

  // IDOK with the chosen path, IDCANCEL when the user cancelled or the dialog failed.
  INT_PTR DoModal();
  std::string GetPathName() const { return path_; }

  // Set before DoModal: lpstrInitialDir, nMaxFile (the file name buffer, at most 1024).
  OPENFILENAMEA m_ofn;

 private:
  bool open_;
  std::string filter_;
  std::string defaultExtension_;
  char file_[1024] = "";
  std::string path_;
};

}  // namespace mfc
