/*
 * Runs the system's open and save dialogs, turns a preset folder into a nested popup menu and
 * starts the browser. Both dialog functions go through RunFileDialog, which asks the installed
 * handler if there is one and otherwise the platform, and which leaves outPath empty on each
 * failure. BuildFolderMenu calls itself for sub-folders and passes the same counter down, so item
 * ids run on through the whole tree in the order the files are met.
 */
#include "params/win/FileDialogs.h"

#include <commdlg.h>
#include <shlobj.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "params/FileHelpers.h"
#include "params/TextHelpers.h"
#include "params/win/ModalDlg.h"

namespace qv {

namespace {

// "<title> (*.<ext>)\0*.<ext>\0All Files (*.*)\0*.*\0\0" in a 128-byte buffer; texts that do
// not fit are cut, and the list always ends with two NULs.
void BuildFilter(char (&filter)[128], const char* extension, const char* title) {
  // The zero fill supplies the NUL after each text and the closing pair, since add copies
  // characters only.
  std::memset(filter, 0, sizeof filter);
  size_t pos = 0;
  auto add = [&](const std::string& text) {
    // The last two bytes are never written. For the title "A" and the extension "qve" the first
    // text takes 9 characters, so the next one starts at 10. A text that is cut moves pos to 127,
    // and later texts are then dropped.
    if (pos >= sizeof filter - 2) return;
    size_t n = text.size();
    if (n > sizeof filter - 2 - pos) n = sizeof filter - 2 - pos;
    std::memcpy(filter + pos, text.data(), n);
    pos += n + 1;
  };
  add(std::string(title) + " (*." + extension + ")");
  add(std::string("*.") + extension);
  add("All Files (*.*)");
  add("*.*");
}

FileDialogHandler g_fileDialogHandler = nullptr;

bool RunFileDialog(bool save, HWND owner, const char* extension, const char* title,
                   const char* initialFolder, char* outPath, size_t outSize) {
  if (outSize == 0) return false;
  // The platform dialog also reads this buffer as the file name to start with, so it must hold an
  // empty string and not leftover bytes.
  outPath[0] = 0;
  // Ended as Cancel when the window or instance it was shown for goes first.
  CSystemDialogScope scope;
  if (g_fileDialogHandler) {
    // The scope is asked after the handler returns, because the cut-off can happen while the
    // handler runs; a path chosen by then is discarded.
    bool ok = g_fileDialogHandler(save, owner, extension, title, initialFolder, outPath, outSize) && !scope.IsCutOff();
    outPath[outSize - 1] = 0;
    if (!ok) outPath[0] = 0;
    return ok;
  }
  char filter[128];
  BuildFilter(filter, extension, title);
  OPENFILENAMEA ofn;
  std::memset(&ofn, 0, sizeof ofn);
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = filter;
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = outPath;
  ofn.nMaxFile = DWORD(outSize);
  ofn.lpstrInitialDir = initialFolder;
  // Added by the dialog when the user types a name without an extension.
  ofn.lpstrDefExt = extension;
  ofn.Flags = OFN_EXPLORER;
  BOOL ok;
  if (save) {
    ok = GetSaveFileNameA(&ofn);
  } else {
    ofn.Flags |= OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
    ok = GetOpenFileNameA(&ofn);
  }
  if (scope.IsCutOff()) ok = FALSE;
  if (!ok) outPath[0] = 0;
  return ok != FALSE;
}

}  // namespace

void SetFileDialogHandler(FileDialogHandler handler) { g_fileDialogHandler = handler; }

bool SaveFileDialog(HWND owner, const char* extension, const char* title,
                    const char* initialFolder, char* outPath, size_t outSize) {
  return RunFileDialog(true, owner, extension, title, initialFolder, outPath, outSize);
}

bool OpenFileDialog(HWND owner, const char* extension, const char* title,
                    const char* initialFolder, char* outPath, size_t outSize) {
  return RunFileDialog(false, owner, extension, title, initialFolder, outPath, outSize);
}

// The folder listed is root plus subPath, while child paths are built relative to root. The caller
// owns the returned menu; attached sub-menus are destroyed with it. Entries whose path does not
// fit the 256-byte buffers are left out.
HMENU BuildFolderMenu(const char* subPath, const char* root, int firstId, int* counter, int lastId) {
  char folder[256] = "";
  if (!AppendPathPiece(folder, 255, root)) return nullptr;
  if (subPath && subPath[0] && !JoinPath(folder, 255, subPath)) return nullptr;
  std::vector<FolderListEntry> entries;
  if (!PlatformListFolder(folder, entries)) return nullptr;
  HMENU menu = CreatePopupMenu();
  if (!menu) return nullptr;
  for (const FolderListEntry& e : entries) {
    // With firstId 100 and lastId 102, the counter values 0 to 2 give ids 100 to 102, and at 3 the
    // loop stops. Comparing with the difference avoids overflow in firstId + *counter when lastId
    // is the largest int.
    if (*counter > lastId - firstId) break;  // the range is used up
    if (!e.isFolder) {
      AppendMenuA(menu, MF_STRING, UINT_PTR(firstId + *counter), e.name.c_str());
      ++*counter;
      continue;
    }
    // Folders whose name starts with a dot are skipped, as is a folder named "Partial Presets" at
    // each level.
    if (e.name[0] == '.' || CompareNoCase(e.name.c_str(), "Partial Presets") == 0) continue;
    char childSub[256] = "";
    if (subPath && !AppendPathPiece(childSub, 255, subPath)) continue;
    if (!JoinPath(childSub, 255, e.name.c_str())) continue;
    HMENU sub = BuildFolderMenu(childSub, root, firstId, counter, lastId);
    // A sub-menu that could not be attached has no parent to destroy it, so it is destroyed here.
    // The ids it used stay counted.
    if (sub && !AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), e.name.c_str())) DestroyMenu(sub);
  }
  return menu;
}

bool OpenUrlInBrowser(const char* address) {
  char commandLine[260];
  // The leading space leaves the program-name position of the command line empty, so the address
  // is parsed as an argument. Addresses are cut at 255 characters and null counts as empty.
  std::snprintf(commandLine, sizeof commandLine, " %.255s", address ? address : "");
  char program[MAX_PATH + 64];
  if (FAILED(SHGetFolderPathA(nullptr, CSIDL_PROGRAM_FILES, nullptr, SHGFP_TYPE_CURRENT, program)))
    program[0] = 0;
  std::strncat(program, "\\Internet Explorer\\iexplore.exe", sizeof program - std::strlen(program) - 1);
  STARTUPINFOA startup;
  std::memset(&startup, 0, sizeof startup);
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process;
  std::memset(&process, 0, sizeof process);
  BOOL ok = CreateProcessA(program, commandLine, nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS,
                           nullptr, nullptr, &startup, &process);
  if (ok) {
    // Closing the handles does not end the browser; keeping them open would leak both.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  return ok != FALSE;
}

}  // namespace qv
