// The module's exports under the host's names (PlugInExports.def maps them): compiled into the
// module itself, since a static library's unreferenced objects would not be.
#include "pll/PlugInEntry.h"

extern "C" {

int32_t QvExportWinPlugInOpen(void* module, const QvHostServices* services) {
  return PlugInOpen(module, services);
}

void* QvExportNewPlugIn() { return PlugInNew(); }

QvDispatchProc QvExportGetRoutineDescriptor(int32_t selector) { return PlugInGetRoutineDescriptor(selector); }

void QvExportWinPlugInClose() { PlugInClose(); }

}  // extern "C"
