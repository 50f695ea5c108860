// Native stand-in of the file-system seam: POSIX calls, "/" paths.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "params/FileHelpers.h"

namespace qv {

bool PlatformListFolder(const char* folder, std::vector<FolderListEntry>& out) {
  out.clear();
  DIR* dir = opendir(folder);
  if (!dir) return false;
  std::string base(folder);
  // readdir ends the list and a failure alike: only errno tells them apart.
  errno = 0;
  while (dirent* d = readdir(dir)) {
    if (std::strcmp(d->d_name, ".") != 0 && std::strcmp(d->d_name, "..") != 0) {
      struct stat st;
      std::string full = base + "/" + d->d_name;
      bool isFolder = stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
      out.push_back(FolderListEntry{d->d_name, isFolder});
    }
    errno = 0;
  }
  const bool complete = errno == 0;
  closedir(dir);
  if (!complete) out.clear();
  return complete;
}

// No such folder on a POSIX system: the temporary folder stands in for it.
bool PlatformGetCommonFilesFolder(char* buffer) {
  const char* tmp = std::getenv("TMPDIR");
  if (!tmp || !tmp[0] || std::strlen(tmp) > 200) tmp = "/tmp";
  std::strcpy(buffer, tmp);
  std::strcat(buffer, "/Common Files");
  return true;
}

bool PlatformReplaceFile(const char* from, const char* to) { return std::rename(from, to) == 0; }

bool PlatformFileExists(const char* path) {
  struct stat st;
  return stat(path, &st) == 0;
}

bool PlatformCreateFolder(const char* path) {
  if (mkdir(path, 0777) == 0) return true;
  struct stat st;
  return errno == EEXIST && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool PlatformGetFileVersionNumbers(const char*, uint16_t*, uint16_t*, uint16_t*, uint16_t*) {
  return false;
}

bool PlatformGetPluginFilePath(char* buffer, size_t size) {
  if (size == 0) return false;
  ssize_t n = readlink("/proc/self/exe", buffer, size - 1);
  if (n <= 0) {
    buffer[0] = 0;
    return false;
  }
  buffer[n] = 0;
  return true;
}

}  // namespace qv
