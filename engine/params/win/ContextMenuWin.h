// The right-click menu's Win32 side: the popup menus of one open window and the dialogs of the
// file commands. What the menu shows and does is decided by params/ContextMenu.h; this layer only
// makes, fills, shows and destroys the menus.
//
// Menu handles: the tree (root, Copy, Paste, Reset, Load, Save, Randomize, Unison) lives from
// Create to Destroy. The three Load sub-menus (library presets, tab files, section files) are
// built at each Track, so they show the folders and the library as they are, and are taken off
// their items and destroyed before Track returns. Destroy takes every sub-menu off the root before
// it destroys each handle, so no handle is destroyed twice (DestroyMenu follows attached
// sub-menus) and none stays attached to a destroyed menu.
//
// Threads: the UI thread of the window that shows the menu.
#pragma once
#include <windows.h>

#include <cstdint>

#include "params/ContextMenu.h"

namespace qv {

class CPresetLibrary;

constexpr int kMenuPathSize = 256;

class CContextMenu {
 public:
  CContextMenu() = default;
  ~CContextMenu() { Destroy(); }
  CContextMenu(const CContextMenu&) = delete;
  CContextMenu& operator=(const CContextMenu&) = delete;

  // Builds the tree; nothing when it exists. False (and no menu) when a menu cannot be made.
  bool Create();
  // Destroys the tree, every handle once; true when each was destroyed (also with no tree).
  bool Destroy();
  bool Exists() const { return root_ != nullptr; }

  // Shows the menu at (x, y) in screen coordinates as the state says and returns the chosen id,
  // 0 for none or without a tree. For a file id, path is the file relative to the tab's or
  // section's folder; for a library preset, the entry's path; otherwise empty. The library may
  // be null (an empty Load > Preset menu).
  // path holds pathSize characters with its NUL; kMenuPathSize holds any path the menus give (a
  // shell may keep a longer buffer).
  int32_t Track(HWND window, int32_t x, int32_t y, const ContextMenuState& state, const CPresetLibrary* library,
                char* path, int32_t pathSize);
  int32_t Track(HWND window, int32_t x, int32_t y, const ContextMenuState& state, const CPresetLibrary* library,
                char (&path)[kMenuPathSize]) {
    return Track(window, x, y, state, library, path, kMenuPathSize);
  }

  HMENU GetRoot() const { return root_; }

 private:
  // Releases every handle; detaches first so that none is destroyed through another.
  bool Release();

  HMENU root_ = nullptr;
  HMENU copy_ = nullptr;
  HMENU paste_ = nullptr;
  HMENU reset_ = nullptr;
  HMENU load_ = nullptr;
  HMENU save_ = nullptr;
  HMENU randomize_ = nullptr;
  HMENU unison_ = nullptr;
};

// The file commands' dialogs over Win32: the explorer-style file dialogs, the section picker and
// message boxes owned by the window.
class CWinPresetFileUi final : public CPresetFileUi {
 public:
  explicit CWinPresetFileUi(HWND owner = nullptr) : owner_(owner) {}
  void SetOwner(HWND owner) { owner_ = owner; }

  bool ChooseFile(bool save, const char* extension, const char* title, const char* folder, char* path,
                  size_t size) override;
  bool ChooseSections(uint8_t (&groups)[kPickedSectionListSize]) override;
  void ShowMessage(const char* caption, const char* text) override;

 private:
  HWND owner_;
};

}  // namespace qv
