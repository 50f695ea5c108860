/*
 * Turns key messages into MIDI entries on queue 0. The held-key list ties the two directions
 * together: a key already in it is ignored when it repeats, and only a key in it can send a
 * note-off. The transposition, source and right Shift states are global, so every
 * CComputerKeyboard shares them.
 */
#include "standalone/ComputerKeyboard.h"

#include <cstring>

namespace qv {

bool KeyboardSourceFlag = false;
int32_t KeyboardTransposition = 0;
bool RightShiftFlag = false;

namespace {
// A character's index is its distance from the first note: Z gives 48, Q at index 12 gives 60.
constexpr char kLayout[] = "ZSXDCVGBHNJMQ2W3ER5T6Y7UI9O0P-";
constexpr int kFirstNote = 48;

// Clamps instead of refusing the step: 30 plus an octave gives 36.
int32_t Transpose(int32_t t, int32_t by) {
  t += by;
  return t < -kMaxTransposition ? -kMaxTransposition : (t > kMaxTransposition ? kMaxTransposition : t);
}
}  // namespace

CComputerKeyboard::CComputerKeyboard() {
  std::memset(keyToNote_, 0, sizeof keyToNote_);
  for (int i = 0; kLayout[i]; ++i) keyToNote_[uint8_t(kLayout[i])] = uint8_t(kFirstNote + i);
}

int CComputerKeyboard::FindHeld(uint32_t vk) const {
  for (int i = 0; i < heldCount_; ++i)
    if (held_[i] == vk) return i;
  return -1;
}

void CComputerKeyboard::OnKey(uint32_t message, uint32_t vk, CMidiQueues& queues, const KeyboardShortcutRow* rows) {
  if (message == kMessageKeyDown) KeyDown(vk, queues, rows);
  else if (message == kMessageKeyUp) KeyUp(vk, queues);
}

void CComputerKeyboard::KeyDown(uint32_t vk, CMidiQueues& queues, const KeyboardShortcutRow* rows) {
  switch (vk) {
    case kKeyLeft: KeyboardTransposition = Transpose(KeyboardTransposition, -1); return;
    case kKeyRight: KeyboardTransposition = Transpose(KeyboardTransposition, 1); return;
    case kKeyUp: KeyboardTransposition = Transpose(KeyboardTransposition, 12); return;
    case kKeyDown: KeyboardTransposition = Transpose(KeyboardTransposition, -12); return;
    case kKeyRightShift: RightShiftFlag = true; return;
    default: break;
  }
  if (heldCount_ >= kMaxHeldKeys || vk < 0x20 || vk > 0x7E || FindHeld(vk) >= 0) return;
  if (vk >= kKeyF2 && vk <= kKeyF11) {
    if (!rows) return;
    // F2 alone is row 0 and F11 row 9; with right Shift they are rows 10 and 19, so the table
    // needs 20 rows.
    const KeyboardShortcutRow& row = rows[vk - kKeyF2 + (RightShiftFlag ? 10 : 0)];
    if (row.type == 0) return;
    held_[heldCount_++] = uint16_t(vk);
    // A message of the row's type on channel 1.
    queues.Append(0, MidiQueueEntry{uint8_t(row.type << 4), row.data1, row.data2, row.data3});
    return;
  }
  const int note = GetNoteOfKey(vk);
  if (note == 0 || !KeyboardSourceFlag) return;
  held_[heldCount_++] = uint16_t(vk);
  // Notes 48..77 shifted by at most 36 stay within 12..113, inside the MIDI range.
  queues.Append(0, MidiQueueEntry{0x90, uint8_t(note + KeyboardTransposition), 127, 0});
}

void CComputerKeyboard::KeyUp(uint32_t vk, CMidiQueues& queues) {
  if (vk == kKeyRightShift) {
    RightShiftFlag = false;
    return;
  }
  const int i = FindHeld(vk);
  if (i < 0) return;
  for (int k = i + 1; k < heldCount_; ++k) held_[k - 1] = held_[k];
  --heldCount_;
  const int note = GetNoteOfKey(vk);
  // The transposition in force at release (function keys have no note and send nothing).
  if (note != 0 && KeyboardSourceFlag)
    queues.Append(0, MidiQueueEntry{0x80, uint8_t(note + KeyboardTransposition), 0, 0});
}

}  // namespace qv
