/*
 * Runs the folder, version and menu functions against the real file system and Windows calls, with
 * expected values taken from Windows itself or from files each test writes. The menu tests build a
 * real pop-up menu, read it back by position and check that command ids count up from a first id.
 * That count lets a chosen id be turned back into an entry by subtracting the first id. Each menu
 * that gets built is destroyed by its test.
 */
#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>

#include <string>

#include "../SharedStateTestSupport.h"
#include "params/FileHelpers.h"
#include "params/Folders.h"
#include "params/PresetLibrary.h"
#include "params/win/FileDialogs.h"

using namespace qv;
using namespace qvtest;

namespace {

std::string MenuText(HMENU menu, int position) {
  // The buffer starts empty, so an item whose text can't be read gives "" and the comparison fails
  // cleanly. Texts longer than 127 characters are cut.
  char text[128] = "";
  GetMenuStringA(menu, UINT(position), text, sizeof text, MF_BYPOSITION);
  return text;
}

}  // namespace

TEST(FoldersWin, CommonFilesFolderOfThePrefix) {
  char expected[MAX_PATH];
  ASSERT_TRUE(SUCCEEDED(SHGetFolderPathA(nullptr, CSIDL_PROGRAM_FILES_COMMON, nullptr, SHGFP_TYPE_DEFAULT, expected)));
  char common[260];
  ASSERT_TRUE(GetCommonFilesFolder(common));
  EXPECT_STREQ(common, expected);
  EXPECT_TRUE(FileExists(common));
  // The folder tree hangs below it.
  char config[256];
  ASSERT_TRUE(GetFolderPath(config, 255, PathKind::ConfigFile));
  EXPECT_EQ(std::string(config),
            std::string(expected) + "\\Qorda Audio\\Quillarvent\\Config\\QuillarventConfig.txt");
  // An override and its removal.
  SetCommonFilesFolderOverride("C:\\Elsewhere");
  // The override stays in force between calls, so it has to be taken back with a null pointer
  // before the test ends, or later folder lookups in this process would still see it. Only
  // non-fatal checks stand between, so the removal is reached even when one fails.
  GetCommonFilesFolder(common);
  EXPECT_STREQ(common, "C:\\Elsewhere");
  SetCommonFilesFolderOverride(nullptr);
  GetCommonFilesFolder(common);
  EXPECT_STREQ(common, expected);
}

TEST(FoldersWin, PluginFolderIsTheFolderOfThisModule) {
  char module[MAX_PATH];
  GetModuleFileNameA(nullptr, module, sizeof module);  // the test program holds the engine code
  char folder[MAX_PATH];
  // The expected folder comes from the engine's own path splitter, so this compares two routes to
  // the same folder rather than a fixed text.
  GetFolderOfPath(module, folder, sizeof folder);
  char got[256];
  ASSERT_TRUE(GetFolderPath(got, 255, PathKind::PluginFolder));
  EXPECT_STREQ(got, folder);
}

TEST(FoldersWin, FileVersionNumbers) {
  char system[MAX_PATH];
  GetSystemDirectoryA(system, sizeof system);
  std::string kernel = std::string(system) + "\\kernel32.dll";
  uint16_t major = 0, minor = 0, build = 0, revision = 0;
  ASSERT_TRUE(GetFileVersionNumbers(kernel.c_str(), &major, &minor, &build, &revision));
  // Only the major number is checked, because the other three may rightly be zero.
  EXPECT_GT(major, 0);
  std::string dir = MakeTempDir("version");
  ASSERT_TRUE(WriteFileBytes(dir + "\\plain.dat", "no version here"));
  // A file that exists but holds no version resource and a file that doesn't exist both report
  // false.
  EXPECT_FALSE(GetFileVersionNumbers((dir + "\\plain.dat").c_str(), &major, &minor, &build, &revision));
  EXPECT_FALSE(GetFileVersionNumbers((dir + "\\missing.dll").c_str(), &major, &minor, &build, &revision));
}

