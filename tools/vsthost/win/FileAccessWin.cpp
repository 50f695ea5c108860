/*
 * Opens files by UTF-8 path through the wide API, falling back to the narrow fopen when a
 * conversion fails.
 */
#include "tools/vsthost/FileAccess.h"

#include <windows.h>

#include <cstdio>
#include <cwchar>

namespace qvhost {

bool Utf8ToWide(const std::string& text, std::wstring& out) {
  // The first call measures the text; invalid UTF-8 and empty text both give 0 and end as false.
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), int(text.size()), nullptr, 0);
  if (n <= 0) return false;
  out.assign(size_t(n), L'\0');
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), int(text.size()), &out[0], n) == n;
}

FILE* OpenFile(const std::string& path, const char* mode) {
  std::wstring wide, wideMode;
  if (!Utf8ToWide(path, wide) || !Utf8ToWide(mode, wideMode)) return std::fopen(path.c_str(), mode);
  return _wfopen(wide.c_str(), wideMode.c_str());
}

}  // namespace qvhost
