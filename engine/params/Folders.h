// The folder tree every file of the system lives in, resolved by GetFolderPath: presets,
// partial presets, the tuning, MIDI-links, keyboard-shortcut and Easy-parameter presets, the
// program bank, the settings file, the log and the last-preset file. The tree sits under the
// common program-files folder ("Common", GetCommonFilesFolder) as Common, "Qorda Audio",
// "Quillarvent"; the presets folder may instead be the "Plug-in Presets Folder" setting or a
// "Presets" folder beside the deliverable's own file. UI thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "params/ProcessValues.h"  // PluginPresetsFolderExists

namespace qv {

enum class PathKind : int32_t {
  PresetsFolder = 0,
  MidiLinksPresetsFolder = 1,
  TuningPresetsFolder = 2,
  KeyboardShortcutPresetsFolder = 3,
  EasyParameterPresetsFolder = 4,
  ProgramBankFile = 5,
  ConfigFile = 6,
  LogFile = 7,
  PartialPresetsFolder = 8,
  LastPresetFile = 9,
  PluginFolder = 10,
};

// Writes the path of the kind into buffer, which holds limit characters and a NUL (callers pass
// 255 or 127). A path longer than limit is not cut into another path: the buffer is emptied and
// the result is false. A kind outside 0..10 leaves the buffer unchanged and gives false.
bool GetFolderPath(char* buffer, int32_t limit, int32_t kind);
inline bool GetFolderPath(char* buffer, int32_t limit, PathKind kind) {
  return GetFolderPath(buffer, limit, int32_t(kind));
}
bool GetPresetsFolder(char* buffer, int32_t limit);    // kind 0
bool GetProgramBankPath(char* buffer, int32_t limit);  // kind 5

// Tests (and a platform without a module path) name the plug-in file's folder here; null or ""
// returns to the folder of the module that holds this code.
void SetPluginFolderOverride(const char* folder);

}  // namespace qv
