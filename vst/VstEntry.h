// The library's entry: VSTPluginMain (exported also as "main") makes one instance, an engine
// and its effect, for the host that calls it. The library's attach callback (vst/win) creates
// the process-wide shared state first and loads the picture library.
#pragma once
#include "platform/vst2/AEffect.h"

namespace qv {
// The picture library "QuillarventResources.dll" loaded by name at attach (null when missing):
// the module the editor's kit loads its bitmaps from.
extern void* ResourceLibraryModule;
}  // namespace qv

// Asks the host's VST version first: a host that answers 0 gets null, as does a failed creation.
// The host's UI thread.
extern "C" vst2::AEffect* VST_CALL VSTPluginMain(vst2::HostCallback host);
