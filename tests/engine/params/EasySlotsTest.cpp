#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "ParamTestHelpers.h"
#include "params/EasySlots.h"
#include "params/ParameterStore.h"
#include "params/ParameterTable.h"
#include "params/SettingsFile.h"
#include "synth/SharedEngineState.h"

using namespace qv;

namespace {

using qvtest::Index;

class EasySlots : public ::testing::Test {
 protected:
  EasySlots() : settings_("Quillarvent General Settings", "") {}
  void SetUp() override {
    ReleaseSharedEngine();  // a state left by another test would own GeneralSettings
    BuildParameterTables();
    int32_t* links = GetEasyLinks();
    for (int i = 0; i < kEasyLinkCount; ++i) links[i] = -1;
  }
  void SetDefaults() {
    settings_.SetString("Easy 1", "Frequency,f1cf");
    settings_.SetString("Easy 2", "Resonance,f1re");
    settings_.SetString("Easy 3", "Filter Env Amt,f1mn");
    settings_.SetString("Easy 4", "Filter Vel Sens,f1fv");
    settings_.SetString("Easy 5", "Envelope Attack,o1va,o2va,o3va,o1fa,o2fa,o3fa,f1fa,f2fa,f3fa");
    settings_.SetString("Easy 6", "Envelope Release,o1vr,o2vr,o3vr,o1fr,o2fr,o3fr,f1fr,f2fr,f3fr");
    settings_.SetString("Easy 7", "Chorus Amount,cham");
    settings_.SetString("Easy 8", "Reverb Amount,rvam");
  }
  CSettingsFile settings_;
};

}  // namespace

TEST_F(EasySlots, DefaultSettings) {
  SetDefaults();
  BuildEasySlotsFromSettings(&settings_);
  const EasySlot* slots = GetEasySlots();
  ASSERT_NE(slots, nullptr);
  EXPECT_STREQ(slots[0].label, "Frequency");
  ASSERT_EQ(slots[0].count, 1);
  EXPECT_EQ(slots[0].parameter[0], 248);  // "Filter 1: Cutoff Freq"
  EXPECT_STREQ(slots[4].label, "Envelope Attack");
  ASSERT_EQ(slots[4].count, 9);
  const char* attack[] = {"o1va", "o2va", "o3va", "o1fa", "o2fa", "o3fa", "f1fa", "f2fa", "f3fa"};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(slots[4].parameter[i], Index(attack[i])) << attack[i];
  EXPECT_STREQ(slots[7].label, "Reverb Amount");
  EXPECT_EQ(slots[7].count, 1);
  const int32_t* links = GetEasyLinks();
  EXPECT_EQ(links[Index("o1va")], 4);
  EXPECT_EQ(links[Index("o2va")], -1);
  EXPECT_EQ(links[248], 0);
  EXPECT_EQ(links[Index("rvam")], 7);
}

TEST_F(EasySlots, EditedValues) {
  settings_.SetString("Easy 1", "A label that is much longer than thirty chars,f1cf");
  settings_.SetString("Easy 2", "Res,f1re,zzzz,f2re");
  settings_.SetString("Easy 3", "Only A Label");
  settings_.SetString("Easy 4", "Short codes,f1,,f1cf");
  settings_.SetString("Easy 5", "Stepped,vfst,f1re");  // "vfst" is discrete: refused
  settings_.SetString("Easy 6", "Longer codes,f1cfxyz");
  // "Easy 7" and "Easy 8" missing.
  BuildEasySlotsFromSettings(&settings_);
  const EasySlot* slots = GetEasySlots();
  EXPECT_EQ(std::string(slots[0].label), std::string("A label that is much longer th"));
  EXPECT_EQ(std::string(slots[0].label).size(), 30u);
  EXPECT_STREQ(slots[1].label, "Res");
  ASSERT_EQ(slots[1].count, 2);
  EXPECT_EQ(slots[1].parameter[0], Index("f1re"));
  EXPECT_EQ(slots[1].parameter[1], Index("f2re"));
  EXPECT_STREQ(slots[2].label, "Only A Label");
  EXPECT_EQ(slots[2].count, 0);
  // A value list ends at its first empty value.
  EXPECT_EQ(slots[3].count, 0);
  ASSERT_EQ(slots[4].count, 1);
  EXPECT_EQ(slots[4].parameter[0], Index("f1re"));
  ASSERT_EQ(slots[5].count, 1);  // the first four characters name the code
  EXPECT_EQ(slots[5].parameter[0], 248);
  for (int s : {6, 7}) {
    EXPECT_STREQ(slots[s].label, "");
    EXPECT_EQ(slots[s].count, 0);
  }
  const int32_t* links = GetEasyLinks();
  EXPECT_EQ(links[Index("vfst")], -1);
  // "f1re" leads slots 1 and 4: the later slot wins; "f1cf" leads slots 0 and 5.
  EXPECT_EQ(links[Index("f1re")], 4);
  EXPECT_EQ(links[248], 5);
}

TEST_F(EasySlots, RebuildKeepsOtherLinksAndFillsAtMostSixteen) {
  settings_.SetString("Easy 1", "First,o1va");
  BuildEasySlotsFromSettings(&settings_);
  settings_.Clear();
  settings_.SetString("Easy 1", "Then,o2va,o3va,o1fa,o2fa,o3fa,f1fa,f2fa,f3fa,o1vr,o2vr,o3vr,o1fr,o2fr,o3fr,f1fr");
  BuildEasySlotsFromSettings(&settings_);
  const EasySlot* slots = GetEasySlots();
  EXPECT_EQ(slots[0].count, 15);  // a key holds 16 values: the label and 15 codes
  const int32_t* links = GetEasyLinks();
  EXPECT_EQ(links[Index("o2va")], 0);
  EXPECT_EQ(links[Index("o1va")], 0);  // not cleared by the builder
}

// The Easy parameters dialog rebuilds the slots while audio threads mirror through them: a
// reader must never find an entry it may not use. Entries used to be zeroed before they were
// refilled, so a reader saw index 0 and wrote the Easy word into "Master Bypass".
TEST_F(EasySlots, RebuildWhileAStoreMirrorsNeverReachesMasterBypass) {
  CSettingsFile wide("Quillarvent General Settings", "");
  CSettingsFile narrow("Quillarvent General Settings", "");
  for (int s = 1; s <= 8; ++s) {
    const std::string key = "Easy " + std::to_string(s);
    wide.SetString(key.c_str(), "Wide,o1va,o2va,o3va,o1fa,o2fa,o3fa,f1fa,f2fa,f3fa,o1vr,o2vr,o3vr,o1fr,o2fr,o3fr");
    narrow.SetString(key.c_str(), "Narrow,f1cf");
  }
  BuildEasySlotsFromSettings(&wide);
  CComplexMidiSynthPreset store(0, nullptr, -1);
  std::atomic<bool> done{false};
  std::atomic<int> bypassWrites{0};
  std::thread audio([&] {
    while (!done.load(std::memory_order_acquire)) {
      for (int e = 0; e < 8; ++e) {
        store.SetParameterNormalized(kFirstEasyParam + e, 0.5f, false);
        if (store.GetParameterWord(0) != 0) {
          bypassWrites.fetch_add(1);
          store.WriteParameterWord(0, 0, false);
        }
      }
    }
  });
  for (int round = 0; round < 4000; ++round) BuildEasySlotsFromSettings(round % 2 ? &wide : &narrow);
  done.store(true, std::memory_order_release);
  audio.join();
  EXPECT_EQ(bypassWrites.load(), 0);
}
