/*
 * Builds the process-wide state in a fixed order and takes it down again. AcquireSharedEngine
 * constructs the object on first use; the constructor loads the settings, then the preset library,
 * Easy slots, wavetable records, lookup tables and program bank. Tables that depend on the sample
 * rate wait for SetSampleRate, which can run again at each rate change. Much of the state, such as
 * GeneralSettings and PresetLibrary, lives in namespace-level variables, so the destructor both
 * frees those two and sets them to null. The default preset name is read from the settings at load
 * and written back at teardown.
 */
#include "synth/SharedEngineState.h"

#include <cstdio>
#include <cstring>
#include <string>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

#include "core/Distortion.h"
#include "filter/FilterTables.h"
#include "osc/WavetableSets.h"
#include "params/EasySlots.h"
#include "params/FileHelpers.h"
#include "params/Folders.h"
#include "params/LogFile.h"
#include "params/LookupTables.h"
#include "params/MouseHook.h"
#include "params/ParameterTable.h"
#include "params/PresetLibrary.h"
#include "params/ProcessValues.h"
#include "params/ProgramBank.h"
#include "params/RateSlots.h"
#include "params/SettingsFile.h"
#include "params/TextHelpers.h"

namespace qv {

namespace {

CSharedEngineState* g_state = nullptr;

// CPUID leaf 1 reports SSE in bit 25 of EDX. The result is 0 when the leaf is not available or the
// processor is not x86.
int32_t ReadProcessorHasSse() {
#if defined(__i386__) || defined(__x86_64__)
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(1, &a, &b, &c, &d)) return int32_t((d >> 25) & 1u);
#endif
  return 0;
}

// The folder that holds a file path; created with every folder above it when missing.
void EnsureFolderOf(const char* path) {
  char folder[256];
  GetFolderOfPath(path, folder, sizeof folder);
  if (folder[0]) CreateFolderTree(folder);
}

// Case does not matter, but a null value or any other text, such as "1" or "On", counts as false.
bool SettingIsTrue(const char* value) {
  return value && (CompareNoCase(value, "Yes") == 0 || CompareNoCase(value, "True") == 0);
}

// Null, unknown text and the default "None" all end at kLogNothing, so a misspelt level turns
// logging off.
int32_t LogLevelFromText(const char* text) {
  if (!text) return kLogNothing;
  if (CompareNoCase(text, "Message") == 0) return kLogMessage;
  if (CompareNoCase(text, "Debug") == 0) return kLogDebug;
  if (CompareNoCase(text, "Warning") == 0) return kLogWarning;
  if (CompareNoCase(text, "Error") == 0) return kLogError;
  return kLogNothing;
}

// Adds every missing general setting in file order; true when one was missing.
bool AddDefaultSettings(CSettingsFile& s) {
  // Comparing the key count before and after shows whether a key was added. A key that is present
  // with an edited value leaves the count alone and causes no rewrite.
  int before = s.GetKeyCount();
  s.SetDefaultInt("Internal Buffer Size", 64);
  s.SetDefault("Use MME Devices Only", "No");
  s.SetDefaultInt("GUI Refresh Interval", 50);
  s.SetDefaultInt("MME Device Buffer Size", 512);
  s.SetDefaultInt("MME Device Number Of Buffers", 8);
  s.SetDefault("Oversample", "False");
  s.SetDefault("Filter Table", "Exponential");
  s.SetDefault("Log Level", "None");
  s.SetDefault("Plug-in Presets Folder", "Default");
  s.SetDefault("Midi Program Bank", "Default");
  s.SetDefaultInt("Mouse X Controller", 29);
  s.SetDefaultInt("Mouse Y Controller", 30);
  char key[24];
  char value[32];
  for (int f = 2; f <= 11; ++f) {
    std::snprintf(key, sizeof key, "F%d", f);
    // F2 gives program 1 and F11 gives program 10; the shifted keys below carry on from there,
    // Shift-F2 with 11 up to Shift-F11 with 20.
    std::snprintf(value, sizeof value, "Program Change,%d,0", f - 1);
    s.SetDefault(key, value);
  }
  for (int f = 2; f <= 11; ++f) {
    std::snprintf(key, sizeof key, "Shift-F%d", f);
    std::snprintf(value, sizeof value, "Program Change,%d,0", f + 9);
    s.SetDefault(key, value);
  }
  s.SetDefault("Easy 1", "Frequency,f1cf");
  s.SetDefault("Easy 2", "Resonance,f1re");
  s.SetDefault("Easy 3", "Filter Env Amt,f1mn");
  s.SetDefault("Easy 4", "Filter Vel Sens,f1fv");
  s.SetDefault("Easy 5", "Envelope Attack,o1va,o2va,o3va,o1fa,o2fa,o3fa,f1fa,f2fa,f3fa");
  s.SetDefault("Easy 6", "Envelope Release,o1vr,o2vr,o3vr,o1fr,o2fr,o3fr,f1fr,f2fr,f3fr");
  s.SetDefault("Easy 7", "Chorus Amount,cham");
  s.SetDefault("Easy 8", "Reverb Amount,rvam");
  s.SetDefault("Default Preset", "Default");
  s.SetDefault("Enable Mouse As Midi Controller", "False");
  s.SetDefaultInt("Log Stack Level", 3);
  s.SetDefault("Restart Playback HostName", "Cubase VST");
  s.SetDefault("Restart Playback HostVersion", "6060");
  s.SetDefault("Last VST Host Name", "Unknown");
  s.SetDefault("Last VST Host Version", "0");
  return s.GetKeyCount() != before;
}

}  // namespace

