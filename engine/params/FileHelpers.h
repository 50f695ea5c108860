// Paths and files: the common folder that roots the folder tree, existence tests, splitting
// paths, folder listings, file version numbers, preset file dialogs and the browser.
//
// The pure functions here work on narrow texts. Everything that touches the file system goes
// through the small platform seam at the end of this header: engine/params/win/ implements it
// over Win32, engine/params/posix/ over POSIX for the native test build. Paths are built with
// kPathSeparator ("\" on Windows); splitting accepts "\" and "/" alike, since Windows does.
// All of it runs on the caller's UI thread; nothing here is called from render code.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qv {

#ifdef _WIN32
constexpr char kPathSeparator = '\\';
#else
constexpr char kPathSeparator = '/';
#endif
inline bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }

// The common program-files folder of the machine into buffer (at least 260 bytes).
// False (and an empty buffer) when the service fails.
bool GetCommonFilesFolder(char* buffer);
// Tests point the folder tree at a folder of their own; null or "" returns to the platform's.
void SetCommonFilesFolderOverride(const char* path);

// True when the path names an existing file or folder.
bool FileExists(const char* path);

// out := the part after the last separator (the whole path when there is none); without
// withExtension it ends before that part's last ".". out holds outSize bytes.
void GetFileNameOfPath(const char* path, char* out, size_t outSize, bool withExtension);
// out := the part before the last separator; empty when there is none.
void GetFolderOfPath(const char* path, char* out, size_t outSize);

// Appends text to buffer (holding at most limit characters plus the NUL) only when the whole
// text fits; otherwise leaves the buffer as it was and returns false.
bool AppendPathPiece(char* buffer, size_t limit, const char* text);
// The one path join: appends kPathSeparator and piece (piece alone to an empty buffer), all or
// nothing, as AppendPathPiece does: a cut path would name another file.
bool JoinPath(char* buffer, size_t limit, const char* piece);
// A name read from a file or typed by the user that stays inside the folder it is joined to:
// not empty, not absolute (no leading separator, no drive), no ".." part.
bool IsRelativePathInside(const char* name);

// Names (without extension) of the files in folder whose extension equals extension (letter
// case ignored), in listing order, at most maximum. A name longer than nameSize - 1 characters
// is left out, never cut. names holds maximum buffers of nameSize bytes. Returns the count (0
// when not listable).
int ListFilesByExtension(const char* folder, const char* extension, char* names, size_t nameSize,
                         int maximum);

// The four numbers of the file's fixed version block; false when it has none.
bool GetFileVersionNumbers(const char* path, uint16_t* major, uint16_t* minor, uint16_t* build,
                           uint16_t* revision);

// Creates the folder and every missing folder above it; true when it exists afterwards.
bool CreateFolderTree(const char* path);

// ---- platform seam (engine/params/win, engine/params/posix) ----

struct FolderListEntry {
  std::string name;
  bool isFolder;
};
// Every entry of the folder (without "." and ".."), in the order the file system returns them.
// False when the folder cannot be listed.
bool PlatformListFolder(const char* folder, std::vector<FolderListEntry>& out);
bool PlatformGetCommonFilesFolder(char* buffer);  // 260 bytes
bool PlatformFileExists(const char* path);
bool PlatformCreateFolder(const char* path);     // one level; true when it exists afterwards
// Puts the file `from` in the place of `to` in one step (replacing it when it exists); false
// when that fails, with both left as they were.
bool PlatformReplaceFile(const char* from, const char* to);
bool PlatformGetFileVersionNumbers(const char* path, uint16_t* major, uint16_t* minor,
                                   uint16_t* build, uint16_t* revision);
// Full path of the deliverable's own file (the module that holds this code); false when unknown.
bool PlatformGetPluginFilePath(char* buffer, size_t size);

}  // namespace qv
