// A configurable ASIO driver for tests. On Windows it is served by a COM in-process DLL that the
// tests register (several fixed class ids, one configuration slot each); native builds create it
// in-process. After start its own thread calls bufferSwitch(i, 1) with i = 0, 1, 0, ... and then
// records half buffer i of each output; stop joins that thread, as real drivers do.
//
// Configuration (TestAsioConfigure), one "key=value" per line; unknown keys are ignored:
//   log=PATH              every call and each block's output bytes are appended to PATH
//   name=TEXT             getDriverName (default "Test ASIO")
//   inputs=N, outputs=N   channel counts (default 2 and 2)
//   inputNames=A|B|...    channel names (default "In 1".., "Out 1"..); names of 32 characters or
//   outputNames=A|B|...   more fill the whole field without a NUL, as careless drivers do
//   type=N                sample type of every channel (default 18, Int32LSB)
//   min=N max=N preferred=N granularity=N   getBufferSize (default 64 2048 256 -1)
//   rates=R,R,...         rates canSampleRate accepts (default 44100,48000,88200,96000)
//   fail=CALL,CALL        calls that fail: init getBufferSize setSampleRate createBuffers start
//                         controlPanel
//   panelPreferred=N      preferred size after controlPanel
//   blocks=N | request | endless   how many blocks the thread pulls (default request: one per
//                         block the test asks for with TestAsioPull)
//   quiet=1               per-block calls and bytes are not recorded
//   errorMessage=TEXT     getErrorMessage
//
// Record lines: "init", "getDriverVersion", "getDriverName", "getErrorMessage", "start", "stop",
// "getChannels", "getBufferSize", "canSampleRate 44100", "setSampleRate 44100",
// "getChannelInfo 2 out", "createBuffers 4 256 in0 in1 out0 out1", "asioMessage 1 -> 0",
// "disposeBuffers", "controlPanel", "outputReady", "bufferSwitch 0", "block 0 out0 <hex bytes>",
// "release". A failing call adds " FAIL".
#pragma once
#include <cstdint>

namespace asio {

class IAsio;

constexpr int32_t kTestDriverSlots = 20;

// Any thread; takes effect for drivers created afterwards.
void TestAsioConfigure(int32_t slot, const char* text);
// Asks the slot's running driver for blocks more blocks (request mode) and, when waitMs > 0,
// waits until they were pulled or waitMs passed. Returns the blocks pulled so far by that driver
// (-1 when none runs).
int32_t TestAsioPull(int32_t slot, int32_t blocks, int32_t waitMs);
// Blocks the slot's driver has pulled since it started (-1 when none runs).
int32_t TestAsioBlocksPulled(int32_t slot);

// The platform's wrapper makes the object (one reference; Release deletes it).
IAsio* CreateTestAsioDriver(int32_t slot);

}  // namespace asio
