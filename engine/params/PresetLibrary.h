// CPresetLibrary: the process-wide index of the whole-preset files under the presets folder,
// with each file's name and category, sorted by name and by category. The shared state creates
// it, adds the presets folder as its root and scans once on the UI thread; afterwards the VST
// shell (programs), the editor (browse menu) and the preset information dialog read it from the
// UI and dispatcher threads. No lock; nothing changes after the scan except a Rescan on the UI
// thread.
#pragma once
#include <cstdint>
#include <memory>

#ifdef _WIN32
struct HMENU__;
#endif

namespace qv {

class ChunkDataParser;

constexpr int kPresetLibraryMaxRoots = 4;
constexpr int kPresetLibraryMaxEntries = 4096;
constexpr int kPresetLibraryInitialCapacity = 1024;
constexpr int kPresetLibraryMaxCategories = 64;

struct PresetLibraryEntry {
  char path[256];      // full path, at most 255 characters
  char name[64];       // file name without extension, cut to 63 characters
  char category[32];   // cut to 31 characters
  int32_t categoryIndex;  // position in the category table; -1 in an empty entry or past 64
};

class CPresetLibrary {
 public:
  enum Order : int32_t { kStorageOrder = 0, kNameOrder = 1, kCategoryOrder = 2 };

  CPresetLibrary();
  ~CPresetLibrary();
  CPresetLibrary(const CPresetLibrary&) = delete;
  CPresetLibrary& operator=(const CPresetLibrary&) = delete;

  // A fifth and later roots are ignored.
  void AddRootFolder(const char* path);
  // Empties the entries and the two orders, scans every root in order, sorts both ways. The
  // category table survives.
  void Rescan();
  // Lists the folder in the file system's order: sub-folders (not "Partial Presets") at once,
  // depth first; "tfx"/"fxp" files under their one or two categories.
  void ScanFolder(const char* folder);
  // Appends one entry; nothing when 4096 exist or the path is longer than 255 characters.
  void AddEntry(const char* path, const char* category);
  void Reserve(int32_t capacity);
  // Position of the category (letter case ignored), appended when new; -1 for an empty text or
  // when 64 categories exist.
  int32_t FindOrAddCategory(const char* category);
  void SortByName();
  void SortByCategory();

  int32_t GetEntryCount() const { return count_; }
  // Empties out (size bytes), then writes entry i's name taken in the given order; with
  // withCategory and a non-empty category "<category> : <name>". Out of range: empty.
  void GetEntryName(int32_t i, char* out, int32_t order, bool withCategory, int32_t size) const;
  void GetEntryPath(int32_t i, char* out, int32_t order, int32_t size) const;
  int32_t GetCategoryCount() const { return categoryCount_; }
  // The i-th category in sorted order; "" out of range.
  const char* GetCategoryName(int32_t i) const;

#ifdef _WIN32
  // A new popup menu: one sub-menu per category in category order, an item per entry with
  // the command id firstId + its category-order position. The caller destroys it.
  HMENU__* BuildCategoryMenu(int32_t firstId) const;
#endif

 private:
  const PresetLibraryEntry* EntryAt(int32_t i, int32_t order) const;

  std::unique_ptr<ChunkDataParser> parser_;
  char roots_[kPresetLibraryMaxRoots][256];
  int32_t rootCount_ = 0;
  std::unique_ptr<PresetLibraryEntry[]> entries_;
  int32_t capacity_ = 0;
  int32_t count_ = 0;
  int32_t nameOrder_[kPresetLibraryMaxEntries];
  int32_t categoryOrder_[kPresetLibraryMaxEntries];
  char categories_[kPresetLibraryMaxCategories][32];
  int32_t categoryCount_ = 0;
  int32_t sortedCategories_[kPresetLibraryMaxCategories];
};

}  // namespace qv
