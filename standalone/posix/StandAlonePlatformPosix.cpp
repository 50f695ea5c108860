// Native builds: no boxes, no hooks and no audio or MIDI devices; a monotonic clock.
#include <chrono>

#include "standalone/StandAlonePlatform.h"

namespace qv {

namespace {
// With both counts at 0 a loop over the devices has nothing to visit, and OpenInput refuses any
// number.
class CNoMidiDevices final : public CMidiDevices {
 public:
  int32_t GetInputCount() override { return 0; }
  bool GetInputName(int32_t, char*, int32_t) override { return false; }
  int32_t GetOutputCount() override { return 0; }
  bool GetOutputName(int32_t, char*, int32_t) override { return false; }
  bool OpenInput(int32_t) override { return false; }
  void StartInput() override {}
  void StopInput() override {}
  void CloseInput() override {}
};
}  // namespace

// Ticks are nanoseconds, which ties this to the frequency below: a difference of 5000000 is 5 ms.
// Change both together.
int64_t ReadPerformanceCounter() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int64_t ReadPerformanceFrequency() { return 1000000000; }

// Reports success although nothing is installed, so callers proceed as if the hook were in place.
bool PlatformInstallKeyboardHook() { return true; }

void PlatformRemoveKeyboardHook() {}

int32_t PlatformWaveOutDeviceCount() { return 0; }

bool PlatformGetWaveOutDeviceCaps(int32_t, WaveOutDeviceCaps*) { return false; }

CMidiDevices* GetPlatformMidiDevices() {
  // Built at the first call and kept until the program ends; callers must not delete it.
  static CNoMidiDevices devices;
  return &devices;
}

}  // namespace qv
