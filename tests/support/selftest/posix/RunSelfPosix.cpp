/*
 * Runs the test_support program from this program's own folder through the shell; a status that is
 * no normal exit becomes -1.
 */
#include <cstdlib>
#include <sys/wait.h>

#include "support/TestSupport.h"
#include "support/selftest/RunSelf.h"

namespace qvtest {

int RunSelf(const std::string& arguments, const std::string& outputPath) {
  const std::string command = "'" + ProgramFolder() + "/test_support' " + arguments + " > '" + outputPath + "' 2>&1";
  const int status = std::system(command.c_str());
  return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace qvtest
