/*
 * Maps a PathKind to a full path, taken from a general setting, the plug-in's own folder or a
 * fixed branch below the common files folder. The helpers build into a 520-byte local buffer and
 * return false once a piece does not fit. GetFolderPath copies the result to the caller only when
 * it is complete and within the caller's limit. The settings and the two folder flags are read on
 * each call, so a change shows at the next one.
 */
#include "params/Folders.h"

#include <cstring>
#include <initializer_list>

#include "params/FileHelpers.h"
#include "params/SettingsFile.h"
#include "params/TextHelpers.h"

namespace qv {

namespace {

char g_pluginFolderOverride[260] = "";

// Paths are built in buffers of this size and cut nowhere: a path that does not fit is refused.
constexpr size_t kPathCapacity = 520;

// A general setting's text when it is present and not "Default" (any letter case).
const char* NonDefaultSetting(const char* key) {
  // Null tells the caller to use its built-in location; missing settings, a missing or empty value
  // and "Default" all lead there.
  if (!GeneralSettings) return nullptr;
  const char* value = GeneralSettings->GetString(key);
  if (!value || !value[0] || CompareNoCase(value, "Default") == 0) return nullptr;
  return value;
}

// Joins every piece in order onto path; false as soon as one does not fit.
bool Join(char* path, std::initializer_list<const char*> pieces) {
  // On a failure path keeps the pieces joined so far, so a caller must not use it after false.
  for (const char* piece : pieces)
    if (!JoinPath(path, kPathCapacity - 1, piece)) return false;
  return true;
}

bool CommonFolder(char* path) {
  char common[260];
  // Emptied first because AppendPathPiece appends to whatever text is already there.
  path[0] = 0;
  // Without the common folder there is no tree: a path from the drive's root would be wrong.
  return GetCommonFilesFolder(common) && common[0] && AppendPathPiece(path, kPathCapacity - 1, common);
}

bool BaseFolder(char* path, std::initializer_list<const char*> pieces) {
  // The && chain stops at the first failure, so nothing is joined to a missing common folder.
  return CommonFolder(path) && Join(path, {"Qorda Audio", "Quillarvent"}) && Join(path, pieces);
}

bool DaeSettingsFolder(char* path) {
  return CommonFolder(path) && Join(path, {"Digidesign", "DAE", "Plug-In Settings", "Quillarvent"});
}

bool PluginFolder(char* path) {
  path[0] = 0;
  if (g_pluginFolderOverride[0]) return AppendPathPiece(path, kPathCapacity - 1, g_pluginFolderOverride);
  char file[kPathCapacity];
  // Still a success: GetFolderPath then returns true with an empty text for
  // PathKind::PluginFolder.
  if (!PlatformGetPluginFilePath(file, sizeof file)) return true;  // unknown: empty
  GetFolderOfPath(file, path, kPathCapacity);
  return true;
}

bool SettingFolder(char* path, const char* setting) {
  // The setting is taken as the whole path; nothing is put in front of it.
  path[0] = 0;
  return AppendPathPiece(path, kPathCapacity - 1, setting);
}

}  // namespace

void SetPluginFolderOverride(const char* folder) {
  CopyBounded(g_pluginFolderOverride, sizeof g_pluginFolderOverride, folder);
}

bool GetFolderPath(char* buffer, int32_t limit, int32_t kind) {
  char path[kPathCapacity] = "";
  bool ok;
  const char* presetsSetting = NonDefaultSetting("Plug-in Presets Folder");
  switch (PathKind(kind)) {
    case PathKind::PresetsFolder:
      // The user's setting comes first, then the plug-in's own "Presets" folder when its flag is
      // set, then the DAE settings folder.
      if (presetsSetting) ok = SettingFolder(path, presetsSetting);
      else if (PluginPresetsFolderExists) ok = PluginFolder(path) && Join(path, {"Presets"});
      else ok = DaeSettingsFolder(path);
      break;
    case PathKind::MidiLinksPresetsFolder: ok = BaseFolder(path, {"Midi Links Presets"}); break;
    case PathKind::TuningPresetsFolder: ok = BaseFolder(path, {"Tuning Presets"}); break;
    case PathKind::KeyboardShortcutPresetsFolder: ok = BaseFolder(path, {"Keyboard Shortcut Presets"}); break;
    case PathKind::EasyParameterPresetsFolder: ok = BaseFolder(path, {"Easy Parameter Presets"}); break;
    case PathKind::ProgramBankFile:
      if (const char* setting = NonDefaultSetting("Midi Program Bank")) ok = SettingFolder(path, setting);
      else ok = BaseFolder(path, {"Midi Programs", "QuillarventDefaultBank.bnk"});
      break;
    case PathKind::ConfigFile: ok = BaseFolder(path, {"Config", "QuillarventConfig.txt"}); break;
    case PathKind::LogFile: ok = BaseFolder(path, {"Logs", "QuillarventLog.txt"}); break;
    case PathKind::PartialPresetsFolder:
      // Follows the same order as the presets folder but tests its own flag, so the two kinds can
      // resolve to different trees. A setting "D:\Sets" gives "D:\Sets\Partial Presets".
      if (presetsSetting) ok = SettingFolder(path, presetsSetting) && Join(path, {"Partial Presets"});
      else if (PluginPartialPresetsFolderExists) ok = PluginFolder(path) && Join(path, {"Presets", "Partial Presets"});
      else ok = DaeSettingsFolder(path) && Join(path, {"Partial Presets"});
      break;
    case PathKind::LastPresetFile: ok = BaseFolder(path, {"Logs", "QuillarventLastPreset.tfx"}); break;
    case PathKind::PluginFolder: ok = PluginFolder(path); break;
    // An unknown kind leaves the caller's buffer untouched, while a path that fails or is too long
    // empties it.
    default: return false;
  }
  if (!buffer || limit < 0) return false;
  // limit counts characters without the NUL, so the caller's buffer must hold limit + 1 bytes for
  // the copy below.
  if (!ok || std::strlen(path) > size_t(limit)) {
    buffer[0] = 0;
    return false;
  }
  std::strcpy(buffer, path);
  return true;
}

bool GetPresetsFolder(char* buffer, int32_t limit) {
  return GetFolderPath(buffer, limit, PathKind::PresetsFolder);
}

bool GetProgramBankPath(char* buffer, int32_t limit) {
  return GetFolderPath(buffer, limit, PathKind::ProgramBankFile);
}

}  // namespace qv
