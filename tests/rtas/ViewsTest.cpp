// The window's view classes on a small fixture: a process of our own with controls of chosen
// step counts, a resource file of the test's own pictures, and a port the test reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "RtasTestRig.h"
#include "digiext/DigiExtApi.h"
#include "digiext/ResourceFileWriter.h"
#include "params/LogFile.h"
#include "pll/PlugInControls.h"
#include "pll/PlugInProcess.h"
#include "rtas/QuillarventViews.h"
#include "rtas/ValuePopup.h"
#include "support/TestSupport.h"
#ifdef _WIN32
#include <windows.h>

#include "params/win/MenuHelpers.h"
#endif

using namespace qv;

namespace {

// Build's "window 400 300" line repeats these numbers as text, so change both together. The port
// has this size too, and Pixel can read only inside it.
constexpr int16_t kWidth = 400, kHeight = 300;

// The remainder and the quotient by 251 go into separate bytes, so two different picture ids get
// different colours. Id 8000 is 31 x 251 + 219 and gives 0xDB2621. The low byte 0x21 keeps a
// picture's colour apart from the frame's 0x101010 and from the black, white and greys that the
// tests look for.
uint32_t Colour(int id) { return 0x010000u * uint32_t(id % 251) + 0x000100u * uint32_t(id / 251 + 7) + 0x21u; }

// Controls 1..5: 16 steps, 128 steps, 16384 steps, 100 steps, 40 steps.
class FixtureProcess : public CEffectProcess {
 public:
  // Each maximum is one less than the step count, as the steps start at 0. Control i + 1 is made
  // in pass i, so the order of the table fixes the control numbers that the layouts and tests use.
  FixtureProcess() {
    const int32_t maxima[] = {15, 127, 16383, 99, 39};
    for (int32_t i = 0; i < 5; ++i) {
      char name[24];
      std::snprintf(name, sizeof name, "Control %d", int(i + 1));
      AddControl(new CPluginControl_Discrete(0x63300000u + uint32_t(i), name, 0, maxima[i], 0, true));
    }
  }
  // Turns a step into the control's full 32-bit value: step 0 becomes INT32_MIN and the last step
  // INT32_MAX. The views don't redraw from here; a test calls Idle afterwards to see the new
  // picture.
  void SetStep(int32_t index, int32_t step) {
    SetControlValue(index, DiscreteValueFromStep(step, 0, GetControl(index)->GetNumSteps() - 1));
  }
  // The inverse of SetStep, so that a test compares small step numbers and not raw 32-bit values.
  int32_t Step(int32_t index) const {
    return DiscreteStepFromValue(GetControl(index)->GetValue(), 0, GetControl(index)->GetNumSteps() - 1);
  }
};

// The pictures: id -> a framed picture in the id's own colour (so a test sees which was drawn).
struct PictureSize {
  // Width comes before height here, while rectangles and points in this file put the vertical
  // value first.
  int16_t id, width, height;
};

// A test calls Build first, then changes controls through process, lets the views follow with
// Idle, and reads the result with Pixel or from the control. Mouse input goes through Press.
class Views : public ::testing::Test {
 protected:
  // A layout line gives the class, the view's id, then top, left, bottom, right, the control's
  // number, two more fields and the class's own options. "SliderNv VERT 10 10 110 30 3 - 0" is 20
  // wide and 100 high and stands for control 3.
  void Build(const std::string& layout, std::vector<PictureSize> pictures = {}) {
    // 5000 and 5001 are the knobs that sliders take by default, and 5002 is as long as a 40 pixel
    // view. 5010, 6000 and 7000 each start a run of three, for the normal, highlighted and
    // disabled states. 7000 also gives a tab its height of 20.
    const PictureSize standard[] = {{5000, 12, 20}, {5001, 20, 12}, {5002, 40, 16}, {5010, 20, 12}, {5011, 20, 12},
                                    {5012, 20, 12}, {6000, 16, 12}, {6001, 16, 12}, {6002, 16, 12}, {7000, 30, 20},
                                    {7001, 30, 20}, {7002, 30, 20}};
    std::vector<qvrsr::Entry> entries;
    for (const PictureSize& s : standard) pictures.push_back(s);
    // A hundred pictures cover the 100 steps of control 4, one picture a step.
    for (int s = 0; s < 100; ++s) pictures.push_back(PictureSize{int16_t(8000 + s), 20, 10});
    for (const PictureSize& s : pictures)
      entries.push_back(qvrsr::FramedPicture(s.id, s.width, s.height, Colour(s.id), 0x101010u));
    const std::string path = qvtest::MakeTempDir("views") + "/views.rsr";
    // The file has to be written and open before the views are built, because a view whose picture
    // can't be found is left out of the window.
    ASSERT_TRUE(qvrsr::WriteFile(path, entries));
    ASSERT_EQ(DxOpenResourceFile(path.c_str()), kDxNoError);
    // The creators must be known before BuildWindowViews reads the layout. A test that uses
    // another class, such as PictButton, registers it before it calls Build.
    for (const char* name : {"TabView", "SliderNv", "UpDownButton", "ControlLabel", "ControlPicture", "TextCustomPopup",
                             "PictDropdown", "Label"})
      RegisterViewClass(name, QuillarventViewCreator(name));
    // The plain dialog view is enough for most tests; the wheel and the hovered view need the
    // derived class.
    if (quillarventTop) top.reset(new CQuillarventDialogView(&process));
    else top.reset(new CDialogView(&process));
    BuildWindowViews(top.get(), "window 400 300\n" + layout);
    port = DxNewPort(this, kWidth, kHeight);
    top->SetRect(Rect16{0, 0, kHeight, kWidth});
    top->AttachToPort(port);
    // Complete runs once the whole layout is built and the port attached, and before the first
    // drawing.
    for (size_t i = 0; i < top->GetViewCount(); ++i) top->GetView(i)->Complete();
    // Draws the whole window now, so a test can read pixels straight after Build without calling
    // Idle.
    top->Invalidate();
    top->RedrawInvalid();
  }
  // Some tests call this themselves and GoogleTest then calls it again, so it must cope with a
  // window that is already gone. The views are detached and destroyed before their port is
  // disposed of.
  void TearDown() override {
    if (top) top->DetachFromPort();
    top.reset();
    DxDisposePort(port);
    DxSetMouseScript(nullptr, 0);
  }
  // Gives null when no view has this id or when it is of another class. Tests rely on that to see
  // that a layout line was refused.
  template <class T>
  T* Find(const char* id) {
    return dynamic_cast<T*>(top->FindById(ViewIdFromText(id)));
  }
  // Takes the column first and then the row, the other way round from DxPoint: Pixel(15, 45) is
  // column 15 of row 45. Nothing is range-checked, so the caller stays inside the port.
  uint32_t Pixel(int h, int v) {
    int32_t w = 0, hh = 0;
    const uint32_t* px = DxGetPixels(port, &w, &hh);
    return px[size_t(v) * size_t(w) + size_t(h)];
  }
  // Views take up a changed control value or enabled state here, so tests call it between the
  // change and the reading of a pixel.
  void Idle() { top->IdleViews(); }
  // Presses at where, then follows the samples (ticks, v, h, button).
  void Press(CPlugInView* v, DxPoint where, uint16_t modifiers, const std::vector<DxMouseSample>& samples) {
    // The drag is followed inside MouseDown, so the script has to be in place before the call.
    DxSetMouseScript(samples.data(), int32_t(samples.size()));
    // The event goes straight to the given view and not through the window, so no search by
    // position takes place and the view judges the point by itself.
    EventRecord e{kMouseDownEvent, 0, 0, Point16{where.v, where.h}, modifiers};
    v->MouseDown(e, true);
  }

