// The tables derived once per process from the parameter rows.
#include <gtest/gtest.h>

#include "params/ParameterTable.h"

namespace qv {
namespace {

class ParameterTables : public ::testing::Test {
 protected:
  void SetUp() override { BuildParameterTables(); }
};

TEST_F(ParameterTables, GroupListsHoldEveryGroupedSynthesisParameterOnceInIndexOrder) {
  int total = 0;
  for (int g = 0; g < kGroupCount; ++g) {
    const ParameterGroupList* list = GetParameterGroupList(g);
    ASSERT_NE(list, nullptr);
    for (int k = 0; k < list->count; ++k) {
      int i = list->members[k];
      EXPECT_EQ(GetParameterGroup(i), g);
      EXPECT_LT(i, kSynthParamCount);
      if (k > 0) {
        EXPECT_LT(list->members[k - 1], i);
      }
    }
    total += list->count;
  }
  int grouped = 0;
  for (int i = 0; i < kSynthParamCount; ++i) grouped += GetParameterGroup(i) != kNoGroup;
  EXPECT_EQ(total, grouped);
  EXPECT_EQ(GetParameterGroupList(-1), nullptr);
  EXPECT_EQ(GetParameterGroupList(kGroupCount), nullptr);
}

TEST_F(ParameterTables, GroupSizes) {
  // Counted from the list: "Connections" holds the voice filter structure, the oscillators'
  // envelope sources and frequency modulation type (3 x 3), the filters' four sources each
  // (envelope, cutoff, resonance, gain) plus their pan sources (3 x 5), the modulators' FM
  // amount and source (4 x 2).
  EXPECT_EQ(GetParameterGroupList(1)->count, 1 + 9 + 15 + 8);
  EXPECT_EQ(GetParameterGroupList(8 * 16 + 2)->count, 0);   // "Modulation Source" has no members
  EXPECT_EQ(GetParameterGroupList(5 * 16 + 1)->count, 48);  // eight waves x six attributes
  EXPECT_EQ(GetParameterGroupList(11 * 16 + 1)->count, 21); // bypass + bands 1..20
  EXPECT_EQ(GetParameterGroupList(4 * 16 + 2)->count, 50);  // EQ bypass, 8 x 6, structure
  EXPECT_EQ(GetParameterGroupList(2 * 16 + 1)->count, 36);
  EXPECT_EQ(GetParameterGroupList(1 * 16 + 3)->count, 16);
}

TEST_F(ParameterTables, FirstSectionOfTab) {
  const int expected[kTabCount] = {0, 3, 7, 9, 11, 18, 23, 28, 33, 36, 39, 42, 45, 48, 51};
  for (int tab = 0; tab < kTabCount; ++tab) EXPECT_EQ(GetFirstSectionOfTab(tab), expected[tab]) << tab;
  EXPECT_EQ(GetFirstSectionOfTab(15), -1);
}

TEST_F(ParameterTables, Scales) {
  struct { int index; float get; float set; } cases[] = {
      {0, 1.0f / 128, 128},        // "Master Bypass", listed
      {1, 1.0f / 16256, 16256},    // continuous
      {3, 1.0f / 16256, 16256},    // "Tune Spread": a list, but continuous
      {731, 1.0f / 16256, 16256},  // "Pattern 1: Bypass": a list, but continuous
      {803, 1.0f / 16256, 16256},  // Microtune: discrete without a list
      {1031, 1.0f / 128, 128},
      {1034, 1.0f / 16256, 16256}, // Easy controls
      {1041, 1.0f / 16256, 16256},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParameterGetScale[c.index], c.get) << c.index;
    EXPECT_EQ(ParameterSetScale[c.index], c.set) << c.index;
  }
}

TEST_F(ParameterTables, CodeMap) {
  EXPECT_EQ(ParameterIndexFromCode(MakeParameterCode("f1cf")), 248);
  EXPECT_EQ(ParameterIndexFromCode(MakeParameterCode("mt00")), 903);
  EXPECT_EQ(ParameterIndexFromCode(MakeParameterCode("unps")), 1033);
  EXPECT_EQ(ParameterIndexFromCode(MakeParameterCode("zzzz")), -1);
  EXPECT_EQ(ParameterIndexFromCode(MakeParameterCode("EAS1")), -1);  // only 0..1033 are mapped
  for (int i = 0; i < kSynthParamCount; ++i) ASSERT_EQ(ParameterIndexFromCode(GetParameterCode(i)), i);
}

TEST_F(ParameterTables, EmptyClipboardAndEasySlots) {
  const ParameterClipboard* c = GetParameterClipboard();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->kind, 0);
  EXPECT_EQ(c->tab, -1);
  EXPECT_EQ(c->section, -1);
  EXPECT_STREQ(c->name, "");
  ASSERT_NE(GetEasySlots(), nullptr);
  const int32_t* links = GetEasyLinks();
  ASSERT_NE(links, nullptr);
  EXPECT_EQ(links[0], -1);  // "Master Bypass" never leads a slot
}

TEST(ParameterTablesLifecycle, SecondBuildDoesNothingAndFreeThenBuildStartsAfresh) {
  BuildParameterTables();
  ParameterClipboard* c = GetParameterClipboard();
  ASSERT_NE(c, nullptr);
  c->kind = 2;
  BuildParameterTables();
  EXPECT_EQ(GetParameterClipboard()->kind, 2);
  FreeParameterTables();
  EXPECT_FALSE(ParameterTablesBuilt());
  EXPECT_EQ(GetParameterClipboard(), nullptr);
  EXPECT_EQ(GetParameterGroupList(0), nullptr);
  EXPECT_EQ(ParameterIndexFromCode(MakeParameterCode("f1cf")), 248);  // the rows stay readable
  BuildParameterTables();
  EXPECT_TRUE(ParameterTablesBuilt());
  EXPECT_EQ(GetParameterClipboard()->kind, 0);
}

}  // namespace
}  // namespace qv
