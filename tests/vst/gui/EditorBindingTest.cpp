// What each control of the editor draws, held against what it controls (the standalone shows
// this same editor):
// - every control is the parameter the page names beside it (captions, column numbers, faces,
//   the order of numbered controls: tests/vst/PageNames.h says why these and not the table);
// - each parameter moved alone is drawn at the places the control table puts its controls, at
//   every one of them, and nowhere else on the page;
// - the step lamps light above their own steps;
// - each up/down button steps its menu the way the arrow on its face points.
#include "EditorTestRig.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "../PageNames.h"
#include "support/win/ScreenPictures.h"
#include "vst/EditorPictures.h"
#include "vst/win/EditorControls.h"

using namespace qvtest;

namespace {

using qvtest::kArpSteps;

int32_t ParameterNamed(const std::string& name) {
  for (int32_t i = 0; i < qv::kStoreParamCount; ++i)
    if (name == qv::GetParameterName(i)) return i;
  ADD_FAILURE() << "no parameter " << name;
  return 0;
}

// The frame drawn once into a memory picture, then brought up to date there as the window is:
// only the views marked for redrawing draw again (drawing the whole frame once per parameter
// takes 40 ms under wine, 35 s for all). Pixels 0xRRGGBB, top row first.
class FramePicture {
 public:
  explicit FramePicture(vstgui::CFrame* frame)
      : frame_(frame), picture_(frame->getViewSize().width(), frame->getViewSize().height()) {}
  // Draws the whole frame.
  void Draw() {
    frame_->drawToDC(picture_.dc());
    GdiFlush();
  }
  // Lets the views marked for redrawing draw again, as the window's idle does (after the 40 ms
  // the editor's frame leaves between updates).
  void Update() {
    Clock() += 50;
    vstgui::CDrawContext context(frame_, picture_.dc());
    frame_->update(&context);
    GdiFlush();
  }
  uint32_t At(int32_t x, int32_t y) const { return picture_.At(x, y); }
  std::vector<uint32_t> Copy() const { return picture_.Copy().rgb; }
  int32_t Width() const { return picture_.width(); }
  int32_t Height() const { return picture_.height(); }

