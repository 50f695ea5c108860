// The RTAS window as the module opens it from its resource file (the editor's control table laid
// out in RTAS views): the views the process finds, the step views, clicks and the right-click
// menu on every tab, the hover value box, the wheel and the tab strip.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "RtasTestRig.h"
#include "WindowFixture.h"
#include "digiext/DigiExtApi.h"
#include "params/ParameterClipboard.h"
#include "resources/rtas/RtasPictures.h"
#include "pixelfont/PixelGlyphs.h"
#include "vst/ControlTable.h"
#include "params/ContextMenu.h"
#include "params/SectionFiles.h"
#include "params/ParameterStore.h"
#include "params/LogFile.h"
#include "pll/PlugInControls.h"
#include "rtas/QuillarventControls.h"
#include "rtas/QuillarventViews.h"
#include "rtas/RtasDialogs.h"

using namespace qv;
using qvtest::IndexOfParameter;
using qvtest::RtasRig;

namespace {

using qvtest::Control;

// What the window asked of the dialogs, menus and browser; the menu answers `command`.
struct RecordingDialogs : CRtasDialogs {
  void PresetInfo(CSynthEngine*) override { opened.push_back("Preset Info"); }
  void Tuning(CSynthEngine*, ChunkDataParser*) override { opened.push_back("Tuning"); }
  void EasyParameters(CSynthEngine*) override { opened.push_back("Easy Parameters"); }
  void MidiLinks(CSynthEngine*, ChunkDataParser*, int32_t) override { opened.push_back("Midi Links"); }
  void About() override { ++abouts; }
  void OpenWebPage(const char* address) override { pages.push_back(address); }
  int32_t TrackContextMenu(void*, int32_t x, int32_t y, const ContextMenuState& state, char* path,
                           int32_t pathSize) override {
    menus.push_back({x, y, state.tab, state.section});
    if (!menuPath.empty()) std::snprintf(path, size_t(pathSize), "%s", menuPath.c_str());
    return command;
  }
  struct Menu {
    int32_t x, y, tab, section;
  };
  int abouts = 0;
  std::vector<std::string> opened;
  std::vector<std::string> pages;
  std::vector<Menu> menus;
  int32_t command = 0;
  std::string menuPath;
};

struct ScopedDialogs {
  RecordingDialogs d;
  ScopedDialogs() { SetRtasDialogs(&d); }
  ~ScopedDialogs() { SetRtasDialogs(nullptr); }
};

class Window : public qvtest::RtasWindowTest {
 protected:
  // Opens the window and lets it settle: the first idles bring the engine's words to the controls.
  void Open() {
    rig.OpenWindow(p);
    rig.Idle(p);
    rig.Idle(p);
  }
  int32_t Click(int16_t v, int16_t h, uint16_t modifiers) { return rig.Click(p, v, h, modifiers); }
  void SetStep(const char* parameter, int32_t step) {
    const int32_t steps = Process()->GetControl(Control(parameter))->GetNumSteps();
    rig.Set(p, Control(parameter), DiscreteValueFromStep(step, 0, steps - 1));
  }
  std::vector<uint32_t> Pixels() {
    int32_t w = 0, h = 0;
    const uint32_t* px = DxGetPixels(Process()->GetPort()->dx, &w, &h);
    return std::vector<uint32_t>(px, px + size_t(w) * size_t(h));
  }
  uint32_t Pixel(int h, int v) { return Pixels()[size_t(v) * 760 + size_t(h)]; }
  // A picture's pixel of the resource file (its top left at 0, 0).
  static uint32_t PicturePixel(int16_t id, int h, int v) {
    DxPicture* picture = DxGetPicture(id);
    EXPECT_NE(picture, nullptr) << id;
    if (!picture) return 0;
    uint32_t value;
    std::memcpy(&value, picture->pixels + size_t(v) * size_t(picture->frame.right) + size_t(h), 4);
    DxKillPicture(picture);
    return value & 0xFFFFFFu;
  }
  CControlEditor* ViewOf(const char* parameter) {
    const std::vector<CControlEditor*> v = ViewsOf(Control(parameter));
    EXPECT_FALSE(v.empty()) << parameter;
    return v.empty() ? nullptr : v[0];
  }
  // Clicks tab i of the strip; the mouse stays where it clicked.
  void ShowTab(int32_t i) {
    const Rect16 r = Process()->GetTabView()->GetTabRect(i);
    Click(int16_t(r.top + 4), int16_t(r.left + 4), 0);
    ASSERT_EQ(Process()->GetTabView()->GetCurrentTab(), i);
  }
};

TEST_F(Window, OpeningFindsTheNamedViews) {
  Open();
  ASSERT_TRUE(Process()->IsWindowOpen());
  for (int i = 0; i < 8; ++i) EXPECT_NE(Process()->GetEasyLabel(i), nullptr) << i;
  for (const char* id : {"AL00", "AL15", "P100", "P131", "P200", "P231", "TAB1"}) EXPECT_NE(View(id), nullptr) << id;
  EXPECT_EQ(View("AL16"), nullptr);
  EXPECT_NE(Process()->GetTabView(), nullptr);
  rig.host.Call(kQvOpCloseWindow, p, nullptr);
  EXPECT_FALSE(Process()->IsWindowOpen());
  EXPECT_EQ(Process()->GetTabView(), nullptr);
  EXPECT_EQ(Process()->GetEasyLabel(0), nullptr);
}

TEST_F(Window, TheVariantLayoutLeavesMissingViewsOut) {
  SetWindowLayoutId(1001);
  Open();
  ASSERT_TRUE(Process()->IsWindowOpen());
  // The Easy page alone: its labels, no tab strip, no step views.
  for (int i = 0; i < 8; ++i) EXPECT_NE(Process()->GetEasyLabel(i), nullptr) << i;
  EXPECT_EQ(Process()->GetTabView(), nullptr);
  for (const char* id : {"AL00", "AL15", "P100", "P200", "MPV1"}) EXPECT_EQ(View(id), nullptr) << id;
  EXPECT_FALSE(ViewsOf(Control("Easy 1")).empty());
  EXPECT_TRUE(ViewsOf(Control("Osc 1: Volume")).empty());
  // Updates skip what is missing.
  SetStep("Pattern 2: Loop End", 20);
  SetStep("Arpeggiator: Number Of Steps", 12);
  // Without a tab view every click is on page 0: (100, 20) is the About area, and the page
  // area's points are looked up as they are (page 0 has no section at (300, 200)).
  ScopedDialogs dialogs;
  Click(20, 100, 0);
  EXPECT_EQ(dialogs.d.abouts, 1);
  Click(200, 300, kSecondaryClickModifier);
  EXPECT_TRUE(dialogs.d.menus.empty());
  Click(400, 90, kSecondaryClickModifier);  // the master knobs' section of page 0
  ASSERT_EQ(dialogs.d.menus.size(), 1u);
  EXPECT_EQ(dialogs.d.menus[0].tab, 0);
  EXPECT_EQ(dialogs.d.menus[0].section, 0);
}

struct LoopRow {
  int32_t start, end;
  const char* states;  // per step view: 'p' plain, 'h' highlighted, 'd' disabled
};

TEST_F(Window, PatternStepViewsFollowTheLoop) {
  Open();
  const LoopRow rows[] = {
      {4, 11, "pppphhhhhhhhdddddddddddddddddddd"},
      {0, 0, "hddddddddddddddddddddddddddddddd"},
      {0, 31, "hhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhh"},
      {30, 31, "pppppppppppppppppppppppppppppphh"},
  };
  for (int pattern = 1; pattern <= 2; ++pattern) {
    for (const LoopRow& r : rows) {
      const std::string start = "Pattern " + std::to_string(pattern) + ": Loop Start";
      const std::string end = "Pattern " + std::to_string(pattern) + ": Loop End";
      SetStep(end.c_str(), r.end);
      SetStep(start.c_str(), r.start);
      SetStep(end.c_str(), r.end);
      for (int i = 0; i < 32; ++i) {
        char id[5];
        std::snprintf(id, sizeof id, "P%d%02d", pattern, i);
        CPlugInView* v = View(id);
        ASSERT_NE(v, nullptr);
        const char s = r.states[i];
        EXPECT_EQ(v->IsEnabled(), s != 'd') << pattern << " " << r.start << ".." << r.end << " step " << i;
        if (s != 'd') {
          EXPECT_EQ(v->IsHighlighted(), s == 'h') << pattern << " " << r.start << ".." << r.end << " step " << i;
        }
      }
    }
  }
}

TEST_F(Window, ArpeggiatorStepViewsFollowTheStepCount) {
  Open();
  for (int32_t s : {0, 1, 14, 15}) {
    SetStep("Arpeggiator: Number Of Steps", s);
    for (int i = 0; i < 16; ++i) {
      char id[5];
      std::snprintf(id, sizeof id, "AL%02d", i);
      EXPECT_EQ(View(id)->IsHighlighted(), i <= s) << s << " " << i;
    }
  }
}

TEST_F(Window, TheStepViewsAreSetWhenTheWindowOpens) {
  SetStep("Pattern 1: Loop End", 6);
  SetStep("Pattern 1: Loop Start", 2);
  SetStep("Arpeggiator: Number Of Steps", 3);
  Open();
  EXPECT_FALSE(View("P101")->IsHighlighted());
  EXPECT_TRUE(View("P102")->IsHighlighted());
  EXPECT_TRUE(View("P106")->IsEnabled());
  EXPECT_FALSE(View("P107")->IsEnabled());
  EXPECT_TRUE(View("AL03")->IsHighlighted());
  EXPECT_FALSE(View("AL04")->IsHighlighted());
}

}  // namespace

