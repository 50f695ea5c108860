// The editor's frame on a scripted clock and mouse: redraws at most every 40 ms, the tooltip's
// timing and placement, right clicks, the wheel.
#include "EditorTestRig.h"

#include <cstdio>

#include "vst/win/EditorControls.h"

using namespace qvtest;
using vstgui::CControl;
using vstgui::CRect;

namespace {

using qvtest::kOscVolume;
constexpr int32_t kWave1Phase = 156;  // "Osc 1: Wave 1: Phase", beside "Wave 2: Phase"
constexpr int32_t kWave2Phase = 157;

std::string DisplayOf(qvhost::CVstHost& host, int32_t tag) { return host.GetString(vst2::effGetParamDisplay, tag); }

TEST_F(EditorTest, IdleEveryTenMillisecondsRedrawsAtMostTwentyFiveTimesASecond) {
  OpenEditor();
  ShowPage(1);
  Idle(100);
  const int32_t before = frame_->GetUpdateCount();
  CControl* knob = ControlOf(kOscVolume);
  for (int32_t i = 1; i <= 100; ++i) {
    host_->SetParameter(kOscVolume, float(i) / 100.0f);
    Idle(10);
  }
  const int32_t updates = frame_->GetUpdateCount() - before;
  EXPECT_LE(updates, 25);
  EXPECT_GE(updates, 24);
  // The last value is drawn once the 40 ms have passed.
  Idle(10);
  Idle(40);
  EXPECT_EQ(knob->getValue(), 1.0f);
  EXPECT_FALSE(knob->isDirty());
  EXPECT_FALSE(frame_->isDirty());
}

TEST_F(EditorTest, TooltipShowsNameAndValueOfTheControlTheMouseRestsOn) {
  OpenEditor();
  ShowPage(1);
  CControl* knob = ControlOf(kOscVolume);
  const POINT c = CentreOf(knob);
  MoveTo(c.x, c.y);
  Idle();  // the mouse arrived: hovering begins
  EXPECT_EQ(frame_->GetHoveredControl(), knob);
  EXPECT_FALSE(frame_->IsTooltipVisible());
  Idle();  // it rests: the tooltip shows
  ASSERT_TRUE(frame_->IsTooltipVisible());
  qv::CTooltipText* tip = frame_->GetTooltip();
  EXPECT_STREQ(tip->GetNameText(), "Osc 1: Volume");
  EXPECT_EQ(tip->GetValueText(), DisplayOf(*host_, kOscVolume));
  const CRect r = knob->getFrameRect();
  const CRect& t = tip->getViewSize();
  EXPECT_EQ(t.left, r.right + 1);
  EXPECT_EQ(t.top, r.bottom + 16);
  EXPECT_EQ(t.height(), 30);
  EXPECT_GT(t.width(), 8);
  EXPECT_EQ(tip->getParentView(), frame_);
  // Host automation while the mouse rests: the value line follows.
  host_->SetParameter(kOscVolume, 0.3f);
  Idle();
  EXPECT_EQ(tip->GetValueText(), DisplayOf(*host_, kOscVolume));
  EXPECT_TRUE(frame_->IsTooltipVisible());
}

// The tooltip goes 2000 ms after the value last changed: not at 2000, at 2001.
TEST_F(EditorTest, TooltipGoesTwoSecondsAfterTheLastChange) {
  OpenEditor();
  ShowPage(1);
  const POINT c = CentreOf(ControlOf(kOscVolume));
  MoveTo(c.x, c.y);
  Idle();
  Idle();  // shown: the last change is now
  ASSERT_TRUE(frame_->IsTooltipVisible());
  Idle(1000);
  host_->SetParameter(kOscVolume, 0.6f);
  Idle(10);  // the value changed: the clock starts again here
  const uint32_t changed = Clock();
  Idle(1990);
  ASSERT_EQ(Clock() - changed, 1990u);
  EXPECT_TRUE(frame_->IsTooltipVisible());
  Idle(10);
  EXPECT_TRUE(frame_->IsTooltipVisible());  // exactly 2000 ms
  Idle(1);
  EXPECT_FALSE(frame_->IsTooltipVisible());
  EXPECT_EQ(frame_->GetHoveredControl(), nullptr);
  // Resting on: nothing comes back. Moving off and on again brings it back.
  Idle();
  EXPECT_FALSE(frame_->IsTooltipVisible());
  MoveTo(c.x + 1, c.y);
  Idle();
  Idle();
  EXPECT_TRUE(frame_->IsTooltipVisible());
}

TEST_F(EditorTest, MovingToANeighbourHidesTheTooltipUntilTheMouseMovesAgain) {
  OpenEditor();
  ShowPage(1);
  const POINT a = CentreOf(ControlOf(kWave1Phase));
  const POINT b = CentreOf(ControlOf(kWave2Phase));
  MoveTo(a.x, a.y);
  Idle();
  Idle();
  ASSERT_TRUE(frame_->IsTooltipVisible());
  MoveTo(b.x, b.y);
  Idle();
  EXPECT_FALSE(frame_->IsTooltipVisible());
  EXPECT_EQ(frame_->GetHoveredControl(), nullptr);
  Idle();
  EXPECT_FALSE(frame_->IsTooltipVisible());  // resting on the neighbour starts nothing
  MoveTo(b.x, b.y + 1);
  Idle();
  Idle();
  EXPECT_TRUE(frame_->IsTooltipVisible());
  EXPECT_STREQ(frame_->GetTooltip()->GetNameText(), "Osc 1: Wave 2: Phase");
  // Off every control: the tooltip goes at once.
  MoveTo(2, 2);
  Idle();
  EXPECT_FALSE(frame_->IsTooltipVisible());
}

// Near the right edge the tooltip moves left by its width and 20 more; near the bottom, up 80.
TEST_F(EditorTest, TooltipFlipsAtTheRightAndBottomEdges) {
  OpenEditor();
  struct Case {
    int32_t tag;
    int32_t page;
    bool left, up;
  } cases[] = {
      {kOscVolume, 1, false, false},
      {1047, -1, true, false},  // the web page area at the top right
      {4, -1, false, true},     // "Portamento Time" at the bottom left
      {1008, 8, true, true},    // "Vocoder: Band 15" in the lower right corner
  };
  for (const Case& c : cases) {
    if (c.page >= 0) ShowPage(c.page);
    CControl* control = ControlOf(c.tag);
    const POINT p = CentreOf(control);
    MoveTo(2, 2);
    Idle();
    MoveTo(p.x, p.y);
    Idle();
    Idle();
    ASSERT_TRUE(frame_->IsTooltipVisible()) << c.tag;
    const CRect r = control->getFrameRect();
    const CRect& t = frame_->GetTooltip()->getViewSize();
    if (c.left) EXPECT_EQ(t.right, r.right + 1 - 20) << c.tag;
    else EXPECT_EQ(t.left, r.right + 1) << c.tag;
    EXPECT_EQ(t.top, r.bottom + 16 - (c.up ? 80 : 0)) << c.tag;
    EXPECT_EQ(t.height(), 30);
  }
}

TEST_F(EditorTest, TabsAndLabelsGetNoTooltip) {
  OpenEditor();
  const CRect tab = editor_->GetTabView()->getTabRect(3);
  const vstgui::CRect label = editor_->GetEasyLabel(0)->getFrameRect();
  for (POINT p : {POINT{25 + tab.left + 4, 55 + tab.top + 4}, POINT{label.left + 2, label.top + 2}}) {
    MoveTo(p.x, p.y);
    Idle();
    Idle();
    EXPECT_FALSE(frame_->IsTooltipVisible());
    EXPECT_EQ(frame_->GetHoveredControl(), nullptr);
  }
}

TEST_F(EditorTest, RightButtonAloneOpensTheContextMenuShiftRightGoesToTheKit) {
  OpenEditor();
  CControl* unison = ControlOf(8);
  const POINT p = CentreOf(unison);
  const float before = unison->getValue();
  Press(p.x, p.y, 0, WM_RBUTTONDOWN, MK_RBUTTON, vstgui::kRButton);
  EXPECT_EQ(editor_->GetContextMenuRequests(), 1);
  EXPECT_TRUE(editor_->GetLastContextMenuPoint() == vstgui::CPoint(p.x, p.y));
  Press(p.x, p.y, 0, WM_RBUTTONDOWN, MK_RBUTTON | MK_SHIFT, vstgui::kRButton | vstgui::kShift);
  EXPECT_EQ(editor_->GetContextMenuRequests(), 1);
  EXPECT_EQ(unison->getValue(), before);  // the kit's button takes only the left one
  Press(p.x, p.y, 0, WM_MBUTTONDOWN, MK_MBUTTON, vstgui::kMButton);
  EXPECT_EQ(editor_->GetContextMenuRequests(), 1);
  Press(p.x, p.y);
  EXPECT_NE(unison->getValue(), before);
}

TEST_F(EditorTest, WheelStepsTheControlUnderTheMouse) {
  OpenEditor();
  ShowPage(1);
  CControl* knob = ControlOf(kOscVolume);
  host_->SetParameter(kOscVolume, 0.5f);
  const POINT c = CentreOf(knob);
  POINT screen = c;
  ClientToScreen(editor_->GetWindow(), &screen);
  MoveTo(c.x, c.y);
  PostMessageA(editor_->GetWindow(), WM_MOUSEWHEEL, MAKEWPARAM(0, 2 * WHEEL_DELTA), MAKELPARAM(screen.x, screen.y));
  Pump();
  EXPECT_FLOAT_EQ(knob->getValue(), 0.5f + 2.0f / 127.0f);
  EXPECT_EQ(Word(kOscVolume), int32_t(std::nearbyint((0.5f + 2.0f / 127.0f) * 16256.0f)));
  const std::vector<qvhost::CVstHost::EditCall> expected = {{43, kOscVolume}, {44, kOscVolume}};
  EXPECT_EQ(host_->edits, expected);
  // Group buttons step a whole item, kept in range.
  const POINT g = CentreOf(ControlOf(5, 0));
  screen = g;
  ClientToScreen(editor_->GetWindow(), &screen);
  for (int i = 0; i < 3; ++i) {
    PostMessageA(editor_->GetWindow(), WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), MAKELPARAM(screen.x, screen.y));
    Pump();
  }
  EXPECT_EQ(Word(5), 1 << 7);
}

}  // namespace
