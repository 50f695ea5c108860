// Paths and names of the preset tree: labels and paths never leave the presets folder, paths
// longer than 255 characters are refused whole, and the names the edit and the combo show.
#include <gtest/gtest.h>

#include <string>

#include "PlaybackRig.h"
#include "params/ChunkDataParser.h"
#include "standalone/PresetPaths.h"
#include "support/TestSupport.h"

using namespace qv;

namespace {

// Checks the string rules that keep preset labels and paths inside their folder, then the names
// derived from paths for display, and last the kind of a preset file read from its contents. Most
// tests walk a table and prefill or reuse the output buffer, because what a refused call leaves
// there is part of the rule and differs between functions. Just the last test touches the disk, in
// a temporary folder.
TEST(PresetPaths, LabelsNameOneItemInsideItsFolder) {
  // Single dots may stand anywhere, but two in a row are refused even inside a name such as
  // "a..b", as are both slashes and the colon.
  const struct {
    const char* label;
    bool ok;
  } cases[] = {{"Warm Pad.tfx", true}, {"New Folder", true}, {".hidden", true}, {"a.b.c", true},
               {"", false},            {"a\\b", false},      {"a/b", false},    {"c:x", false},
               {"..", false},          {"a..b", false},      {"..x", false},    {"x..", false}};
  for (const auto& c : cases) EXPECT_EQ(IsPresetTreeLabel(c.label), c.ok) << c.label;
  EXPECT_FALSE(IsPresetTreeLabel(nullptr));
}

TEST(PresetPaths, FilePathsStayInsideAndWithin255Characters) {
  // Larger than 255 characters, so the refusal below comes from the path limit and not from the
  // buffer.
  char out[300];
  ASSERT_TRUE(BuildPresetFilePath("C:\\P", "A\\b.tfx", out, sizeof out));
  EXPECT_STREQ(out, "C:\\P\\A\\b.tfx");
  // 4 + 1 + 250 = 255 characters fit; one more is refused, not cut.
  const std::string name250(250, 'n');
  ASSERT_TRUE(BuildPresetFilePath("C:\\P", name250.c_str(), out, sizeof out));
  EXPECT_EQ(std::string(out).size(), 255u);
  EXPECT_FALSE(BuildPresetFilePath("C:\\P", (name250 + "x").c_str(), out, sizeof out));
  // The buffer still held the path from the call before; a refusal must empty it, so a caller that
  // ignores the result gets no stale path.
  EXPECT_STREQ(out, "");
  // The same 255 characters now fail because the NUL needs a 256th byte.
  EXPECT_FALSE(BuildPresetFilePath("C:\\P", name250.c_str(), out, 255)) << "the buffer holds 254 characters";
  // Climbing out, a leading separator, a drive prefix with or without a separator, and an empty
  // path that would name the folder itself.
  const char* outside[] = {"..\\x.tfx", "A\\..\\..\\x", "\\x.tfx", "C:x", "D:\\x", ""};
  for (const char* relative : outside) {
    EXPECT_FALSE(BuildPresetFilePath("C:\\P", relative, out, sizeof out)) << relative;
    EXPECT_STREQ(out, "");
  }
}

TEST(PresetPaths, RelativePathOnlyForPathsInsideTheFolder) {
  // Case and slash direction are ignored in the comparison. "C:\Px" shares the prefix but not the
  // folder, and the folder itself has no relative part left.
  const struct {
    const char* path;
    const char* relative;  // null: not inside
  } cases[] = {{"C:\\P\\A\\b.tfx", "A\\b.tfx"}, {"c:\\p\\x.tfx", "x.tfx"}, {"C:/P/x.tfx", "x.tfx"},
               {"C:\\Px\\y.tfx", nullptr},      {"C:\\P", nullptr},      {"C:\\P\\", nullptr},
               {"D:\\Other\\y.tfx", nullptr},   {"C:\\P\\..\\y.tfx", nullptr}, {"C:", nullptr}};
  for (const auto& c : cases) {
    // A refusal must leave this text alone, unlike BuildPresetFilePath, which empties its buffer.
    char out[256] = "untouched";
    EXPECT_EQ(RelativePathInFolder(c.path, "C:\\P", out, sizeof out), c.relative != nullptr) << c.path;
    EXPECT_STREQ(out, c.relative ? c.relative : "untouched");
  }
}

TEST(PresetPaths, PresetNameWithoutFolderAndExtension) {
  // The name runs from the last backslash to the last dot, so "x.y.qvpp" gives "x.y". A path
  // lacking a backslash or a dot is refused; in "C:\a.b\name" the dot is in the folder and the
  // name comes out whole.
  const struct {
    const char* path;
    const char* name;  // null: the edit keeps its text
  } cases[] = {{"C:\\P\\A\\Warm Pad.tfx", "Warm Pad"}, {"C:\\P\\x.y.qvpp", "x.y"}, {"C:\\a.b\\name", "name"},
               {"C:\\P\\A\\b", nullptr}, {"noslash.tfx", nullptr}};
  for (const auto& c : cases) {
    char out[64] = "old";
    EXPECT_EQ(PresetNameOfPath(c.path, out, sizeof out), c.name != nullptr) << c.path;
    EXPECT_STREQ(out, c.name ? c.name : "old");
  }
}

TEST(PresetPaths, ProgramComboRows) {
  // The slot is padded to three digits. The extension is cut even without a folder, but a name
  // without an extension keeps its folder.
  const struct {
    int32_t slot;
    const char* name;
    const char* row;
  } cases[] = {{5, "(No Preset)", "005-(No Preset)"},      {12, "Folder\\Warm Pad.tfx", "012-Warm Pad"},
               {127, "x.y.tfx", "127-x.y"},                {0, "Folder\\NoExtension", "000-Folder\\NoExtension"},
               {99, "", "099-"},                           {100, "A\\B\\deep.qvpp", "100-deep"}};
  for (const auto& c : cases) {
    char out[300];
    FormatProgramEntry(c.slot, c.name, out, sizeof out);
    EXPECT_STREQ(out, c.row);
  }
}

TEST(PresetPaths, LeavesAreListedByTheirHeader) {
  const std::string dir = qvtest::MakeTempDir("leafkinds");
  struct Case {
    const char* file;
    uint32_t kind;
    uint32_t want;
  } cases[] = {{"whole.bin", kChunkKindPreset, kChunkKindPreset},   {"part.tfx", kChunkKindPartial, kChunkKindPartial},
               {"tune.qvt", kChunkKindTuning, kChunkKindTuning},    {"links.qvl", kChunkKindLinks, kChunkKindLinks},
               {"arp.x", kChunkKindArpeggiator, kChunkKindArpeggiator}, {"pattern.tfx", kChunkKindPattern, 0}};
  // Extensions such as .bin and .x do not matter, since the stored kind decides. The pattern chunk
  // saves correctly and has a .tfx name, yet gives 0 because that kind is not listed as a leaf.
  for (const Case& c : cases) {
    ChunkDataParser p;
    p.SetKind(c.kind);
    p.SetInt16("s_test", 1);
    ASSERT_EQ(p.SaveToFile((dir + "/" + c.file).c_str()), kChunkOk);
    EXPECT_EQ(PresetLeafKind((dir + "/" + c.file).c_str()), c.want) << c.file;
  }
  // Another maker's chunk, a short file and no file.
  std::string bytes = qvtest::ReadFileBytes(dir + "/whole.bin");
  // One changed byte in an otherwise valid preset, so the result 0 can come from nothing else.
  bytes[8] = 'x';
  ASSERT_TRUE(qvtest::WriteFileBytes(dir + "/maker.tfx", bytes));
  EXPECT_EQ(PresetLeafKind((dir + "/maker.tfx").c_str()), 0u);
  ASSERT_TRUE(qvtest::WriteFileBytes(dir + "/short.tfx", bytes.substr(0, 55)));
  EXPECT_EQ(PresetLeafKind((dir + "/short.tfx").c_str()), 0u);
  EXPECT_EQ(PresetLeafKind((dir + "/none.tfx").c_str()), 0u);
}

}  // namespace