namespace {

TEST_F(Window, ClicksWithOtherModifiersDoNothing) {
  Open();
  ScopedDialogs dialogs;
  for (uint16_t m : {uint16_t(0x0100), uint16_t(0x0800), uint16_t(0x1100), uint16_t(0x1001), uint16_t(0x2000)}) {
    Click(20, 100, m);     // the About area
    Click(30, 700, m);     // the logo
    Click(20, 300, m);     // a section of page 0
  }
  EXPECT_EQ(dialogs.d.abouts, 0);
  EXPECT_TRUE(dialogs.d.pages.empty());
  EXPECT_TRUE(dialogs.d.menus.empty());
}

TEST_F(Window, PlainClicksOpenTheWebPageAndTheAboutDialog) {
  Open();
  ScopedDialogs dialogs;
  Click(30, 700, 0);
  ASSERT_EQ(dialogs.d.pages.size(), 1u);
  EXPECT_EQ(dialogs.d.pages[0], kMakerWebPage);
  EXPECT_EQ(dialogs.d.abouts, 0);
  Click(39, 269, 0);  // the About area's last pixel
  EXPECT_EQ(dialogs.d.abouts, 1);
  Click(20, 300, 0);  // a plain click on a section opens no menu
  EXPECT_TRUE(dialogs.d.menus.empty());
}

TEST_F(Window, SecondaryClicksOpenTheMenuForTheSectionUnderTheMouse) {
  Open();
  ScopedDialogs dialogs;
  // Page 0, the section row at 280..640 x 10..50.
  Click(20, 300, kSecondaryClickModifier);
  ASSERT_EQ(dialogs.d.menus.size(), 1u);
  EXPECT_EQ(dialogs.d.menus[0].tab, 0);
  EXPECT_EQ(dialogs.d.menus[0].section, 0);
  // Outside every section of page 0 (between the row and the logo).
  Click(30, 655, kSecondaryClickModifier);
  EXPECT_EQ(dialogs.d.menus.size(), 1u);
  // In the pages' area: the shown tab's page of the hit table, relative to the area's top left
  // (151, 55). Tab 1 ("Osc 1") is page 2, whose row {12, 9, 387, 282} is tab 5's section 1.
  ShowTab(1);
  Click(55 + 100, 151 + 100, kSecondaryClickModifier);
  ASSERT_EQ(dialogs.d.menus.size(), 2u);
  EXPECT_EQ(dialogs.d.menus[1].tab, 5);
  EXPECT_EQ(dialogs.d.menus[1].section, 1);
  // The hit area's top left corner (edges included) on "Mod 1 + 2" (tab 4, page 5) is tab 11's;
  // the pages' area's own top left is its first pixel.
  ShowTab(4);
  Click(55 + 7, 151 + 7, kSecondaryClickModifier);
  ASSERT_EQ(dialogs.d.menus.size(), 3u);
  EXPECT_EQ(dialogs.d.menus[2].tab, 11);
  EXPECT_EQ(dialogs.d.menus[2].section, 0);
  EXPECT_EQ(Process()->HitTablePointOfWindow(151, 55).page, 5);
  EXPECT_EQ(Process()->HitTablePointOfWindow(151, 55).x, 0);
  EXPECT_EQ(Process()->HitTablePointOfWindow(150, 55).page, 0);
  EXPECT_EQ(Process()->HitTablePointOfWindow(760, 584).page, 5);
  EXPECT_EQ(Process()->HitTablePointOfWindow(760, 54).page, 0);
  // The Easy page has no sections.
  ShowTab(0);
  Click(55 + 100, 151 + 100, kSecondaryClickModifier);
  EXPECT_EQ(dialogs.d.menus.size(), 3u);
}

// Every control of every page: a right click on it offers the section the control belongs to
// (the hit table's page of the tab shown), and "Reset Section" there resets that section.
TEST_F(Window, RightClicksOnEveryTabActOnTheSectionShown) {
  Open();
  ScopedDialogs dialogs;
  CDialogView* top = Process()->GetDialogView();
  int checked = 0;
  for (int32_t tab = 0; tab < 9; ++tab) {
    ShowTab(tab);
    for (size_t i = 0; i < top->GetViewCount(); ++i) {
      // The controls of the page (the step lamps above the arpeggiator's steps only show values).
      CControlEditor* e = top->GetView(i)->AsControlEditor();
      if (!e || !e->IsVisible() || e->GetPanelId() == 0 || e->GetControlIndex() < 1 ||
          e->GetControlIndex() > kStoreParamCount || dynamic_cast<CControlLabel*>(e))
        continue;
      const int32_t parameter = e->GetControlIndex() - 1;
      const uint16_t group = GetParameterGroup(parameter);
      if (group == kNoGroup) continue;
      const Rect16 r = e->GetRect();
      const int16_t v = int16_t((r.top + r.bottom - 1) / 2), h = int16_t((r.left + r.right - 1) / 2);
      // Sections without an area of their own (the filter structure) fall to their tab's area;
      // the Easy page has none.
      int32_t areaTab = -1, areaSection = -1;
      const bool area = FindTabSectionAt(tab + 1, h - 151, v - 55, areaTab, areaSection);
      const size_t before = dialogs.d.menus.size();
      Click(v, h, kSecondaryClickModifier);
      ASSERT_EQ(dialogs.d.menus.size(), before + (area ? 1 : 0)) << GetParameterName(parameter);
      if (!area) continue;
      // The menu offers what lies under the mouse on the page shown...
      const auto& m = dialogs.d.menus.back();
      EXPECT_EQ(m.tab, areaTab) << "tab " << tab << ": " << GetParameterName(parameter);
      EXPECT_EQ(m.section, areaSection < 0 ? -1 : areaSection) << "tab " << tab << ": " << GetParameterName(parameter);
      // ... which is the control's own section where that section has an area on the page
      // (connections, the filter structure and the like have none: their tab's or a
      // neighbour's holds them).
      const int32_t ownTab = group / kSectionsPerTab, ownSection = group % kSectionsPerTab;
      bool hasArea = false;
      for (int32_t k = 0; k < kSectionHitAreaCount; ++k) {
        const SectionHitArea* a = GetSectionHitArea(k);
        hasArea |= a->page == tab + 1 && a->tab == ownTab && a->section == ownSection;
      }
      if (hasArea) {
        EXPECT_EQ(m.tab, ownTab) << "tab " << tab << ": " << GetParameterName(parameter);
        EXPECT_EQ(m.section, ownSection) << "tab " << tab << ": " << GetParameterName(parameter);
      }
      ++checked;
    }
  }
  EXPECT_GT(checked, 800);
}

// One command per tab, carried out: on each tab "Reset Section" on a control changes that
// section's words and no others (on "Arp + Patterns" it once reset an oscillator).
TEST_F(Window, ResetSectionOnEachTabResetsTheSectionShown) {
  Open();
  ScopedDialogs dialogs;
  dialogs.d.command = kMenuResetPreset + 2;
  const char* const controls[9] = {"Easy 1", "Osc 1: Wave 3: Volume", "Osc 2: Vol Env: Attack Time", "Osc 3: EQ: Band 5 Gain",
                                   "Mod 2: Volume", "Mod 4: Level Scaling: Band 3", "Filter 2: Cutoff Frequency",
                                   "Reverb : Reverb Time", "Arpeggiator: Step 3 Volume"};
  for (int32_t tab = 0; tab < 9; ++tab) {
    ShowTab(tab);
    const int32_t control = Control(controls[tab]);
    CControlEditor* e = nullptr;
    for (CControlEditor* v : ViewsOf(control))
      if (v->IsVisible() && v->GetPanelId() != 0 && !dynamic_cast<CControlLabel*>(v)) e = v;
    ASSERT_NE(e, nullptr) << controls[tab];
    RtasRig::Engine(p)->GetPreset()->RandomizePreset();
    std::vector<ParameterValue> before;
    for (int32_t i = 0; i < kStoreParamCount; ++i) before.push_back(rig.Word(p, i));
    const Rect16 r = e->GetRect();
    const size_t menus = dialogs.d.menus.size();
    Click(int16_t((r.top + r.bottom) / 2), int16_t((r.left + r.right) / 2), kSecondaryClickModifier);
    if (tab == 0) {  // the Easy page has no sections: no menu
      EXPECT_EQ(dialogs.d.menus.size(), menus);
      continue;
    }
    ASSERT_EQ(dialogs.d.menus.size(), menus + 1) << controls[tab];
    const uint16_t group = GetParameterGroup(control - 1);
    int changed = 0, outside = 0;
    for (int32_t i = 0; i < kStoreParamCount; ++i) {
      if (rig.Word(p, i) == before[size_t(i)]) continue;
      ++changed;
      // The Easy macros mirror the parameters they are linked to.
      if (GetParameterGroup(i) != group && (i < kFirstEasyParam || i >= kFirstEasyParam + kEasySlotCount)) ++outside;
    }
    EXPECT_GT(changed, 0) << controls[tab];
    EXPECT_EQ(outside, 0) << controls[tab];
    EXPECT_EQ(rig.Word(p, control - 1), GetParameterDefaultStep(control - 1) << 7) << controls[tab];
  }
}

// The editor's command buttons: each click opens its dialog (the Easy page's button on its page).
TEST_F(Window, CommandButtonsOpenTheirDialogs) {
  Open();
  ScopedDialogs dialogs;
  const struct {
    int32_t control;
    const char* command;
  } commands[] = {{kPresetInfoControl, "Preset Info"}, {kTuningControl, "Tuning"}, {kMidiLinksControl, "Midi Links"},
                  {kEasyParametersControl, "Easy Parameters"}};
  for (const auto& c : commands) {
    const char* command = c.command;
    const std::vector<CControlEditor*> views = ViewsOf(c.control);
    ASSERT_EQ(views.size(), 1u) << command;
    ASSERT_NE(dynamic_cast<CUpDownButton*>(views[0]), nullptr) << command;
    ASSERT_TRUE(views[0]->IsVisible()) << command;
    const Rect16 r = views[0]->GetRect();
    Click(int16_t(r.top + 3), int16_t(r.left + 3), 0);
    ASSERT_FALSE(dialogs.d.opened.empty()) << command;
    EXPECT_EQ(dialogs.d.opened.back(), command);
  }
  EXPECT_EQ(dialogs.d.opened.size(), 4u);
}

TEST_F(Window, UnisonCommandsWriteTheWordWithoutTellingTheHost) {
  Open();
  ScopedDialogs dialogs;
  const int32_t unison = IndexOfParameter("Unison Voices");
  const int32_t before = rig.Get(p, unison + 1);
  rig.host.TakeNotifications();
  const struct {
    int32_t command, step;
  } rows[] = {{803, 3}, {800, 0}, {806, 6}};
  for (const auto& r : rows) {
    dialogs.d.command = r.command;
    Click(20, 300, kSecondaryClickModifier);
    EXPECT_EQ(rig.Word(p, unison), r.step << 7) << r.command;
  }
  EXPECT_EQ(rig.Get(p, unison + 1), before);
  for (const auto& n : rig.host.TakeNotifications()) EXPECT_NE(n.kind, qvhost::Notification::kControlChanged) << n.control;
}

TEST_F(Window, ResetCommandsMoveTheControlsAndTellTheHost) {
  Open();
  ScopedDialogs dialogs;
  const int32_t master = Control("Master Volume");
  rig.Set(p, master, INT32_MIN);
  ASSERT_EQ(rig.Word(p, master - 1), 0);
  rig.host.TakeNotifications();
  dialogs.d.command = 300;  // reset the preset: the master volume leaves 0
  Click(20, 300, kSecondaryClickModifier);
  const ParameterValue w = rig.Word(p, master - 1);
  EXPECT_NE(w, 0);
  EXPECT_EQ(rig.Get(p, master), ControlValueFromParameterValue(w));
  bool told = false;
  for (const auto& n : rig.host.TakeNotifications()) told = told || (n.kind == qvhost::Notification::kControlChanged && n.control == master);
  EXPECT_TRUE(told);
}

// ---- the hover value box ----

// Views of the window whose box lies beside them, left of them (near the right edge) and above
// them (near the bottom).
struct BoxRow {
  const char* parameter;
  int32_t tab;  // shown first; -1: any
};

TEST_F(Window, TheValueBoxShowsBesideTheHoveredControlAndFlipsAtTheEdges) {
  Open();
  CQuillarventDialogView* top = Process()->GetDialogView();
  ASSERT_NE(top, nullptr);
  const BoxRow rows[] = {
      {"Master Volume", -1},                       // beside the control
      {"Osc 1: Freq Env: Velocity Sens", 1},       // near the right edge: left of the control
      {"Mod 1: Vol Env: Slope", 4},                // near the bottom: above it
  };
  int flippedLeft = 0, flippedUp = 0;
  for (const BoxRow& r : rows) {
    if (r.tab >= 0) ShowTab(r.tab);
    CControlEditor* e = ViewOf(r.parameter);
    ASSERT_NE(e, nullptr) << r.parameter;
    CPluginControl* c = Process()->GetControl(e->GetControlIndex());
    char name[64], value[64];
    c->GetNameOfLength(name, sizeof name, 62);
    c->GetValueString(c->GetValue(), value, 63);
    // Our font: 7 pixels a bold character, 6 a plain one; each line 9 high.
    const int16_t width = int16_t(std::max(7 * std::strlen(name), 6 * std::strlen(value)) + 8);
    const Rect16 vr = e->GetRect();
    int16_t left = int16_t(vr.left + 1), topEdge = int16_t(vr.top + 16);
    if (left + width > 760 - 10) {
      left = int16_t(left - (width + 20));
      ++flippedLeft;
    }
    if (topEdge + 24 > 584 - 50) {
      topEdge = int16_t(topEdge - (24 + 50));
      ++flippedUp;
    }
    DxSetMouse(DxPoint{int16_t(vr.top + 2), int16_t(vr.left + 2)}, 0);
    rig.Idle(p);
    EXPECT_FALSE(top->IsValueBoxShown()) << r.parameter;
    const std::vector<uint32_t> before = Pixels();
    rig.Idle(p);
    ASSERT_TRUE(top->IsValueBoxShown()) << r.parameter;
    const Rect16 box = top->GetValueBoxRect();
    EXPECT_EQ(box.top, topEdge) << r.parameter;
    EXPECT_EQ(box.left, left) << r.parameter;
    EXPECT_EQ(box.right - box.left, width) << r.parameter;
    EXPECT_EQ(box.bottom - box.top, 24) << r.parameter;
    EXPECT_EQ(Pixel(box.left, box.top), 0xFEFEFEu) << r.parameter;
    EXPECT_EQ(Pixel(box.right - 1, box.bottom - 1), 0xFEFEFEu) << r.parameter;
    EXPECT_NE(Pixels(), before) << r.parameter;
    // Moving off the controls hides it, and the window's pixels return exactly.
    DxSetMouse(DxPoint{45, 655}, 0);
    rig.Idle(p);
    EXPECT_FALSE(top->IsValueBoxShown()) << r.parameter;
    EXPECT_EQ(Pixels(), before) << r.parameter;
  }
  EXPECT_GE(flippedLeft, 1);
  EXPECT_GE(flippedUp, 1);
}

TEST_F(Window, TheValueBoxGoesAt201TicksAfterTheLastChange) {
  Open();
  CQuillarventDialogView* top = Process()->GetDialogView();
  const Rect16 vr = ViewOf("Master Volume")->GetRect();
  DxSetMouse(DxPoint{int16_t(vr.top + 2), int16_t(vr.left + 2)}, 0);
  rig.Idle(p);
  const std::vector<uint32_t> before = Pixels();
  rig.Idle(p);  // shown at tick 1000
  ASSERT_TRUE(top->IsValueBoxShown());
  DxSetTicks(1150);
  rig.Set(p, Control("Master Volume"), 0);  // a change at 1150 starts the 200 ticks again
  rig.Idle(p);
  ASSERT_TRUE(top->IsValueBoxShown());
  const std::vector<uint32_t> withChange = Pixels();
  DxSetTicks(1350);
  rig.Idle(p);
  EXPECT_TRUE(top->IsValueBoxShown());
  DxSetTicks(1351);
  rig.Idle(p);
  EXPECT_FALSE(top->IsValueBoxShown());
  EXPECT_EQ(top->GetHoveredView(), nullptr);
  // The knob redrew at its new value under the box; what lies under the box is that drawing.
  EXPECT_NE(Pixels(), before);
  EXPECT_NE(Pixels(), withChange);
}

TEST_F(Window, AnotherControlHidesTheBoxAtOnce) {
  Open();
  CQuillarventDialogView* top = Process()->GetDialogView();
  const Rect16 a = ViewOf("Master Volume")->GetRect();
  CControlEditor* second = ViewOf("Master Tune");
  const Rect16 b = second->GetRect();
  DxSetMouse(DxPoint{int16_t(a.top + 2), int16_t(a.left + 2)}, 0);
  rig.Idle(p);
  const std::vector<uint32_t> before = Pixels();
  rig.Idle(p);
  ASSERT_TRUE(top->IsValueBoxShown());
  DxSetMouse(DxPoint{int16_t(b.top + 2), int16_t(b.left + 2)}, 0);
  rig.Idle(p);
  EXPECT_FALSE(top->IsValueBoxShown());
  EXPECT_EQ(Pixels(), before);
  EXPECT_EQ(top->GetHoveredView(), second);
}

TEST_F(Window, HoveringAControlAtItsLowestValueShowsTheBox) {
  Open();
  SetStep("Legato", 0);  // the value -2147483648
  CQuillarventDialogView* top = Process()->GetDialogView();
  const Rect16 r = ViewOf("Legato")->GetRect();
  DxSetMouse(DxPoint{int16_t(r.top + 2), int16_t(r.left + 2)}, 0);
  rig.Idle(p);
  rig.Idle(p);
  EXPECT_TRUE(top->IsValueBoxShown());
}

// The text a box shows, read back: the bold name line (baseline 9 below the box's top, 4 in
// from its left) in our font's glyphs, one cell of 7 a character.
bool ShowsName(const std::vector<uint32_t>& px, const Rect16& box, const char* text) {
  for (size_t k = 0; text[k]; ++k) {
    const char* rows = qvfont::GlyphRows(text[k]);
    const int w = qvfont::GlyphWidth(rows);
    const int left = box.left + 4 + 7 * int(k) + (qvfont::kMaxGlyphWidth - w) / 2;
    for (int row = 0; row < qvfont::kGlyphRows; ++row)
      for (int x = -1; x <= w + 1; ++x) {
        // Bold: each set pixel also one to the right.
        const bool set = (x >= 0 && x < w && qvfont::GlyphPixel(rows, x, row)) ||
                         (x >= 1 && x <= w && qvfont::GlyphPixel(rows, x - 1, row));
        const uint32_t have = px[size_t(box.top + 3 + row) * 760 + size_t(left + x)];
        if (set != (have == 0)) return false;
      }
  }
  return true;
}

// On every page, the first control of the page: hovered, the box names it, and it is a
// parameter the editor shows on the page of the same name.
TEST_F(Window, HoveringAControlOnEveryPageNamesAParameterOfThatPage) {
  Open();
  CQuillarventDialogView* top = Process()->GetDialogView();
  const ControlTableRow* rows = GetControlTable();
  for (int32_t tab = 0; tab < 9; ++tab) {
    ShowTab(tab);
    CControlEditor* first = nullptr;
    for (size_t i = 0; i < top->GetViewCount() && !first; ++i) {
      CControlEditor* e = top->GetView(i)->AsControlEditor();
      if (e && e->IsVisible() && e->GetPanelId() != 0 && e->GetControlIndex() >= 1 &&
          e->GetControlIndex() <= kStoreParamCount)
        first = e;
    }
    ASSERT_NE(first, nullptr) << tab;
    const Rect16 r = first->GetRect();
    DxSetMouse(DxPoint{int16_t(r.top + 1), int16_t(r.left + 1)}, 0);
    rig.Idle(p);
    rig.Idle(p);
    ASSERT_TRUE(top->IsValueBoxShown()) << tab;
    const int32_t parameter = first->GetControlIndex() - 1;
    EXPECT_TRUE(ShowsName(Pixels(), top->GetValueBoxRect(), GetParameterName(parameter)))
        << "tab " << tab << ": " << GetParameterName(parameter);
    bool onPage = false;
    for (int32_t k = 0; k < kControlTableRowCount; ++k) onPage |= rows[k].tag == parameter && rows[k].parent == tab;
    EXPECT_TRUE(onPage) << "tab " << tab << ": " << GetParameterName(parameter);
    DxSetMouse(DxPoint{45, 655}, 0);
    rig.Idle(p);
  }
}

// ---- the wheel ----

struct WheelRow {
  const char* parameter;
  int32_t from;
  uint32_t delta;
  int32_t to;
};

TEST_F(Window, TheWheelStepsTheHoveredControl) {
  Open();
  CQuillarventDialogView* top = Process()->GetDialogView();
  ASSERT_EQ(GetPublishedDialogView(), top);
  const WheelRow rows[] = {
      {"Polyphony", 0, 120, 1},      {"Polyphony", 1, 120, 0},         {"Polyphony", 0, 0x8000, 1},
      {"Polyphony", 1, 0xFF88, 0},   {"Polyphony", 0, 0x7FFF, 1},      {"Master Volume", 0, 120, 128},
      {"Master Volume", 16256, 120, 0}, {"Master Volume", 16255, 120, 16383},
      {"Master Volume", 16255, 0x8000, 16127}, {"Master Volume", 100, 0x8000, 16383},
  };
  for (const WheelRow& r : rows) {
    CControlEditor* e = ViewOf(r.parameter);
    const int32_t steps = e->GetControlSteps();
    rig.Set(p, e->GetControlIndex(), DiscreteValueFromStep(r.from, 0, steps - 1));
    const Rect16 vr = e->GetRect();
    DxSetMouse(DxPoint{int16_t(vr.top + 1), int16_t(vr.left + 1)}, 0);
    rig.Idle(p);
    ASSERT_EQ(top->GetHoveredView(), e) << r.parameter;
    CQuillarventDialogView::OnMouseWheel(r.delta, GetPublishedDialogView());
    EXPECT_EQ(e->GetControlStep(), r.to) << r.parameter << " " << r.from << " " << r.delta;
    DxSetMouse(DxPoint{45, 655}, 0);
    rig.Idle(p);
  }
  // Nothing hovered, or no view: nothing moves.
  CQuillarventDialogView::OnMouseWheel(120, nullptr);
  CQuillarventDialogView::OnMouseWheel(120, top);
}

TEST_F(Window, ThePublishedViewIsClearedOnlyByItsOwnDetach) {
  void* second = rig.SetUp(1);
  Open();
  CQuillarventDialogView* first = Process()->GetDialogView();
  rig.OpenWindow(second);
  CQuillarventDialogView* other = RtasRig::Process(second)->GetDialogView();
  ASSERT_EQ(GetPublishedDialogView(), other);
  rig.host.Call(kQvOpCloseWindow, p, nullptr);  // the first window's detach leaves the second's
  EXPECT_EQ(GetPublishedDialogView(), other);
  rig.host.Call(kQvOpCloseWindow, second, nullptr);
  EXPECT_EQ(GetPublishedDialogView(), nullptr);
  (void)first;
}

// ---- the tab strip ----

TEST_F(Window, TabsSwitchThePagesAndTheCurrentTabDoesNothing) {
  Open();
  CQuillarventTabView* tabs = Process()->GetTabView();
  ASSERT_EQ(tabs->GetTabCount(), 9);
  auto* panel = dynamic_cast<CMultiPanelView*>(View("MPV1"));
  ASSERT_NE(panel, nullptr);
  // The editor's tab strip: 126 x 18 from (25, 84) down.
  for (int i = 0; i < 9; ++i) {
    const Rect16 r = tabs->GetTabRect(i);
    EXPECT_EQ(r.top, 84 + 18 * i);
    EXPECT_EQ(r.left, 25);
    EXPECT_EQ(r.bottom - r.top, 18);
    EXPECT_EQ(r.right - r.left, 126);
  }
  // The selected picture of tab 0 is drawn over its normal one; the others show theirs.
  const auto face = [](int tab, bool selected) {
    return PicturePixel(int16_t(qvrtas::kTabFaces + 2 * tab + (selected ? 1 : 0)), 1, 9);
  };
  ASSERT_NE(face(0, true), face(0, false));
  EXPECT_EQ(Pixel(25 + 1, 84 + 9), face(0, true));
  EXPECT_EQ(Pixel(25 + 1, 84 + 18 + 9), face(1, false));
  Click(84 + 18 * 2 + 18, 30, 0);  // the bottom edge of tab 2 belongs to it
  EXPECT_EQ(tabs->GetCurrentTab(), 2);
  EXPECT_EQ(tabs->GetPreviousTab(), 0);
  EXPECT_EQ(panel->GetShownPage(), 2);
  EXPECT_TRUE(ViewsOf(Control("Osc 2: Volume"))[0]->IsVisible());
  EXPECT_FALSE(ViewsOf(Control("Osc 1: Volume"))[0]->IsVisible());
  EXPECT_FALSE(View("P100")->IsVisible());
  EXPECT_EQ(Pixel(25 + 1, 84 + 9), face(0, false));
  EXPECT_EQ(Pixel(25 + 1, 84 + 36 + 9), face(2, true));
  const std::vector<uint32_t> before = Pixels();
  Click(84 + 36 + 5, 30, 0);  // the current tab
  EXPECT_EQ(tabs->GetPreviousTab(), 0);
  EXPECT_EQ(panel->GetShownPage(), 2);
  EXPECT_EQ(Pixels(), before);
  Click(84 + 18 * 8 + 5, 150, 0);
  EXPECT_EQ(tabs->GetCurrentTab(), 8);
  EXPECT_EQ(tabs->GetPreviousTab(), 2);
  EXPECT_EQ(panel->GetShownPage(), 8);
  EXPECT_TRUE(View("P100")->IsVisible());
  EXPECT_TRUE(View("AL00")->IsVisible());
}

}  // namespace

