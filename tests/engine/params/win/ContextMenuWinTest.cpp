// The right-click menu's Win32 side under wine: a tracker stands in for the user and reads the
// menus as they are shown (texts, grayed and checked items, ids, sub-menus), then answers an id.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "../MenuTestSupport.h"
#include "MenuDump.h"
#include "params/ParameterClipboard.h"
#include "params/PresetLibrary.h"
#include "params/win/ContextMenuWin.h"
#include "params/win/FileDialogs.h"
#include "params/win/MenuHelpers.h"

namespace qv {
namespace {

using namespace qvtest;

// What the tracker saw at its last call, and how it answers.
struct Tracking {
  int calls = 0;
  // Kept as text because the Load sub-menus are destroyed after the call and couldn't be read
  // later.
  std::string menu;
  HMENU root = nullptr;
  std::vector<HMENU> loadMenus;  // the Load sub-menus of this use
  HWND window = nullptr;
  int x = 0, y = 0;
  // The default answer of 0 is that of a user who closes the menu without choosing.
  std::function<int()> answer = [] { return 0; };
};
Tracking g_tracking;

// Called by the menu in place of the system's popup tracking. It has to record everything now,
// while the sub-menus are still attached, and its return value becomes the chosen id.
int Tracker(HMENU menu, HWND window, int x, int y) {
  Tracking& t = g_tracking;
  ++t.calls;
  t.menu = DumpMenu(menu);
  t.root = menu;
  t.window = window;
  t.x = x;
  t.y = y;
  t.loadMenus.clear();
  // Load is the fourth root item, after Copy, Paste and Reset. Its three items are the preset, the
  // tab and the section. A null Load menu leaves the list empty.
  HMENU load = GetSubMenu(menu, 3);
  for (int pos = 0; load && pos < 3; ++pos) t.loadMenus.push_back(GetSubMenu(load, pos));
  return t.answer();
}

class ContextMenuWin : public ::testing::Test {
 protected:
  ContextMenuWin() : root_("contextmenuwin") {
    BuildParameterTables();
    // The clipboard is shared by the whole process. Emptying it keeps a copy made in one test from
    // enabling Paste items in another.
    ParameterClipboard* c = GetParameterClipboard();
    c->kind = 0;
    c->tab = c->section = -1;
    c->name[0] = 0;
    g_tracking = Tracking();
    SetPopupMenuTracker(&Tracker);
    // The shell and the file commands refer to each other. The commands take the shell in their
    // constructor, so the way back is set here.
    shell_.files = &files_;
    library_.AddEntry("C:\\presets\\Bass\\Deep.tfx", "Bass");
    library_.AddEntry("C:\\presets\\Pads\\Warm.tfx", "Pads");
    library_.AddEntry("C:\\presets\\Bass\\Round.tfx", "Bass");
    // After both sorts the order is Deep, Round, Warm, with Bass before Pads. The library ids
    // 30000 to 30002 are given in that order.
    library_.SortByName();
    library_.SortByCategory();
  }
  ~ContextMenuWin() override {
    // All three handlers are global functions. Taking them out stops a later test from being
    // answered by this one.
    SetPopupMenuTracker(nullptr);
    SetFileDialogHandler(nullptr);
    SetMessageBoxHandler(nullptr);
  }
  // One use of the menu for the target; the id the tracker answered.
  int32_t Track(const ContextMenuTarget& target, bool control = false) {
    ContextMenuState state;
    // The state is worked out from the store for each use, so grayed and checked items follow what
    // the test has just changed. The chosen file, if there is one, ends up in path_.
    MakeContextMenuState(shell_.store, target, control, state);
    return menu_.Track(nullptr, 300, 200, state, &library_, path_);
  }
  static ContextMenuTarget Target(int tab, int section) {
    ContextMenuTarget t;
    t.tab = tab;
    t.section = section;
    return t;
  }
  std::string Partial(const std::string& a = "", const std::string& b = "") {
    // Empty parts are skipped, so no argument gives the partial presets folder itself. A part may
    // hold backslashes of its own, as "Sub\\b.tfx" does.
    std::string p = PartialFolder();
    if (!a.empty()) p += "\\" + a;
    if (!b.empty()) p += "\\" + b;
    return p;
  }

