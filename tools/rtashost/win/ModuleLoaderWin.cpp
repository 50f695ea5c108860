/*
 * Loads a module library and resolves its four entry points by export name, giving the caller
 * either a complete set or an empty one with an error text.
 */
#include <windows.h>

#include "rtashost/RtasHost.h"

namespace qvhost {

bool LoadModuleFile(const std::string& path, ModuleEntries* out, std::string* error) {
  *out = ModuleEntries{};
  HMODULE m = LoadLibraryA(path.c_str());
  if (!m) {
    if (error) *error = "cannot load " + path + " (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  out->module = m;
  out->open = reinterpret_cast<QvPlugInOpenProc>(reinterpret_cast<void*>(GetProcAddress(m, "WinPlugInOpen")));
  out->newPlugIn = reinterpret_cast<QvNewPlugInProc>(reinterpret_cast<void*>(GetProcAddress(m, "NewPlugIn")));
  out->getRoutineDescriptor = reinterpret_cast<QvGetRoutineDescriptorProc>(
      reinterpret_cast<void*>(GetProcAddress(m, "_PI_GetRoutineDescriptor")));
  out->close = reinterpret_cast<QvPlugInCloseProc>(reinterpret_cast<void*>(GetProcAddress(m, "WinPlugInClose")));
  if (!out->open || !out->newPlugIn || !out->getRoutineDescriptor || !out->close) {
    if (error) *error = path + " lacks an entry point";
    // The pointers found so far lead into the library, so they are cleared once it is freed.
    FreeLibrary(m);
    *out = ModuleEntries{};
    return false;
  }
  return true;
}

// Close the host first: its copied entry points are dead once the library is freed. Entries
// without a library are just cleared.
void UnloadModuleFile(ModuleEntries* entries) {
  if (entries->module) FreeLibrary(static_cast<HMODULE>(entries->module));
  *entries = ModuleEntries{};
}

}  // namespace qvhost
