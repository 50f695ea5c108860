// The context menu's copy, paste, reset and randomize across two stores (the clipboard is
// process-wide), the clipboard queries and the editor's hit areas.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "params/EngineRandom.h"
#include "params/ParameterClipboard.h"
#include "engine/params/ParamTestHelpers.h"
#include "params/ParameterStore.h"

namespace qv {
namespace {

using qvtest::Index;

using qvtest::Recorder;

// The first values of the C library generator x := x * 214013 + 2531011, (x >> 16) & 0x7FFF
// after a seed of 1, as the Microsoft runtime's rand() returns them.
const int32_t kRandAfterSeed1[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};

// Two stores with a change recorder each, sharing the one process-wide clipboard. Since that
// clipboard outlives a test, SetUp puts it back to empty: kind 0, no tab or section, no name.
class Clipboard : public ::testing::Test {
 protected:
  void SetUp() override {
    BuildParameterTables();
    ParameterClipboard* c = GetParameterClipboard();
    ASSERT_NE(c, nullptr);
    c->kind = 0;
    c->tab = -1;
    c->section = -1;
    c->name[0] = 0;
    // -1 marks a word that was not copied; 0 would not do, as it is a valid word.
    for (auto& v : c->value) v = -1;
    a.reset(new CComplexMidiSynthPreset(0, nullptr, -1));
    b.reset(new CComplexMidiSynthPreset(0, nullptr, -1));
    a->SetChangeCallback(&recA, &Recorder::Callback);
    b->SetChangeCallback(&recB, &Recorder::Callback);
    // Taken before any write. Both stores are constructed alike, so some tests also use these
    // words as the defaults of store a.
    initialB = Words(*b);
  }
  // Every word 0..1041 of a store.
  static std::vector<int> Words(const CComplexMidiSynthPreset& s) {
    std::vector<int> w(kStoreParamCount);
    for (int i = 0; i < kStoreParamCount; ++i) w[i] = s.GetParameterWord(i);
    return w;
  }
  // A word for index i that differs from its default and stays valid for the parameter.
  static int OtherWord(int i) {
    // A step is stored shifted left by 7. Without a list the step flips between 0 and 1; with one
    // it moves to the next item and wraps, so the last item of a list is followed by item 0.
    if (IsParameterDiscrete(i)) {
      int items = GetParameterItemCount(i);
      if (items < 2) return (GetParameterDefaultStep(i) == 0 ? 1 : 0) << 7;
      return ((GetParameterDefaultStep(i) + 1) % items) << 7;
    }
    // Moves the default by 37 to 86 towards the middle of the range, so the word can neither leave
    // the range nor land on a whole step. For i = 10, a default of 0 becomes 47 and a default of
    // 8192 becomes 8145.
    int w = GetParameterDefaultStep(i) << 7;
    return w < 8192 ? w + 37 + i % 50 : w - 37 - i % 50;
  }
  // Store a with every synthesis word moved off its default.
  void Scramble(CComplexMidiSynthPreset& s) {
    // Writing with false does not call the change callback, so the recorders stay empty until the
    // operation under test runs. Word 0 and the Easy controls are not touched.
    for (int i = 1; i < kSynthParamCount; ++i) s.WriteParameterWord(i, OtherWord(i), false);
  }

