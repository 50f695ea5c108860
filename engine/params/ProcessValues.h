// The values a process keeps once for all its engines, with the thread that writes each.
//
// | value                                   | written by (thread)                                   | read by                        |
// |-----------------------------------------|-------------------------------------------------------|--------------------------------|
// | HostKind, HostMajor/MinorVersion        | shared state construction (UI)                        | block negotiation              |
// | EngineSampleRate                        | shared state construction, SetSampleRate (UI)         | table builders, displays       |
// | ProcessorHasSse                         | shared state construction (UI)                        | the reverb                     |
// | InternalBufferSize                      | general settings load (UI), kept to 4..128, x4        | block negotiation (set-up)     |
// | MouseX/YController                      | general settings load (UI)                            | control routines (audio)       |
// | DefaultPresetName                       | general settings load (UI), the standalone (UI)       | SaveDefaultPresetSetting (UI)  |
// | GeneralSettings, PresetLibrary          | shared state construction and teardown (UI)           | UI threads                     |
// | VersionText                             | shared state construction (UI)                        | the About dialog (UI)          |
// | PluginPresetsFolderExists, ...Partial.. | shared state construction (UI)                        | GetFolderPath (UI)             |
// | EngineBlockSize, InvEngineBlockSize     | every engine's SetHostBlockSize (each its set-up      | engines that follow the latest |
// |                                         | thread: atomic, since instances run on other threads) | negotiation; never kernels     |
// | DenormalNoiseTable                      | first engine constructed, last destroyed (set-up)     | mixers (audio)                 |
// | SilentInputBlock                        | nobody (zeros)                                        | shells, engines                |
//
// Process-wide tables live with their builders: params/LookupTables.h, params/ParameterTable.h
// (parameter tables, Easy slots, clipboard), params/ProgramBank.h, core/Distortion.h,
// osc/WavetableSets.h, filter/FilterTables.h. Modules render with their own engine's block size
// (CEngineContext::GetBlockSize), never with EngineBlockSize.
#pragma once
#include <atomic>
#include <cstdint>

namespace qv {

class CSettingsFile;
class CPresetLibrary;

enum HostKindValue : int32_t { kHostStandalone = 0, kHostRtas = 1, kHostVst = 2 };

extern int32_t HostKind;
extern int16_t HostMajorVersion;
extern int16_t HostMinorVersion;
extern int32_t EngineSampleRate;   // Hz; 44100 until the first SetSampleRate
extern int32_t ProcessorHasSse;
// Setting "Internal Buffer Size", kept to a multiple of 4 within 4..128 where it is read.
extern int32_t InternalBufferSize;
extern int32_t MouseXController;
extern int32_t MouseYController;
extern char DefaultPresetName[256];

// The general settings "QuillarventConfig.txt" (type "Quillarvent General Settings"); null
// while no shared state exists.
extern CSettingsFile* GeneralSettings;
// The preset library rooted at the presets folder; null while no shared state exists.
extern CPresetLibrary* PresetLibrary;
// Version of the deliverable's file, "major.minor.build.revision".
extern char VersionText[64];

// A "Presets" folder beside the plug-in file, and a "Partial Presets" folder inside it, as the
// shared state found them at start.
extern bool PluginPresetsFolderExists;
extern bool PluginPartialPresetsFolderExists;

// ---- the engine block ----
constexpr int kMaxEngineBlock = 128;  // N is a multiple of 4 and at most this
// "Internal Buffer Size" as N may use it, whatever a hand-edited file holds: a multiple of 4
// within 4..128 (lower values round down).
constexpr int32_t ClampInternalBufferSize(int32_t v) {
  return v < 4 ? 4 : (v > kMaxEngineBlock ? kMaxEngineBlock : (v & ~3));
}
// The N of the latest negotiation in the process (64 before the first) and 1/N.
extern std::atomic<int32_t> EngineBlockSize;
extern std::atomic<float> InvEngineBlockSize;

constexpr int kDenormalNoiseLength = 16384;
// 16384 tiny positive floats while an engine lives; null otherwise.
extern float* DenormalNoiseTable;
constexpr int kSilentInputLength = 1024;
alignas(64) extern float SilentInputBlock[kSilentInputLength];

}  // namespace qv
