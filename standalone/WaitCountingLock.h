// The standalone's two locks (the MIDI lock and the render lock).
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>

namespace qv {

// A lock that tells how many threads wait for it (tests use it to see a blocked thread).
class CWaitCountingLock {
 public:
  void lock() {
    if (mutex_.try_lock()) return;
    waiting_.fetch_add(1, std::memory_order_relaxed);
    mutex_.lock();
    waiting_.fetch_sub(1, std::memory_order_relaxed);
  }
  void unlock() { mutex_.unlock(); }
  int32_t GetWaiting() const { return waiting_.load(std::memory_order_relaxed); }

 private:
  std::mutex mutex_;
  std::atomic<int32_t> waiting_{0};
};

}  // namespace qv
