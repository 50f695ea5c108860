#include "params/ProgramBank.h"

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

}  // namespace

void ClearProgramBank() {
  for (ProgramBankSlot& slot : ProgramBankSlots) {
    std::strcpy(slot.name, "(No Preset)");
    slot.kind = 0;
    for (int16_t& v : slot.value) v = -1;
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

    ProgramBankSlot& slot = ProgramBankSlots[number];
    CopyBounded(slot.name, sizeof slot.name, name);
    slot.kind = kind;
    ReadPresetWords(*container, isPartial, slot.value);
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
