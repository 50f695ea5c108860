// The library's attach and detach: the process-wide shared state and the picture library live
// from the first load to the unload, across every instance a host makes in between.
#include <windows.h>

#include "synth/SharedEngineState.h"
#include "params/ProcessValues.h"
#include "platform/vst2/AudioEffect.h"
#include "platform/vstgui/VstGui.h"
#include "vst/VstEntry.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
  vst2::PluginModuleHandle = module;
  vstgui::SetCodeModule(module);  // the editor's window class belongs to this library
  try {
    if (reason == DLL_PROCESS_ATTACH) {
      qv::AcquireSharedEngine(qv::kHostVst, 1, 0, 0);
      // A missing picture library only shows as missing pictures.
      qv::ResourceLibraryModule = LoadLibraryA("QuillarventResources.dll");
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
