// Our GUI kit on its own: rectangles, the view tree and its hits, bitmaps with their counts, the
// controls' arithmetic at its edges, the tab view, the frame window, and the editor base of the
// VST layer between the controls and the host.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/vst2/AEffGUIEditor.h"
#include "platform/vstgui/VstGui.h"
#include "support/TestSupport.h"

using namespace vstgui;

namespace {

HMODULE Pictures() {
  static HMODULE module = LoadLibraryA((qvtest::ProgramFolder() + "\\QuillarventResources.dll").c_str());
  return module;
}

// A view that counts its deletions.
struct Probe : CView {
  explicit Probe(const CRect& r, int* deleted = nullptr) : CView(r), deleted_(deleted) {}
  ~Probe() override {
    if (deleted_) ++*deleted_;
  }
  int* deleted_;
};

// The editor side of a frame: what the controls ask of it.
struct EditorLog : CFrameEditor {
  std::vector<std::string> calls;
  void doIdleStuff() override { calls.push_back("idle"); }
  void beginEdit(int32_t tag) override { calls.push_back("begin " + std::to_string(tag)); }
  void endEdit(int32_t tag) override { calls.push_back("end " + std::to_string(tag)); }
};

struct Listener : CControlListener {
  std::vector<float> values;
  void valueChanged(CDrawContext*, CControl* c) override { values.push_back(c->getValue()); }
};

// The mouse the controls poll: the states in turn, the last one held.
std::vector<std::pair<CPoint, int32_t>> mouseStates;
size_t mousePoll = 0;
void PollScript(HWND, CPoint& where, int32_t& buttons) {
  const auto& s = mouseStates[mousePoll < mouseStates.size() ? mousePoll : mouseStates.size() - 1];
  ++mousePoll;
  where = s.first;
  buttons = s.second;
}

uint32_t now = 1000;
uint32_t Clock() { return now; }

LRESULT CALLBACK ParentProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }
HWND Parent() {
  static HWND window = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = ParentProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "KitTestParent";
    RegisterClassA(&wc);
    return CreateWindowExA(0, "KitTestParent", "kit", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
  }();
  return window;
}

class Kit : public ::testing::Test {
 protected:
  Kit() {
    SetPictureModule(Pictures());
    SetMousePoller(&PollScript);
    SetTickSource(&Clock);
    mouseStates.clear();
    mousePoll = 0;
  }
  ~Kit() override {
    SetMousePoller(nullptr);
    SetTickSource(nullptr);
  }
};

TEST(KitBasics, RectanglesLeaveOutTheirRightAndBottomEdges) {
  const CRect r(10, 20, 30, 40);
  EXPECT_EQ(r.width(), 20);
  EXPECT_EQ(r.height(), 20);
  struct Case {
    int32_t x, y;
    bool inside;
  } cases[] = {{10, 20, true}, {29, 39, true}, {30, 39, false}, {29, 40, false}, {9, 20, false}, {10, 19, false}};
  for (const Case& c : cases) EXPECT_EQ(r.pointInside(CPoint(c.x, c.y)), c.inside) << c.x << " " << c.y;
  EXPECT_TRUE(r.intersection(CRect(25, 0, 100, 25)) == CRect(25, 20, 30, 25));
  EXPECT_TRUE(r.intersection(CRect(30, 20, 40, 40)).isEmpty());  // touching edges share no pixel
  CRect m = r;
  EXPECT_TRUE(m.moveTo(0, 0) == CRect(0, 0, 20, 20));
}

