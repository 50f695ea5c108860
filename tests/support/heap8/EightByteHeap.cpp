// The heap of 32-bit Windows in a Linux test program: every malloc (and so every plain operator
// new) returns an address that is 8 mod 16, as HeapAlloc may; the aligned forms still honour their
// alignment. Code that takes 16-byte alignment from new or malloc for granted then faults or
// fails here, as it would on the product's target, where glibc's i386 heap would hide it.
// Linked into every test program of the x86 configuration (QV_HEAP8); glibc lets a program
// replace its allocator and routes its own calls through the replacement.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

extern "C" {
void* __libc_malloc(size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);
}

namespace {

// Before each block: its byte count and the address glibc gave.
struct Header {
  size_t size;
  void* base;
};
constexpr size_t kHeader = sizeof(Header);

void* Place(void* base, size_t offset, size_t size) {
  if (!base) return nullptr;
  char* p = static_cast<char*>(base) + offset;
  Header h{size, base};
  std::memcpy(p - kHeader, &h, sizeof h);
  return p;
}

// Out of line: inlined into a caller that knows the block's size, the compiler would take the
// header's read for one before the block.
__attribute__((noinline)) Header HeaderOf(void* p) {
  Header h;
  std::memcpy(&h, static_cast<char*>(p) - kHeader, sizeof h);
  return h;
}

void* EightModSixteen(size_t size) {
  if (size > SIZE_MAX - 64) return nullptr;
  void* base = __libc_memalign(16, size + kHeader + 16);
  size_t offset = kHeader;
  if ((reinterpret_cast<uintptr_t>(base) + offset) % 16 != 8) offset += 8;
  return Place(base, offset, size);
}

void* Aligned(size_t alignment, size_t size) {
  if (alignment <= 8) return EightModSixteen(size);
  const size_t offset = (kHeader + alignment - 1) / alignment * alignment;
  if (size > SIZE_MAX - offset - 64) return nullptr;
  return Place(__libc_memalign(alignment, size + offset), offset, size);
}

bool PowerOfTwo(size_t n) { return n && !(n & (n - 1)); }

}  // namespace

extern "C" {

void* malloc(size_t size) {
  void* p = EightModSixteen(size);
  if (!p) errno = ENOMEM;
  return p;
}

void free(void* p) {
  if (p) __libc_free(HeaderOf(p).base);
}

void* calloc(size_t count, size_t size) {
  if (size && count > SIZE_MAX / size) {
    errno = ENOMEM;
    return nullptr;
  }
  void* p = malloc(count * size);
  if (p) std::memset(p, 0, count * size);
  return p;
}

void* realloc(void* old, size_t size) {
  if (!old) return malloc(size);
  if (size == 0) {
    free(old);
    return nullptr;
  }
  void* p = malloc(size);
  if (!p) return nullptr;
  const size_t had = HeaderOf(old).size;
  std::memcpy(p, old, had < size ? had : size);
  free(old);
  return p;
}

void* reallocarray(void* old, size_t count, size_t size) {
  if (size && count > SIZE_MAX / size) {
    errno = ENOMEM;
    return nullptr;
  }
  return realloc(old, count * size);
}

void* memalign(size_t alignment, size_t size) {
  if (!PowerOfTwo(alignment)) {
    errno = EINVAL;
    return nullptr;
  }
  void* p = Aligned(alignment, size);
  if (!p) errno = ENOMEM;
  return p;
}

void* aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }

int posix_memalign(void** out, size_t alignment, size_t size) {
  if (!PowerOfTwo(alignment) || alignment % sizeof(void*)) return EINVAL;
  void* p = Aligned(alignment, size);
  if (!p) return ENOMEM;
  *out = p;
  return 0;
}

void* valloc(size_t size) { return memalign(4096, size); }
void* pvalloc(size_t size) { return memalign(4096, (size + 4095) / 4096 * 4096); }

size_t malloc_usable_size(void* p) { return p ? HeaderOf(p).size : 0; }

}  // extern "C"

// The heap is in place in this program: plain allocations are 8 mod 16, aligned ones honour
// their alignment, and a block keeps its bytes through realloc.
TEST(EightByteHeap, PlainAllocationsAreEightModSixteen) {
  for (size_t n : {1u, 8u, 16u, 24u, 100u, 4096u, 100000u}) {
    void* p = std::malloc(n);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 8u) << n;
    std::free(p);
    std::unique_ptr<char[]> q(new char[n]);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(q.get()) % 16, 8u) << n;
  }
  struct alignas(16) Block {
    float v[4];
  };
  for (size_t align : {16u, 32u, 64u, 4096u}) {
    void* p = std::aligned_alloc(align, align * 3);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % align, 0u) << align;
    std::free(p);
  }
  std::unique_ptr<Block> b(new Block());
  EXPECT_EQ(reinterpret_cast<uintptr_t>(b.get()) % 16, 0u) << "an over-aligned type must go through aligned new";

  char* r = static_cast<char*>(std::malloc(10));
  ASSERT_NE(r, nullptr);
  std::memcpy(r, "0123456789", 10);
  r = static_cast<char*>(std::realloc(r, 100000));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(std::memcmp(r, "0123456789", 10), 0);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(r) % 16, 8u);
  std::free(r);
  int* z = static_cast<int*>(std::calloc(1000, sizeof(int)));
  ASSERT_NE(z, nullptr);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(z[i], 0);
  std::free(z);
}
