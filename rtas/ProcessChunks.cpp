// Settings chunks: the whole preset the host saves, whole and partial presets it restores, the
// comparison with the current settings, and preset files loaded like chunks. Host chunks carry
// header words 0..5 big-endian and come with their byte count; nothing in them is trusted.
#include <cstring>

#include "params/LogFile.h"
#include "params/ParameterStore.h"
#include "params/ParameterTable.h"
#include "params/PresetChunks.h"
#include "params/PresetFileCheck.h"
#include "params/SectionFiles.h"
#include "rtas/QuillarventProcess.h"

namespace qv {

namespace {

uint32_t ReadBE32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

}  // namespace

void CQuillarventProcess::BuildChunkData() {
  if (!engine_) return;
  try {
    engine_->GetPreset()->SavePresetToChunk(mainParser_);
  } catch (...) {
    WriteLogLine("ERROR: BuildChunkData failed!", kLogMessage);
    throw;
  }
}

bool CQuillarventProcess::WriteMainChunkBody(uint8_t* out, int32_t size) {
  if (!out || size != mainParser_.GetChunkSize()) return false;
  mainParser_.Serialize(out);
  return true;
}

int32_t CQuillarventProcess::SetChunk(uint32_t kind, const void* chunk, int32_t byteCount) {
  try {
    ChunkDataParser* parser = kind == kChunkKindPreset ? &mainParser_ : kind == kChunkKindPartial ? &partialParser_ : nullptr;
    if (!parser || !engine_) return 0;
    // A chunk that does not parse stages nothing: the settings stay as they are.
    if (ParseHostChunk(*parser, chunk, byteCount) != kChunkOk) return 0;
    engine_->GetPreset()->LoadPresetFromChunk(*parser, kind == kChunkKindPartial);
    return 0;
  } catch (...) {
    WriteLogLine("ERROR: SetChunk failed!", kLogMessage);
    throw;
  }
}

int32_t CQuillarventProcess::CompareActiveChunk(const void* chunk, int32_t byteCount, bool* equal) {
  try {
    if (!equal) return 0;
    *equal = false;
    const auto* bytes = static_cast<const uint8_t*>(chunk);
    if (!bytes || byteCount < 24) return 0;  // no kind to read: not these settings
    const uint32_t kind = ReadBE32(bytes + 20);
    ChunkDataParser* parser = kind == kChunkKindPreset ? &mainParser_ : kind == kChunkKindPartial ? &partialParser_ : nullptr;
    if (!parser) {
      *equal = true;
      return 0;
    }
    if (!engine_) return 0;
    if (ParseHostChunk(*parser, chunk, byteCount) != kChunkOk) return 0;
    const CComplexMidiSynthPreset* store = engine_->GetPreset();
    char name[8];
    for (int32_t p = 1; p < kSynthParamCount; ++p) {
      MakeParameterEntryName(GetParameterCode(p), name);
      int16_t v;
      if (parser->GetInt16(name, &v) && v != store->GetParameterWord(p)) return 0;
    }
    *equal = true;
    return 0;
  } catch (...) {
    WriteLogLine("ERROR: CompareActiveChunk failed!", kLogMessage);
    throw;
  }
}

void CQuillarventProcess::LoadPresetFile(const char* path) {
  bool partial = false;
  if (!IsPresetFile(path, &partial)) return;
  ChunkDataParser& buffer = partial ? partialFileBuffer_ : wholeFileBuffer_;
  // A file the buffer refuses (another kind than its own) is not handed on.
  int32_t size = 0;
  if (ReadFileAsHostChunk(buffer, path, &size) != kChunkOk) return;
  // The host's form goes to SetChunk, and the buffer gets its own form back whatever happens there.
  struct Restore {
    uint8_t* bytes;
    ~Restore() { ChunkHeaderToMemoryOrder(bytes); }
  } restore{buffer.GetBuffer()};
  SetChunk(partial ? kChunkKindPartial : kChunkKindPreset, buffer.GetBuffer(), size);
}

}  // namespace qv
