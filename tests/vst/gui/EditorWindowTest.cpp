// The editor's window as it opens: its size, the tab view and pages, the tabs, the Easy labels,
// the step lamps, the controls the table creates, and the pictures shared between instances.
#include "EditorTestRig.h"

#include <cstring>

#include "vst/EditorPictures.h"
#include "vst/win/EditorControls.h"

using namespace qvtest;
using vstgui::CControl;
using vstgui::CRect;

namespace {

TEST_F(EditorTest, WindowTabViewAndPagesLieWhereTheHostAndTheTablesExpect) {
  OpenEditor();
  vst2::ERect* r = nullptr;
  ASSERT_EQ(host_->Dispatch(vst2::effEditGetRect, 0, 0, &r), 1);
  EXPECT_EQ(r->top, 0);
  EXPECT_EQ(r->left, 0);
  EXPECT_EQ(r->bottom, 584);
  EXPECT_EQ(r->right, 760);
  RECT client{};
  GetClientRect(editor_->GetWindow(), &client);
  EXPECT_EQ(client.right, 760);
  EXPECT_EQ(client.bottom, 584);

  vstgui::CTabView* tabs = editor_->GetTabView();
  EXPECT_TRUE(tabs->getViewSize() == CRect(25, 55, 760, 584));
  EXPECT_EQ(tabs->getNbTabs(), 9);
  EXPECT_EQ(tabs->getCurrentSelectedTab(), 0);  // the window opens on the Easy page
  for (int32_t i = 0; i < 9; ++i) {
    EXPECT_TRUE(tabs->getTabRect(i) == CRect(0, 29 + 18 * i, 126, 47 + 18 * i)) << "tab " << i;
    EXPECT_TRUE(editor_->GetPage(i)->getViewSize() == CRect(126, 0, 735, 529)) << "page " << i;
  }
  // A page's origin in the frame is (151, 55): the first Easy knob sits at its table place.
  EXPECT_TRUE(ControlOf(1034)->getFrameRect() == CRect(276, 124, 314, 162));
  EXPECT_TRUE(ControlOf(1)->getFrameRect() == CRect(68, 317, 106, 355));
  EXPECT_TRUE(ControlOf(5, 1)->getFrameRect() == CRect(588, 30, 631, 41));
}

TEST_F(EditorTest, EasyLabelsAreCentredUnderTheirKnobsWhiteOnTheirBlue) {
  OpenEditor();
  Idle();
  const qv::EasySlot* slots = qv::GetEasySlots();
  for (int32_t i = 0; i < 8; ++i) {
    vstgui::CTextLabel* label = editor_->GetEasyLabel(i);
    ASSERT_NE(label, nullptr);
    const CRect knob = ControlOf(1034 + i)->getViewSize();
    const CRect& l = label->getViewSize();
    EXPECT_EQ(l.width(), 120) << i;
    EXPECT_EQ(l.height(), 16) << i;
    EXPECT_EQ(l.top, knob.bottom + 8) << i;
    EXPECT_EQ(l.left + l.right, knob.left + knob.right) << i;  // centred
    EXPECT_TRUE(label->getFontColor() == (vstgui::CColor{255, 255, 255})) << i;
    EXPECT_TRUE(label->getBackColor() == (vstgui::CColor{25, 63, 73})) << i;
    EXPECT_STREQ(label->getText(), slots[i].label) << i;
    EXPECT_EQ(label->getParentView(), editor_->GetPage(0)) << i;
  }
}

TEST_F(EditorTest, SixteenStepLampsOnTheArpeggiatorPage) {
  OpenEditor();
  const int32_t lefts[16] = {172, 196, 220, 244, 268, 292, 316, 340, 373, 397, 421, 445, 469, 493, 517, 541};
  for (int32_t i = 0; i < 16; ++i) {
    vstgui::CParamDisplay* d = editor_->GetStepDisplay(i);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->getParentView(), editor_->GetPage(8));
    EXPECT_TRUE(d->getViewSize() == CRect(lefts[i] - 151, 250, lefts[i] - 151 + 23, 262)) << i;
    EXPECT_EQ(d->getStyle(), vstgui::kNoTextStyle);
  }
}

