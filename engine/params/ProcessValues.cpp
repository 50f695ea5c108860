/*
 * Defines the process-wide values with their state before any set-up runs: a standalone host,
 * 44100 Hz and blocks of 64.
 */
#include "params/ProcessValues.h"

namespace qv {

int32_t HostKind = kHostStandalone;
int16_t HostMajorVersion = 1;
int16_t HostMinorVersion = 0;
int32_t EngineSampleRate = 44100;
int32_t ProcessorHasSse = 0;
int32_t InternalBufferSize = 64;
int32_t MouseXController = 29;
int32_t MouseYController = 30;
char DefaultPresetName[256] = "Default";

CSettingsFile* GeneralSettings = nullptr;
CPresetLibrary* PresetLibrary = nullptr;
char VersionText[64] = "";

bool PluginPresetsFolderExists = false;
bool PluginPartialPresetsFolderExists = false;

// The two start out matching but are separate atomics, so a reader can meet one new and one old
// value.
std::atomic<int32_t> EngineBlockSize{64};
std::atomic<float> InvEngineBlockSize{1.0f / 64.0f};
float* DenormalNoiseTable = nullptr;
alignas(64) float SilentInputBlock[kSilentInputLength] = {};

}  // namespace qv