  // Declared before top, and so destroyed after it: the window and its views hold a pointer to
  // this process.
  FixtureProcess process;
  // Has an effect only when set before Build, which picks the window's class by it.
  bool quillarventTop = false;
  std::unique_ptr<CDialogView> top;
  DxPort* port = nullptr;
};

// ---- the wheel at the step-size edge ----

TEST_F(Views, TheWheelMovesOneStepUpTo128StepsAnd128Beyond) {
  quillarventTop = true;
  Build("ControlPicture C128 10 10 20 30 2 - 0 8000\nControlPicture C100 40 10 50 30 4 - 0 8000\n"
        "ControlPicture C16K 70 10 80 30 3 - 0 8000\n");
  auto* view = dynamic_cast<CQuillarventDialogView*>(top.get());
  // The v of a row picks the view: 12 lies in C128, 42 in C100 and 72 in C16K. Control 3 has 16384
  // steps and moves by 16384 / 128 = 128, so 16000 goes to 16128, and 16256 + 128 reaches 16384
  // and wraps to 0.
  const struct {
    int16_t v;
    int32_t control, from, to;
  } rows[] = {{12, 2, 126, 127}, {12, 2, 127, 0}, {42, 4, 98, 99}, {72, 3, 16000, 16128}, {72, 3, 16256, 0}};
  for (const auto& r : rows) {
    process.SetStep(r.control, r.from);
    // The wheel acts on the view under the mouse, so the mouse is moved and the hover tracked
    // before the wheel turns.
    DxSetMouse(DxPoint{r.v, 12}, 0);
    view->TrackHoverValueBox();
    ASSERT_NE(view->GetHoveredView(), nullptr) << r.control;
    // 120 is one notch of the wheel in Windows' units, here upward.
    view->StepControlByWheel(120);
    EXPECT_EQ(process.Step(r.control), r.to) << r.control << " " << r.from;
    // Leaves the view again, so that the next row starts with nothing hovered.
    DxSetMouse(DxPoint{200, 200}, 0);
    view->TrackHoverValueBox();
  }
}

// box is the wanted rectangle in the window. inBuffer is the part saved, moved to the origin, and
// inWindow the same part at its place in the window; both have the same size.
struct ClipRow {
  Rect16 box;
  DxRect inBuffer, inWindow;
};

TEST(ValueBox, SavesAndRestoresAtMost512By96Pixels) {
  // The second row is exactly 96 by 512 and stays whole; the third is one pixel larger each way
  // and is cut. The fourth starts at -40, -700 and keeps that corner, so it ends at -40 + 96 = 56
  // and -700 + 512 = -188. The last has its bottom above its top and becomes empty.
  const ClipRow rows[] = {
      {{10, 20, 34, 120}, {0, 0, 24, 100}, {10, 20, 34, 120}},
      {{10, 20, 106, 532}, {0, 0, 96, 512}, {10, 20, 106, 532}},
      {{10, 20, 107, 533}, {0, 0, 96, 512}, {10, 20, 106, 532}},
      {{-40, -700, 200, 100}, {0, 0, 96, 512}, {-40, -700, 56, -188}},
      {{10, 20, 5, 10}, {0, 0, 0, 0}, {10, 20, 10, 20}},
  };
  for (const ClipRow& r : rows) {
    DxRect b, w;
    CQuillarventDialogView::ValueBoxBufferRects(r.box, &b, &w);
    EXPECT_TRUE(DxEqualRect(&b, &r.inBuffer)) << r.box.top << "," << r.box.left << " " << b.bottom << "x" << b.right;
    EXPECT_TRUE(DxEqualRect(&w, &r.inWindow)) << r.box.top << "," << r.box.left;
  }
}

// ---- slider ----

TEST_F(Views, SlidersTakeTheirAxisAndKnobFromTheirShape) {
  // VERT is higher than wide and HORI wider than high; no option names the axis. OWNK shows that
  // kKnobID replaces the default knob.
  Build("SliderNv VERT 10 10 110 30 3 - 0\n"
        "SliderNv HORI 200 10 220 110 3 - 0\n"
        "SliderNv OWNK 250 10 266 110 3 - 0 kKnobID 5002\n");
  auto* v = Find<CSliderNv>("VERT");
  auto* h = Find<CSliderNv>("HORI");
  ASSERT_TRUE(v && h);
  EXPECT_TRUE(v->IsVertical());
  EXPECT_EQ(v->GetKnobId(), 5001);
  EXPECT_FALSE(h->IsVertical());
  EXPECT_EQ(h->GetKnobId(), 5000);
  EXPECT_EQ(Find<CSliderNv>("OWNK")->GetKnobId(), 5002);
}

// One row is tried on a vertical and a horizontal slider at once, with the same options and step.
struct KnobRow {
  const char* options;
  int32_t step;  // of control 3 (16384 steps)
  Rect16 vertical, horizontal;
};

TEST_F(Views, KnobPositionsRunFromTheLowEndToTheHighEnd) {
  // Vertical view 10..110 (knob 20 x 12, travel 88); horizontal 10..110 (knob 12 x 20, travel 88).
  const KnobRow rows[] = {
      {"", 0, {98, 10, 110, 30}, {200, 10, 220, 22}},
      {"", 16383, {10, 10, 22, 30}, {200, 98, 220, 110}},
      {"", 8192, {54, 10, 66, 30}, {200, 54, 220, 66}},  // 88 * (8192.5/16383) -> 44
      {"reverse", 0, {10, 10, 22, 30}, {200, 98, 220, 110}},
      {"reverse", 16383, {98, 10, 110, 30}, {200, 10, 220, 22}},
  };
  for (const KnobRow& r : rows) {
    // Takes down the window of the pass before. In the first pass nothing is built yet, which
    // TearDown allows.
    TearDown();
    Build(std::string("SliderNv VERT 10 10 110 30 3 - 0 ") + r.options + "\nSliderNv HORI 200 10 220 110 3 - 0 " +
          r.options + "\n");
    // The low end of a vertical slider is its bottom: at step 0 the knob's top is 110 - 12 = 98.
    // With "reverse" the two ends change places.
    process.SetStep(3, r.step);
    Idle();
    EXPECT_EQ(Find<CSliderNv>("VERT")->GetKnobRect(), r.vertical) << r.options << " " << r.step;
    EXPECT_EQ(Find<CSliderNv>("HORI")->GetKnobRect(), r.horizontal) << r.options << " " << r.step;
    // The knob picture is drawn where the rectangle says.
    const Rect16 k = Find<CSliderNv>("HORI")->GetKnobRect();
    // Three pixels in from the corner lies inside the picture's frame, where its own colour shows.
    EXPECT_EQ(Pixel(k.left + 3, k.top + 3), Colour(5000)) << r.options << " " << r.step;
  }
}

TEST_F(Views, FineDragsMoveSixTimesMoreSlowly) {
  Build("SliderNv HORI 200 10 220 110 3 - 0\n");
  auto* s = Find<CSliderNv>("HORI");
  for (uint16_t modifiers : {uint16_t(0), uint16_t(kFineDragModifier)}) {
    process.SetStep(3, 8192);
    Idle();
    const Rect16 k = s->GetKnobRect();
    // The drag starts five pixels inside the knob, since a press away from it would not take hold.
    const DxPoint at{int16_t(k.top + 5), int16_t(k.left + 5)};
    const int32_t before = process.GetControl(3)->GetValue();
    Press(s, at, modifiers, {{0, {at.v, int16_t(at.h + 12)}, 1}});
    // The difference is taken in double because the full range, 4294967295, doesn't fit an
    // int32_t.
    const double moved = double(process.GetControl(3)->GetValue()) - before;
    // 12 pixels of 88 (or of 528 when fine) over the whole range.
    const double expected = 12.0 / (modifiers ? 528.0 : 88.0) * 4294967295.0;
    // The 12 pixels should move the value by about 585.7 million, or 97.6 million when fine. The
    // tolerance is one fine pixel, about 8.1 million, well below the gap between the two.
    EXPECT_NEAR(moved, expected, 4294967295.0 / 528.0) << modifiers;
  }
}

TEST_F(Views, DragsUpAndRightRaiseTheValueAndReverseLowersIt) {
  Build("SliderNv VERT 10 10 110 30 3 - 0\nSliderNv REVV 10 50 110 70 2 - 0 reverse\n");
  auto* v = Find<CSliderNv>("VERT");
  process.SetStep(3, 8192);
  Idle();
  const Rect16 k = v->GetKnobRect();
  const DxPoint at{int16_t(k.top + 5), int16_t(k.left + 5)};
  // 200 pixels is more than the travel of 88, so this also checks that the value stops at the end
  // of its range and doesn't wrap.
  Press(v, at, 0, {{0, {int16_t(at.v - 200), at.h}, 1}});
  EXPECT_EQ(process.GetControl(3)->GetValue(), INT32_MAX);
  auto* r = Find<CSliderNv>("REVV");
  process.SetStep(2, 64);
  Idle();
  const Rect16 rk = r->GetKnobRect();
  // The same upward drag on the reversed slider ends at the lowest value.
  Press(r, DxPoint{int16_t(rk.top + 5), int16_t(rk.left + 5)}, 0, {{0, {int16_t(rk.top - 200), int16_t(rk.left + 5)}, 1}});
  EXPECT_EQ(process.GetControl(2)->GetValue(), INT32_MIN);
}

TEST_F(Views, ClicksBesideTheKnobCountOnlyWithinKnobClickWidth) {
  Build("SliderNv HORI 200 10 220 110 3 - 0 KnobClickWidth 3\n");
  auto* s = Find<CSliderNv>("HORI");
  EXPECT_EQ(s->GetKnobClickWidth(), 3);
  process.SetStep(3, 8192);
  Idle();
  const Rect16 k = s->GetKnobRect();
  // Both presses drag well to the right, so whether the value moves depends on the starting point
  // alone. At step 8192 the knob's left edge is 54: a press at 50 misses and one at 51 takes hold.
  const int32_t start = process.GetControl(3)->GetValue();
  // Three pixels left of the knob still drags; four do not.
  Press(s, DxPoint{int16_t(k.top + 2), int16_t(k.left - 4)}, 0, {{0, {int16_t(k.top + 2), int16_t(k.left + 20)}, 1}});
  EXPECT_EQ(process.GetControl(3)->GetValue(), start);
  Press(s, DxPoint{int16_t(k.top + 2), int16_t(k.left - 3)}, 0, {{0, {int16_t(k.top + 2), int16_t(k.left + 20)}, 1}});
  EXPECT_GT(process.GetControl(3)->GetValue(), start);
}

TEST_F(Views, SliderOptionsWithoutEffectAreAcceptedAndUnknownOnesRefused) {
  // An option may come with or without a number, and may be repeated. BADK has an unknown word,
  // BADN a number with no option before it, and BADT quoted text.
  Build("SliderNv OKAY 10 10 110 30 3 - 0 UseBackground OldGrooves DarkGrooves kNoGroove MovingSlider Bipolar 4 "
        "kSliderID 9 UseBackground 2 reverse\n"
        "SliderNv NUMB 10 40 110 60 3 - 0 kKnobID OldGrooves\n"
        "SliderNv BADK 10 70 110 90 3 - 0 OldGrooves Grooves\n"
        "SliderNv BADN 10 100 110 120 3 - 0 5\n"
        "SliderNv BADT 10 130 110 150 3 - 0 \"reverse\" Bipolar \"x\"\n");
  ASSERT_NE(Find<CSliderNv>("OKAY"), nullptr);
  // "reverse" stands last on the line, so finding it set shows that the options before it were
  // read through.
  EXPECT_TRUE(Find<CSliderNv>("OKAY")->IsReversed());
  ASSERT_NE(Find<CSliderNv>("NUMB"), nullptr);  // kKnobID took no number: the default knob
  EXPECT_EQ(Find<CSliderNv>("NUMB")->GetKnobId(), 5001);
  EXPECT_EQ(Find<CSliderNv>("BADK"), nullptr);
  EXPECT_EQ(Find<CSliderNv>("BADN"), nullptr);
  EXPECT_EQ(Find<CSliderNv>("BADT"), nullptr);
}

TEST_F(Views, SlidersShareOneWorldPerKnob) {
  // Worlds are counted as a difference from here, so those that live already don't matter.
  const int32_t worlds = DxLiveWorldCount();
  Build("SliderNv AAAA 10 10 110 30 3 - 0\nSliderNv BBBB 10 40 110 60 2 - 0\nSliderNv CCCC 10 70 110 90 1 - 0\n"
        "SliderNv DDDD 200 10 220 110 1 - 0\n");
  // One shared composing world, knobs 5001 and 5000, one background per slider.
  EXPECT_EQ(CSliderNv::GetSharedWorldCount(), 3);
  // The three shared worlds and four backgrounds make seven, although three of the sliders use the
  // same knob.
  EXPECT_EQ(DxLiveWorldCount() - worlds, 3 + 4);
  // Called by hand so that the counts after the sliders' end can be checked inside the test.
  TearDown();
  top.reset();
  // The port is already disposed of; the null keeps GoogleTest's own TearDown from disposing of it
  // a second time.
  port = nullptr;
  EXPECT_EQ(DxLiveWorldCount(), worlds);
  EXPECT_EQ(CSliderNv::GetSliderCount(), 0);
}

TEST_F(Views, AKnobAsLongAsItsViewStaysPut) {
  Build("SliderNv FULL 250 10 266 50 3 - 0 kKnobID 5002\n");  // a 40 x 16 view, a 40 x 16 knob
  auto* s = Find<CSliderNv>("FULL");
  // The view is 50 - 10 = 40 long and so is the knob, which leaves no pixel to spread the range
  // over. A drag must then leave the value alone, in the plain case and in the fine one.
  EXPECT_EQ(s->Travel(), 0);
  process.SetStep(3, 9000);
  const int32_t before = process.GetControl(3)->GetValue();
  Idle();
  EXPECT_EQ(s->GetKnobRect(), (Rect16{250, 10, 266, 50}));
  Press(s, DxPoint{255, 20}, 0, {{0, {255, 35}, 1}});
  Press(s, DxPoint{255, 20}, kFineDragModifier, {{0, {255, 5}, 1}});
  EXPECT_EQ(process.GetControl(3)->GetValue(), before);
}

// ---- up/down buttons ----

TEST_F(Views, UpDownButtonsWrapTheirStep) {
  Build("UpDownButton DOWN 10 10 22 26 1 - 0 BasePictureID 6000 Increment -1\n"
        "UpDownButton UPUP 10 40 22 56 1 - 0 BasePictureID 6000 Increment 1\n");
  process.SetStep(1, 0);
  // No samples are needed: the press itself makes the first step.
  Press(Find<CUpDownButton>("DOWN"), DxPoint{12, 12}, 0, {});
  EXPECT_EQ(process.Step(1), 15);
  Press(Find<CUpDownButton>("UPUP"), DxPoint{12, 42}, 0, {});
  EXPECT_EQ(process.Step(1), 0);
  process.SetStep(1, 14);
  Press(Find<CUpDownButton>("UPUP"), DxPoint{12, 42}, 0, {});
  EXPECT_EQ(process.Step(1), 15);
  EXPECT_FALSE(Find<CUpDownButton>("UPUP")->IsHighlighted());
}

struct WrapRow {
  int32_t step, increment, steps, expected;
};

TEST(UpDownButton, StepsStayInRangeForAnyIncrement) {
  // The result is step + increment taken modulo steps and brought into 0 to steps - 1. 3 + 40 = 43
  // leaves 11. 3 - 40 = -37 would leave -5 with C++'s %, and one more 16 makes it 11. 5 - 32768 =
  // -32763 gives 4 with 7 steps. With no steps the answer is 0, where a plain modulo would divide
  // by zero.
  const WrapRow rows[] = {{0, -1, 16, 15}, {15, 1, 16, 0},   {3, 40, 16, 11},  {3, -40, 16, 11}, {0, 16, 16, 0},
                          {0, -16, 16, 0}, {5, 32767, 7, 5}, {5, -32768, 7, 4}, {0, 1, 1, 0},   {0, 5, 0, 0}};
  for (const WrapRow& r : rows) {
    const int32_t s = CUpDownButton::WrapStep(r.step, r.increment, r.steps);
    EXPECT_EQ(s, r.expected) << r.step << " " << r.increment << " " << r.steps;
  }
}

TEST_F(Views, HoldingAnUpDownButtonRepeatsAfter30TicksThenEvery15) {
  Build("UpDownButton UPUP 10 40 22 56 2 - 0 BasePictureID 6000 Increment 1\n");
  process.SetStep(2, 0);
  DxSetTicks(100);
  std::vector<DxMouseSample> held;
  // One sample a tick with the button held, so the ticks advance during the press and the repeats
  // come due.
  for (uint32_t t = 100; t <= 170; ++t) held.push_back(DxMouseSample{t, {12, 42}, 1});
  // Record the step at each poll by reading it back after the press from the host's view: the
  // steps are at once (1), after tick 130 (2), after 145 (3), after 160 (4).
  Press(Find<CUpDownButton>("UPUP"), DxPoint{12, 42}, 0, held);
  EXPECT_EQ(process.Step(2), 4);
  // Each repeat shows one tick after its delay is over: at 131, 146 and 161. The pairs 130/131 and
  // 145/146 pin both sides of the edge.
  const struct {
    uint32_t last;
    int32_t steps;
  } rows[] = {{130, 1}, {131, 2}, {145, 2}, {146, 3}, {161, 4}};
  for (const auto& r : rows) {
    // Both the step and the ticks start afresh, as the press before has moved them on.
    process.SetStep(2, 0);
    DxSetTicks(100);
    std::vector<DxMouseSample> s;
    for (uint32_t t = 100; t <= r.last; ++t) s.push_back(DxMouseSample{t, {12, 42}, 1});
    Press(Find<CUpDownButton>("UPUP"), DxPoint{12, 42}, 0, s);
    EXPECT_EQ(process.Step(2), r.steps) << r.last;
  }
}

TEST_F(Views, UpDownPicturesFollowTheState) {
  // BasePictureID must come before Increment, and each just once: BAD1 swaps them and BAD2 gives a
  // second Increment.
  Build("UpDownButton UPUP 10 40 22 56 2 - 0 BasePictureID 6000 Increment 1\n"
        "UpDownButton BAD1 30 40 42 56 2 - 0 Increment 1 BasePictureID 6000\n"
        "UpDownButton BAD2 50 40 62 56 2 - 0 BasePictureID 6000 Increment 1 Increment 2\n");
  auto* b = Find<CUpDownButton>("UPUP");
  EXPECT_EQ(Find<CUpDownButton>("BAD1"), nullptr);
  EXPECT_EQ(Find<CUpDownButton>("BAD2"), nullptr);
  EXPECT_EQ(Pixel(45, 15), Colour(6000));
  // A highlight change draws at once, so the pixel is read without Idle; the change to disabled
  // below is followed by one.
  b->SetHighlight(true);
  EXPECT_EQ(b->PictureState(), 1);
  EXPECT_EQ(Pixel(45, 15), Colour(6001));
  b->SetHighlight(false);
  b->SetEnabled(false);
  Idle();
  EXPECT_EQ(b->PictureState(), 2);
  EXPECT_EQ(Pixel(45, 15), Colour(6002));
}

// ---- pictures per step ----

TEST_F(Views, ControlPicturesDrawThePictureOfTheStep) {
  Build("ControlPicture PICT 10 10 20 30 4 - 0 7000 8000\n"
        "PictDropdown PDRP 40 10 50 30 5 - 0 BasePictureID 8000 FontSize 9\n");
  // Control 5 has 40 steps, so it gets the remainder: 63 becomes 23, 80 becomes 0 and 99 becomes
  // 19.
  for (int32_t step : {0, 1, 63, 64, 80, 99}) {
    process.SetStep(4, step);
    process.SetStep(5, step % 40);
    Idle();
    EXPECT_EQ(Pixel(15, 15), Colour(8000 + step)) << step;
    EXPECT_EQ(Pixel(15, 45), Colour(8000 + step % 40)) << step;
  }
}

TEST_F(Views, DropdownFramesAreBevelled) {
  Build("TextCustomPopup DROP 20 20 40 120 1 - 0 FontType \"Geneva\" FontSize 10 TextAlignment flushLeft "
        "LeftInset 2 ClickedOffset 1 1 Shadow 0\n"
        "TextCustomPopup BAD1 50 20 70 120 1 - 0 TextAlignment middle\n"
        "TextCustomPopup BAD2 80 20 100 120 1 - 0 BasePictureID 3\n");
  // BAD1 names an alignment that doesn't exist. BAD2 uses BasePictureID, which PictDropdown takes
  // but this class refuses.
  EXPECT_EQ(Find<CDropdownEditor>("BAD1"), nullptr);
  EXPECT_EQ(Find<CDropdownEditor>("BAD2"), nullptr);
  auto* d = Find<CDropdownEditor>("DROP");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->font, 3);
  EXPECT_EQ(d->alignment, 2);
  EXPECT_EQ(d->leftInset, 2);
  // The frame is two pixels deep, dark at the top and left and light at the bottom and right. The
  // view spans 20 to 40 down and 20 to 120 across, with the far edges excluded, so its last row is
  // 39 and its last column 119.
  const struct {
    int h, v;
    uint32_t colour;
  } rows[] = {
      {50, 20, 0x808080u},   // outer top
      {20, 30, 0x808080u},   // outer left
      {50, 39, 0xFFFFFFu},   // outer bottom
      {119, 30, 0xFFFFFFu},  // outer right
      {118, 30, 0xC0C0C0u},  // inner right
      {50, 38, 0xC0C0C0u},   // inner bottom
      {50, 21, 0x000000u},   // inner top
      {21, 30, 0x000000u},   // inner left
      {110, 25, 0xD0D0D0u},  // the face
  };
  for (const auto& r : rows) EXPECT_EQ(Pixel(r.h, r.v), r.colour) << r.h << "," << r.v;
}