// The lists of a few tags, as the table creates them: which controls, in which order, on which view.
TEST_F(EditorTest, ControlListsHoldEachTagsControlsInTableOrder) {
  OpenEditor();
  struct Case {
    int32_t tag;
    int32_t count;
    const char* type;  // the type every control of the tag answers to
    int32_t parent;    // -2 frame, -1 tab view, page
  } cases[] = {
      {5, 2, "CControl", -2},      // two group buttons
      {1, 1, "CControl", -1},      // Master Volume on the tab view
      {126, 2, "CControl", 1},     // "Osc 1: Volume": two knobs
      {140, 3, "CControl", 1},     // a wave type: the menu and its two steppers
      {164, 3, "CControl", 1},     // a wave operator: three group buttons (its area makes none)
      {934, 3, "CControl", 8},     // "Number Of Steps": menu and steppers
      {1042, 1, "CUpDownButton", -2},
      {1045, 1, "CUpDownButton", 0},
      {1046, 1, "CTransparentControl", -2},
      {1047, 1, "CTransparentControl", -2},
      {0, 0, "", 0},               // "Master Bypass" has no control
      {1031, 0, "", 0},            // "Number of Voices" neither
  };
  for (const Case& c : cases) {
    ASSERT_EQ(editor_->GetControlCount(c.tag), c.count) << c.tag;
    for (int32_t i = 0; i < c.count; ++i) {
      CControl* control = editor_->GetControl(c.tag, i);
      EXPECT_TRUE(control->isTypeOf(c.type)) << c.tag;
      EXPECT_EQ(control->getTag(), c.tag);
      vstgui::CView* parent = c.parent == -2 ? static_cast<vstgui::CView*>(editor_->GetEffectFrame())
                              : c.parent == -1 ? static_cast<vstgui::CView*>(editor_->GetTabView())
                                               : editor_->GetPage(c.parent);
      EXPECT_EQ(control->getParentView(), parent) << c.tag;
    }
  }
  // Table order: the "Polyphonic" button first, "Monophonic" second.
  EXPECT_TRUE(ControlOf(5, 0)->getFrameRect() == CRect(588, 16, 631, 27));
  EXPECT_EQ(static_cast<qv::CGroupButton*>(ControlOf(5, 1))->getGroupValue(), 1.0f);
  // Every control of the table is in the list of its tag, and no tag has more than four.
  int32_t listed = 0;
  for (int32_t tag = 0; tag < 1048; ++tag) {
    EXPECT_LE(editor_->GetControlCount(tag), 4) << tag;
    listed += editor_->GetControlCount(tag);
  }
  const qv::ControlTableRow* rows = qv::GetControlTable();
  int32_t creating = 0;
  for (int32_t i = 0; i < qv::kControlTableRowCount; ++i) creating += rows[i].kind != qv::kControlGroupArea;
  EXPECT_EQ(listed, creating);
}

TEST_F(EditorTest, WaveOperatorButtonsStandForItemsZeroToTwo) {
  OpenEditor();
  const int32_t tag = 165;  // "Osc 1: Wave 2: Operator"
  ASSERT_STREQ(qv::GetParameterName(tag), "Osc 1: Wave 2: Operator");
  for (int32_t i = 0; i < 3; ++i) {
    auto* b = static_cast<qv::CGroupButton*>(ControlOf(tag, i));
    EXPECT_EQ(b->getGroupValue(), float(i));
    EXPECT_EQ(b->getMin(), 0.0f);
    EXPECT_EQ(b->getMax(), 2.0f);
  }
}

