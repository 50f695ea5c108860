// The rate slots: which slot a rate's tables go to, when a slot is reused or refused, and which
// table a thread reads with and without a slot of its own.
#include <gtest/gtest.h>

#include <thread>

#include "params/ProcessValues.h"
#include "params/PublishedTable.h"
#include "params/RateSlots.h"

using namespace qv;

namespace {

// Every test starts and ends with free slots, so the table builders of other tests find them so.
class RateSlotsTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetRateSlots(); }
  void TearDown() override { ResetRateSlots(); }
};

TEST_F(RateSlotsTest, EachRateKeepsOneSlot) {
  const int a = RateSlotForBuild(44100);
  const int b = RateSlotForBuild(96000);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  EXPECT_NE(a, b);
  EXPECT_EQ(RateSlotForBuild(44100), a);
  EXPECT_EQ(RateOfSlot(a), 44100);
  EXPECT_EQ(RateOfSlot(b), 96000);
  EXPECT_EQ(RateOfSlot(-1), 0);
  EXPECT_EQ(RateOfSlot(kRateSlotCount), 0);
  EXPECT_EQ(AcquireRateSlot(96000), b);
  EXPECT_EQ(AcquireRateSlot(48000), -1);  // never built: nothing held
  EXPECT_EQ(AcquireRateSlot(0), -1);
  ReleaseRateSlot(b);
  ReleaseRateSlot(-1);  // ignored
}

TEST_F(RateSlotsTest, ANewRateBeyondTheSlotsTakesTheLeastRecentlyUsedFreeOne) {
  const int32_t rates[kRateSlotCount] = {8000, 11025, 16000, 22050, 32000, 44100, 48000, 88200};
  int slots[kRateSlotCount];
  for (int i = 0; i < kRateSlotCount; ++i) slots[i] = RateSlotForBuild(rates[i]);
  // 8000 is the oldest, but an engine holds it; 11025 was built again since: 16000 goes.
  EXPECT_EQ(AcquireRateSlot(8000), slots[0]);
  EXPECT_EQ(RateSlotForBuild(11025), slots[1]);
  EXPECT_EQ(RateSlotForBuild(96000), slots[2]);
  EXPECT_EQ(RateOfSlot(slots[2]), 96000);
  EXPECT_EQ(AcquireRateSlot(16000), -1);
  EXPECT_EQ(RateOfSlot(slots[0]), 8000);
}

TEST_F(RateSlotsTest, ANewRateIsRefusedWhileEnginesHoldEverySlot) {
  int slots[kRateSlotCount];
  for (int i = 0; i < kRateSlotCount; ++i) {
    slots[i] = RateSlotForBuild(10000 + i);
    ASSERT_EQ(AcquireRateSlot(10000 + i), slots[i]);
  }
  EXPECT_EQ(RateSlotForBuild(96000), -1);
  for (int i = 0; i < kRateSlotCount; ++i) EXPECT_EQ(RateOfSlot(slots[i]), 10000 + i);
  // A rate already in a slot is still found.
  EXPECT_EQ(RateSlotForBuild(10003), slots[3]);
  // Two holds on one slot: it frees only after both go.
  EXPECT_EQ(AcquireRateSlot(10005), slots[5]);
  ReleaseRateSlot(slots[5]);
  EXPECT_EQ(RateSlotForBuild(96000), -1);
  ReleaseRateSlot(slots[5]);
  EXPECT_EQ(RateSlotForBuild(96000), slots[5]);
}

TEST_F(RateSlotsTest, AThreadReadsItsSlotOrWhatWasPublishedLast) {
  static const int kInitial[2] = {0, 0};
  static const int kSlow[2] = {1, 2}, kFast[2] = {3, 4};
  PublishedTable<int> table{kInitial};
  const int slow = RateSlotForBuild(44100), fast = RateSlotForBuild(96000);
  table.Publish(slow, kSlow);
  table.Publish(fast, kFast);
  EXPECT_EQ(table.Get(), kFast);  // no slot: the last publication
  EXPECT_EQ(CurrentTableRate(), EngineSampleRate);
  {
    const ScopedRateSlot s(slow);
    EXPECT_EQ(table.Get(), kSlow);
    EXPECT_EQ(table[1], 2);
    EXPECT_EQ(CurrentTableRate(), 44100);
    {
      const ScopedRateSlot f(fast);
      EXPECT_EQ(table.Get(), kFast);
      EXPECT_EQ(CurrentTableRate(), 96000);
      // Another thread has no slot of its own.
      const int* seen = nullptr;
      std::thread([&] { seen = table.Get(); }).join();
      EXPECT_EQ(seen, kFast);
      std::thread([&] {
        const ScopedRateSlot other(slow);
        seen = table.Get();
      }).join();
      EXPECT_EQ(seen, kSlow);
    }
    EXPECT_EQ(table.Get(), kSlow);
    const ScopedRateSlot none(-1);
    EXPECT_EQ(table.Get(), kFast);
  }
  EXPECT_EQ(CurrentRateSlot(), kLatestRateSlot);
  // A slot never published to reads the initial table; teardown sets every slot.
  for (int s = 0; s < kRateSlotCount; ++s) {
    if (s != slow && s != fast) {
      EXPECT_EQ(table.Get(s), kInitial) << s;
    }
  }
  table.PublishEverywhere(kInitial);
  for (int s = 0; s <= kLatestRateSlot; ++s) EXPECT_EQ(table.Get(s), kInitial) << s;
}

}  // namespace
