/*
 * Runs this program's own executable again through RunProgram, its path quoted so that spaces
 * cannot split it.
 */
#include <windows.h>

#include "support/selftest/RunSelf.h"
#include "support/win/ProgramRunner.h"

namespace qvtest {

int RunSelf(const std::string& arguments, const std::string& outputPath) {
  char self[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  return RunProgram("\"" + std::string(self) + "\" " + arguments, outputPath);
}

}  // namespace qvtest
