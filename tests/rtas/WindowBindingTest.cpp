// What each view of the RTAS window draws, held against the control it is bound to:
// - every view is the parameter the page names beside it (captions, column numbers, faces, the
//   order of numbered controls: tests/vst/PageNames.h says why these and not the table);
// - each parameter moved alone is drawn at the places the editor's control table puts its
//   controls (and its step lamp), at every one of them, and nowhere else on the page;
// - each step lamp shows its own step's volume;
// - each up/down button steps its menu the way the arrow on its face points.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../vst/PageNames.h"
#include "RtasTestRig.h"
#include "WindowFixture.h"
#include "digiext/DigiExtApi.h"
#include "pll/PlugInControls.h"
#include "resources/rtas/RtasPictures.h"
#include "rtas/QuillarventControls.h"
#include "rtas/QuillarventViews.h"
#include "vst/ControlTable.h"

using namespace qv;
using qvtest::RtasRig;
using qvtest::ShownControl;

namespace {

constexpr int32_t kWindowWidth = 760;

std::string JoinedLines(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

// One line of the window's layout: class, id, rectangle, control, panel, page and options.
struct LayoutLine {
  std::string cls, id;
  int32_t top, left, bottom, right, control;
  std::string panel;
  int32_t page;
  std::vector<std::string> options;
};

std::vector<LayoutLine> WindowLayout() {
  int32_t size = 0;
  const uint8_t* bytes = DxGetResourceBytes(0x4C415954u, 1000, &size);  // 'LAYT' 1000
  EXPECT_NE(bytes, nullptr);
  std::vector<LayoutLine> lines;
  std::istringstream in(std::string(reinterpret_cast<const char*>(bytes), bytes ? size_t(size) : 0));
  std::string text;
  while (std::getline(in, text)) {
    if (text.empty() || text[0] == '#' || text.rfind("window ", 0) == 0) continue;
    std::istringstream words(text);
    LayoutLine l;
    words >> l.cls >> l.id >> l.top >> l.left >> l.bottom >> l.right >> l.control >> l.panel >> l.page;
    std::string o;
    while (words >> o) l.options.push_back(o);
    lines.push_back(l);
  }
  return lines;
}

// The editor picture a two-state picture of the resource file was cut from.
int32_t EditorFace(const std::string& option) { return (std::atoi(option.c_str()) - 10000) / 2; }

using qvtest::Control;

class WindowBinding : public qvtest::RtasWindowTest {
 protected:
  void SetUp() override {
    RtasWindowTest::SetUp();
    // The rig's pass-through chain writes two words behind their controls' backs: back to their
    // defaults, every control shows its parameter's word.
    for (int32_t parameter : {qvtest::IndexOfParameter("EQ: Band 1: Bypass"), int32_t(kParamEqFilterStructure)})
      RtasRig::Engine(p)->GetPreset()->SetParameterRaw(parameter, GetParameterDefaultStep(parameter), false);
  }
  // The window opened, its first idles bringing the engine's words to the controls.
  void Open() {
    OpenWindow();
    rig.Idle(p);
  }
  // The window's pixels, valid until it draws again.
  const uint32_t* WindowPixels() {
    int32_t w = 0, h = 0;
    return DxGetPixels(Process()->GetPort()->dx, &w, &h);
  }
  std::vector<uint32_t> Pixels() {
    const uint32_t* px = WindowPixels();
    return std::vector<uint32_t>(px, px + size_t(kWindowWidth) * 584);
  }
  std::function<uint32_t(int32_t, int32_t)> PixelsOf(const std::vector<uint32_t>& shown) {
    return [&shown](int32_t x, int32_t y) {
      if (x < 0 || y < 0 || x >= kWindowWidth || size_t(y) * kWindowWidth >= shown.size()) return 0xFFFFFFFFu;  // no colour
      return shown[size_t(y) * kWindowWidth + size_t(x)] & 0xFFFFFFu;
    };
  }

  // Every control view of the window as the control table names kinds, from the window's views
  // (rectangle, control) and the layout that made them (class, faces, items).
  std::vector<ShownControl> WindowControls() {
    std::vector<ShownControl> controls;
    for (const LayoutLine& l : WindowLayout()) {
      int32_t kind = -1, face = 0, item = -1;
      if (l.cls == "PictDialControlEditor")
        kind = kControlKnob;
      else if (l.cls == "SliderNv")
        kind = kControlSlider;
      else if (l.cls == "PictDropdown")
        kind = kControlMenu;
      else if (l.cls == "TextCustomPopup")
        kind = kControlSteppedMenu;
      else if (l.cls == "UpDownButton")
        kind = kControlUpDown;
      else if (l.cls == "ControlPicture" || (l.cls == "PictButton" && l.options.size() == 1))
        kind = kControlOnOff;
      else if (l.cls == "PictButton")
        kind = kControlGroupButton;
      if (kind < 0) continue;
      if (kind == kControlOnOff || kind == kControlGroupButton) face = EditorFace(l.options[0]);
      if (kind == kControlGroupButton) item = std::atoi(l.options[1].c_str());
      CPlugInView* v = View(l.id);
      CControlEditor* e = v ? v->AsControlEditor() : nullptr;
      EXPECT_NE(e, nullptr) << l.id;
      if (!e) continue;
      const Rect16 r = e->GetRect();
      EXPECT_EQ(e->GetControlIndex(), l.control) << l.id;
      EXPECT_TRUE(r.top == l.top && r.left == l.left && r.bottom == l.bottom && r.right == l.right) << l.id;
      const int32_t c = e->GetControlIndex();
      const int32_t parameter = c >= 1 && c <= kStoreParamCount ? c - 1 : kFirstDialogCommand;
      controls.push_back(ShownControl{l.panel == "MPV1" ? l.page : kParentFrame, r.left, r.top, r.right, r.bottom, kind,
                                      face, parameter, item});
    }
    return controls;
  }

  void ParkMouse() { DxSetMouse(DxPoint{599, 759}, 0); }
};

TEST_F(WindowBinding, EveryViewIsTheParameterThePageNames) {
  Open();
  for (int32_t tab = 0; tab < kPageCount; ++tab) {
    ShowTab(tab);
    rig.Idle(p);
    const std::vector<uint32_t> shown = Pixels();
    const std::vector<std::string> missing = qvtest::CaptionsNotShown(tab, PixelsOf(shown));
    EXPECT_TRUE(missing.empty()) << "tab " << tab << " does not show\n" << JoinedLines(missing);
  }
  const std::vector<ShownControl> controls = WindowControls();
  std::set<int32_t> parameters;
  for (const ShownControl& c : controls)
    if (c.parameter < kFirstDialogCommand) parameters.insert(c.parameter);
  EXPECT_EQ(parameters.size(), 877u);
  const std::vector<std::string> failures = qvtest::ControlsThePageMisnames(controls);
  EXPECT_TRUE(failures.empty()) << JoinedLines(failures);
}

// ---- each parameter drawn at its own views ----

struct Box {
  int32_t left, top, right, bottom;
  bool Holds(int32_t x, int32_t y) const { return x >= left && x < right && y >= top && y < bottom; }
};

// The lamp the window puts over a step: its place in the editor's lamp table, as wide and tall
// as the window's lamp pictures.
Box LampOver(int32_t step) {
  const ControlTableRow& r = GetStepDisplayTable()[step];
  return Box{r.left, r.top, r.left + qvrtas::kLampWidth, r.top + qvrtas::kLampHeight};
}

// A control value of the parameter's control far from its current one.
int32_t FarValue(CPluginControl* c) {
  if (auto* d = dynamic_cast<CQuillarventDiscreteControl*>(c)) {
    const int32_t n = d->GetMaximum() + 1;
    return DiscreteValueFromStep(d->GetStep() < n / 2 ? n - 1 : 0, 0, n - 1);
  }
  const ParameterValue w = ParameterValueFromControlValue(c->GetValue());
  return ControlValueFromParameterValue(w < 8128 ? 14630 : 1626);
}

int32_t NumberedStep(const std::string& name, const std::string& prefix, const std::string& suffix) {
  if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
    return -1;
  return std::atoi(name.c_str() + prefix.size()) - 1;
}

// Every parameter of every tab, its control set alone far from its value, the window idled and
// read back: the pixels that change all lie in the rectangles the editor's control table gives
// the parameter's controls (and of the parameters the plug-in moves with it: the Easy macros'
// targets, the rules of dependent parameters), in a step's lamp for its volume, in every lamp for
// the number of steps, in a pattern's steps for its loop; and each of its controls that shows a
// value changes (each view of the window does), as does its step's lamp. The rectangles come from
// the table, the drawing from the window's views: a view bound to another control (a lamp bound
// one parameter off) fails here.
TEST_F(WindowBinding, EachParameterIsDrawnAtItsOwnViewsAndNowhereElse) {
  Open();
  const ControlTableRow* rows = GetControlTable();
  const int32_t steps = qvtest::IndexOfParameter("Arpeggiator: Number Of Steps");
  int32_t checked = 0;
  for (int32_t tab = 0; tab < kPageCount; ++tab) {
    ShowTab(tab);
    rig.Idle(p);
    const std::vector<uint32_t> before = Pixels();
    std::vector<int32_t> controlValues(size_t(kLastParameterControl) + 1, 0);
    for (int32_t c = 2; c <= kLastParameterControl; ++c) controlValues[size_t(c)] = rig.Get(p, c);
    std::vector<int32_t> parameters;
    for (int32_t i = 0; i < kControlTableRowCount; ++i) {
      const ControlTableRow& r = rows[i];
      const bool here = r.parent == tab || (tab == 0 && r.parent < 0);
      if (here && r.tag < kFirstDialogCommand &&
          std::find(parameters.begin(), parameters.end(), r.tag) == parameters.end())
        parameters.push_back(r.tag);
    }
    for (int32_t parameter : parameters) {
      const std::string name = GetParameterName(parameter);
      std::vector<ParameterValue> words(kStoreParamCount);
      for (int32_t i = 0; i < kStoreParamCount; ++i) words[size_t(i)] = rig.Word(p, i);
      rig.Set(p, parameter + 1, FarValue(Process()->GetControl(parameter + 1)));
      rig.Idle(p);
      const uint32_t* after = WindowPixels();
      std::vector<int32_t> moved;
      for (int32_t i = 0; i < kStoreParamCount; ++i)
        if (rig.Word(p, i) != words[size_t(i)]) moved.push_back(i);
      std::vector<Box> allowed, mustChange;
      for (int32_t q : moved) {
        const std::string n = GetParameterName(q);
        for (int32_t i = 0; i < kControlTableRowCount; ++i)
          if (rows[i].tag == q && (rows[i].parent == tab || rows[i].parent < 0))
            allowed.push_back(
                Box{rows[i].left, rows[i].top, std::min(rows[i].right, kWindowWidth), std::min(rows[i].bottom, 584)});
        const int32_t lamp = NumberedStep(n, "Arpeggiator: Step ", " Volume");
        if (lamp >= 0 && tab == 8) allowed.push_back(LampOver(lamp));
        if (q == steps && tab == 8)
          for (int32_t k = 0; k < kStepDisplayCount; ++k) allowed.push_back(LampOver(k));
        for (int32_t pattern = 1; pattern <= 2 && tab == 8; ++pattern) {
          const std::string prefix = "Pattern " + std::to_string(pattern) + ": Loop ";
          if (n != prefix + "Start" && n != prefix + "End") continue;
          for (int32_t i = 0; i < kControlTableRowCount; ++i)
            if (NumberedStep(GetParameterName(rows[i].tag), "Pattern " + std::to_string(pattern) + ": Step ",
                             " Level") >= 0)
              allowed.push_back(Box{rows[i].left, rows[i].top, rows[i].right, rows[i].bottom});
        }
      }
      std::map<int32_t, Box> groups;  // the group buttons of the parameter, as one box
      for (int32_t i = 0; i < kControlTableRowCount; ++i) {
        const ControlTableRow& r = rows[i];
        if (r.tag != parameter || !(r.parent == tab || r.parent < 0)) continue;
        const Box b{r.left, r.top, std::min(r.right, kWindowWidth), std::min(r.bottom, 584)};
        if (r.kind == kControlGroupButton) {
          auto it = groups.find(r.tag);
          if (it == groups.end())
            groups[r.tag] = b;
          else
            it->second = Box{std::min(it->second.left, b.left), std::min(it->second.top, b.top),
                             std::max(it->second.right, b.right), std::max(it->second.bottom, b.bottom)};
        } else if (r.kind == kControlKnob || r.kind == kControlSlider || r.kind == kControlOnOff ||
                   r.kind == kControlMenu || r.kind == kControlSteppedMenu) {
          mustChange.push_back(b);
        }
      }
      for (const auto& g : groups) mustChange.push_back(g.second);
      const int32_t lamp = NumberedStep(name, "Arpeggiator: Step ", " Volume");
      if (lamp >= 0) mustChange.push_back(LampOver(lamp));
      int32_t outside = 0, firstX = -1, firstY = -1;
      std::vector<bool> changedIn(mustChange.size(), false);
      for (int32_t y = 0; y < 584; ++y)
        for (int32_t x = 0; x < kWindowWidth; ++x) {
          const size_t at = size_t(y) * kWindowWidth + size_t(x);
          if ((before[at] & 0xFFFFFFu) == (after[at] & 0xFFFFFFu)) continue;
          for (size_t k = 0; k < mustChange.size(); ++k) changedIn[k] = changedIn[k] || mustChange[k].Holds(x, y);
          bool ok = false;
          for (const Box& b : allowed) ok = ok || b.Holds(x, y);
          if (!ok && outside++ == 0) firstX = x, firstY = y;
        }
      EXPECT_EQ(outside, 0) << "tab " << tab << ": \"" << name << "\" changes " << outside
                            << " pixels outside its views, the first at (" << firstX << ", " << firstY << ")";
      for (size_t k = 0; k < mustChange.size(); ++k)
        EXPECT_TRUE(changedIn[k]) << "tab " << tab << ": \"" << name << "\" draws nothing at (" << mustChange[k].left
                                  << ", " << mustChange[k].top << ")";
      // Back as it was: the parameter first, then what moved with it.
      rig.Set(p, parameter + 1, controlValues[size_t(parameter + 1)]);
      for (int32_t q : moved)
        if (q != parameter && q + 1 >= 2) rig.Set(p, q + 1, controlValues[size_t(q + 1)]);
      ++checked;
    }
    rig.Idle(p);
    EXPECT_TRUE(Pixels() == before) << "tab " << tab << " is not as it was";
  }
  EXPECT_EQ(checked, 877);
}

// ---- the step lamps ----

// Each step's volume its own, with texts of one length (so that no text is part of another): the
// lamp over each step's volume slider (the slider found on the page by its parameter's name)
// shows that step's value text and no other step's.
TEST_F(WindowBinding, EachStepLampShowsItsOwnStepsVolume) {
  Open();
  ShowTab(8);
  std::vector<std::string> texts;
  for (int32_t step = 1; step <= 16; ++step) {
    const int32_t control = Control("Arpeggiator: Step " + std::to_string(step) + " Volume");
    CPluginControl* c = Process()->GetControl(control);
    // Steps 104..119 in a scattered order: three digits each.
    const int32_t value = ControlValueFromParameterValue((104 + step * 5 % 16) << 7);
    rig.Set(p, control, value);
    char text[33] = {};
    c->GetValueString(value, text, sizeof text);
    texts.push_back(text);
  }
  for (size_t i = 0; i < texts.size(); ++i)
    for (size_t j = 0; j < texts.size(); ++j)
      ASSERT_TRUE(i == j || (texts[i] != texts[j] && texts[i].size() == texts[j].size()))
          << texts[i] << " " << texts[j];
  rig.Idle(p);
  const std::vector<uint32_t> shown = Pixels();
  const auto pixel = PixelsOf(shown);
  for (int32_t step = 1; step <= 16; ++step) {
    // The lamp is the label view over the step's slider.
    const std::vector<CControlEditor*> sliders =
        ViewsOf(Control("Arpeggiator: Step " + std::to_string(step) + " Volume"));
    const CControlEditor* slider = nullptr;
    for (CControlEditor* e : sliders)
      if (dynamic_cast<CSliderNv*>(e)) slider = e;
    ASSERT_NE(slider, nullptr) << step;
    const Rect16 s = slider->GetRect();
    const CControlLabel* lamp = nullptr;
    CDialogView* top = Process()->GetDialogView();
    for (size_t i = 0; i < top->GetViewCount(); ++i)
      if (auto* l = dynamic_cast<CControlLabel*>(top->GetView(i))) {
        const Rect16 r = l->GetRect();
        if (r.left < s.right && s.left < r.right && r.bottom <= s.top && s.top - r.bottom < 20) lamp = l;
      }
    ASSERT_NE(lamp, nullptr) << "no lamp over step " << step;
    const Rect16 r = lamp->GetRect();
    for (int32_t other = 1; other <= 16; ++other) {
      const bool shows = qvtest::BoxShowsText(pixel, r.left, r.top, r.right, r.bottom, texts[size_t(other - 1)], true);
      EXPECT_EQ(shows, other == step) << "the lamp over step " << step << " and the text \"" << texts[size_t(other - 1)]
                                      << "\" of step " << other;
    }
  }
}

// ---- the up/down buttons ----

// Every up/down button beside a menu: with the menu at a middle item, a click moves it one item
// on (up arrow) or back (down arrow), as the arrow the window draws on the button points.
TEST_F(WindowBinding, EveryStepperStepsItsMenuTheWayItsArrowPoints) {
  Open();
  CDialogView* top = Process()->GetDialogView();
  int32_t checked = 0, up = 0, down = 0;
  for (int32_t tab = 0; tab < kPageCount; ++tab) {
    ShowTab(tab);
    rig.Idle(p);
    const std::vector<uint32_t> shown = Pixels();
    for (size_t i = 0; i < top->GetViewCount(); ++i) {
      auto* stepper = dynamic_cast<CUpDownButton*>(top->GetView(i));
      if (!stepper || !stepper->IsVisible() || stepper->GetPanelId() == 0 ||
          stepper->GetControlIndex() > kStoreParamCount)
        continue;
      const Rect16 r = stepper->GetRect();
      const int32_t arrow = qvtest::ArrowDirection(PixelsOf(shown), r.left, r.top, r.right, r.bottom);
      ASSERT_NE(arrow, 0) << "no arrow on the stepper at (" << r.left << ", " << r.top << ")";
      (arrow > 0 ? up : down)++;
      const int32_t steps = stepper->GetControlSteps();
      ASSERT_GE(steps, 3);
      const int32_t middle = steps / 2;
      rig.Set(p, stepper->GetControlIndex(), DiscreteValueFromStep(middle, 0, steps - 1));
      rig.Click(p, int16_t((r.top + r.bottom) / 2), int16_t((r.left + r.right) / 2), 0);
      ParkMouse();
      EXPECT_EQ(rig.Word(p, stepper->GetControlIndex() - 1) >> 7, middle + arrow)
          << "the stepper at (" << r.left << ", " << r.top << ") of \""
          << GetParameterName(stepper->GetControlIndex() - 1) << "\"";
      ++checked;
    }
  }
  EXPECT_EQ(checked, 136);
  EXPECT_EQ(up, 68);
  EXPECT_EQ(down, 68);
}

}  // namespace
