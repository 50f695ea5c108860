#include <filesystem>
#include <system_error>

#include "support/TestSupport.h"

namespace qvtest {

std::string ProgramFolder() {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string(".") : p.parent_path().string();
}

}  // namespace qvtest