  std::unique_ptr<CComplexMidiSynthPreset> a, b;
  Recorder recA, recB;
  std::vector<int> initialB;  // b's words as constructed (the defaults)
};

// ---- copy and paste ----

TEST_F(Clipboard, PresetCopiedInOneStorePastesIntoAnother) {
  Scramble(*a);
  a->WriteParameterWord(0, 1 << 7, false);  // "Master Bypass" travels with no preset
  // A marker in the target store, which the paste must leave alone.
  b->WriteParameterWord(kFirstEasyParam, 777, false);
  a->CopyPresetToClipboard();
  EXPECT_TRUE(recA.calls.empty());
  EXPECT_TRUE(ClipboardHoldsPreset());
  // Word 0 was changed in store a, yet its clipboard entry still reads as not copied.
  EXPECT_EQ(GetParameterClipboard()->value[0], -1);

  b->PastePresetFromClipboard();
  std::vector<int> wa = Words(*a), wb = Words(*b);
  for (int i = 1; i < kSynthParamCount; ++i) ASSERT_EQ(wb[i], wa[i]) << i;
  EXPECT_EQ(wb[0], 0);
  EXPECT_EQ(wb[kFirstEasyParam], 777);  // the Easy controls are no part of a preset copy
  // One callback for each pasted word, in ascending order: call 0 reports index 1, call 1 index 2
  // and so on.
  ASSERT_EQ(recB.calls.size(), size_t(kSynthParamCount - 1));
  for (int i = 1; i < kSynthParamCount; ++i) ASSERT_EQ(recB.calls[i - 1], i);
}

TEST_F(Clipboard, OscTabPastesOntoAnotherOscTabByRole) {
  Scramble(*a);
  // This word and the next are traps: "o3vm" starts like the target unit's words but lies outside
  // the tab, and "o1vl" is the source's own word in the target store. Neither may change.
  b->WriteParameterWord(Index("o3vm"), 2 << 7, false);  // "Connections", no member of the tab
  b->WriteParameterWord(Index("o1vl"), 99, false);
  a->CopyTabToClipboard(5);
  EXPECT_FALSE(ClipboardHoldsPreset());
  EXPECT_STREQ(GetParameterClipboard()->name, "Osc");
  // All three oscillator tabs accept the copy because they share the name "Osc"; tabs of another
  // name and numbers out of range do not.
  for (int tab : {5, 6, 7}) EXPECT_TRUE(CanPasteTab(tab)) << tab;
  for (int tab : {-1, 0, 4, 8, 11, 15}) EXPECT_FALSE(CanPasteTab(tab)) << tab;

  b->PasteTabFromClipboard(7);
  std::vector<int> expected;  // "o1.." members of tab 5, in section order, as "o3.." indices
  for (int s = 0; s < 8; ++s) {
    const ParameterGroupList* g = GetParameterGroupList(MakeGroup(5, s));
    for (int k = 0; k < g->count; ++k) {
      int m = g->members[k];
      ParameterCode code = GetParameterCode(m);
      ASSERT_EQ(code >> 24, ParameterCode('o')) << m;
      ASSERT_EQ((code >> 16) & 0xFF, ParameterCode('1')) << m;
      // Replaces the second character of the code, the unit number: "o1h1" becomes "o3h1". The
      // first character and the last two, which give the role, stay.
      int n = ParameterIndexFromCode((code & 0xFF00FFFFu) | (ParameterCode('3') << 16));
      ASSERT_GE(n, 0) << m;
      EXPECT_EQ(b->GetParameterWord(n), a->GetParameterWord(m)) << m;
      expected.push_back(n);
    }
  }
  // Keeps the loop above from passing on empty sections.
  EXPECT_GT(expected.size(), size_t(100));
  // Comparing the whole list also shows that no word outside the tab was reported and that the
  // order is by section.
  EXPECT_EQ(recB.calls, expected);
  EXPECT_EQ(b->GetParameterWord(Index("o3h1")), a->GetParameterWord(Index("o1h1")));
  EXPECT_EQ(b->GetParameterWord(Index("o3vm")), 2 << 7);
  EXPECT_EQ(b->GetParameterWord(Index("o1vl")), 99);
}

TEST_F(Clipboard, EnvelopeSectionPastesOntoAnotherUnitsEnvelope) {
  Scramble(*a);
  a->CopySectionToClipboard(6, 3);  // "Osc 2: Vol Env", prefix "o2v0"
  const ParameterClipboard* c = GetParameterClipboard();
  // Kind 3 with both tab and section set is a section copy.
  EXPECT_EQ(c->kind, 3);
  EXPECT_EQ(c->tab, 6);
  EXPECT_EQ(c->section, 3);
  EXPECT_STREQ(c->name, "Envelope");
  // "o2vm" shares its first three characters with the envelope's words, so this shows that the
  // copy goes by group membership and not by the look of the code.
  EXPECT_EQ(c->value[Index("o2vm")], -1);  // belongs to "Connections"
  EXPECT_EQ(c->value[Index("o2va")], a->GetParameterWord(Index("o2va")));
  EXPECT_EQ(c->value[Index("o2fa")], -1);  // the other envelope
  // The target may be in a different kind of tab, as long as its section bears the same name.
  EXPECT_TRUE(CanPasteSection(11, 2));      // Mod 1 envelope
  EXPECT_TRUE(CanPasteSection(9, 1));       // Filter 2 envelope
  EXPECT_FALSE(CanPasteSection(6, 0));      // "Osc General"
  EXPECT_FALSE(CanPasteTab(6));

  const int bypass = b->GetParameterWord(Index("m1ep"));
  // The last character carries the role across: "o2va" goes to "m1ea" and "o2vi" to "m1ei".
  b->PasteSectionFromClipboard(11, 2);  // prefix "m1e0"
  EXPECT_EQ(b->GetParameterWord(Index("m1ea")), a->GetParameterWord(Index("o2va")));
  EXPECT_EQ(b->GetParameterWord(Index("m1ei")), a->GetParameterWord(Index("o2vi")));
  EXPECT_EQ(b->GetParameterWord(Index("m1ep")), bypass);  // no source word of that role
  const ParameterGroupList* g = GetParameterGroupList(MakeGroup(6, 3));
  EXPECT_EQ(recB.calls.size(), size_t(g->count));  // every member has a Mod envelope twin

  // The way back: "m1ep" has no oscillator envelope twin and is skipped.
  recA.calls.clear();
  // Store b's Mod 1 envelope now holds the words that came from store a's second oscillator; they
  // go back into the first one.
  b->CopySectionToClipboard(11, 2);
  a->PasteSectionFromClipboard(5, 3);
  EXPECT_EQ(a->GetParameterWord(Index("o1va")), b->GetParameterWord(Index("m1ea")));
  const ParameterGroupList* mod = GetParameterGroupList(MakeGroup(11, 2));
  // One callback fewer than the section has members, for the skipped "m1ep".
  EXPECT_EQ(recA.calls.size(), size_t(mod->count - 1));
}

// A preset copy holds words for every tab, so a tab or section paste takes the words of the same
// indices and maps no roles: tab 9 gets store a's tab 9.
TEST_F(Clipboard, TabOrSectionPasteFromAWholePresetTakesTheTargetsOwnWords) {
  Scramble(*a);
  a->CopyPresetToClipboard();
  EXPECT_TRUE(CanPasteTab(8));
  EXPECT_TRUE(CanPasteSection(8, 1));
  EXPECT_FALSE(CanPasteSection(8, 3));  // Filter tabs have three sections
  b->PasteTabFromClipboard(9);
  b->PasteSectionFromClipboard(13, 2);
  for (int i = 1; i < kSynthParamCount; ++i) {
    uint16_t g = GetParameterGroup(i);
    // A group number is tab * 16 + section. The test for kNoGroup comes first, because dividing
    // that mark by 16 would give a meaningless tab.
    bool pasted = (g != kNoGroup && g / 16 == 9) || g == MakeGroup(13, 2);
    int expected = pasted ? a->GetParameterWord(i) : initialB[i];
    ASSERT_EQ(b->GetParameterWord(i), expected) << i;
  }
}

TEST_F(Clipboard, SectionsWithoutPrefixPasteOnlyOntoThemselves) {
  Scramble(*a);
  a->CopySectionToClipboard(4, 2);  // "Parametric EQ", prefix "0000"
  EXPECT_TRUE(CanPasteSection(4, 2));
  // With the prefix "0000" there is no unit to exchange, so even the neighbouring section of the
  // same tab is refused.
  EXPECT_FALSE(CanPasteSection(4, 3));
  b->PasteSectionFromClipboard(4, 2);
  EXPECT_EQ(b->GetParameterWord(Index("eq3f")), a->GetParameterWord(Index("eq3f")));
  // A word outside the pasted section keeps its default.
  EXPECT_EQ(b->GetParameterWord(Index("ecdl")), initialB[Index("ecdl")]);
}

TEST_F(Clipboard, NameComparisonIgnoresCase) {
  a->CopyTabToClipboard(11);
  // Rewrites the name in place with other case. It has the same length as the copied "Mod", so it
  // fits the buffer.
  std::strcpy(GetParameterClipboard()->name, "mOD");
  EXPECT_TRUE(CanPasteTab(14));
  a->CopySectionToClipboard(2, 0);
  std::strcpy(GetParameterClipboard()->name, "PATTERN");
  // The copy came from section 0 of this tab; section 1 accepts it only if the two names match
  // regardless of case.
  EXPECT_TRUE(CanPasteSection(2, 1));
}

// Out-of-range tabs and sections, a section the tab lacks, and pastes the clipboard cannot
// serve change nothing.
TEST_F(Clipboard, BadTargetsAndUnfitClipboardsAreRefused) {
  Scramble(*a);
  a->CopyTabToClipboard(8);
  // A valid tab copy is in place before the bad calls, so a refused copy that still cleared or
  // relabelled the clipboard would show in the comparison below.
  ParameterClipboard before = *GetParameterClipboard();
  // {8, 3} is one past the three sections of a Filter tab, and tab 15 is one past the last tab;
  // negative and very large numbers are tried as well.
  struct { int tab, section; } badSections[] = {{-1, 0}, {15, 0}, {0, 3}, {0, -1}, {5, -2}, {1, 16}, {8, 3}, {99, 99}};
  for (int tab : {-1, 15, 1000}) {
    a->CopyTabToClipboard(tab);
    b->PasteTabFromClipboard(tab);
    b->ResetTab(tab);
    b->RandomizeTab(tab);
  }
  for (const auto& s : badSections) {
    a->CopySectionToClipboard(s.tab, s.section);
    b->PasteSectionFromClipboard(s.tab, s.section);
    b->ResetSection(s.tab, s.section);
    b->RandomizeSection(s.tab, s.section);
    EXPECT_FALSE(CanPasteSection(s.tab, s.section)) << s.tab << " " << s.section;
  }
  EXPECT_EQ(std::memcmp(&before, GetParameterClipboard(), sizeof before), 0);
  EXPECT_TRUE(recB.calls.empty());

  // A tab copy names no section to paste from.
  b->PasteSectionFromClipboard(8, 0);
  EXPECT_TRUE(recB.calls.empty());

  // An empty clipboard pastes nothing anywhere (its -1 words would zero parameters).
  ParameterClipboard* c = GetParameterClipboard();
  c->kind = 0;
  c->tab = -1;
  c->section = -1;
  for (auto& v : c->value) v = -1;
  b->PastePresetFromClipboard();
  b->PasteTabFromClipboard(0);
  b->PasteSectionFromClipboard(0, 0);
  EXPECT_TRUE(recB.calls.empty());
  EXPECT_FALSE(ClipboardHoldsPreset());
  EXPECT_FALSE(CanPasteTab(0));
  EXPECT_FALSE(CanPasteSection(0, 0));
}

// The clipboard holds -1 for every word outside tab 3. The preset paste must skip those entries;
// writing them would clamp -1 to 0 and wipe the other parameters of the target.
TEST_F(Clipboard, PresetPasteOfATabCopyWritesOnlyTheCopiedWords) {
  Scramble(*a);
  a->CopyTabToClipboard(3);
  b->PastePresetFromClipboard();
  for (int i = 1; i < kSynthParamCount; ++i) {
    bool copied = GetParameterGroup(i) != kNoGroup && GetParameterGroup(i) / 16 == 3;
    ASSERT_EQ(b->GetParameterWord(i), copied ? a->GetParameterWord(i) : initialB[i]) << i;
  }
}

// ---- reset ----

TEST_F(Clipboard, ResetPresetRestoresEveryDefaultButMasterBypassAndEasy) {
  Scramble(*a);
  a->WriteParameterWord(0, 1 << 7, false);
  // A marker: 555 must survive, since a preset reset stops before the Easy controls.
  a->WriteParameterWord(kFirstEasyParam + 3, 555, false);
  a->ResetPreset();
  // Defaults are kept as steps and stored words are steps shifted left by 7, so a default step of
  // 64 reads back as 8192.
  for (int i = 1; i < kSynthParamCount; ++i) ASSERT_EQ(a->GetParameterWord(i), GetParameterDefaultStep(i) << 7) << i;
  EXPECT_EQ(a->GetParameterWord(0), 1 << 7);
  EXPECT_EQ(a->GetParameterWord(kFirstEasyParam + 3), 555);
  ASSERT_EQ(recA.calls.size(), size_t(kSynthParamCount - 1));
  for (int i = 1; i < kSynthParamCount; ++i) ASSERT_EQ(recA.calls[i - 1], i);
}

TEST_F(Clipboard, ResetTabCoversItsSectionsInSectionOrder) {
  Scramble(*a);
  // This word belongs to tab 3 and serves as the control: it must keep its scrambled value.
  const int lfoRate = a->GetParameterWord(Index("l1rt"));
  a->ResetTab(4);
  EXPECT_EQ(a->GetParameterWord(Index("eq1f")), GetParameterDefaultStep(Index("eq1f")) << 7);  // "Parametric EQ"
  EXPECT_EQ(a->GetParameterWord(Index("rvtm")), GetParameterDefaultStep(Index("rvtm")) << 7);
  EXPECT_EQ(a->GetParameterWord(Index("l1rt")), lfoRate);  // "Ctrl LFO1", tab 3
  int previousSection = -1, previousIndex = -1;
  size_t members = 0;
  // The expected number of callbacks, summed over the tab's sections.
  for (int s = 0; s < 8; ++s) members += size_t(GetParameterGroupList(MakeGroup(4, s))->count);
  ASSERT_EQ(recA.calls.size(), members);
  for (int32_t i : recA.calls) {
    int section = GetParameterGroup(i) % 16;
    ASSERT_EQ(GetParameterGroup(i) / 16, 4);
    // Section and index together must strictly rise from call to call, which also rules out
    // reporting a word twice.
    ASSERT_TRUE(section > previousSection || (section == previousSection && i > previousIndex)) << i;
    previousSection = section;
    previousIndex = i;
  }
}

TEST_F(Clipboard, ResetSectionTouchesOnlyItsGroup) {
  Scramble(*a);
  std::vector<int> before = Words(*a);
  a->ResetSection(7, 4);  // "Osc 3: Freq Env"
  for (int i = 1; i < kSynthParamCount; ++i) {
    // initialB was read from store b, but it holds the construction defaults and so serves for
    // store a here.
    int expected = GetParameterGroup(i) == MakeGroup(7, 4) ? initialB[i] : before[i];
    ASSERT_EQ(a->GetParameterWord(i), expected) << i;
  }
  EXPECT_EQ(a->GetParameterWord(Index("o3fa")), GetParameterDefaultStep(Index("o3fa")) << 7);
}

// ---- randomize ----

TEST_F(Clipboard, RandomizedWordsStayWithinTheirParameters) {
  a->WriteParameterWord(kFirstEasyParam, 321, false);
  int32_t* links = GetEasyLinks();
  const int easyFirst = Index("f1cf");
  // The link table is indexed by the mirrored parameter and holds the number of the Easy control.
  // It is reached without a store, so this change is seen beyond store a.
  links[easyFirst] = 0;  // "Easy 1" mirrors "Filter 1: Cutoff Freq": randomize must not move it
  SeedEngineRandom(7);
  a->RandomizePreset();
  // Undone before the first ASSERT that follows: a failing ASSERT leaves the test at once and
  // would carry the link into later tests.
  links[easyFirst] = -1;
  int fractions = 0, continuous = 0;
  for (int i = 1; i < kSynthParamCount; ++i) {
    int w = a->GetParameterWord(i);
    ASSERT_GE(w, 0) << i;
    if (IsParameterDiscrete(i)) {
      int items = GetParameterItemCount(i);
      // A discrete word must be a whole step, so its low seven bits are 0, and the step must name
      // an item of its list.
      ASSERT_EQ(w & 127, 0) << i;
      ASSERT_LT(w >> 7, items < 1 ? 1 : items) << i;
    } else {
      // Strictly below the maximum, because a remainder of 16256 is at most 16255.
      ASSERT_LT(w, kMaxParameterWord) << i;
      fractions += (w & 127) != 0;
      ++continuous;
    }
  }
  // With all 128 low-bit patterns possible, about 127 words in 128 have a fraction. Nine tenths
  // leaves ample room for chance.
  EXPECT_GT(fractions, continuous * 9 / 10);  // continuous words take any value, not just whole steps
  EXPECT_EQ(a->GetParameterWord(0), 0);
  EXPECT_EQ(a->GetParameterWord(kFirstEasyParam), 321);
  EXPECT_EQ(a->GetParameterWord(Index("m060")), 0);  // discrete without a list: always item 0
  // Each synthesis word is reported once and in order, whether it is discrete, continuous or
  // linked to an Easy control.
  ASSERT_EQ(recA.calls.size(), size_t(kSynthParamCount - 1));
  for (int i = 1; i < kSynthParamCount; ++i) ASSERT_EQ(recA.calls[i - 1], i);
}

TEST_F(Clipboard, RandomValuesComeFromTheSeededGenerator) {
  // Continuous: r mod 16256.
  SeedEngineRandom(1);
  a->RandomizeSection(1, 1);  // "Arpeggiator Step Volumes"
  const char* volumes[] = {"av00", "av01", "av02", "av03"};
  // The modulo shows where the generator's value is too large: 18467 gives 2211 and 26500 gives
  // 10244, while 41 and 6334 pass unchanged.
  for (int k = 0; k < 4; ++k) EXPECT_EQ(a->GetParameterWord(Index(volumes[k])), kRandAfterSeed1[k] % 16256) << k;
  // Discrete with a list of 32 step lengths: items 0..31.
  ASSERT_EQ(GetParameterItemCount(Index("al00")), 32);
  // Seeding again restarts the sequence, so the lengths are drawn from the same values as the
  // volumes above.
  SeedEngineRandom(1);
  b->RandomizeSection(1, 2);
  const char* lengths[] = {"al00", "al01", "al02", "al03"};
  // The same values modulo 32: 41 gives 9, 18467 gives 3, 6334 gives 30 and 26500 gives 4.
  const int items[] = {9, 3, 30, 4};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(b->GetParameterWord(Index(lengths[k])), items[k] << 7) << k;
  for (int k = 0; k < 16; ++k) {
    char code[16];
    // Builds the codes "al00" to "al15", with the two digits zero-padded.
    std::snprintf(code, sizeof code, "al%02d", k);
    int w = b->GetParameterWord(Index(code));
    EXPECT_EQ(w & 127, 0);
    EXPECT_LE(w >> 7, 31);
  }
}

TEST_F(Clipboard, RandomizeTabLeavesOtherTabsAlone) {
  Scramble(*a);
  std::vector<int> before = Words(*a);
  SeedEngineRandom(3);
  a->RandomizeTab(4);
  int changed = 0;
  // Runs over the whole store, so word 0 and the Easy controls are checked as untouched too.
  for (int i = 0; i < kStoreParamCount; ++i) {
    uint16_t g = GetParameterGroup(i);
    bool member = i < kSynthParamCount && g != kNoGroup && g / 16 == 4;
    if (member) {
      // Only counted, not asserted one by one: a random draw may happen to equal the old word.
      changed += a->GetParameterWord(i) != before[i];
    } else {
      ASSERT_EQ(a->GetParameterWord(i), before[i]) << i;
    }
  }
  EXPECT_GT(changed, 50);
  // The callbacks must match the number of members in the tab, not the number of words that
  // changed.
  EXPECT_EQ(recA.calls.size(), size_t([] {
              int n = 0;
              for (int s = 0; s < 8; ++s) n += GetParameterGroupList(MakeGroup(4, s))->count;
              return n;
            }()));
}

// ---- hit areas ----

TEST(SectionHitAreas, FindTheFirstRowThatHoldsThePoint) {
  BuildParameterTables();
  // Each case gives a page and a point. On page 0 a point at x = 270 is found and one at 271 is
  // not, so the right edge belongs to the area. A negative section in a hit means the area stands
  // for no single section; a miss sets both tab and section to -1.
  struct { int page, x, y; bool found; int tab, section; } cases[] = {
      {2, 100, 100, true, 5, 1},   {1, 10, 10, false, -1, -1}, {0, 0, 0, true, 0, -1},
      {0, 270, 40, true, 0, -1},   {0, 271, 40, false, -1, -1}, {0, 700, 30, true, 0, -2},
      {0, 90, 534, true, 0, 0},    {2, 300, 300, true, 5, 0},  {2, 605, 525, true, 5, -1},
      {3, 100, 100, true, 6, 1},   {4, 500, 100, true, 7, 3},  {5, 310, 100, true, 12, 0},
      {5, 305, 100, false, -1, -1}, {6, 20, 300, true, 13, 1}, {7, 250, 100, true, 9, 0},
      {7, 450, 400, true, 10, 2},  {8, 500, 100, true, 4, 0},  {8, 400, 350, true, 3, 0},
      {9, 100, 450, true, 4, 1},   {9, 100, 300, true, 1, 1},  {9, 500, 240, true, 1, -1},
      {9, 500, 300, true, 1, 0},   {10, 5, 5, false, -1, -1},
  };
  for (const auto& c : cases) {
    // Starting from 99 shows that both outputs are written even when nothing is found.
    int tab = 99, section = 99;
    EXPECT_EQ(FindTabSectionAt(c.page, c.x, c.y, tab, section), c.found) << c.page << " " << c.x << " " << c.y;
    EXPECT_EQ(tab, c.tab) << c.page << " " << c.x << " " << c.y;
    EXPECT_EQ(section, c.section) << c.page << " " << c.x << " " << c.y;
  }
  int tab, section;
  ASSERT_TRUE(FindTabSectionAt(2, 100, 100, tab, section));
  // Ties the numbers to the display name, so a shift in the section table would be noticed even if
  // tab and section still read 5 and 1.
  EXPECT_STREQ(GetSectionInfo(GetGlobalSection(tab, section))->displayName, "Osc Waveform");
}

TEST(SectionHitAreas, EverySectionRowNamesASectionOfItsTab) {
  BuildParameterTables();
  for (int r = 0; r < kSectionHitAreaCount; ++r) {
    const SectionHitArea* a = GetSectionHitArea(r);
    ASSERT_NE(a, nullptr);
    // Equal edges are allowed, since the edges count as part of the area.
    EXPECT_LE(a->left, a->right) << r;
    EXPECT_LE(a->top, a->bottom) << r;
    // Rows with a negative section stand for no section of their tab, so there is nothing to look
    // up for them.
    if (a->section >= 0) {
      EXPECT_GE(GetGlobalSection(a->tab, a->section), 0) << r;
    }
  }
  // The first index past the table and a negative one both give null.
  EXPECT_EQ(GetSectionHitArea(kSectionHitAreaCount), nullptr);
  EXPECT_EQ(GetSectionHitArea(-1), nullptr);
}

}  // namespace
}  // namespace qv
