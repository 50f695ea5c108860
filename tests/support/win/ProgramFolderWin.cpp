/*
 * Gives the running executable's folder, or "." when its path is unavailable, fills MAX_PATH or
 * has no separator, and the process id.
 */
#include <windows.h>

#include "support/TestSupport.h"

namespace qvtest {

std::string ProgramFolder() {
  char path[MAX_PATH] = {};
  DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string s(path, n < MAX_PATH ? n : 0);
  size_t cut = s.find_last_of("\\/");
  return cut == std::string::npos ? std::string(".") : s.substr(0, cut);
}

unsigned long ProcessId() { return GetCurrentProcessId(); }

}  // namespace qvtest
