/*
 * Prepares the structure for the system's open and save dialogs and runs the one chosen at
 * construction. The structure points into this object's own strings and buffer, so the object must
 * stay in place until DoModal has returned.
 */
#include "mfc/FileDialog.h"

#include <cstring>

#include "mfc/Application.h"

namespace mfc {

CFileDialog::CFileDialog(bool open, const char* defaultExtension, const char* fileName, DWORD flags,
                         const char* filter, CWnd* parent)
    : open_(open), defaultExtension_(defaultExtension ? defaultExtension : "") {
  // The system wants the pairs separated by NULs and the list ended by two.
  filter_ = filter ? filter : "";
  // "Wave files (*.wav)|*.wav||" becomes name, NUL, pattern, NUL, NUL. The NUL added below also
  // ends a list that lacks its second bar.
  for (char& c : filter_)
    if (c == '|') c = '\0';
  filter_.push_back('\0');
  // The buffer starts zeroed and its last byte is never written here, so a long name is cut but
  // stays terminated.
  if (fileName) std::strncpy(file_, fileName, sizeof file_ - 1);

  std::memset(&m_ofn, 0, sizeof m_ofn);
  m_ofn.lStructSize = sizeof m_ofn;
  HWND owner = parent ? parent->m_hWnd : nullptr;
  if (!owner && AfxGetApp() && AfxGetApp()->m_pMainWnd) owner = AfxGetApp()->m_pMainWnd->m_hWnd;
  m_ofn.hwndOwner = owner;
  m_ofn.lpstrFilter = filter_.empty() || filter_[0] == '\0' ? nullptr : filter_.c_str();
  m_ofn.lpstrFile = file_;
  m_ofn.nMaxFile = sizeof file_;
  m_ofn.lpstrDefExt = defaultExtension_.empty() ? nullptr : defaultExtension_.c_str();
  m_ofn.Flags = flags | OFN_EXPLORER | OFN_HIDEREADONLY;
}

INT_PTR CFileDialog::DoModal() {
  // Callers can lower nMaxFile but not raise it past the real buffer.
  if (m_ofn.nMaxFile > sizeof file_) m_ofn.nMaxFile = sizeof file_;
  m_ofn.lpstrFile = file_;
  BOOL ok = open_ ? GetOpenFileNameA(&m_ofn) : GetSaveFileNameA(&m_ofn);
  path_ = ok ? file_ : "";
  return ok ? IDOK : IDCANCEL;
}

}  // namespace mfc
