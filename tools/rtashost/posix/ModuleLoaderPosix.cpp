#include "rtashost/RtasHost.h"

namespace qvhost {

// Modules are Windows libraries: natively a host drives a module linked into its program.
bool LoadModuleFile(const std::string& path, ModuleEntries* out, std::string* error) {
  *out = ModuleEntries{};
  if (error) *error = "cannot load " + path + " here";
  return false;
}

void UnloadModuleFile(ModuleEntries* entries) { *entries = ModuleEntries{}; }

}  // namespace qvhost
