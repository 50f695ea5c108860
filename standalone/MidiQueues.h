// The standalone's MIDI queues: the MIDI-in callback and the computer keyboard append messages
// per MIDI channel, and the render routine takes, once per device block, everything appended
// since the last block.
//
// Two banks of 16 channel queues: sources append to the write bank under the MIDI lock; the
// render routine, under the same lock, empties the read bank and exchanges the two, so it plays
// the bank that was written while no source can touch it. The lock is held only for that swap
// and for single appends.
#pragma once
#include <cstdint>

#include "standalone/WaitCountingLock.h"

namespace qv {

struct MidiQueueEntry {
  uint8_t status;
  uint8_t data1;
  uint8_t data2;
  uint8_t data3;  // 0
};

// One function-key assignment, laid out like a queue entry: the message type (the status byte's
// high nibble, 0 = none) stands where the status byte goes.
struct KeyboardShortcutRow {
  uint8_t type;
  uint8_t data1;
  uint8_t data2;
  uint8_t data3;
};
constexpr int kShortcutRows = 20;  // F2..F11, then the same keys with the right Shift key

constexpr int32_t kMidiQueueCapacity = 255;
constexpr int kMidiChannels = 16;

struct MidiChannelQueue {
  int32_t count;
  MidiQueueEntry entries[kMidiQueueCapacity];
};

struct MidiQueueBank {
  MidiChannelQueue channels[kMidiChannels];  // index = channel - 1
};

class CMidiQueues {
 public:
  CMidiQueues();
  CMidiQueues(const CMidiQueues&) = delete;
  CMidiQueues& operator=(const CMidiQueues&) = delete;

  // Playback start (UI thread, nothing renders): the write bank is the first, every count 0.
  void Reset();
  // Any source thread: appends under the MIDI lock; false (dropped) when the queue holds 255
  // entries or the channel index is outside 0..15. Data bytes are kept to 7 bits.
  bool Append(int channelIndex, MidiQueueEntry entry);
  // Render routine: under the MIDI lock, empties the read bank and exchanges the banks; returns
  // the bank written since the last swap, which no source touches until the next swap.
  const MidiQueueBank& Swap();

  CWaitCountingLock lock;  // the MIDI lock

 private:
  MidiQueueBank banks_[2];
  MidiQueueBank* write_;
  MidiQueueBank* read_;
};

}  // namespace qv
