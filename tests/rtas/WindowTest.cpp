// The RTAS window as the module opens it from its resource file: the views the process finds,
// the step views, clicks, the hover value box, the wheel and the tab strip.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "RtasTestRig.h"
#include "digiext/DigiExtApi.h"
#include "pll/PlugInControls.h"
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
  int32_t TrackContextMenu(void*, int32_t x, int32_t y, int32_t tab, int32_t section, char* path,
                           int32_t pathSize) override {
    menus.push_back({x, y, tab, section});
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