CSharedEngineState::CSharedEngineState(int32_t hostKind, int16_t hostMajor, int16_t hostMinor) {
  HostKind = hostKind;
  HostMajorVersion = hostMajor;
  HostMinorVersion = hostMinor;

  BuildParameterTables();
  LoadGeneralSettings();

  // A "Presets" folder beside the deliverable's file (and its "Partial Presets") takes the
  // place of the common presets folder.
  PluginPresetsFolderExists = false;
  PluginPartialPresetsFolderExists = false;
  char path[256];
  // JoinPath extends path in place, so the second join yields "Presets" plus "Partial Presets".
  // The partial flag can therefore be true only when the "Presets" folder exists.
  if (GetFolderPath(path, 255, PathKind::PluginFolder) && path[0] && JoinPath(path, 255, "Presets")) {
    PluginPresetsFolderExists = FileExists(path);
    if (PluginPresetsFolderExists && JoinPath(path, 255, "Partial Presets"))
      PluginPartialPresetsFolderExists = FileExists(path);
  }

  PresetLibrary = new CPresetLibrary;
  if (GetFolderPath(path, 255, PathKind::PresetsFolder)) {
    PresetLibrary->AddRootFolder(path);
    PresetLibrary->Rescan();
  }

  BuildEasySlotsFromSettings();
  ProcessorHasSse = ReadProcessorHasSse();

  // With the flag false, a first SetSampleRate(44100) still builds the tables although the rate
  // equals the initial EngineSampleRate.
  RateTablesBuilt = false;
  EngineSampleRate = 44100;
  ReferencePitch = 220;

  AllocateWavetableRecords();

  BuildLookupTables();
  ReloadProgramBank();
}

CSharedEngineState::~CSharedEngineState() {
  // Must come before GeneralSettings is deleted, since it stores the name there and saves the
  // file.
  SaveDefaultPresetSetting();
  FreeParameterTables();
  FreeWavetableRecords();
  FreeFilterTables();
  FreeRateTables();
  ResetRateSlots();
  CloseLogFile();
  delete GeneralSettings;
  // LoadGeneralSettings returns early on a non-null pointer, so a stale one would leave the next
  // state using freed settings.
  GeneralSettings = nullptr;
  delete PresetLibrary;
  PresetLibrary = nullptr;
}

