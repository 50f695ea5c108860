/*
 * Splits, joins and checks paths as plain text, and passes whatever needs the file system to the
 * Platform functions. Text that may be cut goes through CopyBounded, while AppendPathPiece and
 * JoinPath refuse a piece that does not fit and leave the buffer unchanged. The common folder
 * override is the one piece of state kept here.
 */
#include "params/FileHelpers.h"

#include "params/TextHelpers.h"

#include <cstring>

namespace qv {

namespace {
char g_commonOverride[260] = "";

const char* LastSeparator(const char* path) {
  const char* last = nullptr;
  for (const char* p = path; *p; ++p)
    if (IsPathSeparator(*p)) last = p;
  return last;
}
}  // namespace

void SetCommonFilesFolderOverride(const char* path) {
  CopyBounded(g_commonOverride, sizeof g_commonOverride, path);
}

bool GetCommonFilesFolder(char* buffer) {
  // A non-empty override wins over the platform. It is at most 259 characters plus NUL, so it fits
  // the 260 bytes the caller must provide.
  if (g_commonOverride[0]) {
    std::strcpy(buffer, g_commonOverride);
    return true;
  }
  if (!PlatformGetCommonFilesFolder(buffer)) {
    buffer[0] = 0;
    return false;
  }
  return true;
}

bool FileExists(const char* path) { return path && path[0] && PlatformFileExists(path); }

void GetFileNameOfPath(const char* path, char* out, size_t outSize, bool withExtension) {
  if (outSize == 0) return;
  out[0] = 0;
  if (!path || !path[0]) return;
  const char* sep = LastSeparator(path);
  const char* start = sep ? sep + 1 : path;
  size_t length = std::strlen(start);
  if (!withExtension) {
    // The dot is searched only after the last separator, so a dot in a folder name does not count:
    // "x.y/Bass.1.tfx" gives "Bass.1".
    const char* dot = std::strrchr(start, '.');
    if (dot) length = size_t(dot - start);
  }
  CopyBounded(out, outSize, start, length);
}

void GetFolderOfPath(const char* path, char* out, size_t outSize) {
  if (outSize == 0) return;
  out[0] = 0;
  if (!path || !path[0]) return;
  const char* sep = LastSeparator(path);
  if (sep) CopyBounded(out, outSize, path, size_t(sep - path));
}

bool AppendPathPiece(char* buffer, size_t limit, const char* text) {
  size_t have = std::strlen(buffer);
  size_t add = std::strlen(text);
  // limit leaves out the NUL, so the buffer needs limit + 1 bytes; the copy of add + 1 bytes
  // brings the NUL along.
  if (have + add > limit) return false;
  std::memcpy(buffer + have, text, add + 1);
  return true;
}

bool JoinPath(char* buffer, size_t limit, const char* piece) {
  const size_t have = std::strlen(buffer);
  const size_t add = std::strlen(piece);
  // The separator counts towards the limit: "ab" and "cd" need 2 + 1 + 2 = 5, so a limit of 4
  // refuses them.
  const size_t separator = have > 0 ? 1 : 0;
  if (have + separator + add > limit) return false;
  if (separator) buffer[have] = kPathSeparator;
  std::memcpy(buffer + have + separator, piece, add + 1);
  return true;
}

bool IsRelativePathInside(const char* name) {
  if (!name || !name[0]) return false;
  if (IsPathSeparator(name[0])) return false;
  if (std::strchr(name, ':')) return false;  // drive letters and streams
  const char* part = name;
  for (const char* p = name;; ++p) {
    // The end of the text closes a part just as a separator does, so a final ".." is caught too.
    // Only a part of exactly two dots is refused; "a..b" and "..." pass.
    if (*p == 0 || IsPathSeparator(*p)) {
      size_t n = size_t(p - part);
      if (n == 2 && part[0] == '.' && part[1] == '.') return false;
      if (*p == 0) break;
      part = p + 1;
    }
  }
  return true;
}

int ListFilesByExtension(const char* folder, const char* extension, char* names, size_t nameSize,
                         int maximum) {
  std::vector<FolderListEntry> entries;
  if (maximum <= 0 || nameSize == 0 || !PlatformListFolder(folder, entries)) return 0;
  int count = 0;
  for (const FolderListEntry& e : entries) {
    if (count >= maximum) break;
    if (e.isFolder) continue;
    size_t dot = e.name.rfind('.');
    if (dot == std::string::npos || CompareNoCase(e.name.c_str() + dot + 1, extension) != 0)
      continue;
    // A name that does not fit is left out: cut, it would name another file (or none).
    if (dot > nameSize - 1) continue;
    // names is one flat block: name number count starts at count * nameSize. Only the dot
    // characters before the extension are copied.
    CopyBounded(names + size_t(count) * nameSize, nameSize, e.name.c_str(), dot);
    ++count;
  }
  return count;
}

bool GetFileVersionNumbers(const char* path, uint16_t* major, uint16_t* minor, uint16_t* build,
                           uint16_t* revision) {
  return PlatformGetFileVersionNumbers(path, major, minor, build, revision);
}

bool CreateFolderTree(const char* path) {
  // The length test makes sure that any parent fits the 260-byte buffer below uncut.
  if (!path || !path[0] || std::strlen(path) >= 260) return false;
  if (PlatformFileExists(path)) return true;
  char parent[260];
  GetFolderOfPath(path, parent, sizeof parent);
  // Stop at a root ("C:" or "") rather than trying to create it.
  size_t n = std::strlen(parent);
  // Each parent is shorter than its path, so the recursion ends: "C:\a\b" leads to "C:\a", whose
  // parent "C:" stops it. The parent's result is ignored because the last PlatformCreateFolder
  // decides.
  if (n > 0 && !(n == 2 && parent[1] == ':')) CreateFolderTree(parent);
  return PlatformCreateFolder(path);
}

}  // namespace qv
