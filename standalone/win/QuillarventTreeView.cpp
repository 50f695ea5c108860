/*
 * Fills a tree control from a presets folder and turns items back into relative paths. The item
 * texts are the only record of those paths, so the two functions depend on each text being the
 * exact file or folder name.
 */
#include "standalone/win/QuillarventTreeView.h"

#include <cstring>
#include <vector>

#include "params/FileHelpers.h"
#include "standalone/PresetPaths.h"

namespace qv {

LRESULT CQuillarventTreeView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_KEYUP && wParam == VK_RETURN) {
    HTREEITEM selected = GetSelectedItem();
    // A folder without listed entries has no children either, so the callback runs for it too.
    if (selected && !ItemHasChildren(selected) && callback_) callback_(context_);
  }
  return mfc::CTreeCtrl::WindowProc(message, wParam, lParam);
}

void FillPresetTree(mfc::CTreeCtrl& tree, HTREEITEM parent, const char* folder) {
  std::vector<FolderListEntry> entries;
  if (!PlatformListFolder(folder, entries)) return;
  HTREEITEM after = TVI_LAST;
  for (const FolderListEntry& e : entries) {
    char path[kPresetPathLimit + 1];
    if (!BuildPresetFilePath(folder, e.name.c_str(), path, sizeof path)) continue;
    if (e.isFolder) {
      if (e.name == "Partial Presets") continue;
      HTREEITEM item = tree.InsertItem(e.name.c_str(), parent, after);
      tree.SetItemData(item, kFolderItem);
      tree.SetItemState(item, TVIS_BOLD, TVIS_BOLD);
      // The item is inserted before its contents because it is their parent.
      FillPresetTree(tree, item, path);
    } else if (PresetLeafKind(path) != 0) {
      tree.InsertItem(e.name.c_str(), parent, after);
    }
  }
}

std::string GetTreeItemPath(const mfc::CTreeCtrl& tree, HTREEITEM item) {
  std::string path;
  for (HTREEITEM i = item; i; i = tree.GetParentItem(i)) {
    std::string text = tree.GetItemText(i);
    // Climbing from the leaf, "Lead" under "Bass" gives "Lead", then "Bass\Lead"; a null item
    // gives an empty path.
    path = path.empty() ? text : text + "\\" + path;
  }
  return path;
}

}  // namespace qv