#ifdef _WIN32
// The value popup lists the control's value texts with the current one checked, opens at the
// view's lower left corner, and the chosen item sets the step; a popup closed without a choice
// leaves it.
struct PopupSeen {
  std::vector<std::string> items;
  int checked = -1;
  int x = 0, y = 0;
  // The item id the popup reports as chosen; 0 stands for closing it without a choice.
  int answer = 0;
};
// The tracker is a plain function and can't carry data of its own, so the test passes the record
// through this pointer. It has to be set before the press.
PopupSeen* popupSeen = nullptr;

// Takes the place of the real popup, which would wait for a user: it notes the menu's items and
// place and returns the prepared answer.
int RecordPopup(HMENU menu, HWND, int x, int y) {
  PopupSeen& seen = *popupSeen;
  seen.x = x;
  seen.y = y;
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    char text[64] = {};
    GetMenuStringA(menu, UINT(i), text, sizeof text, MF_BYPOSITION);
    seen.items.push_back(text);
    if (GetMenuState(menu, UINT(i), MF_BYPOSITION) & MF_CHECKED) seen.checked = i;
  }
  return seen.answer;
}

TEST_F(Views, DropdownClicksChooseFromTheValuePopup) {
  Build("TextCustomPopup DROP 20 20 40 120 1 - 0\n");
  auto* d = Find<CDropdownEditor>("DROP");
  ASSERT_NE(d, nullptr);
  InstallValuePopup();
  SetPopupMenuTracker(&RecordPopup);
  process.SetStep(1, 5);
  // The second pass goes on from the first: its popup opens with item 3 checked, and answering 0
  // leaves step 3 as it was.
  for (const int answer : {4, 0}) {  // step 3 (ids start at 1), then nothing chosen
    PopupSeen seen;
    seen.answer = answer;
    popupSeen = &seen;
    Press(d, DxPoint{30, 50}, 0, {{0, DxPoint{30, 50}, 0}});
    ASSERT_EQ(seen.items.size(), 16u);
    EXPECT_EQ(seen.items[0], "0");
    EXPECT_EQ(seen.items[15], "15");
    EXPECT_EQ(seen.checked, answer == 4 ? 5 : 3);
    EXPECT_EQ(seen.x, 20);
    EXPECT_EQ(seen.y, 40);
    EXPECT_EQ(process.Step(1), 3);
  }
  // The hooks are global and would stay for later tests, and popupSeen would be left pointing at a
  // record that no longer exists.
  SetPopupMenuTracker(nullptr);
  SetValuePopupSeam(nullptr);
  popupSeen = nullptr;
}
#endif

