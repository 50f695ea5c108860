// The computer keyboard as a MIDI source: letter and digit keys play notes on channel 1 while the
// keyboard is the MIDI source, the arrow keys transpose, and F2..F11 (with or without the right
// Shift key) send the messages of the keyboard-shortcut table. The low-level keyboard hook calls
// OnKey on the UI thread; it appends to channel 1's queue of the write bank and never swallows a
// key. Up to 8 keys sound at once; key repeat sends nothing.
#pragma once
#include <cstdint>

#include "standalone/MidiQueues.h"

namespace qv {

// Process-wide; UI thread only (StartPlayback and the keyboard hook).
extern bool KeyboardSourceFlag;     // note keys play only while set
extern int32_t KeyboardTransposition;  // semitones, -36..36, kept across restarts
extern bool RightShiftFlag;          // selects shortcut rows 10..19

// Window messages and virtual-key codes as the hook delivers them.
constexpr uint32_t kMessageKeyDown = 0x0100;  // WM_KEYDOWN
constexpr uint32_t kMessageKeyUp = 0x0101;    // WM_KEYUP
constexpr uint32_t kKeyLeft = 0x25, kKeyUp = 0x26, kKeyRight = 0x27, kKeyDown = 0x28;
constexpr uint32_t kKeyRightShift = 0xA1;
constexpr uint32_t kKeyF2 = 0x71, kKeyF11 = 0x7A;

constexpr int kMaxHeldKeys = 8;
constexpr int32_t kMaxTransposition = 36;

class CComputerKeyboard {
 public:
  // Builds the key-to-note map from the layout "ZSXDCVGBHNJMQ2W3ER5T6Y7UI9O0P-" (notes 48..77;
  // each character's code is taken as the virtual-key code).
  CComputerKeyboard();

  void ClearHeldKeys() { heldCount_ = 0; }
  // One hook message: WM_KEYDOWN or WM_KEYUP (system key messages, Alt held, are ignored).
  void OnKey(uint32_t message, uint32_t vk, CMidiQueues& queues, const KeyboardShortcutRow* rows);

  int GetNoteOfKey(uint32_t vk) const { return vk < 256 ? keyToNote_[vk] : 0; }
  int GetHeldCount() const { return heldCount_; }

 private:
  int FindHeld(uint32_t vk) const;
  void KeyDown(uint32_t vk, CMidiQueues& queues, const KeyboardShortcutRow* rows);
  void KeyUp(uint32_t vk, CMidiQueues& queues);

  uint8_t keyToNote_[256];
  int16_t heldCount_ = 0;
  uint16_t held_[kMaxHeldKeys] = {};
};

}  // namespace qv
