// Loading a plug-in library by path and finding its entry ("VSTPluginMain", else "main").
// Windows only.
#pragma once
#include <string>

#include "platform/vst2/AEffect.h"

namespace qvhost {

struct PluginLibrary {
  void* module = nullptr;
  vst2::PluginEntryProc entry = nullptr;
};

// False with a message when the library does not load or has neither entry.
bool LoadPluginLibrary(const std::string& path, PluginLibrary& out, std::string& error);
void UnloadPluginLibrary(PluginLibrary& library);

}  // namespace qvhost
