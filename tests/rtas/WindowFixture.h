// A fixture for tests of the RTAS window that read its pixels back: one process of the rig with
// the module's resource file and the full layout, the tab strip clicked as a user would, and the
// window's pixels. The window is opened by the test.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "RtasTestRig.h"
#include "digiext/DigiExtApi.h"
#include "rtas/QuillarventViews.h"

namespace qvtest {

class RtasWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RtasRig::PrepareWindows();
    p = rig.SetUp();
    ASSERT_NE(p, nullptr);
  }
  void TearDown() override { SetWindowLayoutId(1000); }
  qv::CQuillarventProcess* Process() { return RtasRig::Process(p); }
  // Opens the window and idles once.
  void OpenWindow() {
    rig.OpenWindow(p);
    rig.Idle(p);
  }
  // Clicks tab i of the strip, then leaves the mouse outside the window.
  void ShowTab(int32_t i) {
    const Rect16 r = Process()->GetTabView()->GetTabRect(i);
    rig.Click(p, int16_t(r.top + 4), int16_t(r.left + 4), 0);
    DxSetMouse(DxPoint{599, 759}, 0);
    ASSERT_EQ(Process()->GetTabView()->GetCurrentTab(), i);
  }
  CPlugInView* View(const std::string& id) { return Process()->FindViewById(ViewIdFromText(id)); }
  // The window's views bound to a control, in layout order.
  std::vector<CControlEditor*> ViewsOf(int32_t control) {
    std::vector<CControlEditor*> found;
    CDialogView* top = Process()->GetDialogView();
    for (size_t i = 0; top && i < top->GetViewCount(); ++i)
      if (CControlEditor* e = top->GetView(i)->AsControlEditor())
        if (e->GetControlIndex() == control) found.push_back(e);
    return found;
  }
  // A pixel of the window, 0xRRGGBB.
  uint32_t WindowPixel(int x, int y) {
    int32_t w = 0, h = 0;
    const uint32_t* px = DxGetPixels(Process()->GetPort()->dx, &w, &h);
    return px[size_t(y) * size_t(w) + size_t(x)] & 0xFFFFFFu;
  }

  RtasRig rig;
  void* p = nullptr;
};

}  // namespace qvtest
