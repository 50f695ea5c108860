// Saves a picture of every shared dialog as it opens, so a reviewer sees each layout, its texts
// and the save button's picture without running Windows: dialog_pictures [folder] writes
// dialog-<template>-<name>.bmp files there (default "pictures/dialogs"). Each dialog opens on a
// small fixture (presets in its folder, some links, tunings and texts) and is then cancelled.
// The test run calls it under the virtual display; it fails when a dialog does not open or its
// picture is blank.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "params/ChunkDataParser.h"
#include "params/DialogEngine.h"
#include "params/DialogPresets.h"
#include "params/EasySlots.h"
#include "params/FileHelpers.h"
#include "params/ParameterStore.h"
#include "params/ParameterTable.h"
#include "params/PresetLibrary.h"
#include "params/SettingsFile.h"
#include "synth/SharedEngineState.h"
#include "params/win/DialogIds.h"
#include "params/win/EasyParametersDlg.h"
#include "params/win/MidiLinksDlg.h"
#include "params/win/ModalDlg.h"
#include "params/win/PresetInfoDlg.h"
#include "params/win/TuningDlg.h"
#include "support/TestSupport.h"
#include "support/win/DialogDriver.h"

using namespace qv;

namespace {

// Supplies the links dialog with its preset and a fixed last controller number, so the dialog
// opens without a synth engine behind it. The notice that the dialog is open is ignored.
struct Engine final : CDialogEngine {
  CComplexMidiSynthPreset preset{0, nullptr, -1};
  int16_t last = 29;
  CComplexMidiSynthPreset* GetPreset() override { return &preset; }
  int16_t GetLastController() const override { return last; }
  void SetLinksDialogOpen(bool) override {}
};

std::string g_folder;
int g_failures = 0;

// A picture whose pixels are all alike shows nothing.
bool PictureHasContent(const std::string& path) {
  std::string bytes = qvtest::ReadFileBytes(path);
  // Byte 54 is the first after the BMP headers, so 60 bytes is the least that holds two pixels of
  // three bytes to compare.
  if (bytes.size() < 60) return false;
  // After the first pixel only every third byte is compared with byte 54: 57 and 60 are, 58 and 59
  // are passed over. One difference is enough.
  for (size_t i = 57; i < bytes.size(); ++i)
    if (bytes[i] != bytes[54] && (i - 54) % 3 == 0) return true;
  return false;
}

// Runs the dialog modally and does its work in the driver's script while the window is up: first
// the optional prepare step, then the picture, then the close. A failure is counted and not fatal,
// so the remaining dialogs still get their pictures.
void Snap(CModalDlg& dialog, const char* name, const qvtest::DialogDriver::Script& prepare = nullptr) {
  qvtest::DialogDriver driver;
  char file[64];
  std::snprintf(file, sizeof file, "dialog-%d-%s.bmp", dialog.GetTemplateId(), name);
  std::string path = g_folder + "\\" + file;
  bool saved = false;
  driver.Run(dialog, [&](HWND window) {
    if (prepare) prepare(window);
    // The picture has to be taken before WM_CLOSE, which takes the window away.
    saved = qvtest::SaveWindowPicture(window, path);
    SendMessageA(window, WM_CLOSE, 0, 0);
  });
  // The file is read only when this run's script ran and saved it, so a picture left by an earlier
  // run cannot pass for a new one.
  bool ok = driver.scriptRan && saved && PictureHasContent(path);
  std::printf("%s %s\n", ok ? "saved" : "FAILED", path.c_str());
  if (!ok) ++g_failures;
}

// The folders come from GetFolderPath, so main must set the common folder override first. The
// files of one kind differ only in name; they give the dialogs' preset lists something to show.
void WriteFixtureFiles(CComplexMidiSynthPreset& preset) {
  char folder[256];
  ChunkDataParser links, tuning;
  links.SetKind(kChunkKindLinks, 1);
  tuning.SetKind(kChunkKindTuning, 1);
  GetFolderPath(folder, 255, PathKind::MidiLinksPresetsFolder);
  CreateFolderTree(folder);
  for (const char* name : {"Default Links", "Breath Control"})
    SaveMidiLinksFile(preset, links, (std::string(folder) + "\\" + name + ".qvl").c_str());
  GetFolderPath(folder, 255, PathKind::TuningPresetsFolder);
  CreateFolderTree(folder);
  for (const char* name : {"Equal Temperament", "Quarter Tones"})
    SaveTuningFile(preset, tuning, (std::string(folder) + "\\" + name + ".qvt").c_str());
  GetFolderPath(folder, 255, PathKind::EasyParameterPresetsFolder);
  CreateFolderTree(folder);
  for (const char* name : {"Default", "Pads"}) SaveEasyPresetFile((std::string(folder) + "\\" + name + ".qve").c_str());
}

}  // namespace

