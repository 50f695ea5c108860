// The RTAS window as the module opens it from its resource file: the views the process finds,
// the step views, clicks, the hover value box, the wheel and the tab strip.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "RtasTestRig.h"
#include "digiext/DigiExtApi.h"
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

int32_t Control(const char* parameter) { return IndexOfParameter(parameter) + 1; }

// What the window asked of the dialogs, menus and browser; the menu answers `command`.
struct RecordingDialogs : CRtasDialogs {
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

class Window : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(DxOpenResourceFile(QV_RTAS_RESOURCE_FILE), kDxNoError);
    DxSetMouseScript(nullptr, 0);
    DxSetMouse(DxPoint{599, 759}, 0);
    DxSetTicks(1000);
    SetWindowLayoutId(1000);
    p = rig.SetUp();
    ASSERT_NE(p, nullptr);
  }
  void TearDown() override { SetWindowLayoutId(1000); }

  CQuillarventProcess* Process() { return RtasRig::Process(p); }
  CPlugInView* View(const char* id) { return Process()->FindViewById(ViewIdFromText(id)); }
  void Open() { rig.OpenWindow(p); }
  int32_t Click(int16_t v, int16_t h, uint16_t modifiers) {
    DxSetMouse(DxPoint{v, h}, 0);
    QvEventArgs a{};
    a.event.what = kMouseDownEvent;
    a.event.whereV = v;
    a.event.whereH = h;
    a.event.modifiers = modifiers;
    EXPECT_EQ(rig.host.Call(kQvOpMouseDown, p, &a), kQvOk);
    return a.handled;
  }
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

  RtasRig rig;
  void* p = nullptr;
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
  EXPECT_NE(Process()->GetEasyLabel(3), nullptr);
  EXPECT_EQ(Process()->GetEasyLabel(4), nullptr);
  EXPECT_EQ(Process()->GetTabView(), nullptr);
  EXPECT_EQ(View("AL08"), nullptr);
  EXPECT_EQ(View("P200"), nullptr);
  // Updates skip what is missing.
  SetStep("Pattern 2: Loop End", 20);
  SetStep("Arpeggiator: Number Of Steps", 12);
  EXPECT_TRUE(View("AL07")->IsHighlighted());
  // Without a tab view every click is on page 0: (100, 20) in window coordinates is the About
  // area there, even where the full window has its tab strip.
  ScopedDialogs dialogs;
  Click(20, 100, 0);
  EXPECT_EQ(dialogs.d.abouts, 1);
  Click(100, 30, kSecondaryClickModifier);  // page 0 has no section there
  EXPECT_TRUE(dialogs.d.menus.empty());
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
  // Inside the tab view: page = tab + 1 and the point relative to the strip (top 60, left 0).
  // With tab 1 current, page 2's row {12, 9, 387, 282} is tab 5's section 1.
  Click(60 + 24 + 5, 5, 0);  // the second tab
  ASSERT_EQ(Process()->GetTabView()->GetCurrentTab(), 1);
  Click(60 + 100, 100, kSecondaryClickModifier);
  ASSERT_EQ(dialogs.d.menus.size(), 2u);
  EXPECT_EQ(dialogs.d.menus[1].tab, 5);
  EXPECT_EQ(dialogs.d.menus[1].section, 1);
  // Tab 0 is page 1, which has no sections.
  Click(60 + 5, 5, 0);
  Click(60 + 100, 100, kSecondaryClickModifier);
  EXPECT_EQ(dialogs.d.menus.size(), 2u);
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

struct BoxRow {
  const char* view;
  int16_t top, left;  // the box's expected top left
};

