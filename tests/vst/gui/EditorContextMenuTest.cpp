// The editor's right-click menu in the window: where a right click lands, what the menu shows
// (read by a tracker that stands in for the user and answers an id), and what the chosen command
// does to the instance, its controls and the host.
#include "EditorTestRig.h"

#include <functional>

#include "../../engine/params/MenuTestSupport.h"
#include "../../engine/params/win/MenuDump.h"
#include "params/ContextMenu.h"
#include "params/win/FileDialogs.h"

using namespace qvtest;

namespace {

constexpr int32_t kUnisonVoices = 1032;

struct Tracked {
  int calls = 0;
  std::string menu;
  HMENU root = nullptr;
  HWND window = nullptr;
  int x = 0, y = 0;
  int answer = 0;
};
Tracked g_menu;

int TrackAndAnswer(HMENU menu, HWND window, int x, int y) {
  ++g_menu.calls;
  g_menu.menu = DumpMenu(menu);
  g_menu.root = menu;
  g_menu.window = window;
  g_menu.x = x;
  g_menu.y = y;
  return g_menu.answer;
}

std::vector<std::string> g_dialogFolders;
std::string g_dialogAnswer;
bool AnswerFileDialog(bool, HWND, const char* extension, const char* title, const char* folder, char* out,
                      size_t size) {
  g_dialogFolders.push_back(std::string(extension) + " | " + title + " | " + folder);
  if (g_dialogAnswer.empty()) return false;
  lstrcpynA(out, g_dialogAnswer.c_str(), int(size));
  return true;
}

class EditorContextMenu : public EditorTest {
 protected:
  EditorContextMenu() {
    g_menu = Tracked();
    g_dialogFolders.clear();
    g_dialogAnswer.clear();
    qv::SetPopupMenuTracker(&TrackAndAnswer);
    qv::SetFileDialogHandler(&AnswerFileDialog);
    // The clipboard starts empty with the tables each new shared engine builds.
  }
  ~EditorContextMenu() override { qv::SetFileDialogHandler(nullptr); }

