// The mouse as a pair of MIDI controllers. A low-level mouse hook, installed once per process
// when "Enable Mouse As Midi Controller" is on, records the cursor while tracking is on (the
// middle button toggles tracking) and passes wheel movements to a callback a shell may set.
// The hook runs on the UI thread that installed it; audio threads read the cursor values
// (single 32-bit atomics, relaxed) without a lock. The Win32 hook procedure is in
// params/win/MouseHookWin.h; the message handling below is platform-free.
#pragma once
#include <atomic>
#include <cstdint>

namespace qv {

constexpr uint32_t kMouseMessageMove = 512;        // WM_MOUSEMOVE
constexpr uint32_t kMouseMessageMiddleDown = 519;  // WM_MBUTTONDOWN
constexpr uint32_t kMouseMessageWheel = 522;       // WM_MOUSEWHEEL

using MouseWheelFunction = void (*)(int32_t delta, void* context);

extern std::atomic<int32_t> MouseScreenWidth;
extern std::atomic<int32_t> MouseScreenHeight;
extern std::atomic<int32_t> MouseCursorX;  // -1 while tracking is off
extern std::atomic<int32_t> MouseCursorY;
extern std::atomic<int32_t> MouseWheelDelta;  // high 16 bits of the wheel data, unsigned
extern std::atomic<int32_t> MouseTracking;    // 0 or 1
extern std::atomic<bool> MouseHookInstalled;
// Set by a shell (the RTAS window view) on its UI thread; empty by default.
extern MouseWheelFunction MouseWheelCallback;
extern void* MouseWheelContext;

// Records the screen size, sets the cursor values to -1 and installs the hook; a second call
// while installed does nothing. Called by CSharedEngineState::LoadGeneralSettings.
void InstallMouseHook();
// Removes the hook when one is installed; otherwise nothing. Called by ReleaseSharedEngine.
void RemoveMouseHook();

// One mouse message as the hook sees it (code >= 0): wheel, middle button, cursor position.
void HandleMouseHookMessage(uint32_t message, int32_t x, int32_t y, uint32_t mouseData);

// The controller value a mouse axis asks for (axis 0 X, 1 Y): false while the cursor value is
// not above 0; otherwise x * 16256 / width (X) or (height - y) * 16256 / height (Y), kept in
// 0..16256 when the cursor lies outside the screen area the hook recorded.
bool GetMouseControllerTarget(int axis, int32_t* value);

// Platform seam: the full-screen size and the hook itself (win/, posix/).
void PlatformGetMouseScreenSize(int32_t* width, int32_t* height);
bool PlatformInstallMouseHook();
void PlatformRemoveMouseHook();

}  // namespace qv