TEST_F(Window, TheValueBoxShowsBesideTheHoveredControlAndFlipsAtTheEdges) {
  Open();
  CQuillarventDialogView* top = Process()->GetDialogView();
  ASSERT_NE(top, nullptr);
  const BoxRow rows[] = {
      {"MVOL", 100 + 16, 300 + 1},  // beside the control
      {"MVLR", 0, 0},               // near the right edge: left of the control (filled in below)
      {"MVLB", 290 + 16, 80 + 1},
      {"MVLD", 0, 0},               // near the bottom: above it
  };
  for (const BoxRow& r : rows) {
    CPlugInView* v = View(r.view);
    ASSERT_NE(v, nullptr) << r.view;
    auto* e = v->AsControlEditor();
    CPluginControl* c = Process()->GetControl(e->GetControlIndex());
    char name[64], value[64];
    c->GetNameOfLength(name, sizeof name, 62);
    c->GetValueString(c->GetValue(), value, 63);
    // Our font: 7 pixels a bold character, 6 a plain one; each line 9 high.
    const int16_t width = int16_t(std::max(7 * std::strlen(name), 6 * std::strlen(value)) + 8);
    const Rect16 vr = v->GetRect();
    int16_t left = int16_t(vr.left + 1), topEdge = int16_t(vr.top + 16);
    if (left + width > 760 - 10) left = int16_t(left - (width + 20));
    if (topEdge + 24 > 600 - 50) topEdge = int16_t(topEdge - (24 + 50));
    if (r.top) {
      EXPECT_EQ(topEdge, r.top);
      EXPECT_EQ(left, r.left);
    }
    DxSetMouse(DxPoint{int16_t(vr.top + 2), int16_t(vr.left + 2)}, 0);
    rig.Idle(p);
    EXPECT_FALSE(top->IsValueBoxShown()) << r.view;
    const std::vector<uint32_t> before = Pixels();
    rig.Idle(p);
    ASSERT_TRUE(top->IsValueBoxShown()) << r.view;
    const Rect16 box = top->GetValueBoxRect();
    EXPECT_EQ(box.top, topEdge) << r.view;
    EXPECT_EQ(box.left, left) << r.view;
    EXPECT_EQ(box.right - box.left, width) << r.view;
    EXPECT_EQ(box.bottom - box.top, 24) << r.view;
    EXPECT_EQ(Pixel(box.left, box.top), 0xFEFEFEu) << r.view;
    EXPECT_EQ(Pixel(box.right - 1, box.bottom - 1), 0xFEFEFEu) << r.view;
    EXPECT_NE(Pixels(), before) << r.view;
    // Moving off the controls hides it, and the window's pixels return exactly.
    DxSetMouse(DxPoint{45, 655}, 0);
    rig.Idle(p);
    EXPECT_FALSE(top->IsValueBoxShown()) << r.view;
    EXPECT_EQ(Pixels(), before) << r.view;
  }
}

TEST_F(Window, TheValueBoxGoesAt201TicksAfterTheLastChange) {
  Open();
  CQuillarventDialogView* top = Process()->GetDialogView();
  const Rect16 vr = View("MVOL")->GetRect();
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
  // The slider redrew at its new value under the box; what lies under the box is that drawing.
  EXPECT_NE(Pixels(), before);
  EXPECT_NE(Pixels(), withChange);
}

TEST_F(Window, AnotherControlHidesTheBoxAtOnce) {
  Open();
  CQuillarventDialogView* top = Process()->GetDialogView();
  const Rect16 a = View("MVOL")->GetRect();
  const Rect16 b = View("UVUP")->GetRect();
  DxSetMouse(DxPoint{int16_t(a.top + 2), int16_t(a.left + 2)}, 0);
  rig.Idle(p);
  const std::vector<uint32_t> before = Pixels();
  rig.Idle(p);
  ASSERT_TRUE(top->IsValueBoxShown());
  DxSetMouse(DxPoint{int16_t(b.top + 2), int16_t(b.left + 2)}, 0);
  rig.Idle(p);
  EXPECT_FALSE(top->IsValueBoxShown());
  EXPECT_EQ(Pixels(), before);
  EXPECT_EQ(top->GetHoveredView(), View("UVUP"));
}

TEST_F(Window, HoveringAControlAtItsLowestValueShowsTheBox) {
  Open();
  SetStep("Unison Voices", 0);  // the value -2147483648
  CQuillarventDialogView* top = Process()->GetDialogView();
  const Rect16 r = View("UVUP")->GetRect();
  DxSetMouse(DxPoint{int16_t(r.top + 2), int16_t(r.left + 2)}, 0);
  rig.Idle(p);
  rig.Idle(p);
  EXPECT_TRUE(top->IsValueBoxShown());
}

