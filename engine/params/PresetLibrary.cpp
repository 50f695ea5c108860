/*
 * Indexes the preset files found under the root folders and answers queries by position. Rescan
 * drives it: ScanFolder walks the roots and passes files to AddEntry, which resolves the category
 * through FindOrAddCategory; the two sorts follow. The entries themselves stay in scan order,
 * since sorting only permutes arrays of indices, and the getters for names and paths go through
 * EntryAt to pick the right one. Roots must be added before the Rescan that is to cover them.
 */
#include "params/PresetLibrary.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "params/ChunkDataParser.h"
#include "params/FileHelpers.h"
#include "params/TextHelpers.h"

namespace qv {

namespace {

bool HasPresetExtension(const char* name) {
  const char* dot = std::strrchr(name, '.');
  return dot && (CompareNoCase(dot + 1, "tfx") == 0 || CompareNoCase(dot + 1, "fxp") == 0);
}

}  // namespace

CPresetLibrary::CPresetLibrary() : parser_(new ChunkDataParser) {
  parser_->SetKind(kChunkKindPreset);
  std::memset(roots_, 0, sizeof roots_);
  std::memset(categories_, 0, sizeof categories_);
  // Identity orders keep unsorted entries reachable: the sorts permute only the first count_
  // slots, so an entry appended later is found at its own position until the next sort.
  for (int i = 0; i < kPresetLibraryMaxEntries; ++i) nameOrder_[i] = categoryOrder_[i] = i;
  for (int i = 0; i < kPresetLibraryMaxCategories; ++i) sortedCategories_[i] = i;
  Reserve(kPresetLibraryInitialCapacity);
}

CPresetLibrary::~CPresetLibrary() = default;

void CPresetLibrary::AddRootFolder(const char* path) {
  if (rootCount_ >= kPresetLibraryMaxRoots || !path) return;
  CopyBounded(roots_[rootCount_], sizeof roots_[0], path);
  ++rootCount_;
}

void CPresetLibrary::Reserve(int32_t capacity) {
  if (capacity > kPresetLibraryMaxEntries) capacity = kPresetLibraryMaxEntries;
  if (capacity <= capacity_) return;
  // The new array is filled before the swap, so a failed allocation leaves the old one in use. The
  // swap frees the old array, and pointers from EntryAt into it die with it.
  std::unique_ptr<PresetLibraryEntry[]> grown(new PresetLibraryEntry[size_t(capacity)]);
  for (int32_t i = 0; i < capacity; ++i) {
    if (i < count_) {
      grown[i] = entries_[i];
    } else {
      std::memset(&grown[i], 0, sizeof grown[i]);
      grown[i].categoryIndex = -1;
    }
  }
  entries_ = std::move(grown);
  capacity_ = capacity;
}

void CPresetLibrary::Rescan() {
  count_ = 0;
  // The orders start from the identity on every scan, so a smaller scan keeps no positions
  // of entries that no longer exist.
  for (int i = 0; i < kPresetLibraryMaxEntries; ++i) nameOrder_[i] = categoryOrder_[i] = i;
  for (int32_t r = 0; r < rootCount_; ++r) ScanFolder(roots_[r]);
  SortByName();
  SortByCategory();
}

void CPresetLibrary::ScanFolder(const char* folder) {
  std::vector<FolderListEntry> listing;
  if (!PlatformListFolder(folder, listing)) return;
  for (const FolderListEntry& item : listing) {
    char path[256] = "";
    if (!AppendPathPiece(path, 255, folder) || !JoinPath(path, 255, item.name.c_str()))
      continue;  // a cut path would name another file
    if (item.isFolder) {
      // The name alone is compared, so such a folder is skipped at whatever depth it lies.
      if (CompareNoCase(item.name.c_str(), "Partial Presets") != 0) ScanFolder(path);
      continue;
    }
    if (!HasPresetExtension(item.name.c_str())) continue;
    char first[32] = "";
    char second[32] = "";
    // A file whose information cannot be read is still listed; its categories are blanked so that
    // AddEntry chooses one from the path.
    if (parser_->ReadPresetInfo(path, first, second, nullptr, nullptr, nullptr) != 0) {
      first[0] = 0;
      second[0] = 0;
    }
    AddEntry(path, first);
    // A second category makes a second entry with the same path, so entries can outnumber files.
    if (second[0]) AddEntry(path, second);
  }
}

void CPresetLibrary::AddEntry(const char* path, const char* category) {
  if (count_ >= kPresetLibraryMaxEntries || !path) return;
  size_t pathLength = std::strlen(path);
  if (pathLength > 255) return;
  // count_ is below 4096 here, so doubling makes room: 1024, 2048, 4096.
  if (count_ == capacity_) Reserve(capacity_ * 2);
  PresetLibraryEntry& entry = entries_[count_];
  std::memcpy(entry.path, path, pathLength + 1);

  const char* start = path;
  for (const char* p = path; *p; ++p)
    if (IsPathSeparator(*p)) start = p + 1;
  // Searching from start keeps a dot in a folder name from cutting the text: "Set.1/Lead" gives
  // "Lead".
  const char* dot = std::strrchr(start, '.');
  CopyBounded(entry.name, sizeof entry.name, start, dot ? size_t(dot - start) : size_t(-1));

  // The category passed in wins, then "Tutorials" anywhere in the path (letter case matters), then
  // the name of the folder that holds the file.
  char chosen[32] = "";
  if (category && category[0]) {
    CopyBounded(chosen, sizeof chosen, category);
  } else if (std::strstr(path, "Tutorials")) {
    std::strcpy(chosen, "Tutorials");
  } else {
    char folder[256];
    char folderName[256];
    GetFolderOfPath(path, folder, sizeof folder);
    GetFileNameOfPath(folder, folderName, sizeof folderName, true);
    CopyBounded(chosen, sizeof chosen, folderName);
  }
  // When a new category finds the table full, the index is -1, but the entry still keeps its
  // category text.
  entry.categoryIndex = FindOrAddCategory(chosen);
  std::memcpy(entry.category, chosen, sizeof chosen);
  ++count_;
}

int32_t CPresetLibrary::FindOrAddCategory(const char* category) {
  if (!category || !category[0]) return -1;
  // Cut before comparing, as the stored names are cut: long names alike in their first 31
  // characters share one category.
  char cut[32];
  CopyBounded(cut, sizeof cut, category);
  for (int32_t i = 0; i < categoryCount_; ++i)
    if (CompareNoCase(categories_[i], cut) == 0) return i;
  if (categoryCount_ >= kPresetLibraryMaxCategories) return -1;
  std::memcpy(categories_[categoryCount_], cut, sizeof cut);
  sortedCategories_[categoryCount_] = categoryCount_;
  return categoryCount_++;
}

void CPresetLibrary::SortByName() {
  // A stable sort gives exactly the order of the adjacent-swap sort: equal names keep their
  // scan order.
  const PresetLibraryEntry* entries = entries_.get();
  std::stable_sort(nameOrder_, nameOrder_ + count_, [entries](int32_t a, int32_t b) {
    return CompareNoCase(entries[a].name, entries[b].name) < 0;
  });
}

void CPresetLibrary::SortByCategory() {
  const char* names[kPresetLibraryMaxCategories];
  for (int32_t i = 0; i < categoryCount_; ++i) names[i] = categories_[i];
  SortIndicesByName(names, categoryCount_, sortedCategories_);
  // position inverts sortedCategories_: with {2, 0, 1}, category 2 ranks 0, category 0 ranks 1 and
  // category 1 ranks 2.
  int32_t position[kPresetLibraryMaxCategories];
  for (int32_t p = 0; p < categoryCount_; ++p) position[sortedCategories_[p]] = p;
  const PresetLibraryEntry* entries = entries_.get();
  const int32_t overflow = categoryCount_;  // entries past the 64th category sort last
  auto rank = [&](int32_t e) {
    int32_t c = entries[e].categoryIndex;
    return c >= 0 && c < categoryCount_ ? position[c] : overflow;
  };
  std::stable_sort(categoryOrder_, categoryOrder_ + count_, [&](int32_t a, int32_t b) {
    int32_t ra = rank(a), rb = rank(b);
    if (ra != rb) return ra < rb;
    return CompareNoCase(entries[a].name, entries[b].name) < 0;
  });
}

const PresetLibraryEntry* CPresetLibrary::EntryAt(int32_t i, int32_t order) const {
  if (i < 0 || i >= count_) return nullptr;
  // An order value other than the two sorted ones means storage order.
  int32_t e = order == kNameOrder ? nameOrder_[i] : order == kCategoryOrder ? categoryOrder_[i] : i;
  return e >= 0 && e < count_ ? &entries_[e] : nullptr;
}

void CPresetLibrary::GetEntryName(int32_t i, char* out, int32_t order, bool withCategory,
                                  int32_t size) const {
  if (!out || size <= 0) return;
  out[0] = 0;
  const PresetLibraryEntry* entry = EntryAt(i, order);
  if (!entry) return;
  std::string text;
  if (withCategory && entry->category[0]) {
    text = entry->category;
    text += " : ";
  }
  text += entry->name;
  CopyBounded(out, size_t(size), text.c_str());
}

void CPresetLibrary::GetEntryPath(int32_t i, char* out, int32_t order, int32_t size) const {
  if (!out || size <= 0) return;
  out[0] = 0;
  const PresetLibraryEntry* entry = EntryAt(i, order);
  if (entry) CopyBounded(out, size_t(size), entry->path);
}

// i is a sorted position, not an entry's categoryIndex. Categories outlive a Rescan, so one may be
// listed that no entry uses.
const char* CPresetLibrary::GetCategoryName(int32_t i) const {
  if (i < 0 || i >= categoryCount_) return "";
  return categories_[sortedCategories_[i]];
}

}  // namespace qv
