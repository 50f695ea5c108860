// The preset tree of the standalone (and of the program changes dialog): the presets folder's
// folders and preset files, one item per name. Folder items carry kFolderItem as their data
// (and are bold when the folder was listed); file items carry 0.
//
// UI thread only.
#pragma once
#include "mfc/Controls.h"

namespace qv {

constexpr DWORD_PTR kFolderItem = 1;

class CQuillarventTreeView : public mfc::CTreeCtrl {
 public:
  using ItemActivated = void (*)(void* context);
  // Enter released on a selected item without children calls it (null: nothing).
  void SetItemActivatedCallback(ItemActivated callback, void* context) {
    callback_ = callback;
    context_ = context;
  }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  bool IsFolder(HTREEITEM item) const { return item && GetItemData(item) == kFolderItem; }

 private:
  ItemActivated callback_ = nullptr;
  void* context_ = nullptr;
};

// Adds the contents of folder under parent (TVI_ROOT for the top), recursively, in the order
// the file system lists them: folders as bold items (a folder named exactly "Partial Presets"
// is left out) and the files that are one of the tree's preset kinds by their header. A folder
// that cannot be listed adds nothing; entries whose path would pass 255 characters are left
// out.
void FillPresetTree(mfc::CTreeCtrl& tree, HTREEITEM parent, const char* folder);

// The relative path of an item: the texts from its top-level item down to it, joined by "\".
std::string GetTreeItemPath(const mfc::CTreeCtrl& tree, HTREEITEM item);

}  // namespace qv