// ---- the wheel ----

struct WheelRow {
  const char* view;
  int32_t from;
  uint32_t delta;
  int32_t to;
};

TEST_F(Window, TheWheelStepsTheHoveredControl) {
  Open();
  CQuillarventDialogView* top = Process()->GetDialogView();
  ASSERT_EQ(GetPublishedDialogView(), top);
  const WheelRow rows[] = {
      {"UVUP", 2, 120, 3},      {"UVUP", 6, 120, 0},        {"UVUP", 0, 0x8000, 6}, {"UVUP", 3, 0xFF88, 2},
      {"UVUP", 3, 0x7FFF, 4},   {"MVOL", 0, 120, 128},      {"MVOL", 16256, 120, 0}, {"MVOL", 16255, 120, 16383},
      {"MVOL", 16255, 0x8000, 16127}, {"MVOL", 100, 0x8000, 16383},
  };
  for (const WheelRow& r : rows) {
    auto* e = View(r.view)->AsControlEditor();
    const int32_t steps = e->GetControlSteps();
    rig.Set(p, e->GetControlIndex(), DiscreteValueFromStep(r.from, 0, steps - 1));
    const Rect16 vr = e->GetRect();
    DxSetMouse(DxPoint{int16_t(vr.top + 1), int16_t(vr.left + 1)}, 0);
    rig.Idle(p);
    ASSERT_EQ(top->GetHoveredView(), e) << r.view;
    CQuillarventDialogView::OnMouseWheel(r.delta, GetPublishedDialogView());
    EXPECT_EQ(e->GetControlStep(), r.to) << r.view << " " << r.from << " " << r.delta;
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
  for (int i = 0; i < 9; ++i) {
    const Rect16 r = tabs->GetTabRect(i);
    EXPECT_EQ(r.top, 60 + 24 * i);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.bottom - r.top, 24);
    EXPECT_EQ(r.right - r.left, 60);
  }
  // The selected picture of tab 0 is drawn over its normal one.
  EXPECT_EQ(Pixel(30, 60 + 12), 0xC09030u);
  EXPECT_EQ(Pixel(30, 60 + 24 + 12), 0x404850u);
  Click(60 + 24 * 2 + 24, 30, 0);  // the bottom edge of tab 2 belongs to it
  EXPECT_EQ(tabs->GetCurrentTab(), 2);
  EXPECT_EQ(tabs->GetPreviousTab(), 0);
  EXPECT_EQ(panel->GetShownPage(), 2);
  EXPECT_TRUE(View("P100")->IsVisible());
  EXPECT_FALSE(View("AL00")->IsVisible());
  EXPECT_EQ(Pixel(30, 60 + 12), 0x404850u);
  EXPECT_EQ(Pixel(30, 60 + 48 + 12), 0xC09030u);
  const std::vector<uint32_t> before = Pixels();
  Click(60 + 48 + 5, 5, 0);  // the current tab
  EXPECT_EQ(tabs->GetPreviousTab(), 0);
  EXPECT_EQ(panel->GetShownPage(), 2);
  EXPECT_EQ(Pixels(), before);
  Click(60 + 24 * 8 + 5, 59, 0);
  EXPECT_EQ(tabs->GetCurrentTab(), 8);
  EXPECT_EQ(tabs->GetPreviousTab(), 2);
  EXPECT_EQ(panel->GetShownPage(), 8);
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
  Click(60 + 24 + 5, 5, 0);  // tab 1: page 2 holds tab 5's sections
  dialogs.command = 501;     // save tab 5
  Click(60 + 100, 100, kSecondaryClickModifier);
  ASSERT_EQ(dialogs.menus.back().tab, 5);
  ASSERT_FALSE(dialogs.ui.saved.empty());
  EXPECT_TRUE(dialogs.ui.messages.empty());
  rig.Set(p, volume, INT32_MAX);
  ASSERT_EQ(rig.Word(p, volume - 1), 16256);
  rig.host.TakeNotifications();
  dialogs.command = 10000;
  dialogs.menuPath = "mine.tfx";
  Click(60 + 100, 100, kSecondaryClickModifier);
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