 private:
  vstgui::CFrame* frame_;
  MemoryPicture picture_;
};

// A picture's pixels for the page readers (tests/vst/PageNames.h); outside it no colour at all.
std::function<uint32_t(int32_t, int32_t)> PixelsOf(const Pixels& shown) {
  return [&shown](int32_t x, int32_t y) {
    return x < 0 || y < 0 || x >= shown.w || y >= shown.h ? 0xFFFFFFFFu : shown.At(x, y);
  };
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

// The kind of control a view of the window is, as the control table names kinds; -1 for views
// that are no control (the step lamps and the Easy labels show values, they set none).
int32_t KindOf(vstgui::CView* v) {
  if (dynamic_cast<vstgui::CParamDisplay*>(v)) return -1;
  if (dynamic_cast<vstgui::CAnimKnob*>(v)) return qv::kControlKnob;
  if (dynamic_cast<vstgui::CSlider*>(v)) return qv::kControlSlider;
  if (dynamic_cast<vstgui::COnOffButton*>(v)) return qv::kControlOnOff;
  if (dynamic_cast<vstgui::COptionMenu*>(v)) return qv::kControlMenu;
  if (dynamic_cast<qv::CUpDownButton*>(v)) return qv::kControlUpDown;
  if (dynamic_cast<qv::CGroupButton*>(v)) return qv::kControlGroupButton;
  if (dynamic_cast<qv::CTransparentButton*>(v)) return qv::kControlInvisible;
  return -1;
}

void AddControlsOf(vstgui::CViewContainer* container, int32_t parent, std::vector<ShownControl>& out) {
  for (int32_t i = 0; container && i < container->getNbViews(); ++i) {
    auto* c = dynamic_cast<vstgui::CControl*>(container->getView(i));
    const int32_t kind = c ? KindOf(c) : -1;
    if (kind < 0) continue;
    const vstgui::CRect r = c->getFrameRect();
    const int32_t face = c->getBackground() ? c->getBackground()->getResourceId() : 0;
    auto* group = dynamic_cast<qv::CGroupButton*>(c);
    out.push_back(ShownControl{parent, r.left, r.top, r.right, r.bottom, kind, face, c->getTag(),
                               group ? int32_t(group->getGroupValue()) : -1});
  }
}

// A menu with up/down buttons at its right edge is a stepped menu.
void MarkSteppedMenus(std::vector<ShownControl>& controls) {
  for (ShownControl& m : controls)
    for (const ShownControl& s : controls)
      if (m.kind == qv::kControlMenu && s.kind == qv::kControlUpDown && s.parent == m.parent && s.left == m.right + 1 &&
          s.top < m.bottom && m.top < s.bottom)
        m.kind = qv::kControlSteppedMenu;
}

// Controls the table's rows make (what the window must hold).
size_t TableControlCount() {
  size_t n = 0;
  const qv::ControlTableRow* rows = qv::GetControlTable();
  for (int32_t i = 0; i < qv::kControlTableRowCount; ++i) {
    const int32_t k = rows[i].kind;
    if (k == qv::kControlGroupArea || k == qv::kControlStepDisplay) continue;
    if ((k == qv::kControlMenu || k == qv::kControlSteppedMenu || k == qv::kControlUpDown ||
         k == qv::kControlGroupButton) &&
        rows[i].picture == 0)
      continue;
    ++n;
  }
  return n;
}

// Every control of the window (the frame's, the tab view's and each page's, read with its page
// shown) against what the page shows beside it; the page's captions read back from its pixels.
TEST_F(EditorTest, EveryControlIsTheParameterThePageNames) {
  OpenEditor();
  std::vector<ShownControl> controls;
  AddControlsOf(frame_, qv::kParentFrame, controls);
  AddControlsOf(editor_->GetTabView(), qv::kParentTabView, controls);
  for (int32_t page = 0; page < qv::kPageCount; ++page) {
    ShowPage(page);
    AddControlsOf(editor_->GetPage(page), page, controls);
    const Pixels shown = DrawOffScreen(frame_);
    const std::vector<std::string> missing =
        CaptionsNotShown(page, PixelsOf(shown));
    EXPECT_TRUE(missing.empty()) << "page " << page << " does not show\n" << Lines(missing);
  }
  MarkSteppedMenus(controls);
  ASSERT_EQ(controls.size(), TableControlCount());
  std::set<int32_t> parameters;
  for (const ShownControl& c : controls)
    if (c.parameter < qv::kFirstDialogCommand) parameters.insert(c.parameter);
  EXPECT_EQ(parameters.size(), 877u);
  const std::vector<std::string> failures = ControlsThePageMisnames(controls);
  EXPECT_TRUE(failures.empty()) << Lines(failures);
}

// ---- each parameter drawn at its own controls ----

struct Box {
  int32_t left, top, right, bottom;
  bool Holds(int32_t x, int32_t y) const { return x >= left && x < right && y >= top && y < bottom; }
};

// A value of the parameter far from `normalized` (its store units: an item index or 0..1), so
// that every control of it draws another picture.
float FarValue(int32_t parameter, float normalized) {
  const int32_t items = qv::GetParameterItemCount(parameter);
  if (items > 1) return normalized < float(items) / 2.0f ? float(items - 1) : 0.0f;
  return normalized < 0.5f ? 0.9f : 0.1f;
}

// Whether a control of this kind shows its parameter's value: all but the up/down buttons, which
// look the same at every value (the option menus draw their item's text on their face).
bool ShowsValue(int32_t kind) {
  return kind == qv::kControlKnob || kind == qv::kControlSlider || kind == qv::kControlOnOff ||
         kind == qv::kControlGroupButton || kind == qv::kControlMenu || kind == qv::kControlSteppedMenu;
}

// Every parameter of every page, set alone far from its value, and the page brought up to date
// off-screen as the window's idle does (the views marked for redrawing draw): the pixels that
// change all lie in the rectangles the control table gives the parameter's controls (and
// of the parameters the store moves with it: the Easy macros' targets; and the step lamps for
// the number of steps), and each of its controls that shows a value changes. The rectangles come
// from the table, the drawing from the window: a control drawn for another parameter, a value
// reaching the wrong control, or one control of a parameter left behind all fail here.
// The change reaches the editor as the host's, a dialog's or a link's does (the store's change
// notice), or, with `refreshAll`, as the standalone brings a loaded preset to the window: the
// word written silently, then every synthesis parameter sent to the controls again (and the Easy
// knobs set from their first parameters, as the window's idle does).
class EditorDrawingTest : public EditorTest {
 protected:
  void CheckEachParameterIsDrawnAtItsOwnControls(bool refreshAll);
};

TEST_F(EditorDrawingTest, EachParameterIsDrawnAtItsOwnControlsAndNowhereElse) {
  CheckEachParameterIsDrawnAtItsOwnControls(false);
}

TEST_F(EditorDrawingTest, EachParameterRefreshedWithAllIsDrawnAtItsOwnControls) {
  CheckEachParameterIsDrawnAtItsOwnControls(true);
}

void EditorDrawingTest::CheckEachParameterIsDrawnAtItsOwnControls(bool refreshAll) {
  OpenEditor();
  const qv::ControlTableRow* rows = qv::GetControlTable();
  const qv::ControlTableRow* lamps = qv::GetStepDisplayTable();
  FramePicture picture(frame_);
  const int32_t w = picture.Width(), h = picture.Height();
  int32_t checked = 0;
  for (int32_t page = 0; page < qv::kPageCount; ++page) {
    ShowPage(page);
    picture.Draw();
    const std::vector<uint32_t> before = picture.Copy();
    // The parameters shown with this page: its own and, once, those outside the pages.
    std::vector<int32_t> parameters;
    for (int32_t i = 0; i < qv::kControlTableRowCount; ++i) {
      const qv::ControlTableRow& r = rows[i];
      const bool here = r.parent == page || (page == 0 && r.parent < 0);
      if (here && r.tag < qv::kFirstDialogCommand &&
          std::find(parameters.begin(), parameters.end(), r.tag) == parameters.end())
        parameters.push_back(r.tag);
    }
    for (int32_t p : parameters) {
      std::vector<int32_t> old(qv::kStoreParamCount);
      for (int32_t i = 0; i < qv::kStoreParamCount; ++i) old[size_t(i)] = Word(i);
      Store()->SetParameterNormalized(p, FarValue(p, Store()->GetParameterNormalized(p)), !refreshAll);
      if (refreshAll) {
        editor_->RefreshAllParameters();
        editor_->RefreshEasyParameterLabels();  // the Easy knobs, as the window's idle does
      }
      picture.Update();
      // Where the change may show.
      std::vector<Box> allowed;
      std::vector<int32_t> moved;
      for (int32_t i = 0; i < qv::kStoreParamCount; ++i)
        if (Word(i) != old[size_t(i)]) moved.push_back(i);
      for (int32_t q : moved) {
        for (int32_t i = 0; i < qv::kControlTableRowCount; ++i)
          if (rows[i].tag == q && (rows[i].parent == page || rows[i].parent < 0))
            allowed.push_back(Box{rows[i].left, rows[i].top, rows[i].right, rows[i].bottom});
        if (q == kArpSteps && page == 8)
          for (int32_t i = 0; i < qv::kStepDisplayCount; ++i)
            allowed.push_back(Box{lamps[i].left, lamps[i].top, lamps[i].right, lamps[i].bottom});
      }
      int32_t outside = 0, firstX = -1, firstY = -1;
      std::vector<Box> changed;
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
          if (before[size_t(y) * size_t(w) + size_t(x)] == picture.At(x, y)) continue;
          changed.push_back(Box{x, y, x + 1, y + 1});
          bool ok = false;
          for (const Box& b : allowed) ok = ok || b.Holds(x, y);
          if (!ok && outside++ == 0) firstX = x, firstY = y;
        }
      EXPECT_EQ(outside, 0) << "page " << page << ": \"" << qv::GetParameterName(p) << "\" changes " << outside
                            << " pixels outside its controls, the first at (" << firstX << ", " << firstY << ")";
      // Each of its controls that shows a value, and each group as a whole, changes.
      std::map<int32_t, bool> groupChanged;  // by the group's first row
      int32_t groupRow = -1;
      for (int32_t i = 0; i < qv::kControlTableRowCount; ++i) {
        const qv::ControlTableRow& r = rows[i];
        if (r.tag != p || !(r.parent == page || r.parent < 0)) continue;
        if (!ShowsValue(r.kind)) continue;
        bool any = false;
        for (const Box& c : changed)
          any = any || (c.left >= r.left && c.left < r.right && c.top >= r.top && c.top < r.bottom);
        if (r.kind == qv::kControlGroupButton) {
          if (i == 0 || rows[i - 1].tag != p || rows[i - 1].kind != qv::kControlGroupButton) groupRow = i;
          groupChanged[groupRow] = groupChanged[groupRow] || any;
          continue;
        }
        EXPECT_TRUE(any) << "page " << page << ": \"" << qv::GetParameterName(p)
                         << "\" draws nothing at its control at (" << r.left << ", " << r.top << ")";
      }
      for (const auto& g : groupChanged)
        EXPECT_TRUE(g.second) << "page " << page << ": \"" << qv::GetParameterName(p)
                              << "\" draws nothing at its group";
      // Each word back as it was, without the Easy macros' mirroring; the Easy knobs show their
      // first parameter's value again, as each idle sets them.
      for (int32_t q : moved) Store()->WriteParameterWord(q, old[size_t(q)], true);
      editor_->RefreshEasyParameterLabels();
      picture.Update();
      ++checked;
    }
    // Every value back where it was: the page as it was.
    picture.Draw();
    EXPECT_TRUE(picture.Copy() == before) << "page " << page;
  }
  EXPECT_EQ(checked, 877);
}

// ---- the step lamps ----

// Each step's lamp is the one over that step's volume slider (found by its parameter's name):
// for the number of steps n (item n - 1) exactly the lamps over steps 1..n show the lamp's lit
// picture, the others its dark one.
TEST_F(EditorTest, EachStepLampLightsOverItsOwnStep) {
  OpenEditor();
  ShowPage(8);
  HBITMAP lamp = static_cast<HBITMAP>(
      LoadImageA(PictureLibrary(), MAKEINTRESOURCEA(qv::kPictureLamp), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  ASSERT_NE(lamp, nullptr);
  BITMAP info{};
  GetObjectA(lamp, sizeof info, &info);
  const Pixels picture = Grab(info.bmWidth, info.bmHeight, [&](HDC dc) {
    HDC source = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(source, lamp);
    BitBlt(dc, 0, 0, info.bmWidth, info.bmHeight, source, 0, 0, SRCCOPY);
    SelectObject(source, old);
    DeleteDC(source);
  });
  DeleteObject(lamp);
  const int32_t half = info.bmHeight / 2;
  // The lamp views of the page: value displays without text, the lamp's size.
  std::vector<vstgui::CRect> lampRects;
  vstgui::CViewContainer* page = editor_->GetPage(8);
  for (int32_t i = 0; i < page->getNbViews(); ++i) {
    auto* d = dynamic_cast<vstgui::CParamDisplay*>(page->getView(i));
    if (d && !dynamic_cast<vstgui::CTextLabel*>(d) && (d->getStyle() & vstgui::kNoTextStyle))
      lampRects.push_back(d->getFrameRect());
  }
  ASSERT_EQ(lampRects.size(), 16u);
  for (int32_t n : {1, 2, 9, 15, 16}) {
    Store()->SetParameterNormalized(kArpSteps, float(n - 1), true);
    const Pixels shown = DrawOffScreen(frame_);
    for (int32_t step = 1; step <= 16; ++step) {
      const vstgui::CControl* volume =
          ControlOf(ParameterNamed("Arpeggiator: Step " + std::to_string(step) + " Volume"));
      ASSERT_NE(volume, nullptr);
      const vstgui::CRect v = volume->getFrameRect();
      const vstgui::CRect* over = nullptr;
      for (const vstgui::CRect& l : lampRects)
        if (l.left < v.right && v.left < l.right && l.bottom <= v.top) over = &l;
      ASSERT_NE(over, nullptr) << "no lamp over step " << step;
      int32_t asLit = 0, asDark = 0;
      for (int32_t y = 0; y < over->height(); ++y)
        for (int32_t x = 0; x < over->width(); ++x) {
          const uint32_t p = shown.At(over->left + x, over->top + y);
          asLit += p == picture.At(x, half + y);
          asDark += p == picture.At(x, y);
        }
      const int32_t all = over->width() * over->height();
      const bool lit = step <= n;
      EXPECT_EQ(lit ? asLit : asDark, all) << n << " steps: the lamp over step " << step;
    }
  }
}

// ---- the up/down buttons ----

// Every up/down button beside a menu: with the menu at a middle item, a click moves it one item
// on (up arrow) or back (down arrow), as the arrow drawn on the button points. The buttons are
// found on the pages, not in the table.
TEST_F(EditorTest, EveryStepperStepsItsMenuTheWayItsArrowPoints) {
  OpenEditor();
  int32_t checked = 0, up = 0, down = 0;
  for (int32_t page = 0; page < qv::kPageCount; ++page) {
    MoveTo(5, 5);  // off the controls: no tooltip over the page
    ShowPage(page);
    const Pixels shown = DrawOffScreen(frame_);
    vstgui::CViewContainer* container = editor_->GetPage(page);
    for (int32_t i = 0; i < container->getNbViews(); ++i) {
      auto* stepper = dynamic_cast<qv::CUpDownButton*>(container->getView(i));
      if (!stepper || stepper->getTag() >= qv::kFirstDialogCommand) continue;
      const vstgui::CRect r = stepper->getFrameRect();
      const int32_t arrow =
          ArrowDirection(PixelsOf(shown), r.left, r.top, r.right, r.bottom);
      ASSERT_NE(arrow, 0) << "no arrow on the stepper at (" << r.left << ", " << r.top << ")";
      (arrow > 0 ? up : down)++;
      const int32_t tag = stepper->getTag();
      const int32_t items = qv::GetParameterItemCount(tag);
      ASSERT_GE(items, 3) << qv::GetParameterName(tag);
      const int32_t middle = items / 2;
      Store()->SetParameterNormalized(tag, float(middle), true);
      const POINT c = CentreOf(stepper);
      Press(c.x, c.y, 1);
      EXPECT_EQ(Word(tag) >> 7, middle + arrow)
          << "the stepper at (" << r.left << ", " << r.top << ") of \"" << qv::GetParameterName(tag) << "\"";
      ++checked;
    }
  }
  EXPECT_EQ(checked, 136);
  EXPECT_EQ(up, 68);
  EXPECT_EQ(down, 68);
}

}  // namespace
