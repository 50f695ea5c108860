/*
 * Maps sample rates to slots and decides which slot a new rate may take over. A build claims a
 * slot through RateSlotForBuild, engines then hold it through AcquireRateSlot, and a held slot is
 * passed over when a later build needs room for another rate. One counter stamps builds and holds,
 * and the stamps pick the slot to reuse.
 */
#include "params/RateSlots.h"

#include "params/ProcessValues.h"

namespace qv {

__thread int CurrentThreadRateSlot = -1;

namespace {
struct RateSlot {
  int32_t rate;      // 0: free; written on the UI thread, read by any
  int32_t holds;     // engines holding the slot
  uint32_t lastUse;  // stamp of the last build or hold, for reuse
};
RateSlot g_slots[kRateSlotCount];
uint32_t g_useClock = 0;

void Assign(RateSlot& s, int32_t rate) { __atomic_store_n(&s.rate, rate, __ATOMIC_RELEASE); }
}  // namespace

int RateSlotForBuild(int32_t rate) {
  int found = -1;
  for (int i = 0; i < kRateSlotCount && found < 0; ++i)
    if (g_slots[i].rate == rate) found = i;
  for (int i = 0; i < kRateSlotCount && found < 0; ++i)
    if (g_slots[i].rate == 0) found = i;
  if (found < 0) {
    // Oldest stamp wins among slots without holds: with stamps 5, 9 and 7 and the slot at 5 held,
    // the one at 7 is taken.
    for (int i = 0; i < kRateSlotCount; ++i) {
      if (g_slots[i].holds > 0) continue;
      if (found < 0 || g_slots[i].lastUse < g_slots[found].lastUse) found = i;
    }
  }
  if (found < 0) return -1;
  Assign(g_slots[found], rate);
  g_slots[found].lastUse = ++g_useClock;
  return found;
}

int AcquireRateSlot(int32_t rate) {
  for (int i = 0; i < kRateSlotCount; ++i) {
    // Free slots carry rate 0, so without the test for a positive rate a request for 0 would hold
    // a free slot.
    if (rate > 0 && g_slots[i].rate == rate) {
      ++g_slots[i].holds;
      g_slots[i].lastUse = ++g_useClock;
      return i;
    }
  }
  return -1;
}

void ReleaseRateSlot(int slot) {
  if (slot < 0 || slot >= kRateSlotCount || g_slots[slot].holds <= 0) return;
  --g_slots[slot].holds;
}

int32_t RateOfSlot(int slot) {
  if (slot < 0 || slot >= kRateSlotCount) return 0;
  return __atomic_load_n(&g_slots[slot].rate, __ATOMIC_ACQUIRE);
}

int32_t CurrentTableRate() {
  const int32_t r = RateOfSlot(CurrentThreadRateSlot);
  return r > 0 ? r : EngineSampleRate;
}

void ResetRateSlots() {
  for (RateSlot& s : g_slots) {
    Assign(s, 0);
    s.holds = 0;
    s.lastUse = 0;
  }
  g_useClock = 0;
}

}  // namespace qv
