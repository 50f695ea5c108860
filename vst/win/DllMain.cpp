// The library's attach and detach: the process-wide shared state and the picture library live
// from the first load to the unload, across every instance a host makes in between.
#include <windows.h>

#include <cstring>

#include "synth/SharedEngineState.h"
#include "params/ProcessValues.h"
#include "platform/vst2/AudioEffect.h"
#include "platform/vstgui/VstGui.h"
#include "vst/VstEntry.h"

namespace {

// The picture library beside this plug-in first: a host searches its own folder for a bare name,
// not the plug-in folder the user installed both files into. Then by name, as before.
HMODULE LoadPictureLibrary(HINSTANCE module) {
  static const char kName[] = "QuillarventResources.dll";
  char path[MAX_PATH];
  const DWORD n = GetModuleFileNameA(module, path, MAX_PATH);
  if (n > 0 && n < MAX_PATH) {
    char* slash = nullptr;
    for (char* p = path; *p; ++p)
      if (*p == '\\' || *p == '/') slash = p;
    if (slash && size_t(slash + 1 - path) + sizeof kName <= sizeof path) {
      memcpy(slash + 1, kName, sizeof kName);
      if (HMODULE beside = LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH)) return beside;
    }
  }
  return LoadLibraryA(kName);
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
  vst2::PluginModuleHandle = module;
  vstgui::SetCodeModule(module);  // the editor's window class belongs to this library
  try {
    if (reason == DLL_PROCESS_ATTACH) {
      qv::AcquireSharedEngine(qv::kHostVst, 1, 0, 0);
      // A missing picture library only shows as missing pictures.
      qv::ResourceLibraryModule = LoadPictureLibrary(module);
      vstgui::SetPictureModule(static_cast<HMODULE>(qv::ResourceLibraryModule));
    } else if (reason == DLL_PROCESS_DETACH) {
      qv::ReleaseSharedEngine();
      vstgui::SetPictureModule(nullptr);
      if (qv::ResourceLibraryModule) FreeLibrary(static_cast<HMODULE>(qv::ResourceLibraryModule));
      qv::ResourceLibraryModule = nullptr;
    }
  } catch (...) {
    // Nothing may leave the loader's callback; the first instance acquires the state again.
  }
  return TRUE;
}
