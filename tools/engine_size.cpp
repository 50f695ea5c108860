// Prints the bytes one engine instance holds: the CSynthEngine object and everything its
// constructor and BuildParts allocate (parameter store, voice groups, source modules), measured
// by counting the allocations of a real construction, and the same figure computed from sizeof.
//
// The sizeof table is also placed in the binary's own section ".qvsize", so the figure of a
// build this machine cannot run (the i686 one) is read back from the file:
//   i686-w64-mingw32-objdump -s -j .qvsize build/win32/bin/engine_size.exe
// (scripts/engine-size decodes it). Usage: engine_size
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "core/MIDISynth.h"
#include "params/ParameterStore.h"
#include "synth/SynthEngine.h"

namespace {

// Words of little-endian uint32 after an 8-byte magic; scripts/engine-size reads them in this order.
struct SizeTable {
  char magic[8];
  uint32_t pointerBytes;
  uint32_t engine;        // sizeof(CSynthEngine), PatchImage and buffers included
  uint32_t store;         // sizeof(CComplexMidiSynthPreset), allocated by the engine's constructor
  uint32_t moduleBase;    // sizeof(CMIDISynth): each voice (for now) and each source module
  uint32_t voices;        // voice groups of 8: the mono group and one per ring node
  uint32_t sourceModules; // "Audio Input", "Audio Input Envelope"
  uint32_t changeRecord;  // sizeof(CChangeRecord), inside the engine
};

constexpr uint32_t kVoices = uint32_t((1 + qv::kMaxRingNodes) * (1 + qv::kUnisonSubVoices));

__attribute__((section(".qvsize"), used)) const SizeTable kSizes = {
    {'Q', 'V', 'S', 'I', 'Z', 'E', '1', 0},
    uint32_t(sizeof(void*)),
    uint32_t(sizeof(qv::CSynthEngine)),
    uint32_t(sizeof(qv::CComplexMidiSynthPreset)),
    uint32_t(sizeof(qv::CMIDISynth)),
    kVoices,
    2,
    uint32_t(sizeof(qv::CChangeRecord)),
};

std::atomic<bool> counting{false};
std::atomic<uint64_t> counted{0};

}  // namespace

void* operator new(std::size_t n) {
  if (counting.load(std::memory_order_relaxed)) counted.fetch_add(n, std::memory_order_relaxed);
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  return p;
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
int main() {
  const SizeTable& s = kSizes;
  const uint64_t computed =
      uint64_t(s.engine) + s.store + uint64_t(s.voices) * s.moduleBase + uint64_t(s.sourceModules) * s.moduleBase;

  // A first engine builds what the process shares (the denormal noise table, tables built on
  // first use); the second one shows what each further instance adds: its object (placed in
  // storage of its own, as a shell's member would be) and everything allocated while it is
  // constructed and built.
  qv::CSynthEngine* first = new qv::CSynthEngine;
  first->BuildParts(44100, nullptr, 0);
  const size_t align = alignof(qv::CSynthEngine);
  void* raw = std::malloc(sizeof(qv::CSynthEngine) + align);
  void* place = reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(raw) + align - 1) & ~uintptr_t(align - 1));
  counting = true;
  qv::CSynthEngine* engine = new (place) qv::CSynthEngine;
  engine->BuildParts(44100, nullptr, 0);
  counting = false;
  const uint64_t measured = sizeof(qv::CSynthEngine) + counted.load();
  engine->~CSynthEngine();
  std::free(raw);
  delete first;

  std::printf("pointer size %u bytes\n", s.pointerBytes);
  std::printf("engine object %u, parameter store %u, module base %u, change record %u (inside the engine)\n",
              s.engine, s.store, s.moduleBase, s.changeRecord);
  std::printf("voices %u x %u = %llu, source modules %u x %u\n", s.voices, s.moduleBase,
              static_cast<unsigned long long>(uint64_t(s.voices) * s.moduleBase), s.sourceModules, s.moduleBase);
  std::printf("one engine instance: %llu bytes computed, %llu bytes allocated\n",
              static_cast<unsigned long long>(computed), static_cast<unsigned long long>(measured));
  // What the voice graph will add: each voice about 30 modules on the module base.
  std::printf("module bases of 30 modules per voice: %llu bytes\n",
              static_cast<unsigned long long>(uint64_t(s.voices) * 30 * s.moduleBase));
  return 0;
}
