/*
 * Exercises the path helpers on strings and temporary folders, then the resolver that turns a
 * folder kind number into a full path. The resolver takes no settings argument: it follows the
 * global GeneralSettings and the two flags for folders beside the plug-in, so the tests steer it
 * through those globals. A ScopedFolderRoot supplies the folders the expected paths are built
 * from, and ScopedSettings installs a settings object for the length of one test. Path() then
 * reduces a call to one string to compare, refusals included.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "SharedStateTestSupport.h"
#include "params/FileHelpers.h"
#include "params/Folders.h"
#include "params/SettingsFile.h"
#include "synth/SharedEngineState.h"

using namespace qv;
using namespace qvtest;

namespace {

// The buffer is filled with 'x' and closed with a zero, so whatever the resolver leaves behind is
// still a terminated string. A refusal comes back as "<false:...>", which cannot equal an expected
// path and shows the leftover content in the failure message. The limit counts characters without
// the closing zero.
std::string Path(int kind, int limit = 255) {
  char buffer[512];
  std::memset(buffer, 'x', sizeof buffer);
  buffer[sizeof buffer - 1] = 0;
  if (!GetFolderPath(buffer, limit, kind)) return "<false:" + std::string(buffer) + ">";
  return buffer;
}

// The general settings the resolver reads, for one test.
class ScopedSettings {
 public:
  // The pointer is installed after the release, because until then the shared state may still own
  // GeneralSettings.
  ScopedSettings() : settings_("Quillarvent General Settings", "") {
    ReleaseSharedEngine();  // a state left by another test would own GeneralSettings
    GeneralSettings = &settings_;
  }
  // The destructor body runs before the members are destroyed, so the global is cleared while
  // settings_ still exists and the next test finds no dangling pointer.
  ~ScopedSettings() { GeneralSettings = nullptr; }
  CSettingsFile& get() { return settings_; }

 private:
  CSettingsFile settings_;
};

}  // namespace

TEST(FoldersFileHelpers, FileNameOfPath) {
  const char s = kPathSeparator;
  // A name starts after the last separator. Without its extension it ends at the last dot of that
  // name, so "file.two.tfx" gives "file.two" and not "file".
  struct Case {
    std::string path;
    bool withExtension;
    const char* want;
  } cases[] = {
      {std::string("a.b") + s + "dir" + s + "name", true, "name"},
      {std::string("a.b") + s + "dir" + s + "name", false, "name"},  // the "." of a folder cuts nothing
      {std::string("x") + s + "file.tfx", true, "file.tfx"},
      {std::string("x") + s + "file.tfx", false, "file"},
      {"file.two.tfx", false, "file.two"},
      {"plain", false, "plain"},
      {"", true, ""},
  };
  for (const Case& c : cases) {
    // Starts as junk so that the empty path proves an empty string is written, not that the buffer
    // was left alone.
    char out[64] = "junk";
    GetFileNameOfPath(c.path.c_str(), out, sizeof out, c.withExtension);
    EXPECT_STREQ(out, c.want) << c.path;
  }
  // Four bytes hold three characters and the closing zero. This helper cuts a name that is too
  // long, whereas JoinPath refuses one.
  char small[4];
  GetFileNameOfPath("averylongname.tfx", small, sizeof small, true);
  EXPECT_STREQ(small, "ave");
}

TEST(FoldersFileHelpers, FolderOfPath) {
  // The folder comes back without its trailing separator, and a bare file name has an empty
  // folder.
  char out[64] = "junk";
  GetFolderOfPath("file.tfx", out, sizeof out);
  EXPECT_STREQ(out, "");
  GetFolderOfPath((std::string("a") + kPathSeparator + "b" + kPathSeparator + "c.tfx").c_str(), out,
                  sizeof out);
  EXPECT_EQ(std::string(out), std::string("a") + kPathSeparator + "b");
  // The buffer still holds the folder from the call before, so an empty result here means that it
  // was really cleared.
  GetFolderOfPath("", out, sizeof out);
  EXPECT_STREQ(out, "");
}

// The one path join: a separator between the pieces, none before the first, all or nothing.
TEST(FoldersFileHelpers, JoinPathIsAllOrNothing) {
  const std::string sep(1, kPathSeparator);
  // The limit counts characters without the closing zero: "abc", the separator and "de" make 6 and
  // fit a limit of 6. An empty piece still adds the separator, giving 4 characters.
  struct Case { const char* start; const char* piece; size_t limit; bool ok; std::string expected; } cases[] = {
      {"", "Presets", 255, true, "Presets"},
      {"C:", "Presets", 255, true, "C:" + sep + "Presets"},
      {"abc", "de", 6, true, "abc" + sep + "de"},  // exactly the limit
      {"abc", "def", 6, false, "abc"},              // one over: unchanged
      {"abc", "", 4, true, "abc" + sep},
  };
  for (const Case& c : cases) {
    char buffer[32];
    std::strcpy(buffer, c.start);
    EXPECT_EQ(JoinPath(buffer, c.limit, c.piece), c.ok) << c.start << " + " << c.piece;
    EXPECT_EQ(std::string(buffer), c.expected);
  }
}

// Both slashes separate components, whatever kPathSeparator is. ".." is refused as a whole
// component, even in "sub/..", which climbs no higher than the start, while the dots inside
// "a..b.tfx" are plain characters. A drive prefix is refused with or without a slash after it.
TEST(FoldersFileHelpers, NamesFromFilesStayInsideTheirFolder) {
  struct Case {
    const char* name;
    bool inside;
  } cases[] = {
      {"preset.tfx", true},        {"sub\\preset.tfx", true},   {"sub/preset.tfx", true},
      {"a..b.tfx", true},          {"..\\up.tfx", false},       {"../up.tfx", false},
      {"sub\\..\\..\\x", false},   {"sub/..", false},           {"\\root.tfx", false},
      {"/root.tfx", false},        {"C:\\x.tfx", false},        {"C:x.tfx", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsRelativePathInside(c.name), c.inside) << c.name;
}

TEST(FoldersFileHelpers, ListFilesByExtensionHonoursTheMaximumAndLetterCase) {
  std::string dir = MakeTempDir("list");
  for (const char* name : {"a.qve", "b.QVE", "c.qve", "d.qve", "e.qve", "f.txt", "g.qvex"})
    ASSERT_TRUE(WriteFileBytes(Join(dir, name), "x"));
  // A folder with a matching extension must not be listed. With "f.txt" and the longer extension
  // of "g.qvex" also left out, five files remain.
  MakeFolders(Join(dir, "folder.qve"));
  // The function gets a flat buffer: rows of 16 bytes, one name per row, at most as many rows as
  // the last argument says.
  char names[8][16];
  EXPECT_EQ(ListFilesByExtension(dir.c_str(), "qve", &names[0][0], 16, 2), 2);
  int n = ListFilesByExtension(dir.c_str(), "qve", &names[0][0], 16, 8);
  ASSERT_EQ(n, 5);
  // The ";" marks where a name ends, so an entry that kept its extension, "a.qve;", would not
  // match "a;". Searching the joined text leaves the order of the listing open.
  std::string all;
  for (int i = 0; i < n; ++i) all += std::string(names[i]) + ";";
  for (const char* want : {"a;", "b;", "c;", "d;", "e;"}) EXPECT_NE(all.find(want), std::string::npos) << all;
  EXPECT_EQ(ListFilesByExtension(Join(dir, "missing").c_str(), "qve", &names[0][0], 16, 8), 0);
}

TEST(FoldersFileHelpers, ListFilesByExtensionLeavesOutNamesThatDoNotFit) {
  // Buffers of 8 bytes hold names of up to 7 characters. Cut to 7, "bass-old" would read as
  // "bass-ol" and "pad-warm2" as "pad-war", the name of another file.
  std::string dir = MakeTempDir("listcut");
  for (const char* name : {"bass-ol.qvl", "bass-old.qvl", "pad-war.qvl", "pad-warm2.qvl", "lead.qvl"})
    ASSERT_TRUE(WriteFileBytes(Join(dir, name), "x"));
  char names[8][8];
  int n = ListFilesByExtension(dir.c_str(), "qvl", &names[0][0], 8, 8);
  // "bass-ol" and "pad-war" fill the 7 characters exactly and "lead" is shorter. "bass-old" has 8
  // and "pad-warm2" has 9, so they are dropped and not counted.
  ASSERT_EQ(n, 3);
  // A multiset keeps duplicates: "bass-old" cut to a second "bass-ol" would fail the comparison,
  // where a plain set would hide it.
  std::multiset<std::string> got;
  for (int i = 0; i < n; ++i) got.insert(names[i]);
  EXPECT_EQ(got, (std::multiset<std::string>{"bass-ol", "lead", "pad-war"}));
}

TEST(FoldersFileHelpers, CreateFolderTreeAndFileExists) {
  std::string dir = MakeTempDir("tree");
  std::string deep = Join(dir, "one", "two", "three");
  EXPECT_FALSE(FileExists(deep.c_str()));
  EXPECT_TRUE(CreateFolderTree(deep.c_str()));
  // FileExists answers true for folders as well as files.
  EXPECT_TRUE(FileExists(deep.c_str()));
  // Creating a tree that is already there counts as success, so callers need not test for it
  // first.
  EXPECT_TRUE(CreateFolderTree(deep.c_str()));
  EXPECT_FALSE(FileExists(""));
}

TEST(Folders, EveryKindUnderTheCommonFolder) {
  ScopedFolderRoot root("kinds");
  ScopedSettings settings;
  const std::string base = root.base();
  const std::string dae = Join(root.common(), "Digidesign", "DAE", "Plug-In Settings", "Quillarvent");
  // Kinds 0 and 8 lie in the plug-in settings tree, kind 10 is the plug-in's own folder and the
  // others lie under the base folder. Kinds 5, 6, 7 and 9 end in a file name, so they cannot be
  // used as folders.
  struct Case {
    int kind;
    std::string want;
  } cases[] = {
      {0, dae},
      {1, Join(base, "Midi Links Presets")},
      {2, Join(base, "Tuning Presets")},
      {3, Join(base, "Keyboard Shortcut Presets")},
      {4, Join(base, "Easy Parameter Presets")},
      {5, Join(base, "Midi Programs", "QuillarventDefaultBank.bnk")},
      {6, Join(base, "Config", "QuillarventConfig.txt")},
      {7, Join(base, "Logs", "QuillarventLog.txt")},
      {8, Join(dae, "Partial Presets")},
      {9, Join(base, "Logs", "QuillarventLastPreset.tfx")},
      {10, root.plugin()},
  };
  for (const Case& c : cases) EXPECT_EQ(Path(c.kind), c.want) << "kind " << c.kind;

  // Without a settings object the defaults hold as well.
  GeneralSettings = nullptr;
  EXPECT_EQ(Path(0), dae);
}

// An unknown kind returns false without touching the buffer. That differs from a path over the
// limit, which returns false with an empty string.
TEST(Folders, OtherKindsLeaveTheBufferAlone) {
  ScopedFolderRoot root("otherkinds");
  char buffer[32] = "untouched";
  EXPECT_FALSE(GetFolderPath(buffer, 31, 11));
  EXPECT_FALSE(GetFolderPath(buffer, 31, -1));
  EXPECT_STREQ(buffer, "untouched");
}

TEST(Folders, PresetsFolderSettingInAnyLetterCase) {
  ScopedFolderRoot root("setting");
  ScopedSettings settings;
  const std::string dae = Join(root.common(), "Digidesign", "DAE", "Plug-In Settings", "Quillarvent");
  const std::string mine = Join(root.root(), "My Presets");
  // "Default" is a keyword, not a folder name. Another value replaces the whole presets path, and
  // the partial presets follow it into a subfolder.
  struct Case {
    const char* value;  // null: key absent
    std::string presets, partial;
  } cases[] = {
      {nullptr, dae, Join(dae, "Partial Presets")},
      {"Default", dae, Join(dae, "Partial Presets")},
      {"default", dae, Join(dae, "Partial Presets")},
      {"DEFAULT", dae, Join(dae, "Partial Presets")},
      {mine.c_str(), mine, Join(mine, "Partial Presets")},
  };
  for (const Case& c : cases) {
    // Cleared so that a null value means a missing key, not the value of the case before.
    settings.get().Clear();
    if (c.value) settings.get().SetString("Plug-in Presets Folder", c.value);
    EXPECT_EQ(Path(0), c.presets) << (c.value ? c.value : "(absent)");
    EXPECT_EQ(Path(8), c.partial) << (c.value ? c.value : "(absent)");
  }
  // A key without a value counts as absent.
  settings.get().Clear();
  settings.get().SetString("Plug-in Presets Folder", "");
  EXPECT_EQ(Path(0), dae);
}

// This setting names the bank file itself: a value other than the keyword is returned whole, with
// no file name appended.
TEST(Folders, ProgramBankSetting) {
  ScopedFolderRoot root("banksetting");
  ScopedSettings settings;
  settings.get().SetString("Midi Program Bank", "dEfAuLt");
  EXPECT_EQ(Path(5), Join(root.base(), "Midi Programs", "QuillarventDefaultBank.bnk"));
  const std::string mine = Join(root.root(), "my.bnk");
  settings.get().SetString("Midi Program Bank", mine.c_str());
  EXPECT_EQ(Path(5), mine);
}

TEST(Folders, PresetsBesideThePlugin) {
  ScopedFolderRoot root("beside");
  ScopedSettings settings;
  const std::string dae = Join(root.common(), "Digidesign", "DAE", "Plug-In Settings", "Quillarvent");
  const std::string beside = Join(root.plugin(), "Presets");

  // The flags are set by hand, and the resolver is judged by what they say. The order of choice is
  // the setting, then the folder beside the plug-in, then the common tree.
  PluginPresetsFolderExists = true;
  PluginPartialPresetsFolderExists = false;
  // Presets beside the plug-in without "Partial Presets": partial presets fall back to the common tree.
  EXPECT_EQ(Path(0), beside);
  EXPECT_EQ(Path(8), Join(dae, "Partial Presets"));

  PluginPartialPresetsFolderExists = true;
  EXPECT_EQ(Path(0), beside);
  EXPECT_EQ(Path(8), Join(beside, "Partial Presets"));

  // The setting wins over the folder beside the plug-in.
  const std::string mine = Join(root.root(), "Mine");
  // Both flags are still true here, so the setting has to override them for the partial presets
  // too.
  settings.get().SetString("Plug-in Presets Folder", mine.c_str());
  EXPECT_EQ(Path(0), mine);
  EXPECT_EQ(Path(8), Join(mine, "Partial Presets"));
}

TEST(Folders, PathsAreBoundedByTheirTotalLength) {
  ScopedFolderRoot root("bounded");
  ScopedSettings settings;
  const std::string full = Join(root.base(), "Config", "QuillarventConfig.txt");
  // Length without the closing zero, which is how the resolver counts its limit.
  const int n = int(full.size());
  char buffer[512];
  // Exactly fitting.
  ASSERT_TRUE(GetFolderPath(buffer, n, 6));
  EXPECT_EQ(std::string(buffer), full);
  // One short: refused whole, never cut into another path, nothing written past the limit.
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_FALSE(GetFolderPath(buffer, n - 1, 6));
  // A refusal leaves an empty string. The 'x' behind it shows that no part of the path was written
  // and then blanked.
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(buffer[1], 'x');
  // A setting longer than the caller's buffer.
  std::string longFolder = Join(root.root(), std::string(300, 'p'));
  settings.get().Clear();
  // The value is 200 characters long, so it exceeds the limit of 127 by itself, before anything
  // could be appended.
  GeneralSettings->SetString("Plug-in Presets Folder", longFolder.substr(0, 200).c_str());
  EXPECT_FALSE(GetFolderPath(buffer, 127, 0));
  EXPECT_STREQ(buffer, "");
}
