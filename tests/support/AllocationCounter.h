// Counts every operator new of a test program while armed. The header replaces the program's
// global operator new and delete: include it in exactly one source file of a test program.
#pragma once
#include <atomic>
#include <cstdlib>
#include <new>

namespace qvtest {

inline std::atomic<bool> allocationsArmed{false};
inline std::atomic<long> allocationCount{0};

// Counts the allocations of its lifetime.
class AllocationCounter {
 public:
  AllocationCounter() {
    allocationCount = 0;
    allocationsArmed = true;
  }
  ~AllocationCounter() { allocationsArmed = false; }
  long Count() const { return allocationCount.load(); }
};

inline void* CountedAllocation(std::size_t n) noexcept {
  if (allocationsArmed.load(std::memory_order_relaxed)) allocationCount.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(n ? n : 1);
}

}  // namespace qvtest

// Each form allocates through the counter itself, and the deletes stay out of line, so that the
// compiler never pairs an inlined free with an operator new it does not see as malloc.
void* operator new(std::size_t n) {
  void* p = qvtest::CountedAllocation(n);
  if (!p) throw std::bad_alloc();
  return p;
}
void* operator new[](std::size_t n) {
  void* p = qvtest::CountedAllocation(n);
  if (!p) throw std::bad_alloc();
  return p;
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return qvtest::CountedAllocation(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return qvtest::CountedAllocation(n); }
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete[](void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