namespace {

const char* const kTracedNames[] = {
    "CControlLabel::InitFromItemParse", "CControlPicture::InitFromItemParse", "CDropdownEditor::InitFromItemParse",
    "CPictDropdownEditor::InitFromItemParse", "CSliderNv::InitFromItemParse", "CQuillarventTabView::InitFromItemParse",
    "CUpDownButton::InitFromItemParse",
};

TEST_F(Window, OptionParsesAreTracedAtDebugWithoutTheirExits) {
  SetLogLevel(kLogDebug);
  Open();
  for (const char* name : kTracedNames) {
    EXPECT_GT(rig.CountLogLines(std::string("Entering \t") + name), 0) << name;
    EXPECT_EQ(rig.CountLogLines(std::string("Exiting \t") + name), 0) << name;
  }
}

TEST_F(Window, OptionParsesAreTracedWithTheirExitsAtMessage) {
  SetLogLevel(kLogMessage);
  Open();
  for (const char* name : kTracedNames) {
    const int entries = rig.CountLogLines(std::string("Entering \t") + name);
    EXPECT_GT(entries, 0) << name;
    EXPECT_EQ(rig.CountLogLines(std::string("Exiting \t") + name), entries) << name;
  }
  // Each parse leaves the depth as it found it: every entry is written at depth 0.
  for (const std::string& line : rig.LogLines()) EXPECT_NE(line.rfind("    Entering", 0), 0u) << line;
}

}  // namespace

