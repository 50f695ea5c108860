/*
 * Turns mouse messages into values that another thread can poll as controller targets. Installing
 * records the screen size and clears the cursor, each message then updates the atomics, and
 * GetMouseControllerTarget scales a coordinate to a parameter word. Relaxed access keeps each
 * value whole but sets no order between them.
 */
#include "params/MouseHook.h"

#include "params/ParamTypes.h"

namespace qv {

std::atomic<int32_t> MouseScreenWidth{0};
std::atomic<int32_t> MouseScreenHeight{0};
std::atomic<int32_t> MouseCursorX{-1};
std::atomic<int32_t> MouseCursorY{-1};
std::atomic<int32_t> MouseWheelDelta{0};
std::atomic<int32_t> MouseTracking{0};
std::atomic<bool> MouseHookInstalled{false};
MouseWheelFunction MouseWheelCallback = nullptr;
void* MouseWheelContext = nullptr;

void InstallMouseHook() {
  if (MouseHookInstalled.load(std::memory_order_relaxed)) return;
  int32_t width = 0, height = 0;
  PlatformGetMouseScreenSize(&width, &height);
  MouseScreenWidth.store(width, std::memory_order_relaxed);
  MouseScreenHeight.store(height, std::memory_order_relaxed);
  MouseCursorX.store(-1, std::memory_order_relaxed);
  MouseCursorY.store(-1, std::memory_order_relaxed);
  // The flag is set only on success, so a failed install can be tried again and RemoveMouseHook
  // has nothing to undo.
  if (PlatformInstallMouseHook()) MouseHookInstalled.store(true, std::memory_order_relaxed);
}

void RemoveMouseHook() {
  if (!MouseHookInstalled.load(std::memory_order_relaxed)) return;
  PlatformRemoveMouseHook();
  MouseHookInstalled.store(false, std::memory_order_relaxed);
}

void HandleMouseHookMessage(uint32_t message, int32_t x, int32_t y, uint32_t mouseData) {
  if (message == kMouseMessageWheel) {
    // The delta stays unsigned: one notch backwards, -120, arrives as 65416.
    int32_t delta = int32_t((mouseData >> 16) & 0xFFFFu);
    MouseWheelDelta.store(delta, std::memory_order_relaxed);
    if (MouseWheelCallback) MouseWheelCallback(delta, MouseWheelContext);
  } else if (message == kMouseMessageMiddleDown) {
    MouseTracking.store(1 - MouseTracking.load(std::memory_order_relaxed),
                        std::memory_order_relaxed);
  }
  // Runs for each message, so the click that starts tracking also records its position, and the
  // one that stops it resets both values to -1.
  if (MouseTracking.load(std::memory_order_relaxed) == 1) {
    MouseCursorX.store(x, std::memory_order_relaxed);
    MouseCursorY.store(y, std::memory_order_relaxed);
  } else {
    MouseCursorX.store(-1, std::memory_order_relaxed);
    MouseCursorY.store(-1, std::memory_order_relaxed);
  }
}

bool GetMouseControllerTarget(int axis, int32_t* value) {
  int32_t cursor = (axis == 0 ? MouseCursorX : MouseCursorY).load(std::memory_order_relaxed);
  int32_t size = (axis == 0 ? MouseScreenWidth : MouseScreenHeight).load(std::memory_order_relaxed);
  // Coordinate 0 counts as no target, like -1. The size test also prevents a division by zero.
  if (cursor <= 0 || size <= 0) return false;
  // Nearest word (ties to even), kept in range when the cursor leaves the recorded screen.
  const double position = axis == 0 ? double(cursor) : double(size) - double(cursor);
  *value = ClampParameterWordF(position * 16256.0 / double(size));
  return true;
}

}  // namespace qv
