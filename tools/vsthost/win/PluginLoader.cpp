/*
 * Loads a plug-in library, resolves its entry function and unloads it again, keeping module and
 * entry together in one PluginLibrary.
 */
#include "tools/vsthost/PluginLoader.h"

#include <windows.h>

#include "tools/vsthost/FileAccess.h"

namespace qvhost {

bool LoadPluginLibrary(const std::string& path, PluginLibrary& out, std::string& error) {
  out = PluginLibrary();
  std::wstring wide;
  HMODULE module = Utf8ToWide(path, wide) ? LoadLibraryW(wide.c_str()) : LoadLibraryA(path.c_str());
  if (!module) {
    error = "cannot load " + path + " (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  FARPROC entry = GetProcAddress(module, "VSTPluginMain");
  // The older name of a VST 2 entry, tried when the first is missing.
  if (!entry) entry = GetProcAddress(module, "main");
  if (!entry) {
    FreeLibrary(module);
    error = path + " exports neither VSTPluginMain nor main";
    return false;
  }
  out.module = module;
  out.entry = reinterpret_cast<vst2::PluginEntryProc>(reinterpret_cast<void*>(entry));
  return true;
}

// The reset drops the entry, which points into the unloaded module, and makes a second call do
// nothing.
void UnloadPluginLibrary(PluginLibrary& library) {
  if (library.module) FreeLibrary(static_cast<HMODULE>(library.module));
  library = PluginLibrary();
}

}  // namespace qvhost
