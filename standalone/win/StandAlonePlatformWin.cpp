// The standalone's platform seams on Win32: message boxes, the performance counter, the low-level
// keyboard hook, waveOut device capabilities and the winmm MIDI devices.
#include <windows.h>
#include <mmsystem.h>

#include <cstring>

#include "standalone/StandAlonePlatform.h"
#include "standalone/StandAlonePlayback.h"
#include "standalone/ComputerKeyboard.h"
#include "standalone/WaveOutDevice.h"
#include "platform/text/CopyBounded.h"

namespace qv {

// Gives the portable standalone code its keyboard, timing, audio and MIDI facilities by wrapping
// user32 and winmm calls as plain counts, flags and 64-bit numbers. Computer keys go from a
// system-wide hook to ActivePlayback, while winmm delivers MIDI input straight to MidiInProc, not
// through the device object. The hook handle and the single MIDI device object are shared by the
// whole process without a lock. An input is opened, started, stopped and closed in that order. The
// assertions keep the portable constants equal to the Windows values.
static_assert(kMidiInData == MIM_DATA && kWaveOutDone == WOM_DONE, "winmm messages");
static_assert(kMessageKeyDown == WM_KEYDOWN && kMessageKeyUp == WM_KEYUP, "key messages");
static_assert(kKeyLeft == VK_LEFT && kKeyUp == VK_UP && kKeyRight == VK_RIGHT && kKeyDown == VK_DOWN &&
                  kKeyRightShift == VK_RSHIFT && kKeyF2 == VK_F2 && kKeyF11 == VK_F11,
              "virtual keys");

namespace {
HHOOK keyboardHook = nullptr;

// A device name of the system's capability record (its field may lack the NUL).
void CopyDeviceName(char* to, int32_t size, const char* from, size_t fromSize) {
  if (to && size > 0) CopyBounded(to, size_t(size), from, fromSize);
}

// Passes every key on: other windows still receive it.
LRESULT CALLBACK KeyboardHookProc(int code, WPARAM wParam, LPARAM lParam) {
  // Windows requires a negative code to be passed on unprocessed. wParam is the key message
  // itself, such as WM_KEYDOWN.
  if (code >= 0 && ActivePlayback)
    ActivePlayback->OnComputerKeyboardKey(wParam, reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam)->vkCode);
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

class CWinmmMidiDevices final : public CMidiDevices {
 public:
  int32_t GetInputCount() override { return int32_t(midiInGetNumDevs()); }
  bool GetInputName(int32_t device, char* name, int32_t size) override {
    MIDIINCAPSA caps;
    if (device < 0 || midiInGetDevCapsA(UINT(device), &caps, sizeof caps) != MMSYSERR_NOERROR) return false;
    CopyDeviceName(name, size, caps.szPname, sizeof caps.szPname);
    return true;
  }
  int32_t GetOutputCount() override { return int32_t(midiOutGetNumDevs()); }
  bool GetOutputName(int32_t device, char* name, int32_t size) override {
    MIDIOUTCAPSA caps;
    // The sign test comes before the cast because UINT(-1) is MIDI_MAPPER, which winmm would
    // accept as a device.
    if (device < 0 || midiOutGetDevCapsA(UINT(device), &caps, sizeof caps) != MMSYSERR_NOERROR) return false;
    CopyDeviceName(name, size, caps.szPname, sizeof caps.szPname);
    return true;
  }
  bool OpenInput(int32_t device) override {
    // An earlier handle is forgotten here, not closed, so CloseInput must run before another
    // OpenInput. The instance argument is 0, so MidiInProc gets no pointer to this object.
    handle_ = nullptr;
    return midiInOpen(&handle_, UINT(device), reinterpret_cast<DWORD_PTR>(&MidiInProc), 0, CALLBACK_FUNCTION) ==
           MMSYSERR_NOERROR;
  }
  void StartInput() override {
    if (handle_) midiInStart(handle_);
  }
  void StopInput() override {
    if (handle_) midiInStop(handle_);
  }
  void CloseInput() override {
    if (handle_) midiInClose(handle_);
    handle_ = nullptr;
  }

 private:
  HMIDIIN handle_ = nullptr;
};
}  // namespace

int64_t ReadPerformanceCounter() {
  LARGE_INTEGER v;
  QueryPerformanceCounter(&v);
  return v.QuadPart;
}

int64_t ReadPerformanceFrequency() {
  LARGE_INTEGER v;
  QueryPerformanceFrequency(&v);
  // Never below 1, so a caller can divide by it.
  return v.QuadPart > 0 ? v.QuadPart : 1;
}

bool PlatformInstallKeyboardHook() {
  // A second install keeps the existing hook; another one would report each key twice and lose the
  // first handle.
  if (keyboardHook) return true;
  // Thread id 0 covers all threads of the desktop. Windows calls a low-level hook on the
  // installing thread, which must therefore keep running a message loop.
  keyboardHook = SetWindowsHookExA(WH_KEYBOARD_LL, KeyboardHookProc, GetModuleHandleA(nullptr), 0);
  return keyboardHook != nullptr;
}

void PlatformRemoveKeyboardHook() {
  if (keyboardHook) UnhookWindowsHookEx(keyboardHook);
  keyboardHook = nullptr;
}

int32_t PlatformWaveOutDeviceCount() { return int32_t(waveOutGetNumDevs()); }

bool PlatformGetWaveOutDeviceCaps(int32_t device, WaveOutDeviceCaps* caps) {
  WAVEOUTCAPSA c;
  if (device < 0 || waveOutGetDevCapsA(UINT(device), &c, sizeof c) != MMSYSERR_NOERROR) return false;
  CopyBounded(caps->name, sizeof caps->name, c.szPname, sizeof c.szPname);
  caps->stereo16At44100 = (c.dwFormats & WAVE_FORMAT_44S16) != 0;
  caps->stereo16At48000 = (c.dwFormats & WAVE_FORMAT_48S16) != 0;
  caps->stereo16At96000 = (c.dwFormats & WAVE_FORMAT_96S16) != 0;
  return true;
}

CMidiDevices* GetPlatformMidiDevices() {
  // Built on the first call and shared by every caller, so only one MIDI input can be held at a
  // time; callers must not delete it.
  static CWinmmMidiDevices devices;
  return &devices;
}

}  // namespace qv
