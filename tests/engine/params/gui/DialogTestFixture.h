// What the dialog tests share: an engine fixture (its own parameter store and learning state),
// the parameter tables with the default Easy slots, a private folder tree and a dialog driver.
#pragma once
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "engine/params/ParamTestHelpers.h"
#include "engine/params/SharedStateTestSupport.h"
#include "params/ChunkDataParser.h"
#include "params/DialogEngine.h"
#include "params/EasySlots.h"
#include "params/ParameterStore.h"
#include "params/ParameterTable.h"
#include "params/SettingsFile.h"
#include "synth/SharedEngineState.h"
#include "support/win/DialogDriver.h"

namespace qvtest {

struct FixtureEngine final : qv::CDialogEngine {
  qv::CComplexMidiSynthPreset preset{0, nullptr, -1};
  int16_t lastController = 0;
  bool linksDialogOpen = false;
  std::vector<bool> openHistory;

  qv::CComplexMidiSynthPreset* GetPreset() override { return &preset; }
  int16_t GetLastController() const override { return lastController; }
  void SetLinksDialogOpen(bool open) override {
    linksDialogOpen = open;
    openHistory.push_back(open);
  }
};

class DialogTest : public ::testing::Test {
 protected:
  DialogTest() : folders_("dialogs"), settings_("Quillarvent General Settings", nullptr) {}
  void SetUp() override {
    qv::ReleaseSharedEngine();
    qv::BuildParameterTables();
    int32_t* links = qv::GetEasyLinks();
    for (int i = 0; i < qv::kEasyLinkCount; ++i) links[i] = -1;
    for (const auto& d : kDefaultEasySettings) settings_.SetString(d[0], d[1]);
    qv::BuildEasySlotsFromSettings(&settings_);
    qv::GeneralSettings = &settings_;
    links_.SetKind(qv::kChunkKindLinks, 1);
    tuning_.SetKind(qv::kChunkKindTuning, 1);
  }
  void TearDown() override { qv::GeneralSettings = nullptr; }

  // The presets folder of a dialog inside the private tree (created).
  std::string Folder(const char* name) {
    std::string path = Join(folders_.base(), name);
    MakeFolders(path);
    return path;
  }

  ScopedFolderRoot folders_;
  qv::CSettingsFile settings_;
  FixtureEngine engine_;
  qv::ChunkDataParser links_;
  qv::ChunkDataParser tuning_;
  DialogDriver driver_;
};

}  // namespace qvtest
