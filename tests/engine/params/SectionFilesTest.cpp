// Preset, tab and section files: names and folders, what a save holds, how a load moves a file's
// words onto the tab or section under the mouse, and what a damaged or foreign file does (nothing).
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "MenuTestSupport.h"
#include "params/ChunkDataParser.h"
#include "params/ParameterClipboard.h"
#include "params/PresetChunks.h"

namespace qv {
namespace {

using namespace qvtest;

// The bytes of a chunk file with its size word (big-endian) moved by delta.
std::string WithSizeWord(std::string s, int delta) {
  // The sum is made in int, so a negative delta works. A string of 300 bytes with delta 8 gets
  // 308, stored as 00 00 01 34. The contents keep their real length; the string must have at least
  // four bytes.
  const uint32_t n = uint32_t(int(s.size()) + delta);
  s[0] = char(n >> 24), s[1] = char(n >> 16), s[2] = char(n >> 8), s[3] = char(n);
  return s;
}

// A fixture with a folder tree of its own and fakes in place of the dialogs and the shell. Tests
// fill the store, save or load through files_, then compare the store's words and what the fakes
// recorded.
class SectionFilesTest : public ::testing::Test {
 protected:
  SectionFilesTest() : root_("sectionfiles") {
    BuildParameterTables();
    // The shell and the commands point at each other. files_ is built from shell_, so the way back
    // can be set only here, once both exist.
    shell_.files = &files_;
    // The folders the tests put files in by hand (saves make their own).
    for (const char* f : {"Osc", "Filter", "Envelopes", "Common", "Filter Modulation Sources"}) MakeFolders(Partial(f));
  }
  // Empty parts are skipped: Partial() is the root of the partial files, Partial("m.tfx") a file
  // directly in it, and Partial("Osc", "a.tfx") a file one folder down.
  std::string Partial(const std::string& a = "", const std::string& b = "") {
    std::string p = PartialFolder();
    if (!a.empty()) p = Join(p, a);
    if (!b.empty()) p = Join(p, b);
    return p;
  }
  // Saves with the dialog answering path; the file's result.
  template <class F>
  int SaveAs(const std::string& path, F save) {
    // The answer holds for this one save. It is cleared afterwards because an empty answer makes
    // the fake dialog act as cancelled, which later steps of a test count on.
    ui_.answer = path;
    const int result = save();
    ui_.answer.clear();
    return result;
  }
  // Every entry of a saved file: its parameter words by index, and the other 16-bit entries.
  struct FileContents {
    std::vector<std::pair<int, int>> words;
    std::vector<std::pair<std::string, int>> others;
  };
  // Kind must be set before the load. The load result is checked with EXPECT, so a file that does
  // not read is reported here with its path, and the test goes on with whatever entries were
  // found.
  static FileContents Read(const std::string& path, uint32_t kind) {
    ChunkDataParser p;
    p.SetKind(kind);
    FileContents c;
    EXPECT_EQ(p.LoadFromFile(path.c_str(), true), 0) << path;
    for (int e = 0; e < p.GetEntryCount(); ++e) {
      const char* name = p.GetEntryName(e);
      int16_t v = 0;
      // Entries of other types, such as the 64-bit link entries, are left out of both lists.
      if (p.GetEntryType(e) != kChunkEntryInt16 || !p.GetInt16(name, &v)) continue;
      const int index = ParameterIndexFromCode(MakeParameterCode(name));
      // Four letters alone do not make a parameter: "MULT" has four too, but no parameter index,
      // so it lands among the others, where the save test looks for it.
      if (std::strlen(name) == 4 && index >= 0) c.words.emplace_back(index, v);
      else c.others.emplace_back(name, v);
    }
    return c;
  }