TEST_F(Kit, ContainersFindTheirTopmostChildOneLevelDownAndDeleteTheirChildren) {
  int deleted = 0;
  {
    CViewContainer outer(CRect(100, 100, 300, 300), nullptr);
    auto* inner = new CViewContainer(CRect(10, 10, 110, 110), nullptr);
    auto* deep = new Probe(CRect(0, 0, 50, 50), &deleted);
    inner->addView(deep);
    auto* low = new Probe(CRect(150, 150, 190, 190), &deleted);
    auto* high = new Probe(CRect(170, 170, 199, 199), &deleted);
    outer.addView(inner);
    outer.addView(low);
    outer.addView(high);
    // Points in the outer container's parent coordinates.
    EXPECT_EQ(outer.getViewAt(CPoint(115, 115)), inner);  // not the probe inside it
    EXPECT_EQ(outer.getViewAt(CPoint(260, 260)), low);
    EXPECT_EQ(outer.getViewAt(CPoint(280, 280)), high);   // the later one is on top
    EXPECT_EQ(outer.getViewAt(CPoint(298, 298)), high);
    EXPECT_EQ(outer.getViewAt(CPoint(299, 299)), nullptr);  // the probe's right and bottom edges are out
    EXPECT_EQ(deep->getParentView(), inner);
    EXPECT_TRUE(deep->getFrameRect() == CRect(110, 110, 160, 160));
    // Taking out a view that is no child changes nothing.
    Probe stranger(CRect(0, 0, 1, 1));
    EXPECT_FALSE(outer.removeView(&stranger, true));
    EXPECT_EQ(outer.getNbViews(), 3);
    EXPECT_EQ(deleted, 0);
    // Kept when taken out without forgetting; deep dirtiness is seen from above.
    EXPECT_TRUE(outer.removeView(low, false));
    EXPECT_EQ(deleted, 0);
    delete low;
    EXPECT_EQ(deleted, 1);
    outer.setDirty(false);
    inner->setDirty(false);
    deep->setDirty(false);
    high->setDirty(false);
    EXPECT_FALSE(outer.isDirty());
    deep->setDirty();
    EXPECT_TRUE(outer.isDirty());
    EXPECT_FALSE(outer.isSelfDirty());
  }
  EXPECT_EQ(deleted, 3);  // the container took its children with it
}

TEST_F(Kit, BitmapsCountTheirReferencesAndAMissingOneHasNoSize) {
  const int32_t before = CBitmap::getLiveCount();
  auto* knob = new CBitmap(155);
  EXPECT_TRUE(knob->isLoaded());
  EXPECT_EQ(knob->getWidth(), 38);
  knob->remember();
  knob->forget();
  EXPECT_EQ(CBitmap::getLiveCount(), before + 1);
  knob->forget();
  EXPECT_EQ(CBitmap::getLiveCount(), before);
  auto* missing = new CBitmap(999);
  EXPECT_FALSE(missing->isLoaded());
  EXPECT_EQ(missing->getWidth(), 0);
  EXPECT_EQ(missing->getHeight(), 0);
  missing->forget();
  SetPictureModule(nullptr);
  auto* none = new CBitmap(155);  // no picture library at all
  EXPECT_FALSE(none->isLoaded());
  none->forget();
  EXPECT_EQ(CBitmap::getLiveCount(), before);
}

// A knob picks one picture of its strip: count from the strip, index from the value; a missing
// strip or a control without height never divides by zero.
TEST_F(Kit, KnobFramesFromTheStrip) {
  auto* strip = new CBitmap(155);  // 32 frames of 38
  ASSERT_EQ(strip->getHeight(), 32 * 38);
  CAnimKnob knob(CRect(0, 0, 38, 38), nullptr, 1, strip);
  EXPECT_EQ(knob.getFrameCount(), 32);
  struct Case {
    float value;
    int32_t frame;
  } cases[] = {{0.0f, 0}, {1.0f, 31}, {0.5f, 16}, {0.49f, 15}, {-3.0f, 0}, {7.0f, 31}, {1.0f / 62.0f, 1}};
  for (const Case& c : cases) {
    knob.setValue(c.value);
    EXPECT_EQ(knob.getFrameIndex(), c.frame) << c.value;
  }
  CAnimKnob flat(CRect(0, 0, 38, 0), nullptr, 1, strip);
  EXPECT_EQ(flat.getFrameCount(), 1);
  flat.setValue(0.7f);
  EXPECT_EQ(flat.getFrameIndex(), 0);
  CAnimKnob bare(CRect(0, 0, 38, 38), nullptr, 1, nullptr);
  EXPECT_EQ(bare.getFrameCount(), 1);
  strip->forget();
}

TEST_F(Kit, SliderHandlesTravelFromTheirStartToTheirEnd) {
  auto* flat = new CBitmap(159);  // 10 x 12
  auto* wide = new CBitmap(157);  // 21 x 10
  CHorizontalSlider h(CRect(100, 50, 179, 62), nullptr, 1, 100, 169, flat, nullptr);
  CVerticalSlider v(CRect(10, 100, 31, 200), nullptr, 2, 100, 190, wide, nullptr);
  struct Case {
    float value;
    int32_t hLeft, vTop;
  } cases[] = {{0.0f, 100, 190}, {1.0f, 169, 100}, {0.5f, 135, 145}, {0.25f, 117, 167}};
  for (const Case& c : cases) {
    h.setValue(c.value);
    v.setValue(c.value);
    EXPECT_TRUE(h.getHandleRect() == CRect(c.hLeft, 50, c.hLeft + 10, 62)) << c.value;
    EXPECT_TRUE(v.getHandleRect() == CRect(10, c.vTop, 31, c.vTop + 10)) << c.value;
  }
  flat->forget();
  wide->forget();
}

