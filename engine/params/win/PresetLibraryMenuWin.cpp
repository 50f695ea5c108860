/*
 * Builds a popup menu of the library's presets, with one submenu for each run of equal category
 * index in category order.
 */
#include <windows.h>

#include "params/PresetLibrary.h"

namespace qv {

HMENU CPresetLibrary::BuildCategoryMenu(int32_t firstId) const {
  HMENU menu = CreatePopupMenu();
  if (!menu || count_ == 0) return menu;
  HMENU current = nullptr;
  int32_t previousCategory = 0;
  for (int32_t p = 0; p < count_; ++p) {
    const PresetLibraryEntry& entry = entries_[categoryOrder_[p]];
    // The test for p == 0 opens the first submenu even when its category index is 0, the starting
    // value.
    if (p == 0 || entry.categoryIndex != previousCategory) {
      current = CreatePopupMenu();
      const char* title = entry.categoryIndex >= 0 ? categories_[entry.categoryIndex] : entry.category;
      AppendMenuA(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(current), title);
      previousCategory = entry.categoryIndex;
    }
    char name[128];
    GetEntryName(p, name, kCategoryOrder, false, sizeof name);
    // The id carries the position in category order, not the index into entries_.
    AppendMenuA(current, MF_STRING, UINT_PTR(firstId + p), name);
  }
  return menu;
}

}  // namespace qv