// ---- labels ----

TEST_F(Views, LabelsKeepAtMost255Characters) {
  Build("Label ESL1 10 10 24 100 0 - 0\n");
  auto* l = Find<CLabel>("ESL1");
  // 300 characters are cut to the first 255, while a text of exactly 255 stays whole. Null is
  // taken as an empty text.
  const std::string text(300, 'x');
  l->SetText(text.c_str());
  EXPECT_EQ(l->GetText(), std::string(255, 'x'));
  l->SetText(std::string(255, 'y').c_str());
  EXPECT_EQ(l->GetText().size(), 255u);
  l->SetText(nullptr);
  EXPECT_EQ(l->GetText(), "");
}

struct FitRow {
  const char* text;
  int32_t width;  // of the line's rectangle
  // -2 is left, -1 right and 1 centred; 0 places the text as left does.
  int16_t alignment;
  int32_t drawn;
  int32_t leftFree;  // where the first glyph starts, from the rectangle's left
};

TEST_F(Views, FitTextLineShortensFromTheEndAndPlacesTheFreeWidth) {
  // No views are needed, just the port to draw into.
  Build("");
  // Our font at size 10: 6 pixels a character, descent 2.
  const FitRow rows[] = {
      {"abcdef", 36, -2, 6, 0},  {"abcdef", 35, -2, 5, 0}, {"abcdef", 40, -1, 6, 4},  {"abcdef", 41, 1, 6, 2},
      {"abcdef", 42, 1, 6, 3},   {"abcdef", 40, 0, 6, 0},  {"abcdef", 6, 1, 1, 0},    {"abcdef", 5, -2, 1, -1},
  };
  // Six characters take 36 pixels. At width 41 the free 5 are halved to 2, at 42 the free 6 to 3.
  // Width 35 loses one character. Width 5 is less than a single character, yet the count stays at
  // 1; the -1 there means that the scan below finds no black.
  for (const FitRow& r : rows) {
    DxSetGWorld(port);
    DxTextFont(3);
    DxTextSize(10);
    DxTextFace(0);
    const DxRect white{0, 0, 40, 100};
    // White over the area wipes the line of the row before, whose ink would otherwise be found
    // again.
    DxBackColor(kDxStandardWhite);
    DxForeColor(kDxStandardWhite);
    DxPaintRect(&white);
    DxForeColor(kDxStandardBlack);
    const DxRect line{10, 10, 21, int16_t(10 + r.width)};
    // Goes in as the text's length and comes back as the number of characters that fit.
    int32_t n = int32_t(std::strlen(r.text));
    CControlLabel::FitTextLine(r.text, &n, line, r.alignment);
    EXPECT_EQ(n, r.drawn) << r.text << " " << r.width << " " << r.alignment;
    // The first column with black in the glyphs' seven rows (baseline 19: rows 13..19); "a" has
    // ink in its first column.
    int first = -1;
    // Goes column by column and stops at the first with black, so first is the left edge of the
    // ink.
    for (int h = 10; h < 10 + r.width && first < 0; ++h)
      for (int v = 13; v <= 19; ++v)
        if (first < 0 && Pixel(h, v) == 0) first = h - 10;
    EXPECT_EQ(first, r.leftFree) << r.text << " " << r.width << " " << r.alignment;
  }
}

