/*
 * Checks and reshapes preset paths as plain text; only PresetLeafKind reads a file.
 * BuildPresetFilePath and RelativePathInFolder are opposites: one puts a relative path on the
 * folder, the other strips the folder off, and both pass the relative part through
 * IsRelativePathInside. The folder is given without a closing separator, since the first adds one
 * and the second expects one in the path.
 */
#include "standalone/PresetPaths.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "params/ChunkDataParser.h"
#include "params/FileHelpers.h"

namespace qv {

bool IsPresetTreeLabel(const char* text) {
  if (!text || !*text) return false;
  if (std::strpbrk(text, "\\/:")) return false;
  return std::strstr(text, "..") == nullptr;
}

bool BuildPresetFilePath(const char* folder, const char* relative, char* out, size_t size) {
  if (size > 0) out[0] = 0;
  if (!relative || !IsRelativePathInside(relative)) return false;
  const size_t folderLength = folder ? std::strlen(folder) : 0;
  // Counts the joining "\" but not the NUL: "C:\P" and "A.tfx" give 4 + 1 + 5 = 10, so size must
  // be at least 11.
  const size_t length = folderLength + (folderLength ? 1 : 0) + std::strlen(relative);
  if (length > size_t(kPresetPathLimit) || length + 1 > size) return false;
  std::snprintf(out, size, "%s%s%s", folderLength ? folder : "", folderLength ? "\\" : "", relative);
  return true;
}

bool RelativePathInFolder(const char* path, const char* folder, char* out, size_t size) {
  const size_t n = std::strlen(folder);
  // The length test makes path[n] readable and leaves at least one character after it; the
  // separator test keeps folder "C:\P" from matching "C:\Pads\A.tfx".
  if (std::strlen(path) <= n + 1 || !IsPathSeparator(path[n])) return false;
  for (size_t i = 0; i < n; ++i) {
    const char a = char(std::tolower(uint8_t(path[i]))), b = char(std::tolower(uint8_t(folder[i])));
    if (a != b && !(IsPathSeparator(a) && IsPathSeparator(b))) return false;
  }
  const char* relative = path + n + 1;
  if (!IsRelativePathInside(relative) || std::strlen(relative) + 1 > size) return false;
  std::memcpy(out, relative, std::strlen(relative) + 1);
  return true;
}

bool PresetNameOfPath(const char* path, char* out, size_t size) {
  const char* slash = std::strrchr(path, '\\');
  const char* dot = std::strrchr(path, '.');
  if (!slash || !dot) return false;
  const char* name = slash + 1;
  // A last dot inside a folder name lies before name, so "C:\a.b\Lead" yields all of "Lead".
  size_t length = dot > name ? size_t(dot - name) : std::strlen(name);
  if (length + 1 > size) length = size - 1;
  std::memcpy(out, name, length);
  out[length] = 0;
  return true;
}

void FormatProgramEntry(int32_t slot, const char* name, char* out, size_t size) {
  char shown[256];
  std::snprintf(shown, sizeof shown, "%s", name ? name : "");
  if (char* dot = std::strrchr(shown, '.')) {
    *dot = 0;
    // The two ranges overlap, hence memmove.
    if (const char* slash = std::strrchr(shown, '\\')) std::memmove(shown, slash + 1, std::strlen(slash + 1) + 1);
  }
  std::snprintf(out, size, "%03d-%s", int(slot), shown);
}

uint32_t PresetLeafKind(const char* path) {
  uint32_t maker = 0, product = 0, product2 = 0, kind = 0;
  if (ReadChunkFileHeader(path, &maker, &product, &product2, &kind) != kChunkOk) return 0;
  // All three tags must match before kind is looked at.
  if (maker != kChunkMakerTag || product != kChunkProductTag || product2 != kChunkProduct2Tag) return 0;
  switch (kind) {
    case kChunkKindPreset:
    case kChunkKindPartial:
    case kChunkKindTuning:
    case kChunkKindLinks:
    case kChunkKindArpeggiator: return kind;
    default: return 0;
  }
}

}  // namespace qv
