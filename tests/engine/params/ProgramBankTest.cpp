/*
 * Tests how bank files fill the global ProgramBankSlots and how slot values are read and written.
 * Each bank line has the form "slot=preset path"; LoadProgramBank looks the preset up under the
 * folder given in GeneralSettings and fills the slot's name, kind and values from it.
 * ReloadProgramBank empties the slots first and finds the bank file through the settings. The
 * fixture prepares the parameter tables and the settings pointer before a load and clears the
 * slots around its tests. The last test needs no fixture and reads one slot while a second thread
 * writes it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "SharedStateTestSupport.h"
#include "params/ChunkDataParser.h"
#include "params/ParameterTable.h"
#include "params/ProgramBank.h"
#include "params/SettingsFile.h"
#include "synth/SharedEngineState.h"

using namespace qv;
using namespace qvtest;

namespace {

// These index the value array of a slot; the quoted tags are the keys under which the fixture
// presets store the same parameters.
constexpr int kCutoff = 248;  // "f1cf"
constexpr int kResonance = 247;  // "f1re"
constexpr int kStructure = 6;  // "vfst", discrete with a list

// Empty means the placeholder name, kind 0 and -1 throughout. In a loaded slot the same -1 marks
// single parameters that the preset does not set.
bool SlotIsEmpty(int n) {
  const ProgramBankSlot& s = ProgramBankSlots[n];
  if (std::strcmp(s.name, "(No Preset)") != 0 || s.kind != 0) return false;
  for (int16_t v : s.value)
    if (v != -1) return false;
  return true;
}

class ProgramBank : public ::testing::Test {
 protected:
  ProgramBank() : root_("bank"), settings_("Quillarvent General Settings", "") {}
  void SetUp() override {
    ReleaseSharedEngine();  // a state left by another test would own GeneralSettings
    BuildParameterTables();
    presets_ = Join(root_.root(), "presets");
    MakeFolders(Join(presets_, "sub"));
    settings_.SetString("Plug-in Presets Folder", presets_.c_str());
    GeneralSettings = &settings_;
    ClearProgramBank();
  }
  void TearDown() override {
    // settings_ dies with the fixture, so the global pointer must be dropped before that.
    GeneralSettings = nullptr;
    ClearProgramBank();
  }
  std::string WriteBank(const std::string& text) {
    std::string path = Join(root_.root(), "test.bnk");
    EXPECT_TRUE(WriteFileBytes(path, text));
    return path;
  }

  ScopedFolderRoot root_;
  CSettingsFile settings_;
  std::string presets_;
};

}  // namespace

TEST_F(ProgramBank, FixtureBankFillsExactlyItsSlots) {
  const char sep = kPathSeparator;
  ASSERT_TRUE(WriteFixturePreset(Join(presets_, "sub", "nested.tfx"), kChunkKindPreset,
                                 {{"f1cf", 1234}, {"f1re", 20000}, {"vfst", 127 << 7}}));
  ASSERT_TRUE(WriteFixturePreset(Join(presets_, "whole.tfx"), kChunkKindPreset, {{"f1cf", 4000}}));
  ASSERT_TRUE(WriteFixturePreset(Join(presets_, "partial.tfx"), kChunkKindPartial,
                                 {{"f1cf", 777}, {"f1re", 333}}));
  ASSERT_TRUE(WriteFixturePreset(Join(presets_, "tuning.tfx"), kChunkKindTuning, {{"f1cf", 1}}));
  // Header says "whole preset" but the body is cut short: the load fails.
  ASSERT_TRUE(WriteFixturePreset(Join(presets_, "cut.tfx"), kChunkKindPreset, {{"f1cf", 1}}));
  std::string cut = ReadFileBytes(Join(presets_, "cut.tfx"));
  ASSERT_TRUE(WriteFileBytes(Join(presets_, "cut.tfx"), cut.substr(0, cut.size() - 6)));
  // Outside the presets folder: must never be read.
  ASSERT_TRUE(WriteFixturePreset(Join(root_.root(), "outside.tfx"), kChunkKindPreset, {{"f1cf", 9}}));

  std::string bank;
  bank += std::string("5=sub") + sep + "nested.tfx\n";
  // 127 is the highest slot filled here; 128 and -1 are out of range and must be skipped.
  bank += "128=whole.tfx\n";
  bank += "127=whole.tfx\n";
  bank += "-1=whole.tfx\n";
  bank += "3=partial.tfx\n";
  bank += "7=missing.tfx\n";
  bank += "8=tuning.tfx\n";
  bank += "9=cut.tfx\n";
  bank += std::string("10=..") + sep + "outside.tfx\n";
  bank += "11=" + Join(root_.root(), "outside.tfx") + "\n";
  bank += "12=\n";
  bank += "no equals sign\n";
  bank += "20=whole.tfx";  // last line without a line end
  // The result is 0 although several lines are bad: a line that fails is skipped and does not fail
  // the bank.
  ASSERT_EQ(LoadProgramBank(WriteBank(bank).c_str()), 0);

  const ProgramBankSlot& s5 = ProgramBankSlots[5];
  EXPECT_EQ(std::string(s5.name), std::string("sub") + sep + "nested.tfx");
  EXPECT_EQ(s5.kind, kChunkKindPreset);
  EXPECT_EQ(s5.value[kCutoff], 1234);
  EXPECT_EQ(s5.value[kResonance], 16256);  // a word from a file is clamped
  const int items = GetParameterItemCount(kStructure);
  ASSERT_GT(items, 0);
  // Values hold the step times 128. With a list of four items, for example, step 127 from the file
  // would end up as 3 << 7 = 384.
  EXPECT_EQ(s5.value[kStructure], (items - 1) << 7);  // a discrete item is kept to its list
  EXPECT_EQ(s5.value[0], -1);                      // "Master Bypass" is never set
  EXPECT_EQ(s5.value[kFirstEasyParam], -1);
  // Parameters the whole preset lacks take their defaults.
  for (int i = 1; i < kSynthParamCount; ++i) {
    if (i == kCutoff || i == kResonance || i == kStructure) continue;
    ASSERT_EQ(s5.value[i], GetParameterDefaultStep(i) << 7) << i;
  }

  EXPECT_STREQ(ProgramBankSlots[127].name, "whole.tfx");
  EXPECT_EQ(ProgramBankSlots[127].value[kCutoff], 4000);
  EXPECT_STREQ(ProgramBankSlots[20].name, "whole.tfx");  // read whole, not "whole.tf"
  EXPECT_EQ(ProgramBankSlots[20].value[kCutoff], 4000);

  const ProgramBankSlot& s3 = ProgramBankSlots[3];
  EXPECT_EQ(s3.kind, kChunkKindPartial);
  EXPECT_EQ(s3.value[kCutoff], 777);
  EXPECT_EQ(s3.value[kResonance], 333);
  // A partial preset sets only the parameters it holds; no defaults are filled in, unlike for the
  // whole preset above.
  for (int i = 0; i < kProgramBankValueCount; ++i) {
    if (i != kCutoff && i != kResonance) {
      ASSERT_EQ(s3.value[i], -1) << i;
    }
  }

  // Slots 7 to 12 had failing lines, slot 0 would reveal a line without a number being taken as 0,
  // and 126 is the neighbour of the filled 127.
  for (int n : {0, 1, 2, 4, 6, 7, 8, 9, 10, 11, 12, 126}) EXPECT_TRUE(SlotIsEmpty(n)) << n;
}

TEST_F(ProgramBank, FailedLineKeepsTheSlotAndLaterLinesOverwrite) {
  ASSERT_TRUE(WriteFixturePreset(Join(presets_, "a.tfx"), kChunkKindPreset, {{"f1cf", 100}}));
  ASSERT_TRUE(WriteFixturePreset(Join(presets_, "b.tfx"), kChunkKindPartial, {{"f1re", 200}}));
  // With 80 bytes this is longer than a header, so it is refused for its content and not for its
  // length.
  ASSERT_TRUE(WriteFileBytes(Join(presets_, "junk.tfx"), std::string(80, '\x7f')));
  // The lines end in CR LF; the name check below shows that the CR does not become part of the
  // path.
  ASSERT_EQ(LoadProgramBank(WriteBank("4=a.tfx\r\n4=junk.tfx\r\n4=missing.tfx\r\n").c_str()), 0);
  EXPECT_STREQ(ProgramBankSlots[4].name, "a.tfx");
  EXPECT_EQ(ProgramBankSlots[4].value[kCutoff], 100);

  ASSERT_EQ(LoadProgramBank(WriteBank("4=b.tfx\n").c_str()), 0);
  EXPECT_STREQ(ProgramBankSlots[4].name, "b.tfx");
  EXPECT_EQ(ProgramBankSlots[4].kind, kChunkKindPartial);
  // Back to -1 instead of the 100 from a.tfx: a load replaces the whole slot and does not merge
  // into it.
  EXPECT_EQ(ProgramBankSlots[4].value[kCutoff], -1);
  EXPECT_EQ(ProgramBankSlots[4].value[kResonance], 200);
}

TEST_F(ProgramBank, MissingBankFileLeavesEverySlotEmpty) {
  EXPECT_EQ(LoadProgramBank(Join(root_.root(), "nothing.bnk").c_str()), -1);
  settings_.SetString("Midi Program Bank", Join(root_.root(), "nothing.bnk").c_str());
  EXPECT_EQ(ReloadProgramBank(), -1);
  for (int n = 0; n < kProgramBankSlotCount; ++n) ASSERT_TRUE(SlotIsEmpty(n)) << n;
}

TEST_F(ProgramBank, ReloadEmptiesThenReadsTheBankOfTheSettings) {
  ASSERT_TRUE(WriteFixturePreset(Join(presets_, "a.tfx"), kChunkKindPreset, {{"f1cf", 100}}));
  ASSERT_EQ(LoadProgramBank(WriteBank("1=a.tfx\n").c_str()), 0);
  ASSERT_FALSE(SlotIsEmpty(1));
  // The default bank file of the folder tree.
  std::string folder = Join(root_.base(), "Midi Programs");
  MakeFolders(folder);
  // With no "Midi Program Bank" set, the reload falls back to this file in the "Midi Programs"
  // folder.
  ASSERT_TRUE(WriteFileBytes(Join(folder, "QuillarventDefaultBank.bnk"), "2=a.tfx\n"));
  EXPECT_EQ(ReloadProgramBank(), 0);
  EXPECT_TRUE(SlotIsEmpty(1));
  EXPECT_EQ(ProgramBankSlots[2].value[kCutoff], 100);
}

TEST_F(ProgramBank, OverlongLinesDoNotOverrun) {
  ASSERT_TRUE(WriteFixturePreset(Join(presets_, "a.tfx"), kChunkKindPreset, {{"f1cf", 100}}));
  std::string longName(400, 'n');
  // The overlong name must not spoil the line after it: slot 13 still loads.
  ASSERT_EQ(LoadProgramBank(WriteBank("6=" + longName + ".tfx\n13=a.tfx\n").c_str()), 0);
  EXPECT_TRUE(SlotIsEmpty(6));
  EXPECT_EQ(ProgramBankSlots[13].value[kCutoff], 100);
}

// A program change on the audio thread reads a slot while the UI thread loads the bank again:
// every copy it takes is one whole set of values, the old or the new, never a mix.
TEST(ProgramBankSlotReads, EachReadIsWhollyOneLoad) {
  // The two sets differ at every index (1000 against -2 at index 0), so a read with even one value
  // from the other set equals neither and counts as mixed.
  std::vector<int16_t> a(kProgramBankValueCount), b(kProgramBankValueCount);
  for (int i = 0; i < kProgramBankValueCount; ++i) {
    a[size_t(i)] = int16_t(1000 + i);
    b[size_t(i)] = int16_t(-2 - i);
  }
  WriteProgramBankValues(7, a.data());
  std::atomic<bool> stop{false};
  std::atomic<int> writes{0};
  // No ASSERT may stand between here and the join: it would return early and destroy a joinable
  // std::thread, which ends the program.
  std::thread writer([&] {
    for (int n = 0; !stop.load(std::memory_order_relaxed); ++n) {
      WriteProgramBankValues(7, (n & 1) ? a.data() : b.data());
      writes.fetch_add(1, std::memory_order_relaxed);
    }
  });
  std::vector<int16_t> seen(kProgramBankValueCount);
  int mixed = 0, olds = 0, news = 0;
  // Reads until both sets were seen many times while the writer ran.
  for (int reads = 0; reads < 200000 && (olds < 200 || news < 200 || writes.load() < 1000); ++reads) {
    ReadProgramBankValues(7, seen.data());
    if (seen == a) ++olds;
    else if (seen == b) ++news;
    else ++mixed;
  }
  stop.store(true);
  writer.join();
  EXPECT_EQ(mixed, 0);
  EXPECT_GE(olds, 1);
  EXPECT_GE(news, 1);
  // Between loads the slot's own array holds the last values written.
  WriteProgramBankValues(7, b.data());
  // The array can be read directly here because the writer thread has been joined.
  EXPECT_EQ(std::vector<int16_t>(ProgramBankSlots[7].value, ProgramBankSlots[7].value + kProgramBankValueCount), b);
  ReadProgramBankValues(7, seen.data());
  EXPECT_EQ(seen, b);
  ClearProgramBank();
  ReadProgramBankValues(7, seen.data());
  EXPECT_EQ(seen, std::vector<int16_t>(kProgramBankValueCount, -1));
}
