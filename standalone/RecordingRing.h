// The hand-over of a recording from the device's thread to the UI thread: a ring of bytes with
// one writer (the render routine pushes each block whole, or not at all when it does not fit)
// and one reader (the status timer takes whatever is there and writes it to the file). Neither
// side waits for the other; no lock, no allocation while blocks flow.
//
// Threads: Allocate and Clear on the UI thread while nothing pushes; Push on the device's thread;
// Drain on the UI thread.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace qv {

class CRecordingRing {
 public:
  // Room for at least bytes (rounded up to a power of two, so positions may wrap); empty.
  void Allocate(size_t bytes) {
    size_t capacity = 1;
    while (capacity < bytes) capacity <<= 1;
    if (capacity != capacity_) {
      data_.reset(new uint8_t[capacity]);
      capacity_ = capacity;
    }
    Clear();
  }
  void Clear() {
    write_.store(0, std::memory_order_relaxed);
    read_.store(0, std::memory_order_relaxed);
  }
  size_t GetCapacity() const { return capacity_; }

  // The whole block, or nothing when it does not fit (false).
  bool Push(const void* bytes, size_t n) {
    const size_t w = write_.load(std::memory_order_relaxed);
    const size_t r = read_.load(std::memory_order_acquire);
    if (n > capacity_ - (w - r)) return false;
    const size_t at = w & (capacity_ - 1);
    const size_t first = n < capacity_ - at ? n : capacity_ - at;
    std::memcpy(data_.get() + at, bytes, first);
    std::memcpy(data_.get(), static_cast<const uint8_t*>(bytes) + first, n - first);
    write_.store(w + n, std::memory_order_release);
    return true;
  }

  // Hands everything pushed so far to take(bytes, count), in at most two pieces; the count taken.
  template <class Take>
  size_t Drain(Take take) {
    const size_t r = read_.load(std::memory_order_relaxed);
    const size_t w = write_.load(std::memory_order_acquire);
    const size_t n = w - r;
    if (n == 0) return 0;
    const size_t at = r & (capacity_ - 1);
    const size_t first = n < capacity_ - at ? n : capacity_ - at;
    take(data_.get() + at, first);
    if (n > first) take(data_.get(), n - first);
    read_.store(w, std::memory_order_release);
    return n;
  }

 private:
  std::unique_ptr<uint8_t[]> data_;
  size_t capacity_ = 0;
  std::atomic<size_t> write_{0};  // bytes pushed in all (wrapping)
  std::atomic<size_t> read_{0};   // bytes taken in all
};

}  // namespace qv