TEST_F(Views, ALabelLowerThanALineShortensItsText) {
  // View 17 high: text rectangle 11 - 6 = ... below one line, raised by 2: one line of 11.
  Build("ControlLabel LOWL 10 10 24 60 4 - 0 0 left\n");
  process.SetStep(4, 0);
  auto* l = Find<CControlLabel>("LOWL");
  EXPECT_EQ(l->GetAlignment(), -2);
  // "0" fits; a long text would be cut: check FitTextLine through the label's own drawing.
  DxSetGWorld(port);
  DxTextSize(10);
  DxTextFace(0);
  const DxRect r{10, 10, 19, 40};  // 9 high: below a line of 11
  CControlLabel::DrawTextLines("abcdefghij", r, -2);
  // Raised by 2: one line 8..19, characters 0..4 fit in 30 pixels; the sixth would not.
  bool inkAt30 = false, inkAt24 = false;
  // Column 24 is where the fifth character starts (4 x 6). Column 31 lies in the cell of the
  // sixth, which must stay empty.
  for (int v = 8; v < 19; ++v) {
    inkAt24 = inkAt24 || Pixel(10 + 24, v) == 0;
    inkAt30 = inkAt30 || Pixel(10 + 31, v) == 0;
  }
  EXPECT_TRUE(inkAt24);
  EXPECT_FALSE(inkAt30);
}

