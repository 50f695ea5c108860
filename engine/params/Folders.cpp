#include "params/Folders.h"

#include <cstring>
#include <string>

#include "params/FileHelpers.h"
#include "params/SettingsFile.h"
#include "params/TextHelpers.h"

namespace qv {

namespace {

char g_pluginFolderOverride[260] = "";

// A general setting's text when it is present and not "Default" (any letter case).
const char* NonDefaultSetting(const char* key) {
  if (!GeneralSettings) return nullptr;
  const char* value = GeneralSettings->GetString(key);
  if (!value || !value[0] || CompareNoCase(value, "Default") == 0) return nullptr;
  return value;
}

std::string Join(std::string path, const char* piece) {
  path += kPathSeparator;
  path += piece;
  return path;
}

std::string CommonFolder() {
  char common[260];
  GetCommonFilesFolder(common);
  return common;
}

std::string BaseFolder() { return Join(Join(CommonFolder(), "Qorda Audio"), "Quillarvent"); }

std::string DaeSettingsFolder() {
  return Join(Join(Join(Join(CommonFolder(), "Digidesign"), "DAE"), "Plug-In Settings"),
              "Quillarvent");
}

std::string PluginFolder() {
  if (g_pluginFolderOverride[0]) return g_pluginFolderOverride;
  char file[520];
  char folder[520];
  if (!PlatformGetPluginFilePath(file, sizeof file)) return std::string();
  GetFolderOfPath(file, folder, sizeof folder);
  return folder;
}

}  // namespace

void SetPluginFolderOverride(const char* folder) {
  g_pluginFolderOverride[0] = 0;
  if (folder) std::strncat(g_pluginFolderOverride, folder, sizeof g_pluginFolderOverride - 1);
}

bool GetFolderPath(char* buffer, int32_t limit, int32_t kind) {
  std::string path;
  switch (PathKind(kind)) {
    case PathKind::PresetsFolder:
      if (const char* setting = NonDefaultSetting("Plug-in Presets Folder"))
        path = setting;
      else if (PluginPresetsFolderExists)
        path = Join(PluginFolder(), "Presets");
      else
        path = DaeSettingsFolder();
      break;
    case PathKind::MidiLinksPresetsFolder: path = Join(BaseFolder(), "Midi Links Presets"); break;
    case PathKind::TuningPresetsFolder: path = Join(BaseFolder(), "Tuning Presets"); break;
    case PathKind::KeyboardShortcutPresetsFolder:
      path = Join(BaseFolder(), "Keyboard Shortcut Presets");
      break;
    case PathKind::EasyParameterPresetsFolder:
      path = Join(BaseFolder(), "Easy Parameter Presets");
      break;
    case PathKind::ProgramBankFile:
      if (const char* setting = NonDefaultSetting("Midi Program Bank"))
        path = setting;
      else
        path = Join(Join(BaseFolder(), "Midi Programs"), "QuillarventDefaultBank.bnk");
      break;
    case PathKind::ConfigFile: path = Join(Join(BaseFolder(), "Config"), "QuillarventConfig.txt"); break;
    case PathKind::LogFile: path = Join(Join(BaseFolder(), "Logs"), "QuillarventLog.txt"); break;
    case PathKind::PartialPresetsFolder:
      if (const char* setting = NonDefaultSetting("Plug-in Presets Folder"))
        path = Join(setting, "Partial Presets");
      else if (PluginPartialPresetsFolderExists)
        path = Join(Join(PluginFolder(), "Presets"), "Partial Presets");
      else
        path = Join(DaeSettingsFolder(), "Partial Presets");
      break;
    case PathKind::LastPresetFile:
      path = Join(Join(BaseFolder(), "Logs"), "QuillarventLastPreset.tfx");
      break;
    case PathKind::PluginFolder: path = PluginFolder(); break;
    default: return false;
  }
  if (!buffer || limit < 0) return false;
  if (path.size() > size_t(limit)) {
    buffer[0] = 0;
    return false;
  }
  std::memcpy(buffer, path.c_str(), path.size() + 1);
  return true;
}

bool GetPresetsFolder(char* buffer, int32_t limit) {
  return GetFolderPath(buffer, limit, PathKind::PresetsFolder);
}

bool GetProgramBankPath(char* buffer, int32_t limit) {
  return GetFolderPath(buffer, limit, PathKind::ProgramBankFile);
}

}  // namespace qv
