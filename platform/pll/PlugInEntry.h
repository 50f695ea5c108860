// The entry layer: what the module exports under the host's names (see exports/), as plain
// functions a test can call in the same process. Main thread, except that the dispatch
// function also serves the render calls on the audio thread.
#pragma once
#include "pll/PlugInHostAbi.h"

// WinPlugInOpen: keeps the module handle and the host's services (their table must outlive the
// module's use). kQvErrorBadArgument for a missing or short table.
int32_t PlugInOpen(void* module, const QvHostServices* services);
// NewPlugIn: makes the group (NewPlugInGroup, InitialiseGroup, CreateProcessType) and
// initialises its types; the group's handle, or null. A second call returns the same group.
void* PlugInNew();
// _PI_GetRoutineDescriptor: the dispatch function for kQvSelectorDispatch, else null.
QvDispatchProc PlugInGetRoutineDescriptor(int32_t selector);
// WinPlugInClose: releases every type (and so every process the host left) and destroys the
// group.
void PlugInClose();

// The module handle WinPlugInOpen kept (null before).
void* PlugInModuleHandle();
