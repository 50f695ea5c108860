#include "params/ProgramBank.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "params/ChunkDataParser.h"
#include "params/FileHelpers.h"
#include "params/Folders.h"
#include "params/ParamTypes.h"
#include "params/ParameterTable.h"
#include "params/PresetChunks.h"
#include "params/TextHelpers.h"

namespace qv {

ProgramBankSlot ProgramBankSlots[kProgramBankSlotCount];

namespace {

// While a slot's own values are rewritten, readers take this complete copy of the old ones. A
// slot's generation says which array readers use: even its own, odd the spare. Only the UI
// thread writes.
int16_t spareValues[kProgramBankSlotCount][kProgramBankValueCount];
std::atomic<uint32_t> slotGeneration[kProgramBankSlotCount];

void CopyWords(int16_t* to, const int16_t* from) {
  for (int i = 0; i < kProgramBankValueCount; ++i)
    __atomic_store_n(&to[i], __atomic_load_n(&from[i], __ATOMIC_RELAXED), __ATOMIC_RELAXED);
}

}  // namespace

void ReadProgramBankValues(int slot, int16_t* values) {
  const std::atomic<uint32_t>& generation = slotGeneration[slot];
  for (;;) {
    const uint32_t before = generation.load(std::memory_order_acquire);
    CopyWords(values, (before & 1) ? spareValues[slot] : ProgramBankSlots[slot].value);
    std::atomic_thread_fence(std::memory_order_acquire);
    // Unchanged: nothing was written into the array that was read (each array is written only
    // after readers were sent to the other one).
    if (generation.load(std::memory_order_relaxed) == before) return;
  }
}

void WriteProgramBankValues(int slot, const int16_t* values) {
  std::atomic<uint32_t>& generation = slotGeneration[slot];
  const uint32_t g = generation.load(std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  CopyWords(spareValues[slot], ProgramBankSlots[slot].value);
  generation.store(g + 1, std::memory_order_release);
  std::atomic_thread_fence(std::memory_order_release);
  CopyWords(ProgramBankSlots[slot].value, values);
  generation.store(g + 2, std::memory_order_release);
}

void ClearProgramBank() {
  int16_t none[kProgramBankValueCount];
  for (int16_t& v : none) v = -1;
  for (int n = 0; n < kProgramBankSlotCount; ++n) {
    ProgramBankSlot& slot = ProgramBankSlots[n];
    std::strcpy(slot.name, "(No Preset)");
    slot.kind = 0;
    WriteProgramBankValues(n, none);
  }
}

int LoadProgramBank(const char* path) {
  ChunkDataParser whole;
  whole.SetKind(kChunkKindPreset);
  ChunkDataParser partial;
  partial.SetKind(kChunkKindPartial);

  std::FILE* file = path && path[0] ? std::fopen(path, "r") : nullptr;
  if (!file) return -1;

  char presets[256] = "";
  // Without a presets folder no name can be resolved (and "" would make every name absolute).
  const bool havePresets = GetPresetsFolder(presets, 255) && presets[0];

  char line[256];
  while (std::fgets(line, 255, file)) {
    // The last line may come without a line end: strip one only when it is there.
    size_t length = std::strlen(line);
    if (length > 0 && line[length - 1] == '\n') line[--length] = 0;
    if (length > 0 && line[length - 1] == '\r') line[--length] = 0;

    char* equals = std::strchr(line, '=');
    if (!equals) continue;
    *equals = 0;
    const char* name = equals + 1;
    errno = 0;
    long number = std::strtol(line, nullptr, 10);
    if (errno != 0 || number < 0 || number >= kProgramBankSlotCount || !name[0]) continue;
    if (!havePresets) continue;
    // Names come from a file: they must stay inside the presets folder.
    if (!IsRelativePathInside(name)) continue;

    char presetPath[256];
    std::strcpy(presetPath, presets);
    if (!JoinPath(presetPath, 255, name)) continue;

    uint32_t maker, product, product2, kind;
    if (ReadChunkFileHeader(presetPath, &maker, &product, &product2, &kind) != 0) continue;
    ChunkDataParser* container;
    bool isPartial;
    if (kind == kChunkKindPreset) {
      container = &whole;
      isPartial = false;
    } else if (kind == kChunkKindPartial) {
      container = &partial;
      isPartial = true;
    } else {
      continue;
    }
    if (container->LoadFromFile(presetPath, true, false) != 0) continue;

    int16_t values[kProgramBankValueCount];
    std::memcpy(values, ProgramBankSlots[number].value, sizeof values);
    ReadPresetWords(*container, isPartial, values);
    ProgramBankSlot& slot = ProgramBankSlots[number];
    CopyBounded(slot.name, sizeof slot.name, name);
    slot.kind = kind;
    WriteProgramBankValues(int(number), values);
  }
  std::fclose(file);
  return 0;
}

int ReloadProgramBank() {
  ClearProgramBank();
  char path[256];
  if (!GetProgramBankPath(path, 255)) return -1;
  return LoadProgramBank(path);
}

}  // namespace qv
