/*
 * Feeds hand-made messages to the mouse hook handler and checks the state it leaves. Wheel
 * messages store a delta and hand it to a callback if one is set; a middle click switches
 * tracking, and moves record the cursor only while tracking is on. GetMouseControllerTarget turns
 * the recorded cursor and screen size into words of 0 to 16256. This state is global, so the
 * fixture resets it around each test.
 */
#include <gtest/gtest.h>

#include "params/MouseHook.h"

using namespace qv;

namespace {

struct WheelRecord {
  int calls = 0;
  int32_t delta = 0;
  void* context = nullptr;
};

// The context must point to a WheelRecord that outlives the callback's registration.
void RecordWheel(int32_t delta, void* context) {
  WheelRecord* r = static_cast<WheelRecord*>(context);
  ++r->calls;
  r->delta = delta;
  r->context = context;
}

class MouseController : public ::testing::Test {
 protected:
  void SetUp() override {
    MouseTracking = 0;
    MouseCursorX = -1;
    MouseCursorY = -1;
    // The expected controller values below are worked out for this 1000 by 800 screen.
    MouseScreenWidth = 1000;
    MouseScreenHeight = 800;
    MouseWheelCallback = nullptr;
    MouseWheelContext = nullptr;
  }
  // The wheel context may point to a record local to the test, so it must not stay registered
  // after the test ends.
  void TearDown() override {
    MouseTracking = 0;
    MouseCursorX = -1;
    MouseCursorY = -1;
    MouseWheelCallback = nullptr;
    MouseWheelContext = nullptr;
  }
};

}  // namespace

TEST_F(MouseController, WheelDeltaIsTheUnsignedHighWord) {
  WheelRecord record;
  MouseWheelCallback = RecordWheel;
  MouseWheelContext = &record;
  // -120 as 16 bits is 0xFF88, or 65416: the high word is not sign-extended. The low word plays no
  // part, as the 0x1234 below shows.
  HandleMouseHookMessage(kMouseMessageWheel, 5, 5, uint32_t(uint16_t(-120)) << 16);
  EXPECT_EQ(MouseWheelDelta.load(), 65416);
  EXPECT_EQ(record.calls, 1);
  EXPECT_EQ(record.delta, 65416);
  HandleMouseHookMessage(kMouseMessageWheel, 5, 5, (120u << 16) | 0x1234u);
  EXPECT_EQ(MouseWheelDelta.load(), 120);
  EXPECT_EQ(record.delta, 120);
  // Without a callback the delta is still kept.
  MouseWheelCallback = nullptr;
  HandleMouseHookMessage(kMouseMessageWheel, 5, 5, uint32_t(uint16_t(-240)) << 16);
  EXPECT_EQ(MouseWheelDelta.load(), 65296);
  EXPECT_EQ(record.calls, 2);
}

TEST_F(MouseController, MiddleButtonTogglesTracking) {
  HandleMouseHookMessage(kMouseMessageMove, 10, 20, 0);
  EXPECT_EQ(MouseCursorX.load(), -1);
  HandleMouseHookMessage(kMouseMessageMiddleDown, 30, 40, 0);
  EXPECT_EQ(MouseTracking.load(), 1);
  EXPECT_EQ(MouseCursorX.load(), 30);
  EXPECT_EQ(MouseCursorY.load(), 40);
  HandleMouseHookMessage(kMouseMessageMove, 50, 60, 0);
  EXPECT_EQ(MouseCursorX.load(), 50);
  EXPECT_EQ(MouseCursorY.load(), 60);
  // The second click clears the position to -1 instead of recording 70, 80.
  HandleMouseHookMessage(kMouseMessageMiddleDown, 70, 80, 0);
  EXPECT_EQ(MouseTracking.load(), 0);
  EXPECT_EQ(MouseCursorX.load(), -1);
  EXPECT_EQ(MouseCursorY.load(), -1);
}

TEST_F(MouseController, ControllerValuesStayInRangeOffScreen) {
  MouseTracking = 1;
  struct Case {
    int32_t x, y;
    bool hasX;
    int32_t wantX;
    int32_t wantY;  // the Y target exists whenever y is above 0
  } cases[] = {
      {500, 400, true, 8128, 8128},   // 500 * 16256 / 1000, (800 - 400) * 16256 / 800
      {1, 799, true, 16, 20},         // 16256 / 1000 = 16.256; 16256 / 800 = 20.32
      {1000, 800, true, 16256, 0},   // the bottom edge gives 0
      {1500, 900, true, 16256, 0},    // off the recorded screen area: clamped
      {0, 0, false, 0, 0},           // values not above 0 give no target
      {-200, -5, false, 0, 0},
  };
  for (const Case& c : cases) {
    HandleMouseHookMessage(kMouseMessageMove, c.x, c.y, 0);
    // A marker no valid target can equal, so a stale value cannot pass for a result.
    int32_t v = -99;
    EXPECT_EQ(GetMouseControllerTarget(0, &v), c.hasX) << c.x;
    if (c.hasX) {
      EXPECT_EQ(v, c.wantX) << c.x;
    }
    v = -99;
    bool hasY = GetMouseControllerTarget(1, &v);
    if (c.y > 0) {
      EXPECT_TRUE(hasY) << c.y;
      EXPECT_EQ(v, c.wantY) << c.y;
    } else {
      EXPECT_FALSE(hasY) << c.y;
    }
  }
  // No screen size recorded: no division by zero, no target.
  MouseScreenWidth = 0;
  HandleMouseHookMessage(kMouseMessageMove, 10, 10, 0);
  int32_t v = 0;
  EXPECT_FALSE(GetMouseControllerTarget(0, &v));
}
