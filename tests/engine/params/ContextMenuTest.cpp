// The context menu apart from its windows: where a click lands, what the menu shows at one use,
// and what each command does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MenuTestSupport.h"
#include "params/ParameterClipboard.h"

namespace qv {
namespace {

using namespace qvtest;

class ContextMenuTest : public ::testing::Test {
 protected:
  ContextMenuTest() : root_("contextmenu") {
    BuildParameterTables();
    ParameterClipboard* c = GetParameterClipboard();
    c->kind = 0;
    c->tab = c->section = -1;
    c->name[0] = 0;
    shell_.files = &files_;
  }
  ContextMenuState State(const ContextMenuTarget& t, bool control = false) {
    ContextMenuState s;
    MakeContextMenuState(shell_.store, t, control, s);
    return s;
  }

  ScopedFolderRoot root_;
  FakeFileUi ui_;
  FakeMenuShell shell_;
  CPresetFileCommands files_{shell_, ui_};
};

ContextMenuTarget Target(int tab, int section) {
  ContextMenuTarget t;
  t.tab = tab;
  t.section = section;
  return t;
}

// Frame points: inside the pages' area (151, 55, 760, 584), edges included, they are read on the
// page shown, relative to its origin; outside, on the frame itself.
TEST_F(ContextMenuTest, ClicksLandOnThePageShownOrOnTheFrame) {
  const struct {
    int x, y, page;
    int tab, section;
  } cases[] = {
      {151, 55, 1, 5, -1},    // Osc 1 page, its top left corner: the whole tab
      {760, 584, 1, 5, -1},   // its bottom right corner
      {150, 55, 1, -1, -1},   // one left of the area: the frame, where nothing lies there
      {151, 54, 1, -1, -1},
      {761, 584, 1, -1, -1},
      {760, 585, 1, -1, -1},
      {564, 78, 2, 6, 3},     // Osc 2 page over the volume envelope (403, 13 in the page)
      {163, 348, 2, 6, 0},    // Osc 2 general (12, 293)
      {151 + 300, 55 + 300, 0, -1, -1},  // the Easy page has no tab
      {20, 20, 0, 0, -1},     // the frame's common area
      {700, 30, 4, 0, -1},    // the frame's area without a section (-2) counts as none
      {300, 30, 8, 0, 0},     // the frame's master controls, whatever page is shown
      {401, 355, 6, 9, 1},    // Filter page, Filter 2's envelope (250, 300 in the page)
  };
  for (const auto& c : cases) {
    const ContextMenuTarget t = FindContextMenuTarget(c.x, c.y, c.page);
    EXPECT_EQ(t.tab, c.tab) << c.x << "," << c.y << " on " << c.page;
    EXPECT_EQ(t.section, c.section) << c.x << "," << c.y << " on " << c.page;
  }
}

TEST_F(ContextMenuTest, TextsAndStatesOfOneUse) {
  shell_.store.CopyTabToClipboard(5);  // Osc 1
  const struct {
    const char* what;
    ContextMenuTarget target;
    bool control;
    const char* tabText;
    const char* sectionText;
    bool hasTab, hasSection, pasteTab, pasteSection;
  } cases[] = {
      {"nothing", Target(-1, -1), false, "No Tab", "No Section", false, false, false, false},
      {"a tab of no section", Target(0, -1), true, "Common", "No Section", true, false, false, false},
      {"Osc 2 volume envelope", Target(6, 3), false, "Osc 2", "Osc 2 : Volume Envelope", true, true, true, false},
      {"Osc 3", Target(7, -1), false, "Osc 3", "No Section", true, false, true, false},
      {"Filter 1 envelope", Target(8, 1), false, "Filter 1", "Filter 1 : Cutoff Envelope", true, true, false, false},
      {"MIDI LFO 2", Target(3, 1), false, "MIDI LFO", "MIDI LFO : Controller LFO 2", true, true, false, false},
      {"a section the tab lacks", Target(0, 5), false, "Common", "No Section", true, false, false, false},
      {"no such tab", Target(15, 0), false, "No Tab", "No Section", false, false, false, false},
  };
  for (const auto& c : cases) {
    const ContextMenuState s = State(c.target, c.control);
    EXPECT_STREQ(s.tabText, c.tabText) << c.what;
    EXPECT_STREQ(s.sectionText, c.sectionText) << c.what;
    EXPECT_EQ(s.hasTab, c.hasTab) << c.what;
    EXPECT_EQ(s.hasSection, c.hasSection) << c.what;
    EXPECT_EQ(s.pasteTab, c.pasteTab) << c.what;
    EXPECT_EQ(s.pasteSection, c.pasteSection) << c.what;
    EXPECT_FALSE(s.pastePreset) << c.what;
    EXPECT_EQ(s.link, c.control) << c.what;
    EXPECT_EQ(s.tab, c.hasTab ? c.target.tab : -1) << c.what;
    EXPECT_EQ(s.section, c.hasSection ? c.target.section : -1) << c.what;
  }
  // A copied section pastes onto every section of its name; a preset onto everything.
  shell_.store.CopySectionToClipboard(6, 3);
  EXPECT_TRUE(State(Target(11, 2)).pasteSection);  // Mod 1's envelope
  EXPECT_FALSE(State(Target(6, 0)).pasteSection);
  EXPECT_FALSE(State(Target(6, 3)).pasteTab);
  shell_.store.CopyPresetToClipboard();
  const ContextMenuState p = State(Target(9, 0));
  EXPECT_TRUE(p.pastePreset && p.pasteTab && p.pasteSection);
  EXPECT_FALSE(State(Target(-1, -1)).pasteTab);
}

TEST_F(ContextMenuTest, UnisonItemFollowsTheWord) {
  for (int item : {0, 2, 6}) {
    shell_.store.WriteParameterWord(kUnisonVoicesParameter, item << 7, false);
    EXPECT_EQ(State(Target(-1, -1)).unisonItem, item);
  }
}

TEST_F(ContextMenuTest, CommandsReachTheirOperations) {
  Recorder calls;
  shell_.store.SetChangeCallback(&calls, &Recorder::Callback);
  const ContextMenuTarget osc2 = Target(6, 3);

  // "4 Voices": the word alone, no callback; the next use checks it.
  CarryOutContextCommand(802, osc2, "", shell_, files_);
  EXPECT_EQ(shell_.store.GetParameterWord(kUnisonVoicesParameter), 256);
  EXPECT_TRUE(calls.calls.empty());
  EXPECT_EQ(State(osc2).unisonItem, 2);
  CarryOutContextCommand(806, osc2, "", shell_, files_);
  EXPECT_EQ(shell_.store.GetParameterWord(kUnisonVoicesParameter), 6 << 7);
  CarryOutContextCommand(807, osc2, "", shell_, files_);  // past the last item: not a command
  CarryOutContextCommand(799, osc2, "", shell_, files_);
  EXPECT_EQ(shell_.store.GetParameterWord(kUnisonVoicesParameter), 6 << 7);

  // Copy section, tab and preset fill the clipboard as the store's operations do.
  const struct {
    int id, kind, tab, section;
  } copies[] = {{102, 3, 6, 3}, {101, 2, 6, -1}, {100, 1, -1, -1}};
  for (const auto& c : copies) {
    CarryOutContextCommand(c.id, osc2, nullptr, shell_, files_);
    const ParameterClipboard* clip = GetParameterClipboard();
    EXPECT_EQ(clip->kind, c.kind) << c.id;
    EXPECT_EQ(clip->tab, c.tab) << c.id;
    EXPECT_EQ(clip->section, c.section) << c.id;
  }

  // Reset section writes the section's defaults with their callbacks.
  const std::vector<int> before = Scramble(shell_.store, 3);
  calls.calls.clear();
  CarryOutContextCommand(302, osc2, nullptr, shell_, files_);
  for (int i = 1; i < kSynthParamCount; ++i)
    EXPECT_EQ(shell_.store.GetParameterWord(i), GroupOf(i) == 6 * 16 + 3 ? GetParameterDefaultStep(i) << 7 : before[i]);
  EXPECT_FALSE(calls.calls.empty());

  // The shell's own commands.
  CarryOutContextCommand(700, osc2, nullptr, shell_, files_);
  EXPECT_EQ(shell_.linkDialogs, 1);
  CarryOutContextCommand(30003, osc2, "lib\\Pads\\Warm.tfx", shell_, files_);
  CarryOutContextCommand(30000, osc2, "", shell_, files_);  // no path: nothing
  ASSERT_EQ(shell_.libraryLoads.size(), 1u);
  EXPECT_EQ(shell_.libraryLoads[0].first, 3);
  EXPECT_EQ(shell_.libraryLoads[0].second, "lib\\Pads\\Warm.tfx");

  // Saves open their dialogs; ids the menu does not have do nothing.
  for (int id : {500, 501, 502, 503}) CarryOutContextCommand(id, osc2, nullptr, shell_, files_);
  ASSERT_EQ(ui_.dialogs.size(), 4u);
  EXPECT_EQ(ui_.dialogs[1].folder, PartialFolder() + kPathSeparator + "Osc");
  EXPECT_EQ(ui_.dialogs[2].folder, PartialFolder() + kPathSeparator + "Envelopes");
  EXPECT_EQ(ui_.dialogs[3].folder, PartialFolder());
  EXPECT_EQ(ui_.pickerShown, 1);
  const std::vector<int> now = Words(shell_.store);
  for (int id : {0, 99, 103, 203, 400, 504, 603, 701, 9999})
    CarryOutContextCommand(id, osc2, "x.tfx", shell_, files_);
  EXPECT_EQ(Words(shell_.store), now);
  EXPECT_EQ(ui_.dialogs.size(), 4u);
}

TEST_F(ContextMenuTest, FileCommandsLoadTheChosenFile) {
  const std::vector<int> saved = Scramble(shell_.store, 1);
  ui_.answer = PartialFolder() + kPathSeparator + "Osc" + kPathSeparator + "o1.tfx";
  ASSERT_EQ(files_.SaveTabFile(5), 0);
  ui_.answer = PartialFolder() + kPathSeparator + "Envelopes" + kPathSeparator + "e.tfx";
  ASSERT_EQ(files_.SaveSectionFile(5, 4), 0);
  ui_.answer.clear();
  const std::vector<int> before = Scramble(shell_.store, 2);
  CarryOutContextCommand(10000, Target(6, -1), "", shell_, files_);  // no path: no dialog, nothing
  EXPECT_EQ(Words(shell_.store), before);
  CarryOutContextCommand(10007, Target(7, 2), "o1.tfx", shell_, files_);
  CarryOutContextCommand(20001, Target(6, 4), "e.tfx", shell_, files_);
  EXPECT_EQ(shell_.applied, 2);
  for (int i = 1; i < kSynthParamCount; ++i) {
    int want = before[i];
    if (TabOf(i) == 7) want = saved[Counterpart(i, 1, '1')];
    if (GroupOf(i) == 6 * 16 + 4) want = saved[Counterpart(i, 1, '1')];
    EXPECT_EQ(shell_.store.GetParameterWord(i), want) << GetParameterName(i);
  }
  EXPECT_EQ(ui_.dialogs.size(), 2u) << "only the saves";
}

}  // namespace
}  // namespace qv
