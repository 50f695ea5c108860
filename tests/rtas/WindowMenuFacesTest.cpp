// What each option menu of the RTAS window shows for each of its steps, read back from the
// window's pixels: the plain menus' item pictures carry, in the text colour, exactly the glyphs
// of the text the face shows (params/MenuFaceTexts.h) from column 3 and row 3, inside the frame
// and clear of the arrow; the stepped menus' boxes keep their bevel whole and show the text in
// black inside it, in the host's cells of six pixels, centred. No two steps of a menu draw alike.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "WindowFixture.h"
#include "digiext/DigiExtApi.h"
#include "params/MenuFaceTexts.h"
#include "pll/PlugInControls.h"
#include "rtas/QuillarventControls.h"
#include "rtas/QuillarventViews.h"
#include "support/PixelText.h"

namespace {

using Ink = qvtest::PixelSet;

constexpr uint32_t kTextColour = uint32_t(qv::kMenuTextColour.r) << 16 | uint32_t(qv::kMenuTextColour.g) << 8 |
                                 qv::kMenuTextColour.b;
constexpr uint32_t kBlack = 0, kWhite = 0xFFFFFF, kLightGrey = 0xC0C0C0, kMidGrey = 0x808080, kFaceGrey = 0xD0D0D0;

// The bevel of a box w x h: what each pixel outside the inside (two pixels from each edge) is.
uint32_t BevelPixel(int x, int y, int w, int h) {
  const int r = w - 1, b = h - 1;
  if (y == 0 && x < r) return kMidGrey;
  if (x == 0 && y < b) return kMidGrey;
  if (y == b || x == r) return kWhite;
  if (y == 1 || x == 1) return kBlack;  // the inner top and left edges, drawn last
  return kLightGrey;                    // the inner right and bottom edges
}

class WindowMenuFaces : public qvtest::RtasWindowTest {
 protected:
  // The window's pixels in a view's rectangle, relative to its top left.
  std::vector<uint32_t> ViewPixels(const Rect16& r) {
    std::vector<uint32_t> out;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) out.push_back(WindowPixel(x, y));
    return out;
  }
};

TEST_F(WindowMenuFaces, EveryStepOfEveryMenuShowsItsTextInsideTheFace) {
  OpenWindow();
  int32_t plain = 0, stepped = 0, items = 0;
  for (int32_t page = 0; page < 9; ++page) {
    ShowTab(page);
    rig.Idle(p);
    CDialogView* top = Process()->GetDialogView();
    for (size_t i = 0; i < top->GetViewCount(); ++i) {
      CPlugInView* view = top->GetView(i);
      const bool box = dynamic_cast<qv::CDropdownEditor*>(view) != nullptr;
      if (!box && !dynamic_cast<qv::CPictDropdownEditor*>(view)) continue;
      if (!view->IsVisible()) continue;
      CControlEditor* editor = view->AsControlEditor();
      const auto* control = dynamic_cast<qv::CQuillarventDiscreteControl*>(Process()->GetControl(editor->GetControlIndex()));
      ASSERT_NE(control, nullptr);
      const int32_t parameter = control->GetParameterIndex();
      const Rect16 r = view->GetRect();
      const int w = r.right - r.left, h = r.bottom - r.top;
      ASSERT_EQ(h, 14);
      ++(box ? stepped : plain);
      const int32_t steps = control->GetNumSteps();
      const int32_t kept = rig.Get(p, editor->GetControlIndex());
      std::map<Ink, int32_t> drawn;
      int arrow = w - 1;
      for (int32_t s = 0; s < steps; ++s) {
        ++items;
        rig.Set(p, editor->GetControlIndex(), DiscreteValueFromStep(s, 0, steps - 1));
        rig.Idle(p);
        const std::vector<uint32_t> px = ViewPixels(r);
        const std::string text = qv::MenuFaceText(parameter, s, w, box);
        const std::string where = std::string(qv::GetParameterName(parameter)) + " step " + std::to_string(s) + " \"" + text + "\"";
        Ink ink;
        int frame = 0;
        if (box) {
          for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
              const uint32_t c = px[size_t(y) * size_t(w) + size_t(x)];
              if (x >= 2 && y >= 2 && x < w - 2 && y < h - 2) {
                if (c == kBlack) ink.insert({x, y});
                else EXPECT_EQ(c, kFaceGrey) << where << " at " << x << "," << y;
              } else {
                frame += c != BevelPixel(x, y, w, h);
              }
            }
          EXPECT_EQ(frame, 0) << where;
          EXPECT_EQ(ink, qvtest::CellTextPixels(text, 2 + (w - 4 - 6 * int(text.size())) / 2, 3)) << where;
        } else {
          const uint32_t edge = px[0];
          for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
              const uint32_t c = px[size_t(y) * size_t(w) + size_t(x)];
              if (c == kTextColour) ink.insert({x, y});
              if (x == 0 || y == 0 || x == w - 1 || y == h - 1) frame += c != edge;
              else if (c == edge && x < arrow) arrow = x;
            }
          EXPECT_EQ(frame, 0) << where;
          EXPECT_EQ(ink, qvtest::TextPixels(text, 3, 3)) << where;
        }
        for (const auto& q : ink) {
          EXPECT_TRUE(q.first >= 2 && q.first <= w - 3 && q.first <= arrow - 2) << where << " at " << q.first;
          EXPECT_TRUE(q.second >= 2 && q.second <= h - 3) << where << " at row " << q.second;
        }
        const auto alike = drawn.find(ink);
        EXPECT_TRUE(alike == drawn.end()) << where << " is drawn as step " << (alike == drawn.end() ? -1 : alike->second);
        drawn[ink] = s;
      }
      rig.Set(p, editor->GetControlIndex(), kept);
    }
  }
  EXPECT_EQ(plain, 101);
  EXPECT_EQ(stepped, 68);
  EXPECT_EQ(items, 2762);
}

}  // namespace
