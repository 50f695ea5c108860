/*
 * Hands MIDI entries from their sources to the render routine by exchanging two bank pointers, so
 * nothing is copied per block; order is kept within a channel, not between channels.
 */
#include "standalone/MidiQueues.h"

#include <cstring>

namespace qv {

CMidiQueues::CMidiQueues() {
  std::memset(banks_, 0, sizeof banks_);
  write_ = &banks_[0];
  read_ = &banks_[1];
}

void CMidiQueues::Reset() {
  std::lock_guard<CWaitCountingLock> g(lock);
  write_ = &banks_[0];
  read_ = &banks_[1];
  for (MidiQueueBank& b : banks_)
    for (MidiChannelQueue& q : b.channels) q.count = 0;
}

bool CMidiQueues::Append(int channelIndex, MidiQueueEntry entry) {
  if (channelIndex < 0 || channelIndex >= kMidiChannels) return false;
  entry.data1 &= 0x7F;
  entry.data2 &= 0x7F;
  entry.data3 &= 0x7F;
  std::lock_guard<CWaitCountingLock> g(lock);
  MidiChannelQueue& q = write_->channels[channelIndex];
  if (q.count >= kMidiQueueCapacity) return false;
  q.entries[q.count++] = entry;
  return true;
}

const MidiQueueBank& CMidiQueues::Swap() {
  std::lock_guard<CWaitCountingLock> g(lock);
  // The bank emptied here is the next write bank; left full, its old entries would be played
  // again.
  for (MidiChannelQueue& q : read_->channels) q.count = 0;
  MidiQueueBank* written = write_;
  write_ = read_;
  read_ = written;
  return *read_;
}

}  // namespace qv
