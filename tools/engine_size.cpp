// Prints the bytes one engine instance holds: the CSynthEngine object and everything its
// constructor and BuildParts allocate (parameter store, 65 voice groups of 8 voices with their
// module graphs and block pools, the additive oscillators' computed tables, the global modulators,
// the controller LFOs and the source modules), measured by counting the allocations of a real
// construction, and the same figure computed from sizeof.
//
// The sizeof table is also placed in the binary's own section ".qvsize", so the figure of a
// build this machine cannot run (the i686 one) is read back from the file:
//   i686-w64-mingw32-objdump -s -j .qvsize build/win32/bin/engine_size.exe
// (scripts/engine-size decodes it; keep the two in the same order). Usage: engine_size
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "core/AdderMultiplier.h"
#include "core/EnvelopeGenerator.h"
#include "core/MIDISynth.h"
#include "filter/SweepingFilter.h"
#include "osc/AdditiveWaveTableSynth.h"
#include "osc/CtrlLfo.h"
#include "osc/WaveTableOscillator.h"
#include "params/ParameterStore.h"
#include "synth/ComplexMidiSynth.h"
#include "synth/SynthEngine.h"

namespace {

// Words of little-endian uint32 after an 8-byte magic; scripts/engine-size reads them in this order.
struct SizeTable {
  char magic[8];
  uint32_t pointerBytes;
  uint32_t engine;        // sizeof(CSynthEngine), PatchImage and buffers included
  uint32_t store;         // sizeof(CComplexMidiSynthPreset), allocated by the engine's constructor
  uint32_t moduleBase;    // sizeof(CMIDISynth): each source module
  uint32_t voices;        // voice groups of 8: the mono group and one per ring node
  uint32_t sourceModules; // "Audio Input", "Audio Input Envelope"
  uint32_t changeRecord;  // sizeof(CChangeRecord), inside the engine
  uint32_t voice;         // sizeof(CComplexMidiSynth), its routing included
  uint32_t layerOsc;      // three per voice
  uint32_t filter;        // three per voice
  uint32_t envelope;      // amplitude and filter envelope per layer, one per modulator: ten per voice
  uint32_t freqEnvelope;  // three per voice
  uint32_t modulator;     // four per voice, four global
  uint32_t adder;         // two per voice
  uint32_t multiplier;    // two per voice
  uint32_t ctrlLfo;       // two per engine
  uint32_t voicePool;     // the block pool of each voice, as allocated
  uint32_t tableRings;    // the three computed-table rings of an oscillator that owns them, as allocated
  uint32_t groups;        // voice groups: their first voices' oscillators own rings
  uint32_t globals;       // global modulators
};

constexpr int32_t PoolFloats() {
  int32_t s = 0;
  for (int k = 0; k < qv::kVoiceSlotCount; ++k) s += qv::VoiceBlockFloats(k);
  return s;
}

constexpr uint32_t kGroups = uint32_t(1 + qv::kMaxRingNodes);
constexpr uint32_t kVoices = kGroups * uint32_t(1 + qv::kUnisonSubVoices);
// AllocateAligned adds 64 bytes to each request; the rings hold 512 + 16 floats up to 48 kHz.
constexpr uint32_t kPoolBytes = uint32_t(PoolFloats()) * 4 + 64;
constexpr uint32_t kRingBytes = 3 * ((qv::kAdditiveTableLength + 16) * 4 + 64);

__attribute__((section(".qvsize"), used)) const SizeTable kSizes = {
    {'Q', 'V', 'S', 'I', 'Z', 'E', '2', 0},
    uint32_t(sizeof(void*)),
    uint32_t(sizeof(qv::CSynthEngine)),
    uint32_t(sizeof(qv::CComplexMidiSynthPreset)),
    uint32_t(sizeof(qv::CMIDISynth)),
    kVoices,
    2,
    uint32_t(sizeof(qv::CChangeRecord)),
    uint32_t(sizeof(qv::CComplexMidiSynth)),
    uint32_t(sizeof(qv::CAdditiveWaveTableSynth)),
    uint32_t(sizeof(qv::CSweepingFilter2)),
    uint32_t(sizeof(qv::CEnvelopeGenerator)),
    uint32_t(sizeof(qv::CFrequencyEnvelopeGenerator)),
    uint32_t(sizeof(qv::CWaveTableOscillator)),
    uint32_t(sizeof(qv::CAdder)),
    uint32_t(sizeof(qv::CMultiplier)),
    uint32_t(sizeof(qv::CCtrlLfo)),
    kPoolBytes,
    kRingBytes,
    kGroups,
    uint32_t(qv::kGlobalModulatorCount),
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
  const uint64_t perVoice = uint64_t(s.voice) +
                            3 * (uint64_t(s.layerOsc) + s.filter + 2 * uint64_t(s.envelope) + s.freqEnvelope) +
                            4 * (uint64_t(s.modulator) + s.envelope) + 2 * (uint64_t(s.adder) + s.multiplier) +
                            s.voicePool;
  const uint64_t voices = uint64_t(s.voices) * perVoice + uint64_t(s.groups) * 3 * s.tableRings;
  const uint64_t engineLevel = uint64_t(s.globals) * s.modulator + 2 * uint64_t(s.ctrlLfo) +
                               uint64_t(s.sourceModules) * s.moduleBase;
  const uint64_t computed = uint64_t(s.engine) + s.store + voices + engineLevel;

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
  std::printf("engine object %u, parameter store %u, change record %u (inside the engine)\n", s.engine, s.store,
              s.changeRecord);
  std::printf("per voice %llu: voice %u, layer oscillator 3 x %u, filter 3 x %u, envelope 10 x %u, "
              "frequency envelope 3 x %u, modulator 4 x %u, adder 2 x %u, multiplier 2 x %u, block pool %u\n",
              static_cast<unsigned long long>(perVoice), s.voice, s.layerOsc, s.filter, s.envelope, s.freqEnvelope,
              s.modulator, s.adder, s.multiplier, s.voicePool);
  std::printf("voices %u x %llu + computed tables %u groups x 3 x %u = %llu\n", s.voices,
              static_cast<unsigned long long>(perVoice), s.groups, s.tableRings,
              static_cast<unsigned long long>(voices));
  std::printf("global modulators %u x %u, controller LFOs 2 x %u, source modules %u x %u\n", s.globals, s.modulator,
              s.ctrlLfo, s.sourceModules, s.moduleBase);
  std::printf("one engine instance: %llu bytes computed, %llu bytes allocated\n",
              static_cast<unsigned long long>(computed), static_cast<unsigned long long>(measured));
  return 0;
}
