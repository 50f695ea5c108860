// Steppers, keys and the block-size warning.
#include "EditorTestRig.h"

#include "vst/win/EditorControls.h"

using namespace qvtest;
using vstgui::CControl;

namespace {

constexpr int32_t kWaveType = 140;  // "Osc 1: Wave 1: Wave Type": five items

// One click is one step, applied on release; the pressed picture shows while held; the ends hold.
TEST_F(EditorTest, UpDownButtonsStepOnceOnReleaseAndStopAtTheEnds) {
  OpenEditor();
  ShowPage(1);
  ASSERT_EQ(qv::GetParameterItemCount(kWaveType), 5);
  CControl* menu = ControlOf(kWaveType, 0);
  auto* up = static_cast<qv::CUpDownButton*>(ControlOf(kWaveType, 1));
  auto* down = static_cast<qv::CUpDownButton*>(ControlOf(kWaveType, 2));
  ASSERT_EQ(up->getStep(), 1.0f);
  ASSERT_EQ(down->getStep(), -1.0f);
  host_->SetParameter(kWaveType, 0.0f);
  std::vector<bool> pressedWhileHeld;
  std::vector<float> valueWhileHeld;
  Mouse().onPoll = [&]() {
    pressedWhileHeld.push_back(up->isPressed());
    valueWhileHeld.push_back(menu->getValue());
  };
  const POINT u = CentreOf(up);
  Press(u.x, u.y, 3);
  Mouse().onPoll = nullptr;
  // Polls: the first before anything, then three while held, the last sees the release.
  const std::vector<bool> pressed = {false, true, true, true};
  EXPECT_EQ(pressedWhileHeld, pressed);
  for (float v : valueWhileHeld) EXPECT_EQ(v, 0.0f);  // nothing moves while held
  EXPECT_FALSE(up->isPressed());
  EXPECT_EQ(menu->getValue(), 1.0f);
  EXPECT_EQ(Word(kWaveType), 1 << 7);
  // Up to the last item and one more click: it stays.
  for (int i = 0; i < 5; ++i) Press(u.x, u.y, 1);
  EXPECT_EQ(Word(kWaveType), 4 << 7);
  EXPECT_EQ(menu->getValue(), 4.0f);
  EXPECT_EQ(down->getValue(), 4.0f);
  const POINT d = CentreOf(down);
  for (int i = 0; i < 6; ++i) Press(d.x, d.y);
  EXPECT_EQ(Word(kWaveType), 0);
  EXPECT_EQ(up->getValue(), 0.0f);
  // Every click is one edit for the host, also at the ends.
  EXPECT_EQ(host_->edits.size(), size_t(2 * (1 + 5 + 6)));
}

TEST_F(EditorTest, KeysWithModifierSixteenOpenTheDialogsAndAreReportedUsed) {
  OpenEditor();
  struct Case {
    char key;
    int32_t modifier;
    intptr_t used;
    const char* launched;  // null: no dialog
  } cases[] = {
      {'l', 16, 1, "midi links 1"}, {'i', 16, 1, "preset info"}, {'t', 16, 1, "tuning"},
      {'e', 16, 1, "easy parameters"}, {'e', 0, 0, nullptr},     {'e', 17, 0, nullptr},
      {'e', 8, 0, nullptr},          {'x', 16, 0, nullptr},       {'L', 16, 0, nullptr},
  };
  for (const Case& c : cases) {
    Launched().clear();
    EXPECT_EQ(host_->Dispatch(vst2::effEditKeyDown, c.key, 0, nullptr, float(c.modifier)), c.used)
        << c.key << " " << c.modifier;
    if (c.launched) {
      ASSERT_EQ(Launched().size(), 1u);
      EXPECT_EQ(Launched()[0], c.launched);
    } else {
      EXPECT_TRUE(Launched().empty()) << c.key << " " << c.modifier;
    }
  }
  EXPECT_EQ(host_->Dispatch(vst2::effEditKeyUp, 'e', 0, nullptr, 16.0f), 0);
}

// A block size the engine cannot work with mutes it; the editor says so once per library.
TEST_F(EditorTest, BlockSizeWarningShowsOncePerLibrary) {
  host_ = &NewHost(1001);
  editor_ = Open(*host_);
  ASSERT_TRUE(EffectOf(*host_)->GetEngine()->IsMuted());
  Idle();
  ASSERT_EQ(MessageBoxes().size(), 1u);
  EXPECT_EQ(MessageBoxes()[0].owner, nullptr);
  EXPECT_EQ(MessageBoxes()[0].caption, "Quillarvent");
  EXPECT_EQ(MessageBoxes()[0].text,
            "The hardware buffer size of the current audio device is not compatible with Quillarvent. Please "
            "change the buffer size to a value that is a multiple of 16 samples, or to one of the following "
            "values from your host application:\n"
            "128, 220, 240, 256, 384, 440, 480, 512, 660, 720, 768, 880, 960, 1024");
  Idle();
  EXPECT_EQ(MessageBoxes().size(), 1u);
  // Another unusable size, in this instance and in another: nothing more.
  host_->Dispatch(vst2::effMainsChanged, 0, 0);
  host_->Dispatch(vst2::effSetBlockSize, 0, 1003);
  host_->settings.blockAnswer = 1003;
  host_->Dispatch(vst2::effMainsChanged, 0, 1);
  Idle();
  qvhost::CVstHost& other = NewHost(999);
  Open(other);
  other.Dispatch(vst2::effEditIdle);
  EXPECT_EQ(MessageBoxes().size(), 1u);
}

TEST_F(EditorTest, NoWarningForABlockSizeTheEngineTakes) {
  host_ = &NewHost(480);
  editor_ = Open(*host_);
  Idle();
  Idle();
  EXPECT_TRUE(MessageBoxes().empty());
  // A later change to an unusable size, with the window open, warns.
  host_->Dispatch(vst2::effMainsChanged, 0, 0);
  host_->settings.blockAnswer = 1001;
  host_->Dispatch(vst2::effSetBlockSize, 0, 1001);
  host_->Dispatch(vst2::effMainsChanged, 0, 1);
  Idle();
  EXPECT_EQ(MessageBoxes().size(), 1u);
}

}  // namespace