TEST_F(Views, ControlLabelOptionsArePairs) {
  // A picture id comes first in each pair and the alignment word after it. CCCC starts with the
  // word, so the view is refused.
  Build("ControlLabel AAAA 10 10 24 60 4 - 0 7000 right\n"
        "ControlLabel BBBB 30 10 44 60 4 - 0 7000 center 7001 sideways\n"
        "ControlLabel CCCC 50 10 64 60 4 - 0 right\n");
  EXPECT_EQ(Find<CControlLabel>("AAAA")->GetAlignment(), -1);
  EXPECT_EQ(Find<CControlLabel>("BBBB")->GetAlignment(), 1);  // "sideways" leaves it
  EXPECT_EQ(Find<CControlLabel>("CCCC"), nullptr);
  EXPECT_EQ(Pixel(20, 12), Colour(7000));
}

// ---- the kit's dial and picture buttons, as the window uses them ----

TEST_F(Views, DialsShowTheirValueOverTheirPicturesAndFollowUpwardDrags) {
  // Build doesn't register this class, and it must be known before the layout is read.
  RegisterLibraryViewClass("PictDialControlEditor");
  // Control 3 (16384 steps) over the ten pictures 8000..8009; control 4 (100 steps) one a step.
  Build("PictDialControlEditor KNOB 10 10 20 30 3 - 0 8000 10\nPictDialControlEditor STEP 40 10 50 30 4 - 0 8000\n");
  CControlEditor* knob = top->FindById(ViewIdFromText("KNOB"))->AsControlEditor();
  // 9 x 910 / 16383 is 0.4999 and rounds to 0, while 911 gives 0.5005 and rounds to 1. 8191 and
  // 8192 lie on either side of 4.5 in the same way.
  const struct {
    int32_t step;
    int picture;  // 9 x the value's place in the range, to the nearest
  } rows[] = {{0, 0}, {16383, 9}, {910, 0}, {911, 1}, {8191, 4}, {8192, 5}};
  for (const auto& r : rows) {
    process.SetStep(3, r.step);
    process.SetStep(4, 77);
    Idle();
    EXPECT_EQ(Pixel(15, 15), Colour(8000 + r.picture)) << r.step;
    EXPECT_EQ(Pixel(15, 45), Colour(8077));
  }
  // 16 pixels up of 128 raise the value by an eighth of the range; with 0x100, by a 48th.
  for (uint16_t modifiers : {uint16_t(0), uint16_t(kFineDragModifier)}) {
    // A quarter of the way up leaves room for the drag's eighth, so the end of the range doesn't
    // cut it short.
    process.SetStep(3, 4096);
    const double before = process.GetControl(3)->GetValue();
    // The drag ends at row -1, above the window, and still counts in full.
    Press(knob, DxPoint{15, 15}, modifiers, {{0, {15 - 16, 15}, 1}});
    const double moved = process.GetControl(3)->GetValue() - before;
    EXPECT_NEAR(moved, 4294967295.0 * 16 / (modifiers ? 768 : 128), 4294967295.0 / 768) << modifiers;
  }
  // 200 pixels down is more than the 128 of the full range, so the value stops at its lowest.
  Press(knob, DxPoint{15, 15}, 0, {{0, {15 + 200, 15}, 1}});
  EXPECT_EQ(process.GetControl(3)->GetValue(), INT32_MIN);
}