  // The order of these members matters. files_ takes shell_ and ui_ in its constructor and store_
  // is bound to shell_.store, so both must stand below them. root_ comes first, so it is set up
  // before anything else and goes last.
  ScopedFolderRoot root_;
  FakeFileUi ui_;
  FakeMenuShell shell_;
  CPresetFileCommands files_{shell_, ui_};
  CComplexMidiSynthPreset& store_ = shell_.store;
};

// ---- names and folders ----

TEST_F(SectionFilesTest, MenuNamesOfSections) {
  const struct {
    int tab, section;
    const char* name;
  } cases[] = {
      {0, 0, "Master Controls"}, {1, 0, "General"},          {1, 3, "Step Deltas"},
      {2, 1, "Pattern 2"},       {3, 0, "Controller LFO 1"}, {4, 2, "Parametric EQ"},
      {6, 0, "General"},         {6, 3, "Volume Envelope"},  {6, 4, "Frequency Envelope"},
      {10, 1, "Cutoff Envelope"}, {10, 2, "Modulation Source"}, {14, 1, "Key Scaling"},
      {14, 2, "Volume Envelope"},
  };
  for (const auto& c : cases) EXPECT_STREQ(GetSectionMenuName(GetGlobalSection(c.tab, c.section)), c.name);
  // One below the first section and one past the last both give an empty text, not a null pointer.
  EXPECT_STREQ(GetSectionMenuName(-1), "");
  EXPECT_STREQ(GetSectionMenuName(kSectionCount), "");
  // Within a tab every section reads differently, and "tab : section" fits a menu text.
  for (int tab = 0; tab < kTabCount; ++tab) {
    std::set<std::string> seen;
    // GetGlobalSection turns negative past a tab's last section, which ends the loop without a
    // table of section counts here.
    for (int k = 0; GetGlobalSection(tab, k) >= 0; ++k) {
      const std::string name = GetSectionMenuName(GetGlobalSection(tab, k));
      EXPECT_FALSE(name.empty());
      EXPECT_TRUE(seen.insert(name).second) << GetTabMenuName(tab) << " : " << name;
      // The 3 stands for the " : " between the two names, so tab name, separator and section name
      // together may take 63 characters.
      EXPECT_LE(std::strlen(GetTabMenuName(tab)) + 3 + name.size(), 63u);
    }
  }
}

TEST_F(SectionFilesTest, TabAndSectionFolders) {
  // A section's folder need not be its tab's: tab 5 keeps its files in "Osc", but its section 2 in
  // "Osc EQ" and its section 3 in "Envelopes". Sections of different tabs can share a folder that
  // way.
  const struct {
    int tab, section;  // section -1: the tab's folder
    const char* folder;
  } cases[] = {
      {0, -1, "Common"},  {1, -1, "Arpeggiator"}, {2, -1, "Patterns"},     {3, -1, "MIDI LFO"},
      {4, -1, "FX"},      {7, -1, "Osc"},         {8, -1, "Filter"},       {14, -1, "Modulator"},
      {0, 2, "Audio Input"}, {2, 1, "Patterns"},  {3, 1, "MIDI LFO"},      {5, 3, "Envelopes"},
      {5, 2, "Osc EQ"},   {9, 2, "Filter Modulation Sources"}, {13, 1, "Modulator Key Scaling"},
  };
  for (const auto& c : cases) {
    // The buffer starts as "x", so an empty text after a refusal shows that the function cleared
    // it and did not just leave it alone.
    char out[256] = "x";
    const bool ok = c.section < 0 ? GetTabFilesFolder(c.tab, out, 255) : GetSectionFilesFolder(c.tab, c.section, out, 255);
    EXPECT_TRUE(ok) << c.folder;
    EXPECT_EQ(std::string(out), Partial(c.folder));
  }
  for (int tab : {-1, 15}) {
    char out[256] = "x";
    EXPECT_FALSE(GetTabFilesFolder(tab, out, 255)) << tab;
    EXPECT_STREQ(out, "");
  }
  // Tab 0 has sections 0 to 2 and tab 4 has 0 to 6, so 3 and 7 are the first numbers past the end.
  // Section -1 means the tab's folder in the table above, but to this function it is simply no
  // section.
  const struct {
    int tab, section;
  } noSection[] = {{0, 3}, {4, 7}, {-1, 0}, {5, -1}, {15, 0}};
  for (const auto& c : noSection) {
    char out[256] = "x";
    EXPECT_FALSE(GetSectionFilesFolder(c.tab, c.section, out, 255)) << c.tab << " " << c.section;
    EXPECT_STREQ(out, "");
  }
  // A folder that does not fit is refused whole.
  const std::string osc = Partial("Osc");
  char out[512];
  // The limit counts characters without the closing zero: a limit equal to the path's length is
  // enough, and one less is refused.
  EXPECT_TRUE(GetTabFilesFolder(5, out, int32_t(osc.size())));
  EXPECT_FALSE(GetTabFilesFolder(5, out, int32_t(osc.size()) - 1));
  EXPECT_STREQ(out, "");
}

TEST_F(SectionFilesTest, FilePathsStayInTheirFolderAndAreNeverCut) {
  const std::string folder = Partial("Osc");
  const std::string sep(1, kPathSeparator);
  // Names may go down into a subfolder but not up, and they may not be absolute or carry a drive
  // letter. "Sub/../../f.tfx" starts inside the folder and still climbs out of it.
  const struct {
    std::string relative;
    bool ok;
  } cases[] = {
      {"a.tfx", true},
      {"Sub" + sep + "b.tfx", true},
      {"", false},
      {".." + sep + "Filter" + sep + "f.tfx", false},
      {"Sub" + sep + ".." + sep + ".." + sep + "f.tfx", false},
      {sep + "abs.tfx", false},
      {"C:x.tfx", false},
  };
  for (const auto& c : cases) {
    char out[256] = "x";
    EXPECT_EQ(JoinFilePath(folder.c_str(), c.relative.c_str(), out, 255), c.ok) << c.relative;
    EXPECT_EQ(std::string(out), c.ok ? folder + sep + c.relative : "") << c.relative;
  }
  // Exactly the limit fits; one character more is refused, not cut.
  const std::string name(255 - folder.size() - 1, 'n');
  char out[300];
  EXPECT_TRUE(JoinFilePath(folder.c_str(), name.c_str(), out, 255));
  EXPECT_EQ(std::strlen(out), 255u);
  EXPECT_FALSE(JoinFilePath(folder.c_str(), (name + "n").c_str(), out, 255));
  EXPECT_STREQ(out, "");
}

// ---- section lists and saving ----

TEST_F(SectionFilesTest, TabSectionListsEndWithTheTab) {
  // A group number is tab * 16 + section: tab 4 begins at 4 * 16 = 64, and its seven sections run
  // to 70. A tab that does not exist gives an empty list.
  const struct {
    int tab;
    std::vector<int> groups;
  } cases[] = {
      {0, {0, 1, 2}},
      {4, {64, 65, 66, 67, 68, 69, 70}},
      {5, {80, 81, 82, 83, 84}},
      {13, {208, 209, 210}},
      {14, {224, 225, 226}},  // the table's last tab: nothing past its last section
      {-1, {}},
      {15, {}},
  };
  for (const auto& c : cases) {
    uint8_t list[kTabSectionListSize];
    // Filled with a byte that is neither a group listed above nor the end mark, so the 255 checked
    // below must have been written by the call. The returned count leaves that mark out.
    std::memset(list, 0xAA, sizeof list);
    EXPECT_EQ(MakeTabSectionList(c.tab, list), int32_t(c.groups.size())) << c.tab;
    for (size_t k = 0; k < c.groups.size(); ++k) EXPECT_EQ(list[k], c.groups[k]) << c.tab;
    EXPECT_EQ(list[c.groups.size()], 255) << c.tab;
  }
}

TEST_F(SectionFilesTest, SavesHoldWhatTheirCommandNames) {
  const std::vector<int> words = Scramble(store_, 1);
  // In the last column, -1 means the file has no "MULT" entry at all, 0 is a single tab or section
  // and 1 a file of several sections. The picked groups 83 and 129 are 5 * 16 + 3 and 8 * 16 + 1.
  const struct {
    const char* what;
    int tab, section;  // tab -1: whole preset; section -2: several sections
    std::vector<uint8_t> picked;
    std::string folder, file;
    uint32_t kind;
    int multiple;
  } cases[] = {
      {"preset", -1, -1, {}, "", "whole.tfx", kChunkKindPreset, -1},
      {"tab Filter 2", 9, -1, {}, Partial("Filter"), "f2.tfx", kChunkKindPartial, 0},
      {"tab Mod 4", 14, -1, {}, Partial("Modulator"), "m4.tfx", kChunkKindPartial, 0},
      {"section Osc 2 volume envelope", 6, 3, {}, Partial("Envelopes"), "o2v.tfx", kChunkKindPartial, 0},
      {"two sections", -1, -2, {83, 129}, Partial(), "multi.tfx", kChunkKindPartial, 1},
  };
  char presets[256];
  ASSERT_TRUE(GetFolderPath(presets, 255, PathKind::PresetsFolder));
  for (const auto& c : cases) {
    ui_.dialogs.clear();
    ui_.sections = c.picked;
    const std::string folder = c.tab < 0 && c.section == -1 ? std::string(presets) : c.folder;
    const std::string path = Join(folder, c.file);
    const int result = SaveAs(path, [&] {
      // This must be asked before the tab: the several-sections case also has tab -1 and would
      // otherwise be saved as a whole preset.
      if (c.section == -2) return files_.SaveMultipleSectionsFile();
      if (c.tab < 0) return files_.SavePresetFile();
      return c.section < 0 ? files_.SaveTabFile(c.tab) : files_.SaveSectionFile(c.tab, c.section);
    });
    ASSERT_EQ(result, 0) << c.what;
    ASSERT_EQ(ui_.dialogs.size(), 1u) << c.what;
    EXPECT_TRUE(ui_.dialogs[0].save);
    EXPECT_EQ(ui_.dialogs[0].extension, "tfx");
    EXPECT_EQ(ui_.dialogs[0].title, "Quillarvent Presets");
    EXPECT_EQ(ui_.dialogs[0].folder, folder) << c.what;
    // "Modulator" is not among the folders the fixture makes, so the Mod 4 case depends on the
    // save to create it.
    EXPECT_TRUE(FileExists(folder.c_str())) << "made for the save: " << c.what;

    const FileContents file = Read(path, c.kind);
    std::set<int> expected;
    // Parameter 0 is not expected in any file. As the two sets must be equal, a save that wrote it
    // would fail here.
    for (int i = 1; i < kSynthParamCount; ++i) {
      const int g = GroupOf(i);
      bool in = c.tab < 0 && c.section == -1;
      if (c.section == -2) in = g == 83 || g == 129;
      else if (c.tab >= 0) in = c.section < 0 ? TabOf(i) == c.tab : g == c.tab * 16 + c.section;
      if (in) expected.insert(i);
    }
    // Comparing whole sets catches an entry too many as well as one missing; the loop checks that
    // each word found is the store's own.
    std::set<int> got;
    for (const auto& w : file.words) {
      got.insert(w.first);
      EXPECT_EQ(w.second, words[w.first]) << c.what << " " << GetParameterName(w.first);
    }
    EXPECT_EQ(got, expected) << c.what;
    int multiple = -1;
    for (const auto& o : file.others)
      if (o.first == "MULT") multiple = o.second;
    EXPECT_EQ(multiple, c.multiple) << c.what;
  }
}

TEST_F(SectionFilesTest, CancelledAndFailedSaves) {
  // Cancelled dialog or picker: nothing written, nothing shown.
  EXPECT_EQ(files_.SaveTabFile(5), kNothingSaved);
  EXPECT_EQ(ui_.dialogs.size(), 1u);
  ui_.confirmSections = false;
  // A path is ready in case a file dialog opens, but the cancelled picker must end the save first:
  // the dialog count stays at 1 and the file does not appear.
  EXPECT_EQ(SaveAs(Partial("m.tfx"), [&] { return files_.SaveMultipleSectionsFile(); }), kNothingSaved);
  EXPECT_EQ(ui_.pickerShown, 1);
  EXPECT_EQ(ui_.dialogs.size(), 1u) << "no file dialog after a cancelled picker";
  EXPECT_FALSE(FileExists(Partial("m.tfx").c_str()));
  // No such tab or section: no dialog at all.
  for (int tab : {-1, 15}) EXPECT_EQ(files_.SaveTabFile(tab), kNothingSaved);
  EXPECT_EQ(files_.SaveSectionFile(0, 3), kNothingSaved);
  EXPECT_EQ(files_.SaveSectionFile(-1, 0), kNothingSaved);
  EXPECT_EQ(ui_.dialogs.size(), 1u);
  EXPECT_TRUE(ui_.messages.empty());
  // A file that cannot be written is the user's to know.
  const std::string bad = Join(root_.root(), "no such folder", "x.tfx");
  EXPECT_EQ(SaveAs(bad, [&] { return files_.SaveSectionFile(5, 0); }), kChunkCannotRead);
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_EQ(ui_.messages[0].first, "Quillarvent");
  EXPECT_EQ(ui_.messages[0].second, "The file could not be saved:\n" + bad);
}

// ---- loading ----

TEST_F(SectionFilesTest, TabFileOfFilter2LoadsOntoFilter3Alone) {
  // The store is filled twice with different words: the first set goes into the file, the second
  // is what the load meets. Each word afterwards can then be traced to one or the other.
  const std::vector<int> saved = Scramble(store_, 1);
  ASSERT_EQ(SaveAs(Partial("Filter", "f2.tfx"), [&] { return files_.SaveTabFile(9); }), 0);
  const std::vector<int> before = Scramble(store_, 2);
  files_.LoadTabFile(10, "f2.tfx");
  // Words for one tab go into the store during the load and are counted as applied; nothing waits
  // for the next block as a whole preset does.
  EXPECT_EQ(shell_.applied, 1);
  const std::vector<int> after = Words(store_);
  int moved = 0, changed = 0;
  for (int i = 0; i < kSynthParamCount; ++i) {
    if (TabOf(i) != 10) {
      EXPECT_EQ(after[i], before[i]) << GetParameterName(i);
      continue;
    }
    const int source = Counterpart(i, 1, '2');  // "f3.." came from "f2.."
    ASSERT_GE(source, 0) << GetParameterName(i);
    EXPECT_EQ(TabOf(source), 9);
    EXPECT_EQ(after[i], saved[source]) << GetParameterName(i);
    // Counts the parameters whose word in the file differs from the one it replaces. Where the two
    // are alike, the check above would pass even if nothing had been loaded.
    changed += saved[source] != before[i];
    ++moved;
  }
  EXPECT_GT(moved, 20);
  EXPECT_GT(changed, moved / 2) << "the fixture tells the two apart";
}

TEST_F(SectionFilesTest, SameTabRoundTripIsExact) {
  // Saving and loading on the same tab must bring back each word of the tab unchanged, with no
  // clamping or rounding, and leave the words of the other tabs alone.
  for (int tab : {7, 0, 4, 2}) {
    const std::vector<int> saved = Scramble(store_, tab);
    ASSERT_EQ(SaveAs(Partial(GetTabFolderName(tab), "t.tfx"), [&] { return files_.SaveTabFile(tab); }), 0);
    const std::vector<int> before = Scramble(store_, tab + 50);
    files_.LoadTabFile(tab, "t.tfx");
    const std::vector<int> after = Words(store_);
    for (int i = 1; i < kSynthParamCount; ++i)
      EXPECT_EQ(after[i], TabOf(i) == tab ? saved[i] : before[i]) << GetTabMenuName(tab) << " " << GetParameterName(i);
  }
}

TEST_F(SectionFilesTest, SectionFileMovesBetweenLikeSections) {
  // A volume envelope of Mod 3 ("m3e0") loaded onto the envelope of Filter 2 ("f2f0").
  const std::vector<int> saved = Scramble(store_, 3);
  ASSERT_EQ(SaveAs(Partial("Envelopes", "m3.tfx"), [&] { return files_.SaveSectionFile(13, 2); }), 0);
  const std::vector<int> before = Scramble(store_, 4);
  files_.LoadSectionFile(9, 1, "m3.tfx");
  const std::vector<int> after = Words(store_);
  int moved = 0;
  for (int i = 0; i < kSynthParamCount; ++i) {
    if (GroupOf(i) != 9 * 16 + 1) {
      EXPECT_EQ(after[i], before[i]) << GetParameterName(i);
      continue;
    }
    // Envelope values are matched by the last letter of their code, which sits in the low byte.
    // For the target "f2f0" that is '0', and the source becomes "m3e0".
    const int source = ParameterIndexFromCode(MakeParameterCode('m', '3', 'e', char(GetParameterCode(i) & 0xFF)));
    // The two kinds of envelope do not have the same set of values. A target without a partner in
    // the source section keeps the word it had.
    if (source < 0 || GroupOf(source) != 13 * 16 + 2) {
      EXPECT_EQ(after[i], before[i]) << "no envelope value of that role: " << GetParameterName(i);
      continue;
    }
    // Partners can have different ranges, so the expected word is the saved one brought into the
    // target's own range.
    EXPECT_EQ(after[i], ClampParameterWordFor(i, saved[source])) << GetParameterName(i);
    ++moved;
  }
  EXPECT_GT(moved, 8);
}

// A file of the volume envelope of Osc 1 and the envelope of Filter 1, loaded on the volume
// envelope of Osc 2, brings in the Osc 1 values (the first like section the file holds); the
// Filter 1 values it also holds go back to Filter 1.
TEST_F(SectionFilesTest, MultiSectionFileOnAnotherSection) {
  const std::vector<int> saved = Scramble(store_, 5);
  // Groups 83 and 129. The load goes to group 6 * 16 + 3 = 99, which the file does not hold
  // itself.
  ui_.sections = {5 * 16 + 3, 8 * 16 + 1};
  ASSERT_EQ(SaveAs(Partial("Envelopes", "multi.tfx"), [&] { return files_.SaveMultipleSectionsFile(); }), 0);
  const std::vector<int> before = Scramble(store_, 6);
  files_.LoadSectionFile(6, 3, "multi.tfx");
  const std::vector<int> after = Words(store_);
  for (int i = 0; i < kSynthParamCount; ++i) {
    const int g = GroupOf(i);
    if (g == 6 * 16 + 3) {
      // The source has the same code with '1' as its second character, so "o2.." takes its word
      // from "o1..".
      EXPECT_EQ(after[i], saved[Counterpart(i, 1, '1')]) << GetParameterName(i);
    } else if (g == 8 * 16 + 1) {
      EXPECT_EQ(after[i], saved[i]) << GetParameterName(i);
    } else {
      EXPECT_EQ(after[i], before[i]) << GetParameterName(i);  // Osc 1's own envelope included
    }
  }
}

TEST_F(SectionFilesTest, WholePresetInATabFolderReplacesThePresetAtTheNextBlock) {
  ASSERT_TRUE(WriteFixturePreset(Partial("Osc", "whole.tfx"), kChunkKindPreset, {{"f1cf", 1234}, {"o2va", 99}}));
  const std::vector<int> before = Scramble(store_, 7);
  files_.LoadTabFile(5, "whole.tfx");
  // A whole preset is not applied tab by tab, even when chosen from a tab's folder: it is staged,
  // and the store keeps its old words until ApplyStagedPreset runs.
  EXPECT_EQ(shell_.applied, 0);
  EXPECT_EQ(Words(store_), before) << "staged, not written";
  ASSERT_TRUE(store_.IsPresetPending());
  ASSERT_TRUE(store_.ApplyStagedPreset());
  for (int i = 1; i < kSynthParamCount; ++i) {
    // Parameters the file does not name go back to their defaults instead of keeping the scrambled
    // words. A word is a step shifted up by 7 bits, so default step 5 would be word 640.
    const int want = i == Index("f1cf") ? 1234 : i == Index("o2va") ? 99 : GetParameterDefaultStep(i) << 7;
    EXPECT_EQ(store_.GetParameterWord(i), want) << GetParameterName(i);
  }
  // The file parser keeps the file in its own form.
  EXPECT_EQ(files_.GetPresetFileParser().ParseBuffer(false), 0);
  int16_t v = 0;
  EXPECT_TRUE(files_.GetPresetFileParser().GetInt16("f1cf", &v));
  EXPECT_EQ(v, 1234);
}

TEST_F(SectionFilesTest, FileWordsAreClampedAndLinksBoundedAndAdded) {
  // A Common tab file written by hand: out-of-range words and a mixed set of links.
  ChunkDataParser p;
  p.SetKind(kChunkKindPartial);
  // A list of n items ends at step n - 1: two items allow at most 1 << 7 = 128, so 640 comes down
  // to 128. Word 4321 lies between two steps and must stay as it is, without rounding. The f1
  // words belong to Filter 1 and reach it although the file is loaded on tab 0.
  const struct {
    const char* code;
    int16_t file;
    int16_t loaded;
  } words[] = {
      {"mbps", 5 << 7, 1 << 7},   // "Master Bypass" has two items
      {"mvlm", 20000, 16256},     {"mtun", -300, 0},     {"tntp", 16256, 16256},
      {"f1ft", 30 << 7, 22 << 7},  // 23 filter types
      {"f1cf", 4321, 4321},
  };
  for (const auto& w : words) p.SetInt16(w.code, w.file);
  // Packs four 16-bit fields into two 32-bit words, controller and scale in the low halves. The
  // casts to uint16_t keep a negative scale out of its neighbour: -4096 becomes 0xF000, and with
  // minimum 300 the word is 0x012CF000. Without them the sign bits would overwrite the minimum.
  auto link = [&](int n, int controller, int parameter, int scale, int minimum) {
    char name[8];
    MakeLinkEntryName(n, name);
    p.SetInt64(name, uint32_t(uint16_t(controller)) | uint32_t(uint16_t(parameter)) << 16,
               uint32_t(uint16_t(scale)) | uint32_t(uint16_t(minimum)) << 16);
  };
  // Of these only links 1 and 5 come through. There is no link 3, and the gap must not stop the
  // reading before link 5.
  link(1, 30, Index("f1cf"), 8192, 10);
  link(2, 200, Index("f1re"), 8192, 10);  // no such controller
  link(4, 31, 2000, 8192, 10);            // no such parameter
  link(5, 0, Index("f2re"), -4096, 300);  // controller 0; minimum beyond the last step
  link(6, 32, Index("f1ft"), 8192, 0);    // a stepped parameter cannot be linked
  link(7, 33, Index("o1vl"), 16384, 5);   // past "Mnum": not read
  p.SetInt16("Mnum", 6);
  ASSERT_EQ(p.SaveToFile(Partial("Common", "hand.tfx").c_str()), 0);

  const int linksBefore = store_.GetMidiLinkCount();
  std::vector<std::pair<int, int>> existing;
  // Notes each link the store already has, so that the check after the load can show that the
  // file's links were added and replaced none of them.
  for (int c = 0; c < kMidiControllerCount; ++c) {
    const ControllerLinkTable* t = store_.GetControllerLinks(c);
    for (int k = 0; k < GetLinkCount(*t); ++k) existing.emplace_back(c, t->parameter[k]);
  }
  files_.LoadTabFile(0, "hand.tfx");
  for (const auto& w : words) EXPECT_EQ(store_.GetParameterWord(Index(w.code)), w.loaded) << w.code;
  EXPECT_EQ(store_.GetMidiLinkCount(), linksBefore + 2);
  for (const auto& e : existing) EXPECT_GE(store_.FindMidiLink(e.first, e.second), 0) << "kept " << e.first;
  const struct {
    int controller;
    const char* code;
    float scale, minimum;
  } added[] = {{30, "f1cf", 0.5f, 10.0f}, {0, "f2re", -0.25f, 127.0f}};
  // A scale of 16384 in the file means 1.0, so 8192 gives 0.5 and -4096 gives -0.25. Both are
  // exact as floats and can be compared with ==. The minimum of 300 is cut to the last step, 127.
  for (const auto& a : added) {
    const int k = store_.FindMidiLink(a.controller, Index(a.code));
    ASSERT_GE(k, 0) << a.code;
    const MidiLinkData& d = store_.GetControllerLinks(a.controller)->data[k];
    EXPECT_EQ(d.scale, a.scale) << a.code;
    EXPECT_EQ(d.minimum, a.minimum) << a.code;
  }
  EXPECT_LT(store_.FindMidiLink(33, Index("o1vl")), 0);
}

// Files that set nothing on the target: the store and the staging stay as they are.
TEST_F(SectionFilesTest, FilesThatLoadNothing) {
  // A file of the Common and Filter 1 tabs ("Master Bypass" first) and one of each foreign kind,
  // in the folders where they would be chosen.
  Scramble(store_, 8);
  ui_.sections = {0, 1, 2, 8 * 16, 8 * 16 + 1, 8 * 16 + 2};
  ASSERT_EQ(SaveAs(Partial("Filter", "f1.tfx"), [&] { return files_.SaveMultipleSectionsFile(); }), 0);
  const std::string f1 = ReadFileBytes(Partial("Filter", "f1.tfx"));
  // A load looks in the folder of its own target, so the same file is also needed where section 2
  // of tab 8 and tab 5 look. Otherwise those cases would pass just because the file is missing.
  ASSERT_TRUE(WriteFileBytes(Partial("Filter Modulation Sources", "f1.tfx"), f1));
  ASSERT_TRUE(WriteFileBytes(Partial("Osc", "f1.tfx"), f1));
  std::string tuning = f1, links = f1, stranger = f1;
  // Bytes 20 to 23 hold the kind and bytes 8 to 11 the maker. The replacements have the same
  // length, so the size word stays right and the load can fail on the identity alone.
  tuning.replace(20, 4, "qvtu");
  links.replace(20, 4, "qvml");
  stranger.replace(8, 4, "qrdb");
  // Size words that claim more than the files hold.
  const std::string lyingPartial = WithSizeWord(f1, 8);
  ASSERT_TRUE(WriteFixturePreset(Partial("Filter", "whole.tfx"), kChunkKindPreset, {{"f1cf", 77}}));
  const std::string whole = WithSizeWord(ReadFileBytes(Partial("Filter", "whole.tfx")), 8);
  for (const auto& f : {std::make_pair("tuning.tfx", tuning), std::make_pair("links.tfx", links),
                        std::make_pair("stranger.tfx", stranger), std::make_pair("lying.tfx", lyingPartial),
                        std::make_pair("lyingwhole.tfx", whole), std::make_pair("text.tfx", std::string("not a preset"))})
    ASSERT_TRUE(WriteFileBytes(Partial("Filter", f.first), f.second));

  const std::string sep(1, kPathSeparator);
  // The case outside the folder leads back to the very f1.tfx that lies in "Filter", so it is
  // refused for its ".." and not for a missing file.
  const struct {
    const char* what;
    int tab, section;
    std::string file;
  } cases[] = {
      {"a section without parameters", 8, 2, "f1.tfx"},
      {"no like tab in the file", 5, -1, "f1.tfx"},
      {"a tuning preset", 9, -1, "tuning.tfx"},
      {"a links preset", 9, -1, "links.tfx"},
      {"another maker", 9, -1, "stranger.tfx"},
      {"a partial preset that does not read", 9, -1, "lying.tfx"},
      {"a whole preset that does not read", 9, -1, "lyingwhole.tfx"},
      {"not a chunk", 9, -1, "text.tfx"},
      {"missing", 9, -1, "none.tfx"},
      {"outside the folder", 9, -1, ".." + sep + "Filter" + sep + "f1.tfx"},
      {"no such tab", 15, -1, "f1.tfx"},
      {"no such section", 8, 3, "f1.tfx"},
  };
  // A whole preset loaded before: a failed read must not stage it again.
  ASSERT_TRUE(WriteFixturePreset(Partial("Filter", "good.tfx"), kChunkKindPreset, {{"f1cf", 55}}));
  // This leaves the good preset in the file parser and shell_.staged at 1. A later load that
  // ignored a read error would stage it again and raise the count or set the pending flag.
  files_.LoadTabFile(9, "good.tfx");
  ASSERT_TRUE(store_.ApplyStagedPreset());
  const std::vector<int> before = Scramble(store_, 9);
  for (const auto& c : cases) {
    if (c.section < 0) files_.LoadTabFile(c.tab, c.file.c_str());
    else files_.LoadSectionFile(c.tab, c.section, c.file.c_str());
    EXPECT_EQ(Words(store_), before) << c.what;
    EXPECT_FALSE(store_.IsPresetPending()) << c.what;
    EXPECT_EQ(shell_.applied, 0) << c.what;
    EXPECT_EQ(shell_.staged, 1) << c.what << ": only the good file was handed on";
  }
  EXPECT_TRUE(ui_.dialogs.size() == 1u) << "only the save's dialog";
}

TEST_F(SectionFilesTest, LoadWithoutAPathAsksInTheFolder) {
  const std::vector<int> saved = Scramble(store_, 10);
  ASSERT_EQ(SaveAs(Partial("Envelopes", "e.tfx"), [&] { return files_.SaveSectionFile(5, 4); }), 0);
  const std::vector<int> before = Scramble(store_, 11);
  ui_.dialogs.clear();
  // SaveAs has cleared the answer, so this dialog is cancelled. A null path and an empty one both
  // bring up the dialog.
  files_.LoadSectionFile(5, 4, nullptr);  // cancelled
  EXPECT_EQ(Words(store_), before);
  ui_.answer = Partial("Envelopes", "e.tfx");
  files_.LoadSectionFile(5, 4, "");
  ASSERT_EQ(ui_.dialogs.size(), 2u);
  for (const auto& d : ui_.dialogs) {
    EXPECT_FALSE(d.save);
    EXPECT_EQ(d.extension, "tfx");
    EXPECT_EQ(d.title, "Quillarvent Presets");
    EXPECT_EQ(d.folder, Partial("Envelopes"));
  }
  for (int i = 1; i < kSynthParamCount; ++i)
    EXPECT_EQ(store_.GetParameterWord(i), GroupOf(i) == 5 * 16 + 4 ? saved[i] : before[i]) << GetParameterName(i);
}

// ---- chunks handed to the editor ----

TEST_F(SectionFilesTest, SetChunkStagesOnlyWhatParses) {
  ASSERT_TRUE(WriteFixturePreset(Partial("w.tfx"), kChunkKindPreset, {{"f1cf", 601}, {"o1vl", 602}}));
  ASSERT_TRUE(WriteFixturePreset(Partial("p.tfx"), kChunkKindPartial, {{"f1cf", 701}}));
  const std::string whole = ReadFileBytes(Partial("w.tfx"));
  const std::string partial = ReadFileBytes(Partial("p.tfx"));
  std::string pastEnd = whole;
  pastEnd.replace(pastEnd.size() - 8, 8, std::string(8, '\x7f'));  // the last entry runs past the end
  // A header takes 56 bytes, so 55 is one short. Adding 40 minus the file's size sets the size
  // word to 40, less than a header. Where the bytes are cut to 56, the size word still claims the
  // whole file.
  const struct {
    const char* what;
    uint32_t kind;
    std::string bytes;
    int32_t handed;  // bytes handed over; -1: all
    int f1cf;        // after the next block; -1: nothing staged
  } cases[] = {
      {"whole", kChunkKindPreset, whole, -1, 601},
      {"partial", kChunkKindPartial, partial, -1, 701},
      {"another kind", kChunkKindTuning, whole, -1, -1},
      {"no kind", 0, whole, -1, -1},
      {"a header and no more", kChunkKindPreset, whole, 56, -1},
      {"shorter than a header", kChunkKindPreset, whole, 55, -1},
      {"size word above what was handed", kChunkKindPreset, WithSizeWord(whole, 4), -1, -1},
      {"size word below a header", kChunkKindPreset, WithSizeWord(whole, -int(whole.size()) + 40), -1, -1},
      {"size word of the handed bytes less one entry", kChunkKindPreset, WithSizeWord(whole, -8), -1, -1},
      {"entry past the end", kChunkKindPreset, pastEnd, -1, -1},
  };
  for (const auto& c : cases) {
    // Each case starts from 5, a word none of the files holds, so a refused chunk shows as an
    // unchanged 5.
    store_.WriteParameterWord(Index("f1cf"), 5, false);
    const int32_t handed = c.handed < 0 ? int32_t(c.bytes.size()) : c.handed;
    // SetChunk returns 0 for refused chunks as well, so the pending flag and the word after
    // applying are what tells them apart.
    EXPECT_EQ(files_.SetChunk(c.kind, c.bytes.data(), handed), 0) << c.what;
    EXPECT_EQ(store_.IsPresetPending(), c.f1cf >= 0) << c.what;
    store_.ApplyStagedPreset();
    EXPECT_EQ(store_.GetParameterWord(Index("f1cf")), c.f1cf >= 0 ? c.f1cf : 5) << c.what;
  }
  // Null data with a positive size must be turned away before any byte is read.
  EXPECT_EQ(files_.SetChunk(kChunkKindPreset, nullptr, 100), 0);
  EXPECT_FALSE(store_.IsPresetPending());
  // What was staged before a damaged chunk stays staged.
  files_.SetChunk(kChunkKindPreset, whole.data(), int32_t(whole.size()));
  // The damaged chunk has to be parsed completely before it may touch the staging; the 602 below
  // comes from the whole preset staged just before it.
  files_.SetChunk(kChunkKindPreset, pastEnd.data(), int32_t(pastEnd.size()));
  ASSERT_TRUE(store_.ApplyStagedPreset());
  EXPECT_EQ(store_.GetParameterWord(Index("o1vl")), 602);
}

}  // namespace
}  // namespace qv
