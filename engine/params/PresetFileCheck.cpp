#include "params/PresetFileCheck.h"

#include <cstdint>

#include "params/ChunkDataParser.h"

namespace qv {

bool IsPresetFile(const char* path, bool* partial) {
  if (partial) *partial = false;
  uint32_t maker = 0, product = 0, product2 = 0, kind = 0;
  if (ReadChunkFileHeader(path, &maker, &product, &product2, &kind) != kChunkOk) return false;
  if (maker != kChunkMakerTag || product != kChunkProductTag || product2 != kChunkProduct2Tag) return false;
  // Tuning, links and the other kinds of this product are no presets: read as one, they would
  // stage a preset of defaults.
  if (kind != kChunkKindPreset && kind != kChunkKindPartial) return false;
  if (partial) *partial = kind == kChunkKindPartial;
  return true;
}

}  // namespace qv
