// Windows-only file helpers: preset file dialogs, folder menus, the browser.
// Called on the GUI thread of a shell or a shared dialog.
#pragma once
#include <windows.h>

#include <cstddef>

namespace qv {

// Explorer-style dialogs filtered to "*.<extension>"; true and the chosen path, else false
// with an empty path (also when the owner of the dialog scope it runs in ended it).
bool SaveFileDialog(HWND owner, const char* extension, const char* title,
                    const char* initialFolder, char* outPath, size_t outSize);
bool OpenFileDialog(HWND owner, const char* extension, const char* title,
                    const char* initialFolder, char* outPath, size_t outSize);

// Tests answer the two dialogs: while a handler is set, both functions call it instead of the
// platform's dialog (save tells which one). Null restores the platform's dialogs.
using FileDialogHandler = bool (*)(bool save, HWND owner, const char* extension, const char* title,
                                   const char* initialFolder, char* outPath, size_t outSize);
void SetFileDialogHandler(FileDialogHandler handler);

// A popup menu of every file below root (and subPath): files as items numbered firstId +
// counter, folders as sub-menus; null when the folder cannot be listed. Ids end at lastId: files
// past it, and folders met after it, are left out, so a menu never reaches the next id range.
HMENU BuildFolderMenu(const char* subPath, const char* root, int firstId, int* counter, int lastId = 0x7fffffff);

// Starts the browser on the address; the process-creation result.
bool OpenUrlInBrowser(const char* address);

}  // namespace qv
