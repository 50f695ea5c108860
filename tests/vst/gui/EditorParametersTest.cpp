// Controls and parameters in step both ways: what an edit writes into the store and tells the
// host, how host automation, MIDI links, staged presets and other threads reach the controls,
// the step lamps, the commands, and nothing touched once the window is closed.
#include "EditorTestRig.h"

#include <cmath>
#include <thread>

#include "vst/EditorPictures.h"
#include "vst/win/EditorControls.h"

using namespace qvtest;
using vstgui::CControl;
using Edit = qvhost::CVstHost::EditCall;

namespace {

constexpr int32_t kPolyphony = 5;
using qvtest::kOscVolume;
constexpr int32_t kFilterType = 249;     // "Filter 1: Filter Type", 23 items
constexpr int32_t kLfoWave = 51;         // "Ctrl LFO1: Wave Type", texts with '&'
constexpr int32_t kEqBand10 = 220;       // "Osc 1: EQ: Band 10 Gain"
using qvtest::kArpSteps;
constexpr int32_t kLampHalf = 12;        // half the lamp picture

TEST_F(EditorTest, GroupButtonWritesTheItemAndTheHostHearsOnlyBeginAndEnd) {
  OpenEditor();
  const POINT mono = CentreOf(ControlOf(kPolyphony, 1));
  Press(mono.x, mono.y);
  EXPECT_EQ(Word(kPolyphony), 1 << 7);  // item 1, "Monophonic"
  EXPECT_EQ(host_->GetParameter(kPolyphony), 1.0f);  // the host's 0..1
  EXPECT_EQ(ControlOf(kPolyphony, 0)->getValue(), 1.0f);
  EXPECT_EQ(ControlOf(kPolyphony, 1)->getValue(), 1.0f);
  const std::vector<Edit> expected = {{43, kPolyphony}, {44, kPolyphony}};
  EXPECT_EQ(host_->edits, expected);
  EXPECT_EQ(host_->OpcodeCount(0), 0);  // never an automation value
  // Both buttons redraw: the clicked one at once, the other at the next idle.
  EXPECT_FALSE(ControlOf(kPolyphony, 1)->isDirty());
  EXPECT_TRUE(ControlOf(kPolyphony, 0)->isDirty());
  Idle();
  EXPECT_FALSE(ControlOf(kPolyphony, 0)->isDirty());
  EXPECT_FALSE(ControlOf(kPolyphony, 1)->isDirty());
}

TEST_F(EditorTest, OptionMenuListsItsItemsAndWritesTheChosenItem) {
  OpenEditor();
  ShowPage(6);
  CControl* menu = ControlOf(kFilterType);
  const int32_t before = Word(kFilterType) >> 7;
  Menus().answer = 8;  // the eighth entry: item 7
  const POINT p = CentreOf(menu);
  Press(p.x, p.y);
  ASSERT_EQ(Menus().shown, 1);
  ASSERT_EQ(Menus().items.size(), 23u);
  EXPECT_EQ(Menus().items[0].text, "Lowpass (6dB/Oct)");  // the long names, without the short ones
  EXPECT_EQ(Menus().items[22].text, "Analog Highpass (24dB/Oct)");
  for (size_t i = 0; i < 23; ++i) EXPECT_EQ(Menus().items[i].checked, int32_t(i) == before) << i;
  // Shown under the menu's lower left corner.
  POINT corner{menu->getFrameRect().left, menu->getFrameRect().bottom};
  ClientToScreen(editor_->GetWindow(), &corner);
  EXPECT_EQ(Menus().at.x, corner.x);
  EXPECT_EQ(Menus().at.y, corner.y);
  EXPECT_EQ(Word(kFilterType), 7 << 7);
  EXPECT_FLOAT_EQ(host_->GetParameter(kFilterType), 7.0f / 22.0f);
  const std::vector<Edit> expected = {{43, kFilterType}, {44, kFilterType}};
  EXPECT_EQ(host_->edits, expected);
  // Choosing nothing changes nothing and tells the host nothing.
  Menus().answer = 0;
  Press(p.x, p.y);
  EXPECT_EQ(Word(kFilterType), 7 << 7);
  EXPECT_EQ(host_->edits.size(), 2u);
}

TEST_F(EditorTest, MenuEntriesShowAmpersandsAsThemselves) {
  OpenEditor();
  ShowPage(7);
  const POINT p = CentreOf(ControlOf(kLfoWave, 0));
  Press(p.x, p.y);
  ASSERT_EQ(Menus().items.size(), 14u);
  EXPECT_EQ(Menus().items[4].text, "Triangle Sample&&Hold");  // doubled: shown as one '&'
  EXPECT_EQ(Menus().items[13].text, "Audio Input Env");
}

// In the kit's circular mode the knob points where the mouse is: straight up is the middle of
// its 270 degrees, straight right five sixths of the way.
TEST_F(EditorTest, KnobWritesTheStoreAndMovesItsOtherControl) {
  OpenEditor();
  ShowPage(1);
  CControl* knob = ControlOf(kOscVolume, 0);
  CControl* other = ControlOf(kOscVolume, 1);
  const POINT c = CentreOf(knob);
  Drag(c.x, c.y, c.x, c.y - 15);
  EXPECT_EQ(knob->getValue(), 0.5f);
  EXPECT_EQ(Word(kOscVolume), 8128);
  EXPECT_EQ(other->getValue(), 0.5f);
  EXPECT_TRUE(other->isDirty());
  Drag(c.x, c.y, c.x + 15, c.y);
  EXPECT_EQ(Word(kOscVolume), 13547);  // 16256 x 5/6 = 13546.67
  EXPECT_NEAR(other->getValue(), 5.0f / 6.0f, 1.0f / 16256.0f);
  const std::vector<Edit> expected = {{43, kOscVolume}, {44, kOscVolume}, {43, kOscVolume}, {44, kOscVolume}};
  EXPECT_EQ(host_->edits, expected);
  EXPECT_EQ(host_->OpcodeCount(0), 0);
}

TEST_F(EditorTest, HostAutomationOfPolyphonySwitchesBothGroupButtons) {
  OpenEditor();
  Idle();
  host_->SetParameter(kPolyphony, 1.0f);
  EXPECT_EQ(ControlOf(kPolyphony, 0)->getValue(), 1.0f);
  EXPECT_EQ(ControlOf(kPolyphony, 1)->getValue(), 1.0f);
  Idle();
  EXPECT_FALSE(ControlOf(kPolyphony, 0)->isDirty());
  host_->SetParameter(kPolyphony, 0.0f);
  EXPECT_EQ(ControlOf(kPolyphony, 0)->getValue(), 0.0f);
  EXPECT_EQ(ControlOf(kPolyphony, 1)->getValue(), 0.0f);
  EXPECT_TRUE(host_->edits.empty());  // the host's own change is not an edit
}

// A MIDI link moves its parameter on the audio thread; the editor learns of it from the engine's
// record at its next idle, not before.
TEST_F(EditorTest, ALinkMovingItsParameterShowsAtTheNextIdle) {
  OpenEditor();
  ShowPage(1);
  qv::MidiLinkData d{127.0f / 127.0f, 0.0f};  // the whole range
  ASSERT_TRUE(Store()->AddMidiLink(20, kEqBand10, 0, &d));
  CControl* slider = ControlOf(kEqBand10);
  const float before = slider->getValue();
  host_->QueueEvent(0, 0xB0, 20, 0);
  host_->SendEvents();
  for (int i = 0; i < 8; ++i) host_->Render(512);
  const float now = Store()->GetParameterNormalized(kEqBand10);
  ASSERT_NE(now, before);
  EXPECT_EQ(slider->getValue(), before);  // no callback came from the audio side
  Idle();
  EXPECT_EQ(slider->getValue(), now);
}

TEST_F(EditorTest, AStagedPresetReachesTheControlsAndLampsAfterItsBlock) {
  OpenEditor();
  // The preset of a second instance, with other words.
  qvhost::CVstHost& other = NewHost();
  other.SetParameter(kOscVolume, 0.25f);
  other.SetParameter(kArpSteps, 5.0f / 15.0f);
  const std::vector<uint8_t> chunk = other.GetChunk();
  ASSERT_FALSE(chunk.empty());
  ASSERT_EQ(host_->SetChunk(chunk), intptr_t(chunk.size()));
  Idle();
  EXPECT_NE(ControlOf(kOscVolume)->getValue(), 0.25f);  // staged, not applied yet
  host_->Render(512);
  Idle();
  EXPECT_EQ(ControlOf(kOscVolume, 0)->getValue(), Store()->GetParameterNormalized(kOscVolume));
  EXPECT_EQ(ControlOf(kOscVolume, 1)->getValue(), ControlOf(kOscVolume, 0)->getValue());
  EXPECT_EQ(ControlOf(kArpSteps)->getValue(), 5.0f);
  for (int32_t i = 0; i < 16; ++i)
    EXPECT_EQ(editor_->GetStepDisplay(i)->getBackOffset().v, i <= 5 ? kLampHalf : 0) << i;
}

// A host that automates from another thread: the controls follow at the editor's next idle.
TEST_F(EditorTest, ChangesFromAnotherThreadWaitForTheIdle) {
  OpenEditor();
  const float before = ControlOf(kOscVolume)->getValue();
  std::thread audio([this] { host_->SetParameter(kOscVolume, 0.25f); });
  audio.join();
  EXPECT_EQ(Word(kOscVolume), 4064);
  EXPECT_EQ(ControlOf(kOscVolume)->getValue(), before);
  Idle();
  EXPECT_EQ(ControlOf(kOscVolume, 0)->getValue(), 0.25f);
  EXPECT_EQ(ControlOf(kOscVolume, 1)->getValue(), 0.25f);
}

// The lamps light 0..n for "Number Of Steps" item n, whoever changes it.
TEST_F(EditorTest, StepLampsFollowTheNumberOfSteps) {
  OpenEditor();
  ShowPage(8);
  auto lit = [this]() {
    int32_t n = 0;
    for (int32_t i = 0; i < 16; ++i) {
      const int32_t v = editor_->GetStepDisplay(i)->getBackOffset().v;
      EXPECT_TRUE(v == 0 || v == kLampHalf);
      if (v == kLampHalf) {
        EXPECT_EQ(i, n) << "lamps light from the first on";
        ++n;
      }
    }
    return n;
  };
  EXPECT_EQ(lit(), (Word(kArpSteps) >> 7) + 1);
  // From the editor: the menu set to item 7 lights lamps 0..7.
  Menus().answer = 8;
  const POINT p = CentreOf(ControlOf(kArpSteps, 0));
  Press(p.x, p.y);
  EXPECT_EQ(Word(kArpSteps), 7 << 7);
  EXPECT_EQ(lit(), 8);
  // From the host: item 0 lights the first lamp only; the last item lights them all.
  host_->SetParameter(kArpSteps, 0.0f);
  EXPECT_EQ(lit(), 1);
  host_->SetParameter(kArpSteps, 1.0f);
  EXPECT_EQ(lit(), 16);
  // From a step button.
  const POINT down = CentreOf(ControlOf(kArpSteps, 2));
  Press(down.x, down.y);
  EXPECT_EQ(lit(), 15);
}

TEST_F(EditorTest, CommandButtonsChangeNothingAndRunTheirCommand) {
  OpenEditor();
  struct Case {
    int32_t tag;
    int32_t page;  // -1: on the frame
    const char* launched;
  } cases[] = {
      {1042, -1, "preset info"},
      {1043, -1, "tuning"},
      {1044, -1, "midi links 1"},  // the button itself is under the mouse: no parameter
      {1045, 0, "easy parameters"},
      {1046, -1, "about"},
      {1047, -1, "browser https://www.qorda-audio.example/quillarvent"},
  };
  for (const Case& c : cases) {
    Launched().clear();
    if (c.page >= 0) ShowPage(c.page);
    CControl* button = ControlOf(c.tag);
    const float value = button->getValue();
    const POINT p = CentreOf(button);
    Press(p.x, p.y, 2);
    ASSERT_EQ(Launched().size(), 1u) << c.tag;
    EXPECT_EQ(Launched()[0], c.launched);
    EXPECT_EQ(button->getValue(), c.tag >= 1046 ? 1.0f : value) << c.tag;  // steppers stay at 0
  }
  EXPECT_TRUE(host_->edits.empty());  // commands are no host parameters
  EXPECT_EQ(LastParser()->GetKind(), qv::kChunkKindLinks);
}

// The links dialog starts on the control's parameter only when a link can drive it.
TEST_F(EditorTest, LinksDialogPreselectsOnlySynthesisParameters) {
  OpenEditor();
  struct Case {
    int32_t tag;
    const char* launched;
  } cases[] = {
      {0, "midi links 1"},     {220, "midi links 221"}, {1033, "midi links 1034"},
      {1034, "midi links 1"},  {1041, "midi links 1"},  {1044, "midi links 1"},
      {1047, "midi links 1"},  {-1, "midi links 1"},
  };
  for (const Case& c : cases) {
    Launched().clear();
    vstgui::CControl control(vstgui::CRect(0, 0, 1, 1), nullptr, c.tag);
    editor_->ShowMidiLinksDialog(&control);
    ASSERT_EQ(Launched().size(), 1u);
    EXPECT_EQ(Launched()[0], c.launched) << c.tag;
  }
  // No control: the one under the mouse; a view that is no control gives no parameter.
  ShowPage(1);
  const POINT k = CentreOf(ControlOf(kOscVolume));
  MoveTo(k.x, k.y);
  Launched().clear();
  editor_->ShowMidiLinksDialog(nullptr);
  editor_->ShowMidiLinksDialog(editor_->GetPage(1));
  const std::vector<std::string> expected = {"midi links 127", "midi links 1"};
  EXPECT_EQ(Launched(), expected);
}

TEST_F(EditorTest, EasyKnobEditsReachTheHostAsItsOwnParameter) {
  OpenEditor();
  const POINT c = CentreOf(ControlOf(1041));
  Drag(c.x, c.y, c.x, c.y - 15);
  const std::vector<Edit> expected = {{43, 1041}, {44, 1041}};
  EXPECT_EQ(host_->edits, expected);
}

TEST_F(EditorTest, NothingTouchesTheViewsOnceClosed) {
  OpenEditor();
  host_->Dispatch(vst2::effEditClose);
  EXPECT_FALSE(editor_->IsOpen());
  EXPECT_EQ(editor_->GetControlCount(kOscVolume), 0);
  EXPECT_EQ(editor_->GetTabView(), nullptr);
  for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(editor_->GetEasyLabel(i), nullptr);
  for (int32_t i = 0; i < 16; ++i) EXPECT_EQ(editor_->GetStepDisplay(i), nullptr);
  // Every path that would reach a view: host automation (also of the lamps' parameter), the
  // engine's record, the idle, the commands and the keys.
  host_->SetParameter(kOscVolume, 0.75f);
  host_->SetParameter(kArpSteps, 1.0f);
  std::thread audio([this] { host_->SetParameter(kPolyphony, 1.0f); });
  audio.join();
  host_->Render(512);
  host_->Dispatch(vst2::effEditIdle);
  editor_->UpdateArpeggiatorStepDisplays();
  editor_->RefreshEasyParameterLabels();
  editor_->ShowPresetInfoDialog();
  editor_->ShowMidiLinksDialog(nullptr);
  EXPECT_EQ(host_->Dispatch(vst2::effEditKeyDown, 'e', 0, nullptr, 16.0f), 0);
  EXPECT_TRUE(Launched().empty());
  // Opened again, the window shows what happened meanwhile.
  editor_ = Open(*host_);
  EXPECT_EQ(ControlOf(kOscVolume)->getValue(), 0.75f);
  EXPECT_EQ(ControlOf(kPolyphony, 1)->getValue(), 1.0f);
  EXPECT_EQ(editor_->GetStepDisplay(15)->getBackOffset().v, kLampHalf);
}

}  // namespace