namespace {

// Save dialogs answer a file of the test's choosing in the folder they open in.
struct ChosenFileUi final : CPresetFileUi {
  bool ChooseFile(bool save, const char*, const char*, const char* folder, char* path, size_t size) override {
    if (!save) return false;
    std::snprintf(path, size, "%s/%s", folder, name.c_str());
    saved = path;
    return true;
  }
  bool ChooseSections(uint8_t (&)[kPickedSectionListSize]) override { return false; }
  void ShowMessage(const char*, const char* text) override { messages.push_back(text); }
  std::string name = "mine.tfx";
  std::string saved;
  std::vector<std::string> messages;
};

struct FileDialogs : RecordingDialogs {
  CPresetFileUi& FileUi(void*) override { return ui; }
  ChosenFileUi ui;
};

TEST_F(Window, TabFilesLoadThroughTheControlsSoTheHostSeesThem) {
  FileDialogs dialogs;
  SetRtasDialogs(&dialogs);
  Open();
  const int32_t volume = Control("Osc 1: Volume");  // tab 5, section 0
  rig.Set(p, volume, INT32_MIN);
  ShowTab(1);             // "Osc 1": page 2 holds tab 5's sections
  dialogs.command = 501;  // save tab 5
  Click(55 + 100, 151 + 100, kSecondaryClickModifier);
  ASSERT_EQ(dialogs.menus.back().tab, 5);
  ASSERT_FALSE(dialogs.ui.saved.empty());
  EXPECT_TRUE(dialogs.ui.messages.empty());
  rig.Set(p, volume, INT32_MAX);
  ASSERT_EQ(rig.Word(p, volume - 1), 16256);
  rig.host.TakeNotifications();
  dialogs.command = 10000;
  dialogs.menuPath = "mine.tfx";
  Click(55 + 100, 151 + 100, kSecondaryClickModifier);
  EXPECT_EQ(rig.Word(p, volume - 1), 0);
  EXPECT_EQ(rig.Get(p, volume), INT32_MIN);
  bool told = false;
  for (const auto& n : rig.host.TakeNotifications())
    told = told || (n.kind == qvhost::Notification::kControlChanged && n.control == volume && n.value == INT32_MIN);
  EXPECT_TRUE(told);
  SetRtasDialogs(nullptr);
}

TEST_F(Window, LibraryPresetCommandsStageThePresetFile) {
  FileDialogs dialogs;
  SetRtasDialogs(&dialogs);
  Open();
  dialogs.command = 500;  // save the whole preset
  Click(20, 300, kSecondaryClickModifier);
  ASSERT_FALSE(dialogs.ui.saved.empty());
  ASSERT_FALSE(RtasRig::Engine(p)->GetPreset()->IsPresetPending());
  dialogs.command = 30000;
  dialogs.menuPath = dialogs.ui.saved;
  Click(20, 300, kSecondaryClickModifier);
  EXPECT_TRUE(RtasRig::Engine(p)->GetPreset()->IsPresetPending());
  // Without a path nothing is staged.
  RtasRig::Engine(p)->GetPreset()->ApplyStagedPreset();
  dialogs.menuPath.clear();
  Click(20, 300, kSecondaryClickModifier);
  EXPECT_FALSE(RtasRig::Engine(p)->GetPreset()->IsPresetPending());
  SetRtasDialogs(nullptr);
}

}  // namespace