TEST_F(EditorTest, TypeNamesOfTheOwnControls) {
  OpenEditor();
  struct Case {
    CControl* control;
    const char* name;
    bool answer;
  } cases[] = {
      {ControlOf(1046), "CTransparentControl", true}, {ControlOf(1046), "CControl", true},
      {ControlOf(1046), "CView", true},               {ControlOf(1046), "CTransparentButton", false},
      {ControlOf(1046), "CUpDownButton", false},      {ControlOf(1042), "CUpDownButton", true},
      {ControlOf(1042), "CControl", true},            {ControlOf(1042), "CView", true},
      {ControlOf(1042), "CTransparentControl", false}, {ControlOf(5), "CControl", true},
      {ControlOf(5), "CView", true},                  {ControlOf(5), "CGroupButton", false},
      {ControlOf(5), "CUpDownButton", false},         {ControlOf(1), "CViewContainer", false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.control->isTypeOf(c.name), c.answer) << c.name;
  EXPECT_TRUE(editor_->GetTabView()->isTypeOf("CViewContainer"));
  EXPECT_FALSE(editor_->GetTabView()->isTypeOf("CControl"));
}

// Rows that the factory must pass over: kinds 3, 5, 6 and 7 without a picture, menus of a tag
// without a list of items, group areas and step display rows.
TEST_F(EditorTest, RowsWithoutPictureOrListCreateNothing) {
  OpenEditor();
  editor_->ClearControlTable();
  vstgui::CViewContainer* page = editor_->GetPage(3);
  const int32_t before = page->getNbViews();
  const int32_t x = 151 + 20, y = 55 + 20;
  const qv::ControlTableRow rows[] = {
      {140, qv::kControlSteppedMenu, 3, x, y, x + 24, y + 14, 0},
      {140, qv::kControlUpDown, 3, x, y, x + 10, y + 7, 0},
      {183, qv::kControlMenu, 3, x, y, x + 48, y + 14, 0},
      {164, qv::kControlGroupButton, 3, x, y, x + 40, y + 11, 0},
      {1, qv::kControlSteppedMenu, 3, x, y, x + 24, y + 14, qv::kPictureMenuTiny},  // no list
      {127, qv::kControlMenu, 3, x, y, x + 48, y + 14, qv::kPictureMenuMedium},    // no list
      {164, qv::kControlGroupArea, 3, x, y, x + 40, y + 33, 0},
      {0, qv::kControlStepDisplay, 3, x, y, x + 23, y + 12, qv::kPictureLamp},
  };
  editor_->CreateControlsFromTable(rows, int32_t(sizeof rows / sizeof rows[0]));
  EXPECT_EQ(page->getNbViews(), before);
  for (int32_t tag : {0, 1, 127, 140, 164, 183}) EXPECT_EQ(editor_->GetControlCount(tag), 0) << tag;
  // The same kinds with their pictures do create their controls.
  const qv::ControlTableRow made[] = {
      {140, qv::kControlSteppedMenu, 3, x, y, x + 24, y + 14, qv::kPictureMenuTiny},
      {140, qv::kControlUpDown, 3, x, y, x + 10, y + 7, qv::kPictureStepUp},
      {164, qv::kControlGroupButton, 3, x, y, x + 40, y + 11, qv::kPictureAdd},
  };
  editor_->CreateControlsFromTable(made, 3);
  EXPECT_EQ(page->getNbViews(), before + 3);
  EXPECT_EQ(editor_->GetControlCount(140), 2);
  EXPECT_EQ(editor_->GetControlCount(164), 1);
}

// A control of the tab view shows on every page; a page's control only while its page is shown.
TEST_F(EditorTest, OnlyTheShownPageIsHitAndDrawn) {
  OpenEditor();
  CControl* master = ControlOf(1);
  CControl* modKnob = ControlOf(532);  // "Mod 1: Volume" on page 4
  const POINT m = CentreOf(master);
  ShowPage(4);
  const POINT k = CentreOf(modKnob);  // where it shows while its page is up
  for (int32_t page : {0, 4, 8}) {
    ShowPage(page);
    MoveTo(m.x, m.y);
    EXPECT_EQ(frame_->GetControlUnderMouse(), master) << page;
    MoveTo(k.x, k.y);
    EXPECT_EQ(frame_->GetControlUnderMouse() == modKnob, page == 4) << page;
    EXPECT_EQ(editor_->GetTabView()->isChild(editor_->GetPage(4)), page == 4);
  }
  // A click on a tab switches the page.
  const CRect tab = editor_->GetTabView()->getTabRect(6);
  Press(25 + tab.left + 5, 55 + tab.top + 5);
  EXPECT_EQ(editor_->GetTabView()->getCurrentSelectedTab(), 6);
}

TEST_F(EditorTest, TwoInstancesShareOnePicturePerIdAndTheLastEditorFreesThem) {
  const int32_t before = vstgui::CBitmap::getLiveCount();
  qvhost::CVstHost& a = NewHost();
  const int32_t withOne = vstgui::CBitmap::getLiveCount();
  EXPECT_EQ(withOne - before, 20);  // window, tab view, nine pages and nine tabs
  qv::CQuillarventEffectEditor* ea = Open(a);
  const int32_t opened = vstgui::CBitmap::getLiveCount();
  EXPECT_GT(opened, withOne);
  qvhost::CVstHost& b = NewHost();
  qv::CQuillarventEffectEditor* eb = Open(b);
  EXPECT_EQ(vstgui::CBitmap::getLiveCount(), opened);  // nothing loaded twice
  EXPECT_EQ(ea->GetControl(1, 0)->getBackground(), eb->GetControl(1, 0)->getBackground());
  EXPECT_EQ(qv::CQuillarventEffectEditor::GetLiveEditorCount(), 2);
  a.Dispatch(vst2::effEditClose);
  a.Close();  // the first instance and its editor go
  EXPECT_EQ(vstgui::CBitmap::getLiveCount(), opened);
  b.Dispatch(vst2::effEditClose);
  b.Close();
  EXPECT_EQ(vstgui::CBitmap::getLiveCount(), before);
  EXPECT_EQ(qv::CQuillarventEffectEditor::GetLiveEditorCount(), 0);
  // An editor made later loads the pictures again.
  qvhost::CVstHost& c = NewHost();
  EXPECT_EQ(vstgui::CBitmap::getLiveCount() - before, 20);
  c.Close();
}

TEST_F(EditorTest, EveryControlOfTheTableHasItsPicture) {
  OpenEditor();
  const qv::ControlTableRow* rows = qv::GetControlTable();
  for (int32_t i = 0; i < qv::kControlTableRowCount; ++i) {
    if (rows[i].picture == 0) continue;
    vstgui::CBitmap* b = qv::CQuillarventEffectEditor::GetBitmap(rows[i].picture);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->isLoaded()) << "picture " << rows[i].picture;
  }
}

}  // namespace
