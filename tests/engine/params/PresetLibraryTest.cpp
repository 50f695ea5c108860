/*
 * Runs CPresetLibrary over real folder trees and over entries added by hand. The scanning tests
 * write fixture presets, register the top folder with AddRootFolder, call Rescan and then read the
 * entries back in category, name or storage order. Names and Categories collect those texts, so
 * that a whole listing is compared at once. The limits test calls AddEntry directly and makes the
 * two sort calls itself in place of a scan.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "SharedStateTestSupport.h"
#include "params/PresetLibrary.h"

using namespace qv;
using namespace qvtest;

namespace {

// Lists the entries as text, position by position in the given order. The buffer has room for a
// category of 31 characters, the " : " and a name of 63, which is 98 bytes with the end zero.
std::vector<std::string> Names(const CPresetLibrary& lib, int order, bool withCategory) {
  std::vector<std::string> out;
  for (int i = 0; i < lib.GetEntryCount(); ++i) {
    char text[160];
    lib.GetEntryName(i, text, order, withCategory, sizeof text);
    out.push_back(text);
  }
  return out;
}

std::vector<std::string> Categories(const CPresetLibrary& lib) {
  std::vector<std::string> out;
  for (int i = 0; i < lib.GetCategoryCount(); ++i) out.push_back(lib.GetCategoryName(i));
  return out;
}

using List = std::vector<std::string>;

// The fixture tree of the library tests, under root.
void WriteFixtureTree(const std::string& root) {
  for (const char* folder : {"Bass", "Pads", "Misc", "Keys", "Broken", "Partial Presets"})
    MakeFolders(Join(root, folder));
  MakeFolders(Join(root, "Pads", "partial presets"));
  MakeFolders(Join(root, "Tutorials", "Deep"));
  const uint32_t whole = kChunkKindPreset;
  // A failed ASSERT_TRUE returns from this helper alone, which is why it must be void; the calling
  // test goes on but is still marked as failed.
  ASSERT_TRUE(WriteFixturePreset(Join(root, "Bass", "b1.tfx"), whole, {}, "Bass"));
  ASSERT_TRUE(WriteFixturePreset(Join(root, "Bass", "two.tfx"), whole, {}, "Lead", "Bass"));
  ASSERT_TRUE(WriteFileBytes(Join(root, "Bass", "readme.txt"), "not a preset"));
  ASSERT_TRUE(WriteFixturePreset(Join(root, "Pads", "nocat.tfx"), whole, {}));
  ASSERT_TRUE(WriteFixturePreset(Join(root, "Pads", "fx1.fxp"), whole, {}, "Pads"));
  // Not listed, although it is a whole preset with a category: the folder name excludes it, here
  // below Pads and in lower case as well as at the top of the tree.
  ASSERT_TRUE(WriteFixturePreset(Join(root, "Pads", "partial presets", "pp.tfx"), whole, {}, "Pads"));
  ASSERT_TRUE(WriteFixturePreset(Join(root, "Tutorials", "Deep", "tut.tfx"), whole, {}));
  // The extension counts in upper case too. In the next file .tfx is not the last extension, so
  // that one is left out.
  ASSERT_TRUE(WriteFixturePreset(Join(root, "Misc", "UPPER.TFX"), whole, {}));
  ASSERT_TRUE(WriteFixturePreset(Join(root, "Misc", "backup.tfx.bak"), whole, {}));
  // One category in two letter cases: one category, named as first met.
  ASSERT_TRUE(WriteFixturePreset(Join(root, "Keys", "k.tfx"), whole, {}, "Keys", "KEYS"));
  // A partial preset among whole ones is listed under its folder.
  ASSERT_TRUE(WriteFixturePreset(Join(root, "Broken", "part.tfx"), kChunkKindPartial, {}, "Ignored"));
  // Thirty bytes are less than a preset header, yet the file is still listed, under the name of
  // its folder.
  ASSERT_TRUE(WriteFileBytes(Join(root, "Broken", "garbage.tfx"), std::string(30, 'g')));
  ASSERT_TRUE(WriteFixturePreset(Join(root, "Partial Presets", "p.tfx"), kChunkKindPartial, {}, "Nope"));
}

}  // namespace

TEST(PresetLibrary, FixtureTreeGivesEntriesNamesAndOrders) {
  std::string root = Join(MakeTempDir("library"), "Presets");
  MakeFolders(root);
  WriteFixtureTree(root);

  CPresetLibrary lib;
  lib.AddRootFolder(root.c_str());
  lib.Rescan();

  // Eleven entries: b1, two (twice), fx1, nocat, tut, UPPER, k (twice), part and garbage. A file
  // with two different category texts gives two entries. The text file, the .bak file and the
  // presets in the two partial presets folders are left out.
  ASSERT_EQ(lib.GetEntryCount(), 11);
  EXPECT_EQ(Categories(lib), (List{"Bass", "Broken", "Keys", "Lead", "Misc", "Pads", "Tutorials"}));
  EXPECT_EQ(Names(lib, CPresetLibrary::kCategoryOrder, true),
            (List{"Bass : b1", "Bass : two", "Broken : garbage", "Broken : part", "Keys : k",
                  "KEYS : k", "Lead : two", "Misc : UPPER", "Pads : fx1", "Pads : nocat",
                  "Tutorials : tut"}));
  EXPECT_EQ(Names(lib, CPresetLibrary::kCategoryOrder, false),
            (List{"b1", "two", "garbage", "part", "k", "k", "two", "UPPER", "fx1", "nocat", "tut"}));
  // The sort ignores letter case: by character codes "UPPER" would come first, not last.
  EXPECT_EQ(Names(lib, CPresetLibrary::kNameOrder, false),
            (List{"b1", "fx1", "garbage", "k", "k", "nocat", "part", "tut", "two", "two", "UPPER"}));
  // The two letter cases are one category (named "Keys" in the table, as first met); each
  // entry keeps the text its file gave.
  List stored = Names(lib, CPresetLibrary::kStorageOrder, true);
  EXPECT_EQ(std::count(stored.begin(), stored.end(), "Keys : k"), 1);
  EXPECT_EQ(std::count(stored.begin(), stored.end(), "KEYS : k"), 1);

  // The paths follow their entries.
  char path[256];
  lib.GetEntryPath(0, path, CPresetLibrary::kCategoryOrder, sizeof path);
  EXPECT_EQ(std::string(path), Join(root, "Bass", "b1.tfx"));
  // Position 7 of the category listing above is "Misc : UPPER", so names and paths must go through
  // the same order.
  lib.GetEntryPath(7, path, CPresetLibrary::kCategoryOrder, sizeof path);
  EXPECT_EQ(std::string(path), Join(root, "Misc", "UPPER.TFX"));

  // Out of range: empty texts.
  char text[64] = "junk";
  for (int i : {-1, lib.GetEntryCount()}) {
    lib.GetEntryName(i, text, CPresetLibrary::kNameOrder, true, sizeof text);
    EXPECT_STREQ(text, "");
    std::snprintf(path, sizeof path, "junk");
    lib.GetEntryPath(i, path, CPresetLibrary::kCategoryOrder, sizeof path);
    EXPECT_STREQ(path, "");
  }
  EXPECT_STREQ(lib.GetCategoryName(-1), "");
  EXPECT_STREQ(lib.GetCategoryName(lib.GetCategoryCount()), "");
}

// A preset without a category takes "Tutorials" from higher up the tree rather than "Deep", the
// folder that holds it. One that names a category keeps its own.
TEST(PresetLibrary, TutorialsWinsOverTheHoldingFolder) {
  std::string root = Join(MakeTempDir("tutorials"), "Presets");
  MakeFolders(Join(root, "Tutorials", "Deep"));
  ASSERT_TRUE(WriteFixturePreset(Join(root, "Tutorials", "Deep", "tut.tfx"), kChunkKindPreset, {}));
  ASSERT_TRUE(WriteFixturePreset(Join(root, "Tutorials", "Deep", "own.tfx"), kChunkKindPreset, {}, "Own"));
  CPresetLibrary lib;
  lib.AddRootFolder(root.c_str());
  lib.Rescan();
  EXPECT_EQ(Names(lib, CPresetLibrary::kCategoryOrder, true), (List{"Own : own", "Tutorials : tut"}));
}

// Six entries shrink to two, so an order left over from the first scan would hold positions past
// the end of the list.
TEST(PresetLibrary, RescanWithFewerFilesLeavesNoStaleOrder) {
  std::string root = Join(MakeTempDir("rescan"), "Presets");
  MakeFolders(Join(root, "A"));
  const char* names[] = {"m", "c", "x", "a", "q", "b"};
  for (const char* n : names)
    ASSERT_TRUE(WriteFixturePreset(Join(root, "A", std::string(n) + ".tfx"), kChunkKindPreset, {}, n));
  CPresetLibrary lib;
  lib.AddRootFolder(root.c_str());
  lib.Rescan();
  ASSERT_EQ(lib.GetEntryCount(), 6);
  for (const char* n : {"m", "x", "q", "b"}) std::remove(Join(root, "A", std::string(n) + ".tfx").c_str());
  lib.Rescan();
  ASSERT_EQ(lib.GetEntryCount(), 2);
  EXPECT_EQ(Names(lib, CPresetLibrary::kNameOrder, false), (List{"a", "c"}));
  EXPECT_EQ(Names(lib, CPresetLibrary::kCategoryOrder, false), (List{"a", "c"}));
  // The category table survives the rescan.
  EXPECT_EQ(lib.GetCategoryCount(), 6);
}

TEST(PresetLibrary, LimitsDoNotOverrun) {
  CPresetLibrary lib;
  const char sep = kPathSeparator;
  // The names count down from 04199 while i counts up, so entries arrive in reverse name order and
  // SortByName has real work to do. The categories repeat after 70, six more than the table takes.
  for (int i = 0; i < 4200; ++i) {
    char path[64], category[48];
    std::snprintf(path, sizeof path, "root%cf%c%05d.tfx", sep, sep, 4199 - i);
    std::snprintf(category, sizeof category, "Category %02d with a long tail of text", i % 70);
    lib.AddEntry(path, category);
  }
  EXPECT_EQ(lib.GetEntryCount(), 4096);
  EXPECT_EQ(lib.GetCategoryCount(), 64);
  lib.SortByName();
  lib.SortByCategory();
  char text[160];
  lib.GetEntryName(0, text, CPresetLibrary::kNameOrder, false, sizeof text);
  EXPECT_STREQ(text, "00104");  // entries 4096..4199 (names 00000..00103) were not added
  lib.GetEntryName(4095, text, CPresetLibrary::kNameOrder, false, sizeof text);
  EXPECT_STREQ(text, "04199");
  // Categories are cut to 31 characters.
  EXPECT_STREQ(lib.GetCategoryName(0), "Category 00 with a long tail of");
  // Entries of categories past the 64th sort after the others.
  for (int p : {4095 - 5 * 58, 4095}) {
    lib.GetEntryName(p, text, CPresetLibrary::kCategoryOrder, true, sizeof text);
    EXPECT_GE(std::stoi(std::string(text).substr(9, 2)), 64) << text;
  }
  lib.GetEntryName(0, text, CPresetLibrary::kCategoryOrder, true, sizeof text);
  EXPECT_EQ(std::string(text).substr(0, 11), "Category 00");
  // Long names and paths.
  CPresetLibrary names;
  std::string longName(100, 'n');
  // This name is cut to 63 characters, but the path of 304 characters below is not added at all,
  // so the count stays at 1.
  names.AddEntry((std::string("r") + sep + longName + ".tfx").c_str(), "C");
  names.AddEntry((std::string(300, 'p') + ".tfx").c_str(), "C");
  ASSERT_EQ(names.GetEntryCount(), 1);
  names.GetEntryName(0, text, 0, false, sizeof text);
  EXPECT_EQ(std::string(text), longName.substr(0, 63));
  // A small output buffer is respected.
  char small[8];
  // "C : nnn" is 7 characters, which fill the 8 bytes together with the end zero.
  names.GetEntryName(0, small, 0, true, sizeof small);
  EXPECT_STREQ(small, "C : nnn");
}

TEST(PresetLibrary, MissingRootAndExtraRoots) {
  CPresetLibrary lib;
  std::string dir = MakeTempDir("roots");
  for (int r = 0; r < 6; ++r) {
    std::string root = Join(dir, "r" + std::to_string(r));
    MakeFolders(root);
    ASSERT_TRUE(WriteFixturePreset(Join(root, "p.tfx"), kChunkKindPreset, {}, "C"));
    lib.AddRootFolder(root.c_str());
  }
  // The four places for roots are taken by now, so a missing folder is tried again below as the
  // only root, where the scan must give an empty list.
  lib.AddRootFolder(Join(dir, "missing").c_str());
  lib.Rescan();
  EXPECT_EQ(lib.GetEntryCount(), 4);  // a fifth and later roots are ignored

  CPresetLibrary empty;
  empty.AddRootFolder(Join(dir, "missing").c_str());
  empty.Rescan();
  EXPECT_EQ(empty.GetEntryCount(), 0);
}