void CSharedEngineState::LoadGeneralSettings() {
  char path[256];
  GetFolderPath(path, 255, PathKind::ConfigFile);
  if (GeneralSettings) return;
  GeneralSettings = new CSettingsFile("Quillarvent General Settings", path);
  try {
    GeneralSettings->Load();
  } catch (...) {
    // After a failed load the settings are emptied, so the defaults below fill them and the file
    // is written anew.
    GeneralSettings->Clear();
  }
  // A fresh or incomplete file is written back at once, so that every key is there to edit.
  if (AddDefaultSettings(*GeneralSettings)) {
    EnsureFolderOf(path);
    GeneralSettings->Save();
  }

  // The level and depth are set here, before BuildLookupTables opens the log file.
  SetLogLevel(LogLevelFromText(GeneralSettings->GetString("Log Level")));
  SetLogDepthLimit(GeneralSettings->GetInt("Log Stack Level"));

  MouseXController = GeneralSettings->GetInt("Mouse X Controller");
  MouseYController = GeneralSettings->GetInt("Mouse Y Controller");
  InternalBufferSize = ClampInternalBufferSize(GeneralSettings->GetInt("Internal Buffer Size"));
  CopyBounded(DefaultPresetName, sizeof DefaultPresetName, GeneralSettings->GetString("Default Preset"));

  if (SettingIsTrue(GeneralSettings->GetString("Enable Mouse As Midi Controller")))
    InstallMouseHook();
}

void CSharedEngineState::BuildLookupTables() {
  char path[256];
  if (GetFolderPath(path, 255, PathKind::LogFile)) {
    EnsureFolderOf(path);
    OpenLogFile(path);
  }
  InitVersionText();
  // The qualifier picks the free function; the bare name would find this member and recurse
  // without end.
  qv::BuildLookupTables();
  BuildShaperTables();
}

void CSharedEngineState::InitVersionText() {
  char file[520];
  // The zeros stand when the plug-in's path cannot be found, and the text then reads 0.0.0.0.
  uint16_t major = 0, minor = 0, build = 0, revision = 0;
  if (PlatformGetPluginFilePath(file, sizeof file))
    GetFileVersionNumbers(file, &major, &minor, &build, &revision);
  std::snprintf(VersionText, sizeof VersionText, "%u.%u.%u.%u", unsigned(major), unsigned(minor),
                unsigned(build), unsigned(revision));
}

void CSharedEngineState::SetSampleRate(int32_t rate) {
  if (rate <= 0) return;
  if (rate == EngineSampleRate && RateTablesBuilt) return;
  // Every slot held by engines at other rates: keep the tables as they are rather than pull
  // them from under an instance that renders.
  if (RateSlotForBuild(rate) < 0) {
    char line[96];
    std::snprintf(line, sizeof line, "ERROR: No room for the tables of a sample rate of %d Hz.", int(rate));
    WriteLogLine(line, kLogError);
    return;
  }
  // Set only once a slot is found, so a refused rate leaves the old value and a later call with
  // that rate tries again.
  EngineSampleRate = rate;
  BuildWavetableSet512(rate, ReferencePitch);
  BuildWavetableSet1024(rate, ReferencePitch);
  RateTablesBuilt = true;
  BuildRateTables(rate);
  BuildFilterTables(rate, ReferencePitch);
}

CSharedEngineState* AcquireSharedEngine(int32_t hostKind, int16_t hostMajor, int16_t hostMinor,
                                        int32_t /*spare*/) {
  if (!g_state) g_state = new CSharedEngineState(hostKind, hostMajor, hostMinor);
  return g_state;
}

void ReleaseSharedEngine() {
  if (!g_state) return;
  RemoveMouseHook();
  delete g_state;
  // Back to null, so a second release does nothing and a later acquire builds a new state.
  g_state = nullptr;
}

CSharedEngineState* GetSharedEngineState() { return g_state; }

int SaveDefaultPresetSetting() {
  if (!GeneralSettings) return kSettingsNoPath;
  GeneralSettings->SetString("Default Preset", DefaultPresetName);
  // The folder may have gone since the settings were loaded, so it is created again if needed
  // before the save.
  EnsureFolderOf(GeneralSettings->GetPath());
  return GeneralSettings->Save();
}

}  // namespace qv
