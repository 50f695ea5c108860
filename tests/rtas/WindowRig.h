// The RTAS window tests' fixture: a process of the rig with the module's resource file open,
// its window opened on demand, and the helpers that find its views, click them, switch its tabs
// and read its pixels back.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "RtasTestRig.h"
#include "digiext/DigiExtApi.h"
#include "pll/PlugInControls.h"
#include "pll/ViewKit.h"
#include "rtas/QuillarventProcess.h"
#include "rtas/QuillarventViews.h"

namespace qvtest {

inline int32_t Control(const char* parameter) { return IndexOfParameter(parameter) + 1; }

class Window : public ::testing::Test {
 protected:
  void SetUp() override {
    RtasRig::PrepareWindows();
    p = rig.SetUp();
    ASSERT_NE(p, nullptr);
  }
  void TearDown() override { SetWindowLayoutId(1000); }

  qv::CQuillarventProcess* Process() { return RtasRig::Process(p); }
  CPlugInView* View(const char* id) { return Process()->FindViewById(ViewIdFromText(id)); }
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
  // The window's views bound to a control, in layout order.
  std::vector<CControlEditor*> ViewsOf(int32_t control) {
    std::vector<CControlEditor*> found;
    CDialogView* top = Process()->GetDialogView();
    for (size_t i = 0; top && i < top->GetViewCount(); ++i)
      if (CControlEditor* e = top->GetView(i)->AsControlEditor())
        if (e->GetControlIndex() == control) found.push_back(e);
    return found;
  }
  CControlEditor* ViewOf(const char* parameter) {
    const std::vector<CControlEditor*> v = ViewsOf(Control(parameter));
    EXPECT_FALSE(v.empty()) << parameter;
    return v.empty() ? nullptr : v[0];
  }
  // Clicks tab i of the strip.
  void ShowTab(int32_t i) {
    const Rect16 r = Process()->GetTabView()->GetTabRect(i);
    Click(int16_t(r.top + 4), int16_t(r.left + 4), 0);
    ASSERT_EQ(Process()->GetTabView()->GetCurrentTab(), i);
  }

  RtasRig rig;
  void* p = nullptr;
};

}  // namespace qvtest