TEST_F(Views, PictureButtonsAreOnOffButtonsOrStandForAnItem) {
  RegisterLibraryViewClass("PictButton");
  // Without a last number the button is an on/off one. ITM2 and ITM5 share control 1 and stand for
  // its steps 2 and 5, each with an unlit picture and the lit one after it.
  Build("PictButton ONOF 10 10 20 30 3 - 0 8000\nPictButton ITM2 40 10 50 30 1 - 0 8010 2\n"
        "PictButton ITM5 70 10 80 30 1 - 0 8020 5\n");
  CPlugInView* onOff = top->FindById(ViewIdFromText("ONOF"));
  CPlugInView* two = top->FindById(ViewIdFromText("ITM2"));
  // On/off: the picture at the lowest value only; a click to the highest and back.
  process.SetStep(3, 0);
  Idle();
  EXPECT_EQ(Pixel(15, 15), Colour(8000));
  // One step of 16384 is already enough for the "on" picture.
  process.SetStep(3, 1);
  Idle();
  EXPECT_EQ(Pixel(15, 15), Colour(8001));
  // From any value but the lowest a click goes to the lowest, and from there to the highest.
  Press(onOff, DxPoint{15, 15}, 0, {});
  EXPECT_EQ(process.GetControl(3)->GetValue(), INT32_MIN);
  Press(onOff, DxPoint{15, 15}, 0, {});
  EXPECT_EQ(process.GetControl(3)->GetValue(), INT32_MAX);
  // Items: lit while the control is at theirs; a click chooses it.
  process.SetStep(1, 5);
  Idle();
  EXPECT_EQ(Pixel(15, 45), Colour(8010));
  EXPECT_EQ(Pixel(15, 75), Colour(8021));
  Press(two, DxPoint{15, 45}, 0, {});
  EXPECT_EQ(process.Step(1), 2);
  Idle();
  EXPECT_EQ(Pixel(15, 45), Colour(8011));
  EXPECT_EQ(Pixel(15, 75), Colour(8020));
}

// ---- text that shows, and the states ----

// The pixels of one colour inside a rectangle, as rows of '1' and '0'.
struct InkBox {
  int left = 0, top = 0, right = -1, bottom = -1;  // the box they fill (edges included); empty: right < left
  int count = 0;
};

TEST_F(Views, ControlLabelsOfEveryHeightShowTheirValueInsideThem) {
  // Labels 18 wide (a text rectangle of 12: two characters) and 9 to 24 high, value "42".
  std::string layout;
  // The sixteen labels stand 20 pixels apart and are 18 wide, so two background columns lie
  // between neighbours.
  for (int h = 9; h <= 24; ++h) layout += "ControlLabel L" + std::to_string(h) + " 10 " + std::to_string(10 + 20 * (h - 9)) +
                                           " " + std::to_string(10 + h) + " " + std::to_string(28 + 20 * (h - 9)) + " 4 - 0 0 left\n";
  Build(layout);
  process.SetStep(4, 42);
  Idle();
  // Seven rows of four columns for "4" and "2". The slash is a fifth character in each row, hence
  // row * 5 + col below.
  const char* const glyphs[2] = {"0010/0110/1010/1010/1111/0010/0010", "0110/1001/0001/0010/0100/1000/1111"};
  for (int h = 9; h <= 24; ++h) {
    const int left = 10 + 20 * (h - 9);
    // The white of the text around the label (its own background is the kit's grey).
    InkBox ink;
    ink.left = 1000;
    ink.top = 1000;
    // Looks one column beyond the label on either side, which stays clear of its neighbours, and
    // from the window's top to row 39, below the highest label's end at 34.
    for (int v = 0; v < 40; ++v)
      for (int x = left - 1; x < left + 19; ++x)
        if (Pixel(x, v) == 0xFFFFFFu && !(x >= left && x < left + 18 && v >= 10 && v < 10 + h)) ++ink.count;
    EXPECT_EQ(ink.count, 0) << "text outside the label, height " << h;
    int count = 0, l = 1000, t = 1000, r = -1, b = -1;
    for (int v = 10; v < 10 + h; ++v)
      for (int x = left; x < left + 18; ++x)
        if (Pixel(x, v) == 0xFFFFFFu) {
          ++count;
          l = std::min(l, x), t = std::min(t, v), r = std::max(r, x), b = std::max(b, v);
        }
    ASSERT_GT(count, 0) << "no text in a label " << h << " high";
    // Our font's "4" and "2", a cell of 6 apart, standing on one baseline: a label of up to 14
    // rows holds one line at its bottom, two rows above the view's last, one of 15 or 16 a line
    // from its text rectangle's raised top, a higher one the text box's first line.
    EXPECT_EQ(b - t + 1, 7) << h;
    // Height 9 gives 17 and height 14 gives 22; 15 and 16 stay at 22, and from 17 on it is 23. The
    // text is 7 rows high, so at height 9 it fills rows 11 to 17.
    const int baseline = 10 + (h <= 14 ? h - 2 : (h <= 16 ? 12 : 13));
    EXPECT_EQ(b, baseline) << h;
    // The whole cell pattern is compared, blanks included, so a shifted, cut or doubled glyph
    // fails too.
    for (int g = 0; g < 2; ++g)
      for (int row = 0; row < 7; ++row)
        for (int col = 0; col < 4; ++col)
          EXPECT_EQ(Pixel(l + 6 * g + col, t + row) == 0xFFFFFFu, glyphs[g][row * 5 + col] == '1')
              << "height " << h << " glyph " << g << " at " << col << "," << row;
    (void)r;
  }
}

