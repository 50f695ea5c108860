/*
 * Finds the running program's folder through Linux's /proc/self/exe link, or gives "." when the
 * link cannot be read.
 */
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "support/TestSupport.h"

namespace qvtest {

std::string ProgramFolder() {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string(".") : p.parent_path().string();
}

unsigned long ProcessId() { return static_cast<unsigned long>(getpid()); }

}  // namespace qvtest