TEST_F(Kit, SliderDragsTheHandleAndAStuckHandleKeepsItsValue) {
  Listener listener;
  auto* flat = new CBitmap(159);
  HWND parent = Parent();
  EditorLog log;
  CFrame frame(CRect(0, 0, 300, 200), parent, &log);
  auto* slider = new CHorizontalSlider(CRect(100, 50, 179, 62), &listener, 7, 100, 169, flat, nullptr);
  frame.addView(slider);
  CDrawContext context(&frame, frame.getSystemWindow());
  // Grabbed on the handle at 0: drag 69 pixels right, the whole travel.
  mouseStates = {{CPoint(173, 55), kLButton}, {CPoint(173, 55), 0}};
  CPoint where(104, 55);
  frame.mouse(&context, where, kLButton);
  EXPECT_EQ(slider->getValue(), 1.0f);
  EXPECT_EQ(listener.values.back(), 1.0f);
  const std::vector<std::string> edits = {"begin 7", "idle", "idle", "end 7"};
  EXPECT_EQ(log.calls, edits);
  // A vertical slider counts from its bottom: dragged from the bottom to the top, 0 to 1.
  auto* wide = new CBitmap(157);  // 21 x 10
  auto* vertical = new CVerticalSlider(CRect(200, 20, 221, 120), &listener, 9, 20, 110, wide, nullptr);
  frame.addView(vertical);
  wide->forget();
  mouseStates = {{CPoint(210, 70), kLButton}, {CPoint(210, 25), kLButton}, {CPoint(210, 25), 0}};
  mousePoll = 0;
  where = CPoint(210, 115);
  frame.mouse(&context, where, kLButton);
  EXPECT_EQ(listener.values[listener.values.size() - 2], 0.5f);  // grabbed 5 below its top: the handle at 65, half way
  EXPECT_EQ(vertical->getValue(), 1.0f);
  // A handle as long as its slider cannot move: the value stays.
  auto* stuck = new CHorizontalSlider(CRect(0, 100, 10, 112), &listener, 8, 0, 0, flat, nullptr);
  frame.addView(stuck);
  stuck->setValue(0.3f);
  mouseStates = {{CPoint(9, 105), kLButton}, {CPoint(9, 105), 0}};
  mousePoll = 0;
  where = CPoint(1, 105);
  frame.mouse(&context, where, kLButton);
  EXPECT_EQ(stuck->getValue(), 0.3f);
  flat->forget();
}

TEST_F(Kit, OnOffButtonToggleAndWheelSteps) {
  Listener listener;
  EditorLog log;
  CFrame frame(CRect(0, 0, 300, 200), Parent(), &log);
  auto* button = new COnOffButton(CRect(0, 0, 40, 11), &listener, 3, nullptr);
  auto* knob = new CAnimKnob(CRect(50, 0, 88, 38), &listener, 4, nullptr);
  frame.addView(button);
  frame.addView(knob);
  CDrawContext context(&frame, frame.getSystemWindow());
  CPoint where(5, 5);
  frame.mouse(&context, where, kLButton);
  EXPECT_EQ(button->getValue(), 1.0f);
  frame.mouse(&context, where, kLButton);
  EXPECT_EQ(button->getValue(), 0.0f);
  frame.mouse(&context, where, kRButton);  // not the left button: nothing
  EXPECT_EQ(button->getValue(), 0.0f);
  knob->setWheelInc(0.25f);
  knob->setValue(0.6f);
  EXPECT_TRUE(frame.onWheel(&context, CPoint(60, 10), 1.0f));
  EXPECT_FLOAT_EQ(knob->getValue(), 0.85f);
  EXPECT_TRUE(frame.onWheel(&context, CPoint(60, 10), 3.0f));
  EXPECT_EQ(knob->getValue(), 1.0f);  // kept at its maximum
  EXPECT_TRUE(frame.onWheel(&context, CPoint(60, 10), -9.0f));
  EXPECT_EQ(knob->getValue(), 0.0f);
  EXPECT_FALSE(frame.onWheel(&context, CPoint(200, 150), 1.0f));  // no view there
  const std::vector<std::string> expected = {"begin 3", "end 3", "begin 3", "end 3", "begin 4", "end 4",
                                             "begin 4", "end 4", "begin 4", "end 4"};
  EXPECT_EQ(log.calls, expected);
}

