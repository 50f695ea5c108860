// Win32 side of the file-system seam.
#include <windows.h>
#include <shlobj.h>

#include <cstring>

#include "params/FileHelpers.h"
#include "params/win/MenuHelpers.h"

namespace qv {

// False means the folder could not be searched, and out is then empty. A folder holding only the
// "." and ".." entries gives true with an empty list.
bool PlatformListFolder(const char* folder, std::vector<FolderListEntry>& out) {
  out.clear();
  std::string pattern(folder);
  pattern += "\\*";
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA(pattern.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return false;
  do {
    if (std::strcmp(data.cFileName, ".") == 0 || std::strcmp(data.cFileName, "..") == 0) continue;
    out.push_back(FolderListEntry{data.cFileName,
                                  (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
  } while (FindNextFileA(find, &data));
  FindClose(find);
  return true;
}

// The buffer must hold MAX_PATH characters, because the shell function is given no size.
bool PlatformGetCommonFilesFolder(char* buffer) {
  buffer[0] = 0;
  return SUCCEEDED(
      SHGetFolderPathA(nullptr, CSIDL_PROGRAM_FILES_COMMON, nullptr, SHGFP_TYPE_DEFAULT, buffer));
}

// True for folders as well as files.
bool PlatformFileExists(const char* path) {
  return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

// Makes one level only, so the parent must exist. A folder that is already there counts as
// success, but a file of that name does not.
bool PlatformCreateFolder(const char* path) {
  if (CreateDirectoryA(path, nullptr)) return true;
  DWORD attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Write-through makes the call return only once the move has reached the disk. Without the copy
// flag, a move to another volume fails.
bool PlatformReplaceFile(const char* from, const char* to) {
  return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool PlatformGetFileVersionNumbers(const char* path, uint16_t* major, uint16_t* minor,
                                   uint16_t* build, uint16_t* revision) {
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeA(path, &ignored);
  if (size == 0) return false;
  // info will point into this block, so the block must live until the numbers are read. Each half
  // of the version packs two 16-bit numbers: 0x00010002 gives major 1 and minor 2. On failure the
  // outputs are left untouched.
  std::vector<char> block(size);
  if (!GetFileVersionInfoA(path, 0, size, block.data())) return false;
  VS_FIXEDFILEINFO* info = nullptr;
  UINT infoSize = 0;
  if (!VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&info), &infoSize) || !info ||
      infoSize < sizeof(VS_FIXEDFILEINFO))
    return false;
  *major = HIWORD(info->dwFileVersionMS);
  *minor = LOWORD(info->dwFileVersionMS);
  *build = HIWORD(info->dwFileVersionLS);
  *revision = LOWORD(info->dwFileVersionLS);
  return true;
}

bool PlatformGetPluginFilePath(char* buffer, size_t size) {
  if (size == 0) return false;
  buffer[0] = 0;
  DWORD n = GetPluginFilePath(buffer, DWORD(size));
  // A length equal to the buffer size means the path was cut, and a cut path is reported as a
  // failure with an empty buffer.
  if (n == 0 || n >= size) {
    buffer[0] = 0;
    return false;
  }
  return true;
}

}  // namespace qv