  // A right click at (x, y) in frame coordinates, answered with id; the id the editor carried out.
  int32_t RightClick(int32_t x, int32_t y, int answer = 0) {
    g_menu.answer = answer;
    const int before = editor_->GetContextMenuRequests();
    Press(x, y, 0, WM_RBUTTONDOWN, MK_RBUTTON, vstgui::kRButton);
    EXPECT_EQ(editor_->GetContextMenuRequests(), before + 1);
    return g_menu.calls;
  }
  // A point of the page shown that lands on the tab and section (section -1: the tab's area
  // without a section), looked up in the hit table.
  POINT PointOn(int32_t tab, int32_t section) {
    const int32_t page = editor_->GetTabView()->getCurrentSelectedTab();
    for (int32_t y = qv::kPageAreaTop; y <= qv::kPageAreaBottom; y += 3)
      for (int32_t x = qv::kPageAreaLeft; x <= qv::kPageAreaRight; x += 3) {
        const qv::ContextMenuTarget t = qv::FindContextMenuTarget(x, y, page);
        if (t.tab == tab && t.section == section) return POINT{x, y};
      }
    ADD_FAILURE() << "no point of tab " << tab << " section " << section << " on page " << page;
    return POINT{0, 0};
  }
  std::string Partial(const std::string& a, const std::string& b = "") {
    std::string p = PartialFolder() + "\\" + a;
    if (!b.empty()) p += "\\" + b;
    return p;
  }
};

TEST_F(EditorContextMenu, EasyPageHasNoTabAndTheMenuShowsAtTheScreenPoint) {
  OpenEditor();
  RightClick(451, 355);
  ASSERT_EQ(g_menu.calls, 1);
  POINT screen{451, 355};
  ClientToScreen(editor_->GetWindow(), &screen);
  EXPECT_EQ(g_menu.window, editor_->GetWindow());
  EXPECT_EQ(g_menu.x, screen.x);
  EXPECT_EQ(g_menu.y, screen.y);
  EXPECT_EQ(MenuPart(g_menu.menu, "Copy"), "  Preset =100\n  No Tab =101 grayed\n  No Section =102 grayed\n");
  EXPECT_EQ(MenuPart(g_menu.menu, "Load"), "  Preset >\n  No Tab > grayed\n  No Section > grayed\n");
}

TEST_F(EditorContextMenu, Osc2PageOverTheVolumeEnvelope) {
  OpenEditor();
  ShowPage(2);
  RightClick(564, 78);
  EXPECT_EQ(MenuPart(g_menu.menu, "Copy"), "  Preset =100\n  Osc 2 =101\n  Osc 2 : Volume Envelope =102\n");
  EXPECT_EQ(MenuPart(g_menu.menu, "Randomize"),
            "  Preset =600\n  Osc 2 =601\n  Osc 2 : Volume Envelope =602\n");
  // Outside the pages' area the frame's own areas count, whatever page is shown.
  RightClick(300, 30);
  EXPECT_EQ(MenuPart(g_menu.menu, "Reset"), "  Preset =300\n  Common =301\n  Common : Master Controls =302\n");
}

TEST_F(EditorContextMenu, LinkIsOfferedOnlyOverAControlAndOpensItsDialog) {
  OpenEditor();
  ShowPage(1);
  const POINT knob = CentreOf(ControlOf(126));  // "Osc 1: Volume"
  RightClick(knob.x, knob.y, qv::kMenuLinkController);
  EXPECT_NE(g_menu.menu.find("\nLink to MIDI Controller =700\n"), std::string::npos) << g_menu.menu;
  EXPECT_EQ(Launched(), std::vector<std::string>{"midi links 127"});
  MoveTo(2, 2);
  ASSERT_EQ(frame_->GetControlUnderMouse(), nullptr);
  RightClick(2, 2);
  EXPECT_NE(g_menu.menu.find("\nLink to MIDI Controller =700 grayed\n"), std::string::npos) << g_menu.menu;
}

TEST_F(EditorContextMenu, PasteTabAfterCopyingOsc1GoesToOsc3NotToAFilter) {
  OpenEditor();
  const int32_t osc1Volume = 126, osc3Volume = Counterpart(126, 1, '3');
  Store()->WriteParameterWord(osc1Volume, 4321, false);
  ShowPage(1);
  const POINT osc1 = PointOn(5, -1);
  RightClick(osc1.x, osc1.y, qv::kMenuCopyPreset + 1);
  ShowPage(3);
  const POINT osc3 = PointOn(7, -1);
  RightClick(osc3.x, osc3.y);
  EXPECT_EQ(MenuPart(g_menu.menu, "Paste"), "  Preset =200 grayed\n  Osc 3 =201\n  No Section =202 grayed\n");
  ShowPage(6);
  const POINT filter = PointOn(9, 1);
  RightClick(filter.x, filter.y);
  EXPECT_EQ(MenuPart(g_menu.menu, "Paste"),
            "  Preset =200 grayed\n  Filter 2 =201 grayed\n  Filter 2 : Cutoff Envelope =202 grayed\n");
  ShowPage(3);
  RightClick(osc3.x, osc3.y, qv::kMenuPastePreset + 1);
  EXPECT_EQ(Word(osc3Volume), 4321);
}

// The word is written straight into the store: the host hears nothing, and the next menu shows
// the item checked.
TEST_F(EditorContextMenu, FourVoicesWritesTheWordQuietlyAndIsCheckedNextTime) {
  OpenEditor();
  Idle();
  const size_t edits = host_->edits.size();
  const int32_t updates = host_->OpcodeCount(vst2::audioMasterUpdateDisplay);
  RightClick(451, 355, qv::kMenuUnisonFirst + 2);
  EXPECT_EQ(Word(kUnisonVoices), 256);
  EXPECT_EQ(host_->edits.size(), edits);
  EXPECT_EQ(host_->OpcodeCount(vst2::audioMasterUpdateDisplay), updates);
  RightClick(451, 355);
  EXPECT_EQ(MenuPart(g_menu.menu, "Unison"),
            "  2 Voices =800\n  3 Voices =801\n  4 Voices =802 checked\n  5 Voices =803\n  6 Voices =804\n"
            "  7 Voices =805\n  8 Voices =806\n");
}

// Save > Tab on Filter 2, then Load > Tab on Filter 3 from the menu built at that use: Filter 3
// takes the values and its controls show them at once; Filter 2 stays.
TEST_F(EditorContextMenu, TabFileSavedOnFilter2LoadsOntoFilter3) {
  OpenEditor();
  const int32_t f2 = Index("f2cf"), f3 = Index("f3cf");
  Store()->WriteParameterWord(f2, 1111, false);
  Store()->WriteParameterWord(f3, 2222, false);
  ShowPage(6);
  const POINT filter2 = PointOn(9, -1);
  g_dialogAnswer = Partial("Filter", "two.tfx");
  RightClick(filter2.x, filter2.y, qv::kMenuSavePreset + 1);
  ASSERT_EQ(g_dialogFolders, std::vector<std::string>{"tfx | Quillarvent Presets | " + Partial("Filter")});
  Store()->WriteParameterWord(f2, 1500, false);
  const POINT filter3 = PointOn(10, -1);
  RightClick(filter3.x, filter3.y, qv::kMenuTabFileFirst);
  EXPECT_NE(g_menu.menu.find("  Filter 3 >\n    two.tfx =10000\n"), std::string::npos) << g_menu.menu;
  EXPECT_EQ(Word(f3), 1111);
  EXPECT_EQ(Word(f2), 1500);
  EXPECT_FLOAT_EQ(ControlOf(f3)->getValue(), Store()->GetParameterNormalized(f3));
  EXPECT_EQ(g_dialogFolders.size(), 1u) << "a chosen file needs no dialog";
}

// A whole preset in a tab folder replaces the preset at the next block.
TEST_F(EditorContextMenu, WholePresetInATabFolderReplacesThePreset) {
  MakeFolders(Partial("Osc"));
  ASSERT_TRUE(WriteFixturePreset(Partial("Osc", "whole.tfx"), qv::kChunkKindPreset, {{"f1cf", 3210}, {"f2cf", 777}}));
  OpenEditor();
  Store()->WriteParameterWord(Index("f1cf"), 1000, false);
  ShowPage(1);
  const POINT osc1 = PointOn(5, -1);
  RightClick(osc1.x, osc1.y, qv::kMenuTabFileFirst);
  EXPECT_EQ(Word(Index("f1cf")), 1000) << "staged, not yet applied";
  host_->Render(512);
  EXPECT_EQ(Word(Index("f1cf")), 3210);
  EXPECT_EQ(Word(Index("f2cf")), 777);
}

class EditorContextMenuLibrary : public EditorContextMenu {
 protected:
  void SetUp() override {
    const std::string presets = Join(root_.plugin(), "Presets");
    MakeFolders(presets);
    ASSERT_TRUE(WriteFixturePreset(Join(presets, "Pad B.tfx"), qv::kChunkKindPreset, {{"f1cf", 3001}}, "Pads"));
    ASSERT_TRUE(WriteFixturePreset(Join(presets, "Bass Two.tfx"), qv::kChunkKindPreset, {{"f1cf", 3002}}, "Bass"));
    ASSERT_TRUE(WriteFixturePreset(Join(presets, "Bass One.tfx"), qv::kChunkKindPreset, {{"f1cf", 3004}}, "Bass"));
  }
};

// Load > Preset switches the program, even right after a host chunk, and the host is asked to
// show the new name.
TEST_F(EditorContextMenuLibrary, LoadPresetSwitchesTheProgram) {
  OpenEditor();
  host_->Render(512);
  EXPECT_GT(host_->SetChunk(host_->GetChunk()), 0);
  const int32_t updates = host_->OpcodeCount(vst2::audioMasterUpdateDisplay);
  RightClick(451, 355, qv::kMenuLibraryPresetFirst + 1);
  EXPECT_EQ(MenuPart(g_menu.menu, "Load"),
            "  Preset >\n    Bass >\n      Bass One =30000\n      Bass Two =30001\n    Pads >\n      Pad B =30002\n"
            "  No Tab > grayed\n  No Section > grayed\n");
  host_->Render(512);
  EXPECT_EQ(host_->Dispatch(vst2::effGetProgram), 1);
  EXPECT_EQ(host_->GetString(vst2::effGetProgramName), "Bass : Bass Two");
  EXPECT_EQ(Word(Index("f1cf")), 3002);
  EXPECT_EQ(host_->OpcodeCount(vst2::audioMasterUpdateDisplay), updates + 1);
}

// The tree lives from open to close: closing destroys it, opening again builds it anew.
TEST_F(EditorContextMenu, CloseDestroysTheTreeAndOpenBuildsItAgain) {
  OpenEditor();
  RightClick(451, 355);
  HMENU first = g_menu.root;
  ASSERT_TRUE(IsMenu(first));
  host_->Dispatch(vst2::effEditClose);
  EXPECT_FALSE(IsMenu(first));
  EXPECT_EQ(editor_->TrackContextMenu(0, 0, -1, -1), 0);
  EXPECT_EQ(g_menu.calls, 1);
  editor_ = Open(*host_);
  frame_ = editor_->GetEffectFrame();
  RightClick(451, 355);
  EXPECT_EQ(g_menu.calls, 2);
  EXPECT_TRUE(IsMenu(g_menu.root));
}

}  // namespace