TEST_F(Kit, OptionMenuEntriesAreCutAndCounted) {
  COptionMenu menu(CRect(0, 0, 60, 14), nullptr, 1, nullptr, nullptr, kPopupStyle | kNoTextStyle);
  EXPECT_EQ(menu.getMax(), 0.0f);
  const std::string longText(70, 'x');
  EXPECT_TRUE(menu.addEntry(longText.c_str()));
  EXPECT_EQ(std::string(menu.getEntry(0)), std::string(62, 'x'));
  EXPECT_TRUE(menu.addEntry("two"));
  EXPECT_EQ(menu.getNbEntries(), 2);
  EXPECT_EQ(menu.getMax(), 1.0f);
  EXPECT_EQ(menu.getEntry(2), nullptr);
  for (int i = 2; i < COptionMenu::kMaxEntries; ++i) EXPECT_TRUE(menu.addEntry("more"));
  EXPECT_FALSE(menu.addEntry("one too many"));
  EXPECT_EQ(menu.getNbEntries(), COptionMenu::kMaxEntries);
}

TEST_F(Kit, TabViewShowsOnePageAndDeletesThemAll) {
  int deleted = 0;
  {
    EditorLog log;
    CFrame frame(CRect(0, 0, 400, 300), Parent(), &log);
    auto* tabBitmap = new CBitmap(135);  // 126 x 36: tabs of 18
    auto* tabs = new CTabView(CRect(10, 20, 400, 300), &frame, CRect(0, 29, 126, 192), nullptr);
    Probe* pages[3];
    for (int i = 0; i < 3; ++i) {
      pages[i] = new Probe(CRect(126, 0, 390, 280), &deleted);
      tabs->addTab(pages[i], nullptr, tabBitmap);
    }
    frame.addView(tabs);
    tabBitmap->forget();
    EXPECT_TRUE(tabs->getTabRect(2) == CRect(0, 65, 126, 83));
    EXPECT_EQ(tabs->getCurrentSelectedTab(), 0);
    EXPECT_TRUE(tabs->isChild(pages[0]));
    EXPECT_FALSE(tabs->isChild(pages[1]));
    EXPECT_TRUE(tabs->selectTab(2));
    EXPECT_FALSE(tabs->isChild(pages[0]));
    EXPECT_TRUE(tabs->isChild(pages[2]));
    EXPECT_FALSE(tabs->selectTab(3));
    EXPECT_EQ(tabs->getCurrentSelectedTab(), 2);
    // A click on the first tab.
    CDrawContext context(&frame, frame.getSystemWindow());
    CPoint where(10 + 5, 20 + 29 + 5);
    frame.mouse(&context, where, kLButton);
    EXPECT_EQ(tabs->getCurrentSelectedTab(), 0);
    EXPECT_FALSE(tabs->getView(0)->isTypeOf("CControl"));
  }
  EXPECT_EQ(deleted, 3);  // shown or not, every page goes with the tab view
}

TEST_F(Kit, FrameWindowIsAChildOfTheHostsWindow) {
  EditorLog log;
  CFrame frame(CRect(0, 0, 320, 240), Parent(), &log);
  ASSERT_TRUE(frame.isOpen());
  EXPECT_EQ(GetParent(frame.getSystemWindow()), Parent());
  RECT r{};
  GetClientRect(frame.getSystemWindow(), &r);
  EXPECT_EQ(r.right, 320);
  EXPECT_EQ(r.bottom, 240);
  CFrame orphan(CRect(0, 0, 10, 10), nullptr, &log);  // no window to live in
  EXPECT_FALSE(orphan.isOpen());
  orphan.idle();
}