namespace {

// ---- what the window reaches ----

bool MakesControl(const ControlTableRow& r) {
  return r.kind != kControlGroupArea && r.kind != kControlStepDisplay && r.kind != kControlInvisible;
}

// The parameters each page of the editor reaches (-1: outside the pages, shown on all).
std::map<int32_t, std::set<int32_t>> EditorReach() {
  std::map<int32_t, std::set<int32_t>> reach;
  const ControlTableRow* rows = GetControlTable();
  for (int32_t i = 0; i < kControlTableRowCount; ++i)
    if (MakesControl(rows[i]) && rows[i].tag < kStoreParamCount) reach[rows[i].parent >= 0 ? rows[i].parent : -1].insert(rows[i].tag);
  return reach;
}

size_t CountOf(const std::map<int32_t, std::set<int32_t>>& reach) {
  std::set<int32_t> all;
  for (const auto& page : reach) all.insert(page.second.begin(), page.second.end());
  return all.size();
}

// The window's views that set their control (the step lamps only show theirs).
std::vector<CControlEditor*> ControlViews(CDialogView* top) {
  std::vector<CControlEditor*> views;
  for (size_t i = 0; i < top->GetViewCount(); ++i) {
    CControlEditor* e = top->GetView(i)->AsControlEditor();
    if (e && !dynamic_cast<CControlLabel*>(e) && e->GetControlIndex() >= 1) views.push_back(e);
  }
  return views;
}

int32_t NextStepPopup(CTextPopupControlEditor*, int32_t steps, int32_t current) { return (current + 1) % steps; }

TEST_F(Window, EveryParameterTheEditorReachesIsReachedOnThePageOfTheSameName) {
  Open();
  CDialogView* top = Process()->GetDialogView();
  std::map<int32_t, std::set<int32_t>> window;
  for (CControlEditor* e : ControlViews(top))
    if (e->GetControlIndex() <= kStoreParamCount)
      window[e->GetPanelId() ? e->GetPage() : -1].insert(e->GetControlIndex() - 1);
  const auto editor = EditorReach();
  EXPECT_EQ(window, editor);
  std::printf("parameters reached: the VST editor %zu, the RTAS window %zu\n", CountOf(editor), CountOf(window));
  RecordProperty("EditorParameters", int(CountOf(editor)));
  RecordProperty("WindowParameters", int(CountOf(window)));
  EXPECT_EQ(CountOf(window), 877u);
  // The tabs in the editor's order, by the editor's names; tab i shows page i.
  int32_t size = 0;
  const uint8_t* bytes = DxGetResourceBytes(0x4C415954u, 1000, &size);
  ASSERT_NE(bytes, nullptr);
  const std::string layout(reinterpret_cast<const char*>(bytes), size_t(size));
  const size_t line = layout.find("TabView TAB1");
  ASSERT_NE(line, std::string::npos);
  std::string expected = "\"MPV1\"";
  for (int32_t i = 0; i < kPageCount; ++i) {
    const PictureRecipe* tab = FindPictureRecipe(kTabPictures[i]);
    expected += " \"" + std::string(tab->text) + "\" " + std::to_string(qvrtas::kTabFaces + 2 * i) + " " +
                std::to_string(qvrtas::kTabFaces + 2 * i + 1) + " 0";
  }
  EXPECT_NE(layout.find(expected, line), std::string::npos) << layout.substr(line, 400);
  for (int32_t i = 0; i < kPageCount; ++i) {
    ShowTab(i);
    EXPECT_EQ(dynamic_cast<CMultiPanelView*>(View("MPV1"))->GetShownPage(), i);
  }
}

// Each parameter the window shows changes through one of its views as a user works it: knobs
// and sliders dragged, switches, buttons and steppers clicked, menus chosen from.
TEST_F(Window, EveryParameterChangesThroughItsViews) {
  Open();
  SetValuePopupSeam(&NextStepPopup);
  CDialogView* top = Process()->GetDialogView();
  std::map<int32_t, std::vector<CControlEditor*>> byParameter;
  for (CControlEditor* e : ControlViews(top))
    if (e->GetControlIndex() <= kStoreParamCount) byParameter[e->GetControlIndex() - 1].push_back(e);
  ASSERT_EQ(byParameter.size(), 877u);
  int unchanged = 0;
  for (const auto& entry : byParameter) {
    const int32_t control = entry.first + 1;
    // Pattern steps outside the loop are disabled and take no clicks (the loops' own views are
    // clicked too): every step in the loop.
    const auto open = [&](const char* loop, int32_t step) {
      CPluginControl* c = Process()->GetControl(Control(loop));
      if (DiscreteStepFromValue(c->GetValue(), 0, c->GetNumSteps() - 1) != step) SetStep(loop, step);
    };
    open("Pattern 1: Loop Start", 0);
    open("Pattern 2: Loop Start", 0);
    open("Pattern 1: Loop End", 31);
    open("Pattern 2: Loop End", 31);
    bool changed = false;
    for (CControlEditor* e : entry.second) {
      if (changed) break;
      if (e->GetPanelId()) ShowTab(e->GetPage());
      const int32_t before = rig.Get(p, control);
      Rect16 at = e->GetRect();
      int16_t dv = 0, dh = 0;
      if (auto* s = dynamic_cast<CSliderNv*>(e)) {
        at = s->GetKnobRect();
        const bool high = CControlEditor::PositionOfValue(before, s->Travel()) > s->Travel() / 2;
        if (s->IsVertical()) dv = int16_t(high ? 10 : -10);
        else dh = int16_t(high ? -10 : 10);
      } else if (e->GetControlSteps() > 128) {
        dv = int16_t(CControlEditor::PositionOfValue(before, 128) > 64 ? 10 : -10);  // a dial
      }
      const int16_t v = int16_t((at.top + at.bottom) / 2), h = int16_t((at.left + at.right) / 2);
      const DxMouseSample drag[] = {{1000, {int16_t(v + dv), int16_t(h + dh)}, 1}};
      DxSetMouseScript(drag, 1);
      Click(v, h, 0);
      DxSetMouseScript(nullptr, 0);
      changed = rig.Get(p, control) != before;
    }
    if (!changed) {
      ++unchanged;
      ADD_FAILURE() << "no view changed " << GetParameterName(entry.first);
    }
  }
  EXPECT_EQ(unchanged, 0);
  SetValuePopupSeam(nullptr);
}

}  // namespace
