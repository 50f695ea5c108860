// Every slider of the RTAS window at its parameter's ends, read back from the window's pixels:
// at the engine's top word the handle sits flush at the far end of its track (the right end, or
// the top of a vertical one), at the lowest at the near end, the handle's own edge in the view's
// edge column or row and no track showing past it, as the editor's do.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "WindowFixture.h"
#include "digiext/DigiExtApi.h"
#include "pll/PlugInControls.h"
#include "rtas/QuillarventControls.h"
#include "rtas/QuillarventViews.h"

namespace {

class WindowSliders : public qvtest::RtasWindowTest {
 protected:
  // A column (x fixed) or row (y fixed) of a picture of the resource file.
  static std::vector<uint32_t> PictureLine(int16_t id, bool column, int at) {
    std::vector<uint32_t> line;
    DxPicture* picture = DxGetPicture(id);
    if (!picture) return line;
    const int w = picture->frame.right, h = picture->frame.bottom;
    for (int i = 0; i < (column ? h : w); ++i) {
      uint32_t value;
      const size_t k = column ? size_t(i) * size_t(w) + size_t(at) : size_t(at) * size_t(w) + size_t(i);
      std::memcpy(&value, picture->pixels + k, 4);
      line.push_back(value & 0xFFFFFFu);
    }
    DxKillPicture(picture);
    return line;
  }
};

TEST_F(WindowSliders, EverySliderSitsFlushAtBothEnds) {
  OpenWindow();
  int32_t sliders = 0;
  for (int32_t page = 0; page < 9; ++page) {
    ShowTab(page);
    rig.Idle(p);
    CDialogView* top = Process()->GetDialogView();
    for (size_t i = 0; i < top->GetViewCount(); ++i) {
      auto* slider = dynamic_cast<qv::CSliderNv*>(top->GetView(i));
      if (!slider || !slider->IsVisible()) continue;
      const int32_t control = slider->GetControlIndex();
      const auto* continuous = dynamic_cast<qv::CQuillarventContinuousControl*>(Process()->GetControl(control));
      ASSERT_NE(continuous, nullptr) << control;
      ++sliders;
      const Rect16 r = slider->GetRect();
      const bool vertical = slider->IsVertical();
      const int32_t kept = rig.Get(p, control);
      const std::string what = std::string(qv::GetParameterName(continuous->GetParameterIndex()));
      for (int32_t word : {qv::kMaxParameterWord, 0}) {
        rig.Set(p, control, qv::ControlValueFromParameterValue(word));
        rig.Idle(p);
        // The edge the handle must reach: the far end at the top word, the near end at 0.
        const bool farEnd = word != 0;
        const int edge = vertical ? (farEnd ? r.top : r.bottom - 1) : (farEnd ? r.right - 1 : r.left);
        const Rect16 k = slider->GetKnobRect();
        if (vertical) {
          EXPECT_EQ(farEnd ? k.top : k.bottom, farEnd ? r.top : r.bottom) << what << " at word " << word;
        } else {
          EXPECT_EQ(farEnd ? k.right : k.left, farEnd ? r.right : r.left) << what << " at word " << word;
        }
        // The pixels of the view's edge line are the handle's own edge line, in one of its states.
        std::vector<uint32_t> shown;
        for (int j = 0; j < (vertical ? k.right - k.left : k.bottom - k.top); ++j)
          shown.push_back(vertical ? WindowPixel(k.left + j, edge) : WindowPixel(edge, k.top + j));
        bool matches = false;
        for (int16_t state = 0; state < 3 && !matches; ++state) {
          const int16_t id = int16_t(slider->GetKnobId() + state);
          const int h = k.bottom - k.top, w = k.right - k.left;
          matches = PictureLine(id, !vertical, vertical ? (farEnd ? 0 : h - 1) : (farEnd ? w - 1 : 0)) == shown;
        }
        EXPECT_TRUE(matches) << what << " at word " << word << ": the edge shows the track";
      }
      rig.Set(p, control, kept);
    }
  }
  EXPECT_EQ(sliders, 432);
}

}  // namespace