TEST_F(Views, LabelsCentreTheirTextLineInsideThem) {
  Build("Label ESL1 40 10 56 130 0 - 0\nLabel ESL2 80 10 90 130 0 - 0\n");
  Find<CLabel>("ESL1")->SetText("Cutoff");
  Find<CLabel>("ESL2")->SetText("Cutoff");
  Idle();
  // 16 high: the 7 rows of the text from 5 below the top; 10 high (one line): from 2 below it.
  const struct {
    int top, height, firstRow;
  } rows[] = {{40, 16, 45}, {80, 10, 82}};
  for (const auto& r : rows) {
    int first = -1, last = -1, outside = 0;
    // Six more rows above and below are searched, to catch text that runs out of the label.
    for (int v = r.top - 6; v < r.top + r.height + 6; ++v)
      for (int h = 10; h < 130; ++h) {
        if (Pixel(h, v) != 0xFFFFFFu) continue;
        if (v < r.top || v >= r.top + r.height) ++outside;
        if (first < 0) first = v;
        last = v;
      }
    EXPECT_EQ(outside, 0) << r.top;
    EXPECT_EQ(first, r.firstRow) << r.top;
    EXPECT_EQ(last, r.firstRow + 6) << r.top;
  }
}

TEST_F(Views, StepViewsDrawTheirHighlightedAndDisabledStates) {
  Build("SliderNv STEP 10 10 110 30 3 - 0 kKnobID 5010\nControlLabel LAMP 130 10 147 40 4 - 0 7000 center\n");
  auto* slider = Find<CSliderNv>("STEP");
  auto* label = Find<CControlLabel>("LAMP");
  ASSERT_TRUE(slider && label);
  process.SetStep(3, 0);
  process.SetStep(4, 7);
  Idle();
  const Rect16 k = slider->GetKnobRect();
  // Reads the pixel anew at each call. k stays right because the control's step doesn't change
  // during the test.
  const auto knobColour = [&] { return Pixel(k.left + 3, k.top + 3); };
  // The label's text ("7") in its own colour over its picture.
  const auto labelInk = [&] {
    // Leaves out the three pictures' colours and their frame, so what remains is the text. One
    // colour in the list means that nothing of an earlier state shines through.
    std::vector<uint32_t> seen;
    for (int v = 131; v < 146; ++v)
      for (int h = 11; h < 40; ++h) {
        const uint32_t c = Pixel(h, v);
        if (c != Colour(7000) && c != Colour(7001) && c != Colour(7002) && c != 0x101010u &&
            std::find(seen.begin(), seen.end(), c) == seen.end())
          seen.push_back(c);
      }
    return seen;
  };
  EXPECT_EQ(knobColour(), Colour(5010));
  EXPECT_EQ(Pixel(12, 132), Colour(7000));
  EXPECT_EQ(labelInk(), std::vector<uint32_t>{0xFFFFFFu});
  slider->SetHighlight(true);
  label->SetHighlight(true);
  EXPECT_EQ(knobColour(), Colour(5011));
  EXPECT_EQ(Pixel(12, 132), Colour(7001));
  EXPECT_EQ(labelInk(), std::vector<uint32_t>{0xFFD682u});
  // The highlight is still on here, so the third picture and the grey text show that disabled
  // outranks highlighted.
  slider->SetEnabled(false);
  label->SetEnabled(false);
  Idle();
  EXPECT_EQ(knobColour(), Colour(5012));
  EXPECT_EQ(Pixel(12, 132), Colour(7002));
  EXPECT_EQ(labelInk(), std::vector<uint32_t>{0x808080u});
  // A disabled view takes no click: the kit gives it none.
  slider->SetEnabled(true);
  slider->SetHighlight(false);
  Idle();
  EXPECT_EQ(knobColour(), Colour(5010));
}

// ---- tab strip ----

TEST_F(Views, TabStripsHoldSixteenTabsAndWorkWithoutAPanel) {
  std::string tabs = "TabView TABS 0 0 300 100 0 - 0 \"NONE\"";
  // Eighteen tabs are asked for, two more than the strip keeps. Only the first has a third
  // picture; the others give 0 for none.
  for (int i = 0; i < 18; ++i) tabs += " \"t\" 7000 7001 " + std::string(i == 0 ? "7002" : "0");
  Build(tabs + "\n");
  auto* t = Find<CQuillarventTabView>("TABS");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetTabCount(), 16);
  // A tab takes the size of its picture, 30 x 20, so tab 15 starts at 15 x 20 = 300.
  EXPECT_EQ(t->GetTabRect(15), (Rect16{300, 0, 320, 30}));
  EventRecord e{kMouseDownEvent, 0, 0, Point16{25, 5}, 0};
  t->MouseDown(e, true);
  EXPECT_EQ(t->GetCurrentTab(), 1);
  // The event is now a key-down over tab 2, and the strip must not switch for it.
  e.what = kKeyDownEvent;
  e.where = Point16{45, 5};
  t->MouseDown(e, true);
  EXPECT_EQ(t->GetCurrentTab(), 1);
}

TEST_F(Views, PictureCachesAreDisposedWithTheirLastPicture) {
  // The difference from here counts a picture once however many views use it; both strips and both
  // tabs of the first share 7000 and 7001.
  const int32_t before = DxLivePictureCount();
  Build("TabView TABS 0 0 300 100 0 - 0 \"NONE\" \"a\" 7000 7001 0 \"b\" 7000 7001 7002\n"
        "TabView TAB2 0 200 300 300 0 - 0 \"NONE\" \"a\" 7000 7001 0\n"
        "UpDownButton UPUP 10 140 22 156 2 - 0 BasePictureID 6000 Increment 1\n");
  EXPECT_EQ(DxLivePictureCount() - before, 3 + 3);  // 7000..7002 once; 6000..6002
  TearDown();
  top.reset();
  port = nullptr;
  EXPECT_EQ(DxLivePictureCount(), before);
}

TEST_F(Views, MissingPicturesLeaveTheViewOut) {
  // There is no picture 6100 or 7999 in the file. One picture not found is enough to leave the
  // view out, even though the tab's 7000 exists.
  Build("UpDownButton UPUP 10 140 22 156 2 - 0 BasePictureID 6100 Increment 1\n"
        "TabView TABS 0 0 300 100 0 - 0 \"NONE\" \"a\" 7000 7999 0\n");
  EXPECT_EQ(Find<CUpDownButton>("UPUP"), nullptr);
  EXPECT_EQ(Find<CQuillarventTabView>("TABS"), nullptr);
}

}  // namespace