TEST(FoldersWin, FolderMenuNumbersItemsInListingOrder) {
  std::string root = MakeTempDir("menu");
  ASSERT_TRUE(WriteFileBytes(root + "\\a.tfx", "x"));
  MakeFolders(root + "\\Sub");
  ASSERT_TRUE(WriteFileBytes(root + "\\Sub\\b.tfx", "x"));
  ASSERT_TRUE(WriteFileBytes(root + "\\Sub\\c.tfx", "x"));
  MakeFolders(root + "\\Partial Presets");
  ASSERT_TRUE(WriteFileBytes(root + "\\Partial Presets\\p.tfx", "x"));
  MakeFolders(root + "\\.hidden");
  ASSERT_TRUE(WriteFileBytes(root + "\\.hidden\\h.tfx", "x"));

  // The counter holds the number of ids handed out so far, and the next file gets the first id
  // plus the counter. It has to start at zero for the first file to get id 500.
  int counter = 0;
  HMENU menu = BuildFolderMenu("", root.c_str(), 500, &counter);
  ASSERT_NE(menu, nullptr);
  // Three files are numbered: a.tfx, Sub\b.tfx and Sub\c.tfx. The files in "Partial Presets" and
  // ".hidden" use up no ids, and neither folder gets an item.
  EXPECT_EQ(counter, 3);
  ASSERT_EQ(GetMenuItemCount(menu), 2);
  // The listing order of this file system is by name: "a.tfx" before "Sub".
  EXPECT_EQ(MenuText(menu, 0), "a.tfx");
  EXPECT_EQ(GetMenuItemID(menu, 0), 500u);
  EXPECT_EQ(MenuText(menu, 1), "Sub");
  HMENU sub = GetSubMenu(menu, 1);
  ASSERT_NE(sub, nullptr);
  ASSERT_EQ(GetMenuItemCount(sub), 2);
  EXPECT_EQ(MenuText(sub, 0), "b.tfx");
  // Numbering runs on into the sub-menu: a.tfx took 500, so b.tfx gets 501 and c.tfx 502.
  EXPECT_EQ(GetMenuItemID(sub, 0), 501u);
  EXPECT_EQ(GetMenuItemID(sub, 1), 502u);
  // Destroying the root also destroys the sub-menus attached to it, so "sub" must not be used
  // after this.
  DestroyMenu(menu);

  counter = 0;
  // A folder that doesn't exist gives a null menu, unlike the empty library below, which gives a
  // menu without items.
  EXPECT_EQ(BuildFolderMenu("", (root + "\\missing").c_str(), 500, &counter), nullptr);
}

// A folder menu ends with its id range: files past the last id are left out, and so are the
// folders met after the range is used up.
TEST(FoldersWin, FolderMenuStopsAtTheLastId) {
  std::string root = MakeTempDir("menurange");
  for (const char* f : {"a.tfx", "b.tfx", "c.tfx"}) ASSERT_TRUE(WriteFileBytes(root + "\\" + f, "x"));
  MakeFolders(root + "\\d");
  ASSERT_TRUE(WriteFileBytes(root + "\\d\\e.tfx", "x"));
  // The last id is inclusive. With 502 the ids 500 to 502 go to a, b and c, and folder d gets no
  // item. With 503 e.tfx gets the fourth id, so d appears as the fourth top-level item; the spare
  // id at 504 changes nothing.
  const struct {
    int lastId;
    int counter;
    int items;  // at the top level
  } cases[] = {{500, 1, 1}, {501, 2, 2}, {502, 3, 3}, {503, 4, 4}, {504, 4, 4}};
  for (const auto& c : cases) {
    int counter = 0;
    HMENU menu = BuildFolderMenu("", root.c_str(), 500, &counter, c.lastId);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(counter, c.counter) << c.lastId;
    EXPECT_EQ(GetMenuItemCount(menu), c.items) << c.lastId;
    for (int pos = 0; pos < GetMenuItemCount(menu); ++pos) {
      HMENU sub = GetSubMenu(menu, pos);
      // Windows returns -1 as the id of an item that opens a sub-menu, which would pass the limit
      // check for nothing, so the first file inside is checked instead.
      const UINT id = sub ? GetMenuItemID(sub, 0) : GetMenuItemID(menu, pos);
      EXPECT_LE(int(id), c.lastId) << c.lastId;
    }
    DestroyMenu(menu);
  }
}

TEST(FoldersWin, CategoryMenuOfTheLibrary) {
  CPresetLibrary lib;
  // "Bass" and "bass" must end up in one category. Sorted by category and then name, the order is
  // alpha, gamma, beta, zeta, giving ids 30000 to 30003 across both sub-menus.
  lib.AddEntry("r\\x\\zeta.tfx", "Pads");
  lib.AddEntry("r\\x\\alpha.tfx", "Bass");
  lib.AddEntry("r\\x\\beta.tfx", "Pads");
  lib.AddEntry("r\\x\\gamma.tfx", "bass");
  lib.SortByName();
  lib.SortByCategory();
  HMENU menu = lib.BuildCategoryMenu(30000);
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(GetMenuItemCount(menu), 2);
  EXPECT_EQ(MenuText(menu, 0), "Bass");
  EXPECT_EQ(MenuText(menu, 1), "Pads");
  HMENU bass = GetSubMenu(menu, 0);
  HMENU pads = GetSubMenu(menu, 1);
  ASSERT_EQ(GetMenuItemCount(bass), 2);
  EXPECT_EQ(MenuText(bass, 0), "alpha");
  EXPECT_EQ(MenuText(bass, 1), "gamma");
  EXPECT_EQ(GetMenuItemID(bass, 1), 30001u);
  EXPECT_EQ(MenuText(pads, 0), "beta");
  EXPECT_EQ(GetMenuItemID(pads, 1), 30003u);
  char path[256];
  // The id minus the first id is an index into the category order, not the order of adding: 30003
  // - 30000 = 3, which is zeta.
  lib.GetEntryPath(int(GetMenuItemID(pads, 1)) - 30000, path, CPresetLibrary::kCategoryOrder, sizeof path);
  EXPECT_STREQ(path, "r\\x\\zeta.tfx");
  DestroyMenu(menu);

  CPresetLibrary empty;
  HMENU none = empty.BuildCategoryMenu(30000);
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(GetMenuItemCount(none), 0);
  DestroyMenu(none);
}
