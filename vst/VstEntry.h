// The library's entry: VSTPluginMain (exported also as "main") makes one instance, an engine
// and its effect, for the host that calls it. The library's attach callback (vst/win) creates
// the process-wide shared state first and loads the picture library.
#pragma once
#include "platform/vst2/AEffect.h"

namespace qv {
// A question for our test host (effVendorSpecific with this index, 'Qvbr'; no other host asks it):
// does the instance render silence because its host block size was refused (by the engine or by
// the render buffers)? 0 when it renders or has not started; else 1, with the line the refusal
// was logged with copied to ptr when ptr is given (kRefusedBlockTextSize bytes with the NUL).
// UI thread.
constexpr int32_t kRefusedBlockQuery = 0x51766272;
constexpr int32_t kRefusedBlockTextSize = 128;

// The picture library "QuillarventResources.dll" loaded by name at attach (null when missing):
// the module the editor's kit loads its bitmaps from.
extern void* ResourceLibraryModule;
}  // namespace qv

// Asks the host's VST version first: a host that answers 0 gets null, as does a failed creation.
// The host's UI thread.
extern "C" vst2::AEffect* VST_CALL VSTPluginMain(vst2::HostCallback host);