int main(int argc, char** argv) {
  g_folder = argc > 1 ? argv[1] : "pictures\\dialogs";
  // Snap joins paths with a backslash, so "out/dialogs" becomes "out\dialogs" before the folder is
  // created.
  for (char& c : g_folder)
    if (c == '/') c = '\\';
  CreateFolderTree(g_folder.c_str());

  std::string root = qvtest::MakeTempDir("dialog-pictures");
  // Set before any fixture is written, so the presets land in this run's temporary folder.
  SetCommonFilesFolderOverride(root.c_str());
  BuildParameterTables();
  CSettingsFile settings("Quillarvent General Settings", nullptr);
  // Each entry is a label followed by the codes of the parameters its knob moves: here "Frequency"
  // covers f1cf and f2cf.
  settings.SetString("Easy 1", "Frequency,f1cf,f2cf");
  settings.SetString("Easy 2", "Resonance,f1re");
  settings.SetString("Easy 3", "Filter Env Amt,f1mn");
  settings.SetString("Easy 4", "Filter Vel Sens,f1fv");
  settings.SetString("Easy 5", "Envelope Attack,o1va,o2va,o3va,o1fa,o2fa,o3fa,f1fa,f2fa,f3fa");
  settings.SetString("Easy 6", "Envelope Release,o1vr,o2vr,o3vr,o1fr,o2fr,o3fr,f1fr,f2fr,f3fr");
  settings.SetString("Easy 7", "Chorus Amount,cham");
  settings.SetString("Easy 8", "Reverb Amount,rvam");
  BuildEasySlotsFromSettings(&settings);
  GeneralSettings = &settings;
  // The version text as start-up builds it, from this program's own version block.
  char self[MAX_PATH];
  // The zeros stand if the program's path cannot be found; the version then reads 0.0.0.0.
  uint16_t major = 0, minor = 0, build = 0, revision = 0;
  if (PlatformGetPluginFilePath(self, sizeof self)) GetFileVersionNumbers(self, &major, &minor, &build, &revision);
  std::snprintf(VersionText, sizeof VersionText, "%u.%u.%u.%u", major, minor, build, revision);

  Engine engine;
  CComplexMidiSynthPreset& preset = engine.preset;
  WriteFixtureFiles(preset);
  std::strcpy(preset.GetAuthor(), "Qorda Audio Sound Design");
  std::strcpy(preset.GetCopyright(), "(c) Qorda Audio");
  std::strcpy(preset.GetDescription(), "A slow pad with two detuned layers.\r\nModulation wheel opens filter 1.");
  std::strcpy(preset.GetCategory(false), "Pads");
  std::strcpy(preset.GetCategory(true), "Evolving");
  // Gives the tuning dialog a visible slope that repeats every 12 keys: k = 0 writes 58 * 128 =
  // 7424, k = 6 the middle 8192, k = 11 writes 69 * 128 = 8832.
  for (int k = 0; k < 120; ++k) preset.WriteParameterWord(kFirstTuningParam + k, (64 + (k % 12) - 6) * 128, false);

  CPresetLibrary library;
  // "Pads" and "Evolving" are also the preset's own two categories, so the library holds both.
  for (const char* category : {"Pads", "Basses", "Leads", "Evolving", "Keys"}) library.FindOrAddCategory(category);
  library.SortByCategory();
  ChunkDataParser links, tuning;
  links.SetKind(kChunkKindLinks, 1);
  tuning.SetKind(kChunkKindTuning, 1);

  CAboutDlg about;
  Snap(about, "about");
  // Opened from the cutoff knob of filter 1, which controller 29 drives.
  CMidiLinksDlg midiLinks(&engine, &links, ParameterIndexFromCode(MakeParameterCode("f1cf")) + 1);
  Snap(midiLinks, "midi-links");
  CTuningDlg tuningDialog(&preset, &tuning);
  Snap(tuningDialog, "tuning");
  CEasyParametersDlg easy(&preset);
  Snap(easy, "easy-parameters");
  CPresetInfoDlg info(&preset, &library);
  Snap(info, "preset-information");
  CPartialPresetDlg picker;
  Snap(picker, "partial-preset", [](HWND window) {
    HWND tree = GetDlgItem(window, IDC_PARTIAL_TREE);
    // "FX" ticked and unfolded, "Osc 1" unfolded with one section ticked.
    int tab = 0;
    // tab counts the top-level items only, since the walk goes from sibling to sibling.
    for (HTREEITEM item = TreeView_GetRoot(tree); item; item = TreeView_GetNextSibling(tree, item), ++tab) {
      if (tab == 4 || tab == 5) TreeView_Expand(tree, item, TVE_EXPAND);
      // Item 4 is ticked itself; under item 5 the second child is ticked, the sibling after the
      // first. Other items give null and stay as they are.
      HTREEITEM tick = tab == 4 ? item : (tab == 5 ? TreeView_GetNextSibling(tree, TreeView_GetChild(tree, item)) : nullptr);
      if (tick) TreeView_SetCheckState(tree, tick, TRUE);
    }
  });

  // settings is a local of main, so the global pointer is cleared before it goes out of scope.
  GeneralSettings = nullptr;
  SetCommonFilesFolderOverride(nullptr);
  qvtest::EndTestRoot(g_failures == 0);
  return g_failures == 0 ? 0 : 1;
}
