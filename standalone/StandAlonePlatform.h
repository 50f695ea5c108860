// The standalone's seams to the platform: the performance counter, the low-level keyboard hook,
// the winmm MIDI devices and the waveOut device list (message boxes: params/MessageBoxes.h).
// Windows builds use Win32 (win/); native builds have no devices (posix/). Tests replace the MIDI
// devices, which wine lacks here.
#pragma once
#include <cstdint>

#include "params/MessageBoxes.h"

// The Win32 callback convention of winmm and hook procedures (stdcall on 32-bit Windows).
#if defined(_WIN32) && defined(__i386__)
#define QV_STDCALL __stdcall
#else
#define QV_STDCALL
#endif

namespace qv {

// ---- performance counter (any thread) ----
int64_t ReadPerformanceCounter();
int64_t ReadPerformanceFrequency();

// ---- low-level keyboard hook (UI thread) ----
// Installs KeyboardHookProc for the program's module and all threads; false when refused.
bool PlatformInstallKeyboardHook();
void PlatformRemoveKeyboardHook();

// ---- waveOut devices (UI thread) ----
struct WaveOutDeviceCaps {
  char name[32];  // product name, NUL-ended
  bool stereo16At44100;
  bool stereo16At48000;
  bool stereo16At96000;
};
int32_t PlatformWaveOutDeviceCount();
bool PlatformGetWaveOutDeviceCaps(int32_t device, WaveOutDeviceCaps* caps);

// ---- winmm MIDI devices ----
// Device names and the MIDI input device (one open at a time), opened with MidiInProc as
// function callback and instance 0.
class CMidiDevices {
 public:
  virtual ~CMidiDevices();
  virtual int32_t GetInputCount() = 0;
  // NUL-ended within size; false for a device that does not exist.
  virtual bool GetInputName(int32_t device, char* name, int32_t size) = 0;
  virtual int32_t GetOutputCount() = 0;
  virtual bool GetOutputName(int32_t device, char* name, int32_t size) = 0;
  virtual bool OpenInput(int32_t device) = 0;
  virtual void StartInput() = 0;
  virtual void StopInput() = 0;
  virtual void CloseInput() = 0;
};
// The devices in use: the platform's unless a test set others.
CMidiDevices* GetMidiDevices();
// Null restores the platform's.
void SetMidiDevices(CMidiDevices* devices);
CMidiDevices* GetPlatformMidiDevices();

}  // namespace qv