  ScopedFolderRoot root_;
  FakeFileUi ui_;
  FakeMenuShell shell_;
  // Declared after shell_ and ui_, to which it holds references: members are constructed in this
  // order and destroyed in reverse.
  CPresetFileCommands files_{shell_, ui_};
  CPresetLibrary library_;
  CContextMenu menu_;
  char path_[kMenuPathSize] = "";
};

TEST_F(ContextMenuWin, TheTreeOverTheVolumeEnvelopeOfOsc2) {
  MakeFolders(Partial("Osc", "Sub"));
  ASSERT_TRUE(WriteFileBytes(Partial("Osc", "a.tfx"), "x"));
  ASSERT_TRUE(WriteFileBytes(Partial("Osc", "Sub\\b.tfx"), "x"));
  // The word is the voice item's index times 128, so 2 << 7 = 256 selects the third entry, "4
  // Voices".
  shell_.store.WriteParameterWord(kUnisonVoicesParameter, 2 << 7, false);
  ASSERT_TRUE(menu_.Create());
  ASSERT_TRUE(menu_.Create()) << "a second build keeps the tree";
  // Tab 6 is Osc 2 and its section 3 the volume envelope. The true argument says that the click
  // was on a control, which enables the MIDI link item.
  EXPECT_EQ(Track(Target(6, 3), true), 0);
  ASSERT_EQ(g_tracking.calls, 1);
  EXPECT_EQ(g_tracking.root, menu_.GetRoot());
  EXPECT_EQ(g_tracking.x, 300);
  EXPECT_EQ(g_tracking.y, 200);
  // Command ids are a hundred per menu plus 0, 1 or 2 for preset, tab and section. Files count
  // from 10000 for the tab, 20000 for the section and 30000 for the library, straight on through
  // sub-folders. Paste is grayed as the clipboard is empty, and the section's Load item because
  // its folder was not made.
  EXPECT_EQ(g_tracking.menu,
            "Copy >\n"
            "  Preset =100\n"
            "  Osc 2 =101\n"
            "  Osc 2 : Volume Envelope =102\n"
            "Paste >\n"
            "  Preset =200 grayed\n"
            "  Osc 2 =201 grayed\n"
            "  Osc 2 : Volume Envelope =202 grayed\n"
            "Reset >\n"
            "  Preset =300\n"
            "  Osc 2 =301\n"
            "  Osc 2 : Volume Envelope =302\n"
            "Load >\n"
            "  Preset >\n"
            "    Bass >\n"
            "      Deep =30000\n"
            "      Round =30001\n"
            "    Pads >\n"
            "      Warm =30002\n"
            "  Osc 2 >\n"
            "    a.tfx =10000\n"
            "    Sub >\n"
            "      b.tfx =10001\n"
            "  Osc 2 : Volume Envelope > grayed\n"
            "Save >\n"
            "  Preset =500\n"
            "  Osc 2 =501\n"
            "  Osc 2 : Volume Envelope =502\n"
            "  Multiple Sections =503\n"
            "Randomize >\n"
            "  Preset =600\n"
            "  Osc 2 =601\n"
            "  Osc 2 : Volume Envelope =602\n"
            "-\n"
            "Link to MIDI Controller =700\n"
            "-\n"
            "Unison >\n"
            "  2 Voices =800\n"
            "  3 Voices =801\n"
            "  4 Voices =802 checked\n"
            "  5 Voices =803\n"
            "  6 Voices =804\n"
            "  7 Voices =805\n"
            "  8 Voices =806\n");
}

TEST_F(ContextMenuWin, NoTabNoSectionOnTheEasyPage) {
  MakeFolders(Partial("Osc"));
  ASSERT_TRUE(menu_.Create());
  Track(FindContextMenuTarget(151 + 300, 55 + 300, 0));
  // One pattern for three menus: the dollar sign is replaced by the menu's digit, so Reset gives
  // 300, 301 and 302. Without a tab or section the items stay in place, grayed and with neutral
  // names.
  const std::string scoped = "  Preset =$00\n  No Tab =$01 grayed\n  No Section =$02 grayed\n";
  for (const auto& m : {std::make_pair("Copy", '1'), std::make_pair("Reset", '3'), std::make_pair("Randomize", '6')}) {
    std::string want = scoped;
    for (char& c : want)
      if (c == '$') c = m.second;
    EXPECT_EQ(MenuPart(g_tracking.menu, m.first), want) << m.first;
  }
  EXPECT_EQ(MenuPart(g_tracking.menu, "Save"), "  Preset =500\n  No Tab =501 grayed\n  No Section =502 grayed\n  Multiple Sections =503\n");
  EXPECT_EQ(MenuPart(g_tracking.menu, "Load"),
            "  Preset >\n    Bass >\n      Deep =30000\n      Round =30001\n    Pads >\n      Warm =30002\n"
            "  No Tab > grayed\n  No Section > grayed\n");
  // The click was not on a control, so there is nothing to link.
  EXPECT_NE(g_tracking.menu.find("Link to MIDI Controller =700 grayed\n"), std::string::npos);
  EXPECT_NE(g_tracking.menu.find("  2 Voices =800 checked\n"), std::string::npos);
}

TEST_F(ContextMenuWin, PasteFollowsTheClipboard) {
  ASSERT_TRUE(menu_.Create());
  // A copied tab can be pasted to a tab of the same type: Osc 3 accepts Osc 1, Filter 2 doesn't.
  // The preset and section items stay grayed, because the clipboard holds a tab.
  shell_.store.CopyTabToClipboard(5);  // Osc 1
  const struct {
    ContextMenuTarget target;
    const char* paste;
  } cases[] = {
      {Target(7, 0), "  Preset =200 grayed\n  Osc 3 =201\n  Osc 3 : General =202 grayed\n"},
      {Target(9, -1), "  Preset =200 grayed\n  Filter 2 =201 grayed\n  No Section =202 grayed\n"},
  };
  for (const auto& c : cases) {
    Track(c.target);
    EXPECT_EQ(MenuPart(g_tracking.menu, "Paste"), c.paste);
  }
  // Sections are matched by type and not by position: the volume envelope is section 3 of an
  // oscillator and section 2 of a modulator, yet Paste is offered.
  shell_.store.CopySectionToClipboard(5, 3);
  Track(Target(13, 2));
  EXPECT_EQ(MenuPart(g_tracking.menu, "Paste"), "  Preset =200 grayed\n  Mod 3 =201 grayed\n  Mod 3 : Volume Envelope =202\n");
  // A whole preset can be pasted wherever the click was, even outside all tabs.
  shell_.store.CopyPresetToClipboard();
  Track(Target(-1, -1));
  EXPECT_EQ(MenuPart(g_tracking.menu, "Paste"), "  Preset =200\n  No Tab =201 grayed\n  No Section =202 grayed\n");
}

// The Load sub-menus are built at each use: a folder made or a file saved shows the next time.
TEST_F(ContextMenuWin, LoadMenusShowTheFoldersAsTheyAre) {
  ASSERT_TRUE(menu_.Create());
  const ContextMenuTarget target = Target(8, 1);  // Filter 1's envelope
  Track(target);
  // No folder has been made yet, so both items are grayed. An existing folder without files
  // already enables the item, as the next step shows.
  EXPECT_NE(g_tracking.menu.find("  Filter 1 > grayed\n  Filter 1 : Cutoff Envelope > grayed\n"), std::string::npos);
  MakeFolders(Partial("Filter"));
  Track(target);
  EXPECT_NE(g_tracking.menu.find("  Filter 1 >\n  Filter 1 : Cutoff Envelope > grayed\n"), std::string::npos)
      << "an empty folder gives an empty menu";
  ASSERT_TRUE(WriteFileBytes(Partial("Filter", "one.tfx"), "x"));
  MakeFolders(Partial("Envelopes"));
  ASSERT_TRUE(WriteFileBytes(Partial("Envelopes", "env.tfx"), "x"));
  Track(target);
  // The tab and the section read different folders and number their files separately, so both can
  // have a first file.
  EXPECT_NE(g_tracking.menu.find("  Filter 1 >\n    one.tfx =10000\n  Filter 1 : Cutoff Envelope >\n    env.tfx =20000\n"),
            std::string::npos)
      << g_tracking.menu;
  // The tree is not created again in between. The new file takes the next id, 10001, from the
  // rebuilt sub-menu alone.
  ASSERT_TRUE(WriteFileBytes(Partial("Filter", "two.tfx"), "x"));
  Track(target);
  EXPECT_NE(g_tracking.menu.find("    one.tfx =10000\n    two.tfx =10001\n"), std::string::npos);
}

TEST_F(ContextMenuWin, ChosenFilesComeBackAsPathsInTheirFolder) {
  MakeFolders(Partial("Osc", "Sub"));
  MakeFolders(Partial("Envelopes"));
  for (const char* f : {"Osc\\a.tfx", "Osc\\Sub\\b.tfx", "Osc\\Sub\\c.tfx", "Envelopes\\e.tfx"})
    ASSERT_TRUE(WriteFileBytes(Partial(f), "x"));
  ASSERT_TRUE(menu_.Create());
  // Paths are relative to the tab's or section's folder, while library entries give their full
  // path. The ids one past the last file (10003, 20001, 30003) and ids that name no file give an
  // empty path.
  const struct {
    int answer;
    const char* path;
  } cases[] = {
      {10000, "a.tfx"}, {10001, "Sub\\b.tfx"}, {10002, "Sub\\c.tfx"}, {10003, ""},
      {20000, "e.tfx"},      {20001, ""},
      {30000, "C:\\presets\\Bass\\Deep.tfx"}, {30002, "C:\\presets\\Pads\\Warm.tfx"}, {30003, ""},
      {0, ""},               {700, ""},         {802, ""},
  };
  for (const auto& c : cases) {
    g_tracking.answer = [&] { return c.answer; };
    // A leftover text shows whether the buffer is cleared when the answer names no file.
    std::strcpy(path_, "stale");
    EXPECT_EQ(Track(Target(5, 4)), c.answer);
    EXPECT_STREQ(path_, c.path) << c.answer;
  }
  // A shell with a buffer of its own size (the RTAS window keeps 260 characters).
  char wide[260] = "stale";
  g_tracking.answer = [] { return 10001; };
  ContextMenuState state;
  MakeContextMenuState(shell_.store, Target(5, 4), false, state);
  // The size travels with the buffer here, so a caller isn't bound to kMenuPathSize.
  EXPECT_EQ(menu_.Track(nullptr, 0, 0, state, &library_, wide, int32_t(sizeof wide)), 10001);
  EXPECT_STREQ(wide, "Sub\\b.tfx");
}

// Every handle goes once: the Load sub-menus after each use (taken off their items first), the
// tree at the end (each sub-menu taken off the root first).
TEST_F(ContextMenuWin, MenusAreDestroyedOnceAndNeverLeftAttached) {
  MakeFolders(Partial("Osc"));
  MakeFolders(Partial("Osc General"));
  ASSERT_TRUE(menu_.Create());
  HMENU root = menu_.GetRoot();
  // The root and its seven sub-menus: Copy, Paste, Reset, Load, Save, Randomize and Unison. The
  // separators and the MIDI link item have none.
  std::vector<HMENU> tree = {root};
  for (int pos = 0; pos < GetMenuItemCount(root); ++pos)
    if (HMENU sub = GetSubMenu(root, pos)) tree.push_back(sub);
  ASSERT_EQ(tree.size(), 8u);
  HMENU load = GetSubMenu(root, 3);
  for (int use = 0; use < 3; ++use) {
    // Osc 1's General section. With both folders made above, all three Load sub-menus exist and
    // can be followed.
    Track(Target(5, 0));
    ASSERT_EQ(g_tracking.loadMenus.size(), 3u);
    for (HMENU m : g_tracking.loadMenus) {
      ASSERT_NE(m, nullptr);
      // The handles were recorded during tracking, so this asks Windows whether menus that were
      // alive then are gone now.
      EXPECT_FALSE(IsMenu(m)) << "use " << use;
    }
    // The items must have let go of their sub-menus. DestroyMenu also destroys what is still
    // attached, so a handle left on its item would be destroyed a second time with the tree.
    for (int pos = 0; pos < 3; ++pos) EXPECT_EQ(GetSubMenu(load, pos), nullptr) << "use " << use;
    // The clean-up after a use must stop at the Load sub-menus, because the tree serves the next
    // use.
    for (HMENU m : tree) EXPECT_TRUE(IsMenu(m));
  }
  EXPECT_TRUE(menu_.Destroy());
  for (HMENU m : tree) EXPECT_FALSE(IsMenu(m));
  EXPECT_FALSE(menu_.Exists());
  // Destroying twice counts as success, so a caller needn't check Exists() first.
  EXPECT_TRUE(menu_.Destroy()) << "nothing left to destroy";
  // Without a tree the menu does not show.
  g_tracking.calls = 0;
  // The answer is 0, the same as for no choice, and the tracker isn't even called.
  EXPECT_EQ(Track(Target(5, 0)), 0);
  EXPECT_EQ(g_tracking.calls, 0);
  // Built again for the next opening.
  ASSERT_TRUE(menu_.Create());
  Track(Target(5, 0));
  EXPECT_EQ(g_tracking.calls, 1);
}

TEST_F(ContextMenuWin, FourVoicesIsCheckedTheNextTime) {
  ASSERT_TRUE(menu_.Create());
  Recorder calls;
  shell_.store.SetChangeCallback(&calls, &Recorder::Callback);
  g_tracking.answer = [] { return 802; };
  const ContextMenuTarget target = Target(-1, -1);
  const int32_t id = Track(target);
  // Track merely reports the id. The change to the store happens in this separate step, which gets
  // the same target.
  CarryOutContextCommand(id, target, path_, shell_, files_);
  // 802 is the third voice item, so the word is 2 * 128 = 256.
  EXPECT_EQ(shell_.store.GetParameterWord(kUnisonVoicesParameter), 256);
  // The change callback stays silent for this command, although the word in the store has changed.
  EXPECT_TRUE(calls.calls.empty());
  g_tracking.answer = [] { return 0; };
  // A second use is needed to see the tick move, because the state is made before the menu shows.
  Track(target);
  EXPECT_EQ(MenuPart(g_tracking.menu, "Unison"),
            "  2 Voices =800\n  3 Voices =801\n  4 Voices =802 checked\n  5 Voices =803\n  6 Voices =804\n"
            "  7 Voices =805\n  8 Voices =806\n");
}

// ---- the file commands' dialogs ----

struct DialogCall {
  bool save;
  std::string extension, title, folder;
};
// Globals, because the handlers are plain functions. They outlive a test, so the test that uses
// them clears them first.
std::vector<DialogCall> g_dialogs;
std::string g_dialogAnswer;
std::vector<std::pair<std::string, std::string>> g_boxes;

// The call is recorded before it is answered, so a dismissed dialog counts too. An empty answer
// stands for that dismissal and leaves the caller's buffer untouched.
bool AnswerDialog(bool save, HWND, const char* extension, const char* title, const char* folder, char* out, size_t size) {
  g_dialogs.push_back({save, extension, title, folder});
  if (g_dialogAnswer.empty()) return false;
  lstrcpynA(out, g_dialogAnswer.c_str(), int(size));
  return true;
}
int AnswerBox(HWND, const char* caption, const char* text) {
  g_boxes.emplace_back(caption, text);
  return IDOK;
}

TEST_F(ContextMenuWin, FileCommandsUseThePlatformDialogs) {
  g_dialogs.clear();
  g_boxes.clear();
  SetFileDialogHandler(&AnswerDialog);
  SetMessageBoxHandler(&AnswerBox);
  CWinPresetFileUi ui(nullptr);
  // Loaded values are applied to the same store that saves read from, so one object serves for the
  // whole round trip.
  struct Shell final : CPresetFileShell {
    CComplexMidiSynthPreset store{0, nullptr, -1};
    CComplexMidiSynthPreset* GetFileStore() override { return &store; }
    void StageWholePreset(const uint8_t*, int32_t) override {}
    void ApplyFileValues(const SectionFileValues& v) override { ApplySectionFileValues(store, v); }
  } shell;
  CPresetFileCommands files(shell, ui);

  // Two different cutoff values, so it shows which filter's value ends up on Filter 3.
  shell.store.WriteParameterWord(Index("f2cf"), 1111, false);
  shell.store.WriteParameterWord(Index("f3cf"), 2222, false);
  g_dialogAnswer = Partial("Filter", "f.tfx");
  ASSERT_EQ(files.SaveTabFile(9), 0);
  // The folder doesn't exist, so the file can't be created. This one failure accounts for the
  // single message box expected below.
  const std::string bad = root_.root() + "\\no such folder\\f.tfx";
  g_dialogAnswer = bad;
  // The second section of a filter tab is its envelope, hence the Envelopes folder for this
  // dialog.
  EXPECT_EQ(files.SaveSectionFile(9, 1), kChunkCannotRead);
  g_dialogAnswer = Partial("Filter", "f.tfx");
  // A null path makes the command ask for a file, which is the third dialog call and the one open
  // among them. The file saved from tab 9 is loaded to tab 10.
  files.LoadTabFile(10, nullptr);
  ASSERT_EQ(g_dialogs.size(), 3u);
  const char* folders[] = {"Filter", "Envelopes", "Filter"};
  for (size_t k = 0; k < 3; ++k) {
    // The first two calls were saves and the last was an open. All three pass the same extension
    // and title.
    EXPECT_EQ(g_dialogs[k].save, k < 2) << k;
    EXPECT_EQ(g_dialogs[k].extension, "tfx");
    EXPECT_EQ(g_dialogs[k].title, "Quillarvent Presets");
    EXPECT_EQ(g_dialogs[k].folder, Partial(folders[k]));
  }
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0].first, "Quillarvent");
  // The box names the full path that failed.
  EXPECT_EQ(g_boxes[0].second, "The file could not be saved:\n" + bad);
  // The Filter 2 file landed on Filter 3.
  EXPECT_EQ(shell.store.GetParameterWord(Index("f3cf")), 1111);
}

}  // namespace
}  // namespace qv
