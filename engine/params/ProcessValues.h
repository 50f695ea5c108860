// Process-wide values kept beside the shared engine state. Written during start-up and
// sample-rate changes on the UI thread; engines read them directly.
#pragma once
#include <cstdint>

namespace qv {

enum HostKindValue : int32_t { kHostStandalone = 0, kHostRtas = 1, kHostVst = 2 };

extern int32_t HostKind;
extern int16_t HostMajorVersion;
extern int16_t HostMinorVersion;
extern int32_t EngineSampleRate;   // Hz; 44100 until the first SetSampleRate
extern int32_t ProcessorHasSse;
extern int32_t InternalBufferSize; // setting "Internal Buffer Size"
extern int32_t MouseXController;
extern int32_t MouseYController;
extern char DefaultPresetName[256];

}  // namespace qv
