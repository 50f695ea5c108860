// MIDI links of the parameter store: the 64 default links, edits, refusals, the linked word.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "params/ParameterStore.h"

namespace qv {
namespace {

// Searches by display name in index order, so the first match wins. An unknown name records a
// failure and gives -1, and the calling test keeps running with that index.
int ByName(const char* name) {
  for (int i = 0; i < kStoreParamCount; ++i) {
    if (std::string(GetParameterName(i)) == name) return i;
  }
  ADD_FAILURE() << "no parameter named " << name;
  return -1;
}

// Reads the names in slot order, so a comparison with a list checks the order of the links as well
// as their presence. The table pointer is used unchecked: the controller must be 0..127, since
// GetControllerLinks gives null outside that range.
std::vector<std::string> LinkedNames(CComplexMidiSynthPreset& s, int controller) {
  std::vector<std::string> names;
  const ControllerLinkTable* t = s.GetControllerLinks(controller);
  for (int k = 0; k < GetLinkCount(*t); ++k) names.push_back(GetParameterName(t->parameter[k]));
  return names;
}

// Gives each test a newly constructed store that already holds the 64 default links, which is why
// the totals below start from 64. The parameter tables are built first, because the name lookups
// read them.
class Links : public ::testing::Test {
 protected:
  void SetUp() override {
    BuildParameterTables();
    store.reset(new CComplexMidiSynthPreset(0, nullptr, -1));
  }
  std::unique_ptr<CComplexMidiSynthPreset> store;
};

// Every one of the 64 default links, typed from the default-link table by display name.
TEST_F(Links, EveryDefaultLinkAsListed) {
  // Indexed by controller number. Entries left empty are checked too: those controllers must have
  // no link at all.
  std::vector<std::vector<std::string>> expected(128);
  expected[1] = {"Vibrato: Amount"};
  expected[7] = {"Master Volume"};
  expected[8] = {"Reverb : Distance"};
  expected[9] = {"Reverb:  L-R Width"};
  expected[10] = {"Filter 1: Pan"};
  expected[91] = {"Reverb : Wet Amount"};
  expected[92] = {"Tremolo: Amount"};
  expected[93] = {"Chorus: Wet Amount"};
  expected[94] = {"Echo: Amount"};
  // The second filter spells out "Frequency" in its display name; the other two shorten it.
  const char* cutoff[3] = {"Cutoff Freq", "Cutoff Frequency", "Cutoff Freq"};
  for (int n = 1; n <= 3; ++n) {
    // Unit n takes controllers 16n to 16n + 14. For n = 2 that is 32..39 for the wave volumes,
    // 40..43 for the other oscillator controls and 44..46 for the filter; 47 stays empty.
    int base = 16 * n;
    std::string osc = "Osc " + std::to_string(n) + ": ", filter = "Filter " + std::to_string(n) + ": ";
    for (int k = 1; k <= 8; ++k) expected[base + k - 1] = {osc + "Wave " + std::to_string(k) + ": Volume"};
    expected[base + 8] = {osc + "Volume"};
    expected[base + 9] = {osc + "Avg Filter Length"};
    expected[base + 10] = {osc + "Coarse Tune"};
    expected[base + 11] = {osc + "Fine Tune"};
    expected[base + 12] = {filter + "Gain"};
    expected[base + 13] = {filter + cutoff[n - 1]};
    expected[base + 14] = {filter + "Resonance"};
  }
  // One controller drives ten release times; their order here is the slot order in its link table.
  expected[64] = {"Osc 1: Vol Env: Release Time",     "Osc 2: Vol Env: Release Time",
                  "Osc 3: Vol Env: Release Time",     "Filter 1: Envelope: Release Time",
                  "Filter 2: Envelope: Release Time", "Filter 3: Envelope: Release Time",
                  "Mod 1: Vol Env: Release Time",     "Mod 2: Vol Env: Release Time",
                  "Mod 3: Vol Env: Release Time",     "Mod 4: Vol Env: Release Time"};
  size_t total = 0;
  for (int c = 0; c < 128; ++c) {
    SCOPED_TRACE(c);
    EXPECT_EQ(LinkedNames(*store, c), expected[c]);
    const ControllerLinkTable* t = store->GetControllerLinks(c);
    for (int k = 0; k < GetLinkCount(*t); ++k) {
      // The default links carry origin 1. The tests below pass 0 for their own edits to tell the
      // two apart.
      EXPECT_EQ(t->origin[k], 1);
      // Controller 64 covers only part of the range: 127 * 36 / 127 + 64 = 100, so its targets run
      // from step 64 to step 100. Every other default link passes the controller value through
      // unchanged.
      EXPECT_FLOAT_EQ(t->data[k].scale, c == 64 ? 36.0f / 127.0f : 1.0f);
      EXPECT_FLOAT_EQ(t->data[k].minimum, c == 64 ? 64.0f : 0.0f);
    }
    total += expected[c].size();
  }
  // Nine single links, 3 * 15 for the units and ten on controller 64 make 64. This checks the
  // typed list itself, while the next line checks the store's own counter.
  EXPECT_EQ(total, 64u);
  EXPECT_EQ(store->GetMidiLinkCount(), 64);
}

// Controller and parameter together identify a link, so adding the same pair again overwrites slot
// 0 and leaves both the controller's count and the total as they were.
TEST_F(Links, AddingAnExistingLinkReplacesItsData) {
  MidiLinkData d{0.5f, 20.0f};
  EXPECT_TRUE(store->AddMidiLink(7, ByName("Master Volume"), 0, &d));
  EXPECT_EQ(GetLinkCount(*store->GetControllerLinks(7)), 1);
  EXPECT_EQ(store->GetMidiLinkCount(), 64);
  EXPECT_EQ(store->GetControllerLinks(7)->origin[0], 0);
  EXPECT_FLOAT_EQ(store->GetControllerLinks(7)->data[0].minimum, 20.0f);
  // Without data only the origin changes.
  EXPECT_TRUE(store->AddMidiLink(7, ByName("Master Volume"), 1, nullptr));
  // The origin is back to 1, while the scale of 0.5 from the first call is still there.
  EXPECT_EQ(store->GetControllerLinks(7)->origin[0], 1);
  EXPECT_FLOAT_EQ(store->GetControllerLinks(7)->data[0].scale, 0.5f);
}

TEST_F(Links, AppendKeepsOrderAndCountsTheTotal) {
  MidiLinkData d{1.0f, 0.0f};
  EXPECT_TRUE(store->AddMidiLink(7, ByName("Tremolo: Rate"), 0, &d));
  EXPECT_EQ(LinkedNames(*store, 7), (std::vector<std::string>{"Master Volume", "Tremolo: Rate"}));
  EXPECT_EQ(store->GetMidiLinkCount(), 65);
  // FindMidiLink gives the slot within the controller's table: 1 here, because "Master Volume"
  // holds slot 0.
  EXPECT_EQ(store->FindMidiLink(7, ByName("Tremolo: Rate")), 1);
  // Several controllers may link the same parameter.
  EXPECT_TRUE(store->AddMidiLink(3, ByName("Master Volume"), 0, &d));
  EXPECT_EQ(store->GetMidiLinkCount(), 66);
}

// Controller 5 has no default link, so the valid controller numbers below fail only because of the
// parameter, and an empty table afterwards shows that nothing slipped in.
TEST_F(Links, RefusedLinksChangeNothing) {
  MidiLinkData d{1.0f, 0.0f};
  struct { int controller; int parameter; } refused[] = {
      {5, ByName("Voice Filter Structure")},  // discrete
      {5, 803},                               // Microtune: discrete without a list
      {-1, 1}, {128, 1}, {100000, 1},         // controllers out of range
      {5, -1}, {5, 1042}, {5, 30000},         // parameters out of range
  };
  for (const auto& r : refused) {
    EXPECT_FALSE(store->AddMidiLink(r.controller, r.parameter, 0, &d)) << r.controller << " " << r.parameter;
  }
  EXPECT_EQ(store->GetMidiLinkCount(), 64);
  EXPECT_TRUE(LinkedNames(*store, 5).empty());
  EXPECT_EQ(store->FindMidiLink(-1, 1), -1);
  EXPECT_EQ(store->FindMidiLink(128, 1), -1);
  EXPECT_EQ(store->GetControllerLinks(128), nullptr);
  EXPECT_EQ(store->GetControllerLinks(-1), nullptr);
  // These two calls return nothing, so the unchanged total is what shows that they ignored a
  // controller out of range.
  store->RemoveMidiLink(128, 1);
  store->UpdateMidiLink(-5, 1, 0, &d);
  EXPECT_EQ(store->GetMidiLinkCount(), 64);
}

TEST_F(Links, ASeventeenthLinkOnOneControllerIsRefused) {
  MidiLinkData d{1.0f, 0.0f};
  int added = 0;
  // Takes the first 16 continuous parameters; discrete ones are skipped because AddMidiLink
  // refuses them. Each success counts as 1, and controller 100 starts without links, so 16
  // successes fill its table.
  for (int i = 1; i < kSynthParamCount && added < 16; ++i) {
    if (!IsParameterDiscrete(i)) added += store->AddMidiLink(100, i, 0, &d);
  }
  ASSERT_EQ(added, 16);
  int extra = ByName("Echo: Feedback");
  // The extra parameter must not be among the 16 already linked, or the next call would be a
  // replacement and succeed.
  ASSERT_EQ(store->FindMidiLink(100, extra), -1);
  EXPECT_FALSE(store->AddMidiLink(100, extra, 0, &d));
  EXPECT_EQ(GetLinkCount(*store->GetControllerLinks(100)), 16);
  EXPECT_EQ(store->GetMidiLinkCount(), 64 + 16);
  // Replacing one of the 16 is still allowed.
  EXPECT_TRUE(store->AddMidiLink(100, store->GetControllerLinks(100)->parameter[15], 0, &d));
}

TEST_F(Links, RemoveClosesTheGap) {
  // This is the second of the ten links, so the remaining nine must keep their order with no hole
  // at slot 1.
  store->RemoveMidiLink(64, ByName("Osc 2: Vol Env: Release Time"));
  EXPECT_EQ(LinkedNames(*store, 64),
            (std::vector<std::string>{"Osc 1: Vol Env: Release Time", "Osc 3: Vol Env: Release Time",
                                      "Filter 1: Envelope: Release Time", "Filter 2: Envelope: Release Time",
                                      "Filter 3: Envelope: Release Time", "Mod 1: Vol Env: Release Time",
                                      "Mod 2: Vol Env: Release Time", "Mod 3: Vol Env: Release Time",
                                      "Mod 4: Vol Env: Release Time"}));
  EXPECT_EQ(store->GetMidiLinkCount(), 63);
  store->RemoveMidiLink(64, ByName("Master Volume"));  // not linked there
  EXPECT_EQ(store->GetMidiLinkCount(), 63);
}

// Links of distinct data on controller 0 (the lowest controller): removing one moves every later
// link's parameter, origin and data down together.
TEST_F(Links, RemovingALinkMovesTheDataOfTheLinksAfterIt) {
  // Controller 0 has no default links, so params[k] lands in slot k.
  const int params[4] = {ByName("Master Volume"), ByName("Tremolo: Rate"), ByName("Chorus: Mod Rate"),
                         ByName("Echo: Amount")};
  for (int k = 0; k < 4; ++k) {
    // Scale and minimum differ for each link and the origin alternates: k = 2 gives scale 0.3,
    // minimum 25 and origin 0. A field left behind by the move would therefore show.
    MidiLinkData d{0.1f * float(k + 1), float(10 * k + 5)};
    ASSERT_TRUE(store->AddMidiLink(0, params[k], uint8_t(k % 2), &d));
  }
  store->RemoveMidiLink(0, params[1]);
  const ControllerLinkTable* t = store->GetControllerLinks(0);
  ASSERT_EQ(GetLinkCount(*t), 3);
  // The old slots that survive, in order. New slot 1 must hold old link 2 (0.3, 25, origin 0) and
  // new slot 2 old link 3 (0.4, 35, origin 1).
  const int kept[3] = {0, 2, 3};
  for (int k = 0; k < 3; ++k) {
    const int was = kept[k];
    EXPECT_EQ(t->parameter[k], params[was]) << k;
    EXPECT_EQ(t->origin[k], was % 2) << k;
    EXPECT_FLOAT_EQ(t->data[k].scale, 0.1f * float(was + 1)) << k;
    EXPECT_FLOAT_EQ(t->data[k].minimum, float(10 * was + 5)) << k;
  }
  EXPECT_EQ(store->GetMidiLinkCount(), 64 + 3);
}

// Unlike AddMidiLink, an update of a pair that is not linked adds nothing; for a linked pair it
// replaces both data and origin.
TEST_F(Links, UpdateChangesOnlyExistingLinks) {
  MidiLinkData d{0.25f, 3.0f};
  store->UpdateMidiLink(7, ByName("Tremolo: Rate"), 0, &d);
  EXPECT_EQ(store->FindMidiLink(7, ByName("Tremolo: Rate")), -1);
  EXPECT_EQ(store->GetMidiLinkCount(), 64);
  store->UpdateMidiLink(7, ByName("Master Volume"), 0, &d);
  EXPECT_FLOAT_EQ(store->GetControllerLinks(7)->data[0].scale, 0.25f);
  EXPECT_EQ(store->GetControllerLinks(7)->origin[0], 0);
}

TEST_F(Links, ClearAndDefaultsAgain) {
  store->ClearMidiLinks();
  EXPECT_EQ(store->GetMidiLinkCount(), 0);
  EXPECT_TRUE(LinkedNames(*store, 64).empty());
  store->SetDefaultMidiLinks();
  EXPECT_EQ(store->GetMidiLinkCount(), 64);
  // Controller 29 is 16 + 13, the cutoff of the first filter.
  EXPECT_EQ(LinkedNames(*store, 29), (std::vector<std::string>{"Filter 1: Cutoff Freq"}));
}

// The expected words follow v * scale + minimum * 128, rounded with halves to even and clamped to
// 0..16256. For the release times at full controller value: 16256 * 36 / 127 = 4608, plus 64 * 128
// = 8192, gives 12800. A scale that is not a number gives 0.
TEST(LinkedWord, Formula) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct { float scale; float minimum; int v; int word; } cases[] = {
      {1.0f, 0.0f, 0, 0},
      {1.0f, 0.0f, 16256, 16256},
      {1.0f, 0.0f, 8128, 8128},
      {36.0f / 127, 64.0f, 0, 8192},         // release times: step 64 ..
      {36.0f / 127, 64.0f, 16256, 12800},    // .. to step 100
      {36.0f / 127, 64.0f, 8128, 10496},
      {90.0f / 127, 10.0f, 16256, 12800},    // minimum 10, maximum 100
      {1.0f, 127.0f, 16256, 16256},          // clamped at the top
      {-1.0f, 0.0f, 16256, 0},               // and at the bottom
      {0.5f, 0.0f, 1, 0},                    // 0.5 rounds to even
      {0.5f, 0.0f, 3, 2},                    // 1.5 rounds to even
      {nan, 0.0f, 100, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ComputeLinkedWord(MidiLinkData{c.scale, c.minimum}, c.v), c.word)
        << c.scale << " " << c.minimum << " " << c.v;
  }
  // A smoothed controller value between whole words.
  EXPECT_EQ(ComputeLinkedWord(MidiLinkData{1.0f, 0.0f}, 100.25f), 100);
  // The fraction has to reach the rounding step: cutting 100.75 to a whole word on the way in
  // would give 100.
  EXPECT_EQ(ComputeLinkedWord(MidiLinkData{1.0f, 0.0f}, 100.75f), 101);
  EXPECT_EQ(ComputeLinkedWord(MidiLinkData{1.0f, 0.0f}, -478.1f), 0);
}

}  // namespace
}  // namespace qv
