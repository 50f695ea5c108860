/*
 * Feeds made-up mouse messages straight into the hook procedure and checks the shared state it
 * leaves: tracking flag, cursor position, wheel delta and the controller values worked out from
 * them. That state is global, so the fixture resets it around each test. Only the last two tests
 * install the real hook, one for the screen size it records and one for the install and removal
 * themselves.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <windows.h>

#include "params/MouseHook.h"
#include "params/win/MouseHookWin.h"

using namespace qv;

namespace {

// The message data lives on this stack frame, so it is valid only during the call. Fields other
// than the position and the mouse data stay zero.
LRESULT Send(int code, UINT message, LONG x, LONG y, DWORD mouseData) {
  MSLLHOOKSTRUCT info = {};
  info.pt.x = x;
  info.pt.y = y;
  info.mouseData = mouseData;
  return MouseHookProc(code, message, reinterpret_cast<LPARAM>(&info));
}

// The callback is a plain function, so it records what it got in globals. Only the call count is
// reset per test; the other two mean something only once it is above zero.
int g_wheelCalls = 0;
int32_t g_wheelDelta = 0;
void* g_wheelContext = nullptr;
void OnWheel(int32_t delta, void* context) {
  ++g_wheelCalls;
  g_wheelDelta = delta;
  g_wheelContext = context;
}

class MouseHookWin : public ::testing::Test {
 protected:
  void SetUp() override {
    MouseTracking = 0;
    MouseCursorX = -1;
    MouseCursorY = -1;
    g_wheelCalls = 0;
  }
  void TearDown() override {
    // The context may point at a local of the finished test, so callback and context are cleared
    // before another wheel message could use them.
    MouseWheelCallback = nullptr;
    MouseWheelContext = nullptr;
    MouseTracking = 0;
    RemoveMouseHook();
  }
};

}  // namespace

TEST_F(MouseHookWin, CraftedMessages) {
  int context = 0;
  MouseWheelCallback = OnWheel;
  MouseWheelContext = &context;
  // A notch towards the user: -120 in the high word, stored unsigned.
  Send(HC_ACTION, WM_MOUSEWHEEL, 3, 4, DWORD(WORD(-120)) << 16);
  // The high word is read without its sign: 65536 - 120 = 65416.
  EXPECT_EQ(MouseWheelDelta.load(), 65416);
  EXPECT_EQ(g_wheelCalls, 1);
  EXPECT_EQ(g_wheelDelta, 65416);
  EXPECT_EQ(g_wheelContext, &context);
  EXPECT_EQ(MouseCursorX.load(), -1);  // not tracking

  Send(HC_ACTION, WM_MBUTTONDOWN, 100, 200, 0);
  EXPECT_EQ(MouseTracking.load(), 1);
  EXPECT_EQ(MouseCursorX.load(), 100);
  EXPECT_EQ(MouseCursorY.load(), 200);
  Send(HC_ACTION, WM_MOUSEMOVE, 101, 201, 0);
  EXPECT_EQ(MouseCursorX.load(), 101);
  // Releasing the middle button does not toggle.
  Send(HC_ACTION, WM_MBUTTONUP, 102, 202, 0);
  EXPECT_EQ(MouseTracking.load(), 1);
  EXPECT_EQ(MouseCursorY.load(), 202);

  // A negative code is only passed on.
  Send(-1, WM_MBUTTONDOWN, 5, 5, 0);
  Send(-1, WM_MOUSEWHEEL, 5, 5, 120u << 16);
  EXPECT_EQ(MouseTracking.load(), 1);
  EXPECT_EQ(MouseCursorX.load(), 102);
  EXPECT_EQ(g_wheelCalls, 1);

  Send(HC_ACTION, WM_MBUTTONDOWN, 103, 203, 0);
  // A second press of the middle button switches tracking off, and after the next move the
  // position reads -1 again instead of 104, 204.
  EXPECT_EQ(MouseTracking.load(), 0);
  Send(HC_ACTION, WM_MOUSEMOVE, 104, 204, 0);
  EXPECT_EQ(MouseCursorX.load(), -1);
  EXPECT_EQ(MouseCursorY.load(), -1);
}

TEST_F(MouseHookWin, ControllerValuesClampedOffScreen) {
  InstallMouseHook();
  const int32_t w = MouseScreenWidth.load();
  const int32_t h = MouseScreenHeight.load();
  // These metrics describe the client area of a full-screen window on the primary monitor, which
  // can be smaller than the screen.
  EXPECT_EQ(w, GetSystemMetrics(SM_CXFULLSCREEN));
  EXPECT_EQ(h, GetSystemMetrics(SM_CYFULLSCREEN));
  ASSERT_GT(w, 0);
  ASSERT_GT(h, 0);
  Send(HC_ACTION, WM_MBUTTONDOWN, w * 3, h * 2, 0);
  int32_t v = -1;
  ASSERT_TRUE(GetMouseControllerTarget(0, &v));
  // The point lies beyond the right and bottom edges, so it counts as being on them: x gives the
  // full 16256. Controller 1 runs upwards, so the bottom edge gives 0.
  EXPECT_EQ(v, 16256);
  ASSERT_TRUE(GetMouseControllerTarget(1, &v));
  EXPECT_EQ(v, 0);
  Send(HC_ACTION, WM_MOUSEMOVE, w / 2, h / 4, 0);
  ASSERT_TRUE(GetMouseControllerTarget(0, &v));
  EXPECT_EQ(v, int32_t(std::nearbyint(double(w / 2) * 16256.0 / w)));  // nearest word
  ASSERT_TRUE(GetMouseControllerTarget(1, &v));
  // With a height of 1000, y is 250 and the value is 750 * 16256 / 1000 = 12192.
  EXPECT_EQ(v, int32_t(std::nearbyint(double(h - h / 4) * 16256.0 / h)));
}

TEST_F(MouseHookWin, InstallAndRemoveAreIdempotent) {
  InstallMouseHook();
  ASSERT_TRUE(MouseHookInstalled.load());
  EXPECT_EQ(MouseCursorX.load(), -1);
  InstallMouseHook();
  EXPECT_TRUE(MouseHookInstalled.load());
  // Two installs are undone by one removal, so installs are not counted.
  RemoveMouseHook();
  EXPECT_FALSE(MouseHookInstalled.load());
  RemoveMouseHook();
  EXPECT_FALSE(MouseHookInstalled.load());
  // Installed again after a removal.
  InstallMouseHook();
  EXPECT_TRUE(MouseHookInstalled.load());
}
