// A process-wide table that other threads read while the UI thread rebuilds it for a new sample
// rate. The new contents are built aside in memory of their own and published by swapping one
// pointer (release); a reader loads the pointer once (acquire) and so reads a complete old or a
// complete new table, never a mix. Published memory is released only at teardown, so a pointer
// a renderer still holds stays readable.
//
// One pointer per rate slot (params/RateSlots.h) and one for the most recent publication: a
// read goes to the calling thread's current slot, so instances at different rates each read
// their own rate's table.
//
// Reads look like reads of the plain array they replace: `EnvelopeTimeTable[k]` or
// `const float* t = TanWarpTable;`. Code that reads a table several times in one block should
// take the pointer once.
#pragma once

#include "params/RateSlots.h"

namespace qv {

template <class T>
class PublishedTable {
 public:
  constexpr explicit PublishedTable(const T* initial) : tables_() {
    for (const T*& t : tables_) t = initial;
  }
  PublishedTable(const PublishedTable&) = delete;
  PublishedTable& operator=(const PublishedTable&) = delete;

  const T* Get() const { return Get(CurrentRateSlot()); }
  // slot: 0..kRateSlotCount-1, or kLatestRateSlot.
  const T* Get(int slot) const { return __atomic_load_n(&tables_[slot], __ATOMIC_ACQUIRE); }
  operator const T*() const { return Get(); }
  // UI thread: the table must be complete and stay allocated until teardown. Goes to `slot`
  // (-1: none) and to the most recent publication.
  void Publish(int slot, const T* table) {
    if (slot >= 0 && slot < kRateSlotCount) __atomic_store_n(&tables_[slot], table, __ATOMIC_RELEASE);
    __atomic_store_n(&tables_[kLatestRateSlot], table, __ATOMIC_RELEASE);
  }
  // Teardown: every slot reads `table`.
  void PublishEverywhere(const T* table) {
    for (const T*& t : tables_) __atomic_store_n(&t, table, __ATOMIC_RELEASE);
  }

 private:
  const T* tables_[kRateSlotCount + 1];
};

// The sets of tables built aside, one per sample rate (and whatever else they depend on), kept
// until teardown. Set has a member `Set* next`. UI thread only.
template <class Set>
class BuiltTableSets {
 public:
  // The set `matches` accepts, built by `build` (which returns a new Set) when none does.
  template <class Match, class Build>
  Set* FindOrBuild(Match matches, Build build) {
    for (Set* s = head_; s; s = s->next)
      if (matches(*s)) return s;
    Set* s = build();
    s->next = head_;
    head_ = s;
    return s;
  }
  // Teardown, once nothing renders: `release` frees each set.
  template <class Release>
  void ReleaseAll(Release release) {
    while (Set* s = head_) {
      head_ = s->next;
      release(s);
    }
  }

 private:
  Set* head_ = nullptr;
};

}  // namespace qv
