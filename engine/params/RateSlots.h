// Sample-rate slots: instances of one process may run at different sample rates, so every
// rate-dependent table (PublishedTable, the wavetable banks) holds one pointer per slot, and a
// slot stands for one rate. The shared state assigns a slot to a rate when it builds that rate's
// tables; an engine holds the slot of its rate and makes it the calling thread's current slot for
// the length of each call that renders or starts notes. A thread without a slot of its own (the
// UI thread, displays, tests that build tables directly) reads the most recently published tables
// whatever their rate, as before there were slots.
//
// Threads: assignment, holds and releases run on the UI/set-up thread only; the current slot is
// per thread. Readers take the current slot once per block or per computation, never per sample
// (on Windows a thread-local read is a call).
#pragma once
#include <cstdint>

namespace qv {

constexpr int kRateSlotCount = 8;
// Index of the most recently published tables, read by threads without a slot of their own.
constexpr int kLatestRateSlot = kRateSlotCount;

extern __thread int CurrentThreadRateSlot;  // -1: none

// The slot this thread's reads go to: its own, or kLatestRateSlot.
inline int CurrentRateSlot() {
  const int s = CurrentThreadRateSlot;
  return s >= 0 ? s : kLatestRateSlot;
}

// Makes a slot (or -1, none) current for this thread while it lives; restores the previous one.
class ScopedRateSlot {
 public:
  explicit ScopedRateSlot(int slot) : previous_(CurrentThreadRateSlot) { CurrentThreadRateSlot = slot; }
  ~ScopedRateSlot() { CurrentThreadRateSlot = previous_; }
  ScopedRateSlot(const ScopedRateSlot&) = delete;
  ScopedRateSlot& operator=(const ScopedRateSlot&) = delete;

 private:
  int previous_;
};

// UI thread. The slot of `rate` for a build: the one already assigned to it, else a free one,
// else the least recently used slot no engine holds (its old rate's tables are replaced by the
// build that follows). -1 when every slot is held by engines at other rates.
int RateSlotForBuild(int32_t rate);
// UI thread. Holds the slot assigned to `rate` (built before); -1, holding nothing, when none is.
int AcquireRateSlot(int32_t rate);
// UI thread. Drops a hold from AcquireRateSlot; -1 is ignored.
void ReleaseRateSlot(int slot);
// The rate assigned to a slot, 0 for none (any thread).
int32_t RateOfSlot(int slot);
// The rate this thread's tables were built for: its slot's rate, else EngineSampleRate.
int32_t CurrentTableRate();
// Teardown, once nothing renders: every slot free again.
void ResetRateSlots();

}  // namespace qv