// The owner lets the frame go while a click is under way inside it (a dialog running from the
// control's listener, say): the window goes at once, the views and the frame stay until the
// click is done, and the control reaches neither its listener nor the editor any more.
TEST_F(Kit, AFrameReleasedDuringAClickLivesUntilTheClickIsDone) {
  EditorLog log;
  auto* frame = new CFrame(CRect(0, 0, 320, 240), Parent(), &log);
  const HWND window = frame->getSystemWindow();
  int deleted = 0;
  frame->addView(new Probe(CRect(200, 200, 210, 210), &deleted));
  struct Releasing : CControlListener {
    CFrame* frame = nullptr;
    HWND window = nullptr;
    int calls = 0;
    bool windowGone = false;
    int probesLeft = -1;
    int* deleted = nullptr;
    void valueChanged(CDrawContext*, CControl*) override {
      ++calls;
      CFrame::release(frame);
      windowGone = !IsWindow(window);
      probesLeft = 1 - *deleted;
    }
  } listener;
  listener.frame = frame;
  listener.window = window;
  listener.deleted = &deleted;
  auto* button = new COnOffButton(CRect(10, 10, 50, 30), &listener, 5, nullptr);
  frame->addView(button);
  mouseStates = {{CPoint(20, 20), 0}};
  SendMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 20));
  EXPECT_EQ(listener.calls, 1);
  EXPECT_TRUE(listener.windowGone);
  EXPECT_EQ(listener.probesLeft, 1) << "the views went while the click was under way";
  EXPECT_EQ(deleted, 1) << "the frame outlived the click";
  EXPECT_EQ(log.calls, std::vector<std::string>{"begin 5"});  // no end edit to an editor that let go
  // Let go outside a click, a frame goes at once.
  auto* idle = new CFrame(CRect(0, 0, 10, 10), Parent(), &log);
  idle->addView(new Probe(CRect(0, 0, 5, 5), &deleted));
  CFrame::release(idle);
  EXPECT_EQ(deleted, 2);
  CFrame::release(nullptr);
}

// ---- the editor base of the VST layer ----

struct HostCalls {
  std::vector<std::pair<int32_t, int32_t>> calls;  // opcode, index
  vst2::AEffGUIEditor* reenter = nullptr;
};
HostCalls hostCalls;
intptr_t VST_CALL RecordingHost(vst2::AEffect*, int32_t opcode, int32_t index, intptr_t, void*, float) {
  hostCalls.calls.emplace_back(opcode, index);
  // A host that idles the editor again from its idle answer.
  if (opcode == vst2::audioMasterIdle && hostCalls.reenter) hostCalls.reenter->doIdleStuff();
  return 1;
}

struct Effect : vst2::AudioEffectX {
  Effect() : AudioEffectX(&RecordingHost, 1, 12) {}
};

TEST_F(Kit, EditorBaseTellsTheHostOfEditsOfItsParametersOnly) {
  auto* effect = new Effect;
  auto* editor = new vst2::AEffGUIEditor(effect);
  hostCalls = HostCalls();
  for (int32_t tag : {-1, 0, 11, 12, 1042}) {
    editor->beginEdit(tag);
    editor->endEdit(tag);
  }
  const std::vector<std::pair<int32_t, int32_t>> expected = {{43, 0}, {44, 0}, {43, 11}, {44, 11}};
  EXPECT_EQ(hostCalls.calls, expected);
  delete effect;  // and the editor with it
}

TEST_F(Kit, EditorIdleStuffRunsAtMostOncePerIntervalAndNeverWithinItself) {
  auto* effect = new Effect;
  auto* editor = new vst2::AEffGUIEditor(effect);
  hostCalls = HostCalls();
  hostCalls.reenter = editor;
  now = 5000;
  auto idles = [] {
    int n = 0;
    for (const auto& c : hostCalls.calls) n += c.first == vst2::audioMasterIdle;
    return n;
  };
  editor->doIdleStuff();
  EXPECT_EQ(idles(), 1);  // the host's answer idled again: ignored
  now += vst2::AEffGUIEditor::kIdleInterval - 1;
  editor->doIdleStuff();
  EXPECT_EQ(idles(), 1);
  now += 1;
  editor->doIdleStuff();
  EXPECT_EQ(idles(), 2);
  hostCalls.reenter = nullptr;
  vst2::VstKeyCode key{'a', 0, 0};
  EXPECT_FALSE(editor->onKeyDown(key));  // no frame: nothing uses keys
  EXPECT_TRUE(editor->setKnobMode(kLinearMode));
  EXPECT_EQ(GetKnobMode(), kLinearMode);
  SetKnobMode(kCircularMode);
  delete effect;
}

}  // namespace
