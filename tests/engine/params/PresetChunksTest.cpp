/*
 * Checks how a store's words, MIDI links and texts pass into a chunk parser, out to a file and
 * back. Loading puts texts straight into the store but only stages words and links, so tests call
 * ApplyStagedPreset before comparing those. A whole load resets missing words and texts, yet keeps
 * the links when the link count is absent or zero. A partial load leaves missing words and all
 * texts alone and adds its links. Saving by section needs the process-wide tables built first.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "params/ChunkDataParser.h"
#include "params/ParameterStore.h"
#include "params/ParameterTable.h"
#include "params/PresetChunks.h"
#include "support/TestSupport.h"

using namespace qv;

namespace {

// Indices are written out as numbers so that expected file bytes can be worked out by hand.
constexpr int32_t kMasterVolume = 1;      // "mvlm", default step 127
constexpr int32_t kVibratoAmount = 25;    // "vbam"
constexpr int32_t kCtrlLfo1CtrlNbr = 50;  // "l1cn"
constexpr int32_t kOsc1VolRelease = 187;  // "o1vr"
constexpr int32_t kFilter1Cutoff = 248;   // "f1cf"

// Each store has an image of its own, so a test can save from one and load into another without
// shared state.
std::unique_ptr<CComplexMidiSynthPreset> NewStore() {
  return std::make_unique<CComplexMidiSynthPreset>(0, nullptr, -1);
}

std::string ByteString(std::initializer_list<int> b) {
  std::string s;
  // Bytes are appended one at a time, so zeros are kept, and values above 127 such as 0xF0 become
  // the matching single byte.
  for (int v : b) s += char(v);
  return s;
}

// The bytes of an entry found by its name field in a file.
std::string EntryBytes(const std::string& file, const std::string& nameField, size_t valueBytes) {
  // The name field includes its type prefix and zero padding, as in "d_M001" plus two zeros, so
  // the same letters inside a text are unlikely to match.
  size_t at = file.find(nameField);
  // Without this, substr would throw on the not-found position; the marker makes the comparison
  // fail with readable text.
  if (at == std::string::npos) return "<missing>";
  return file.substr(at, nameField.size() + valueBytes);
}

// One link in flat form. Floats are compared exactly, which works because the scales compared
// here, such as 0.5 and -0.25, are whole multiples of 1/16384 and survive the 16-bit field
// unchanged.
struct LinkRow {
  int controller, parameter;
  float scale, minimum;
  bool operator==(const LinkRow& o) const {
    return controller == o.controller && parameter == o.parameter && scale == o.scale && minimum == o.minimum;
  }
};

// Rows come out by controller and then by position in its table, so comparing two lists also
// checks the order of links.
std::vector<LinkRow> LinkRowsOf(const CComplexMidiSynthPreset& s) {
  std::vector<LinkRow> out;
  for (int c = 0; c < 128; ++c) {
    const ControllerLinkTable* t = s.GetControllerLinks(c);
    for (int i = 0; i < GetLinkCount(*t); ++i) out.push_back({c, t->parameter[i], t->data[i].scale, t->data[i].minimum});
  }
  return out;
}

// Continuous parameters, so that links to them are accepted.
std::vector<int32_t> LinkableParameters(int count) {
  // The result can be shorter than asked for if the parameters run out.
  std::vector<int32_t> out;
  for (int32_t i = 1; i < kSynthParamCount && int(out.size()) < count; ++i)
    if (!IsParameterDiscrete(i)) out.push_back(i);
  return out;
}

std::string Name(ParameterCode code) {
  char n[8];
  MakeParameterEntryName(code, n);
  return n;
}

}  // namespace

TEST(PresetChunks, DefaultPresetBytes) {
  auto store = NewStore();
  ChunkDataParser p;
  p.SetKind(kChunkKindPreset);
  ASSERT_EQ(store->SavePresetToChunk(p), 0);
  // 56 + 4 + 1033 x (8 + 4) + "s_Mnum" 12 + 64 x (8 + 8) + 5 empty texts x (8 + 4).
  EXPECT_EQ(p.GetChunkSize(), 13552);
  // One entry per parameter except "Master Bypass", then the link count, 64 links and five texts:
  // 1103 in all.
  EXPECT_EQ(p.GetEntryCount(), 1033 + 1 + 64 + 5);
  int16_t mnum = 0;
  EXPECT_TRUE(p.GetInt16("Mnum", &mnum));
  EXPECT_EQ(mnum, 64);
  // Link names count in hexadecimal from 1, so the 64th link is M040 and M041 would be a 65th.
  EXPECT_GE(p.FindEntry("M040"), 0);
  EXPECT_EQ(p.FindEntry("M041"), -1);
  EXPECT_EQ(p.FindEntry("mbps"), -1) << "\"Master Bypass\" is not part of presets";

  std::string path = qvtest::MakeTempDir("preset") + "/Default.tfx";
  ASSERT_EQ(p.SaveToFile(path.c_str()), 0);
  std::string file = qvtest::ReadFileBytes(path);
  // The file is exactly as long as the chunk reports, so that size already includes the header.
  ASSERT_EQ(file.size(), 13552u);
  // 13552 = 0x34F0; version 1; tags; 32 zeros; marker; "s_mvlm" with 127 << 7 = 0x3F80.
  std::string head = ByteString({0, 0, 0x34, 0xF0, 0, 0, 0, 1}) + "qrdaqvstqvrtelck" + std::string(32, '\0') +
                     ByteString({1, 1, 1, 1}) + std::string("s_mvlm\0\0", 8) + ByteString({0x3F, 0x80, 0, 0});
  EXPECT_EQ(file.substr(0, head.size()), head);
  // First link: controller 1 to "Vibrato: Amount" (25), scale 1.0 -> 16384, minimum 0.
  EXPECT_EQ(EntryBytes(file, std::string("d_M001\0\0", 8), 8),
            std::string("d_M001\0\0", 8) + ByteString({0, 0, 0x40, 0x00, 0, 25, 0, 1}));
  // Link 51 (0x33) is the first of controller 64: "Osc 1: Vol Env: Release Time" (187 = 0xBB),
  // scale 36/127 x 16384 = 4644.28 -> 4644 = 0x1224, minimum 64.
  EXPECT_EQ(EntryBytes(file, std::string("d_M033\0\0", 8), 8),
            std::string("d_M033\0\0", 8) + ByteString({0, 64, 0x12, 0x24, 0, 0xBB, 0, 64}));
  // Five empty texts close the file.
  std::string tail;
  for (const char* t : {"PAUT", "PCOP", "PDES", "PCT1", "PCT2"}) tail += "c_" + std::string(t) + std::string(2, '\0') + std::string(4, '\0');
  // Comparing the very end of the file fixes the order of the texts and shows that nothing follows
  // them. Each empty text takes 12 bytes: eight of name and four zeros.
  EXPECT_EQ(file.substr(file.size() - tail.size()), tail);
}

TEST(PresetChunks, LinkRecordScaleField) {
  auto store = NewStore();
  // The scale is the span over 127: (100 - 10) / 127 = 0.7087. Times 16384 that is 11610.7, which
  // the record stores as 11610, cut and not rounded.
  MidiLinkData d{90.0f / 127.0f, 10.0f};  // minimum 10, maximum 100
  ASSERT_TRUE(store->AddMidiLink(2, kFilter1Cutoff, 0, &d));
  ChunkDataParser p;
  store->SavePresetToChunk(p);
  // Controller 1 holds one default link, so controller 2's link is number 2.
  uint32_t w[2];
  ASSERT_TRUE(p.GetInt64("M002", w));
  // Unpacks the four 16-bit fields; in the file they run minimum, scale, parameter, controller.
  MidiLinkRecord r = MidiLinkRecordFromWords(w[0], w[1]);
  EXPECT_EQ(r.controller, 2);
  EXPECT_EQ(r.parameter, kFilter1Cutoff);
  EXPECT_EQ(r.scale, 11610);
  EXPECT_EQ(r.minimum, 10);
  int16_t mnum;
  p.GetInt16("Mnum", &mnum);
  // The 64 default links plus the one added here.
  EXPECT_EQ(mnum, 65);
}

TEST(PresetChunks, WholePresetRoundTripThroughAFile) {
  auto a = NewStore();
  // The modulus keeps each word within 0 to 16256, and most have low bits set, so a load that kept
  // only the 7-bit step would be noticed.
  for (int32_t i = 1; i < kSynthParamCount; ++i) a->WriteParameterWord(i, (i * 37) % 16257, false);
  // The default links go first, so that the comparison covers just the three added below, one of
  // them with a negative scale.
  a->ClearMidiLinks();
  MidiLinkData d1{0.5f, 3.0f}, d2{-0.25f, 100.0f};
  ASSERT_TRUE(a->AddMidiLink(5, kFilter1Cutoff, 0, &d1));
  ASSERT_TRUE(a->AddMidiLink(5, kMasterVolume, 0, &d2));
  ASSERT_TRUE(a->AddMidiLink(120, kVibratoAmount, 0, &d1));
  std::strcpy(a->GetAuthor(), "An Author");
  std::strcpy(a->GetCopyright(), "(c) nobody");
  std::string desc(4000, 'd');  // too long for the 16384-byte buffer with these entries
  std::strcpy(a->GetDescription(), desc.c_str());
  std::strcpy(a->GetCategory(false), "Pads");
  std::strcpy(a->GetCategory(true), "Warm");

  ChunkDataParser out;
  out.SetKind(kChunkKindPreset);
  a->SavePresetToChunk(out);
  // With three links and empty texts the chunk takes 12576 bytes, so the 4000-character
  // description pushes it past 16384 and the buffer has to grow.
  EXPECT_GT(out.GetChunkSize(), kChunkBufferSize);
  std::string path = qvtest::MakeTempDir("preset") + "/RoundTrip.tfx";
  ASSERT_EQ(out.SaveToFile(path.c_str()), 0);

  auto b = NewStore();
  ChunkDataParser in;
  // The kind is set before loading because a file of another kind is refused.
  in.SetKind(kChunkKindPreset);
  ASSERT_EQ(in.LoadFromFile(path.c_str(), true), 0);
  ASSERT_EQ(b->LoadPresetFromChunk(in, false), 0);
  EXPECT_STREQ(b->GetAuthor(), "An Author") << "texts go straight into the store";
  EXPECT_TRUE(b->IsPresetPending());
  EXPECT_NE(b->GetParameterWord(7), a->GetParameterWord(7)) << "words wait for the audio thread";
  // Stands in for the audio thread: it moves the staged words and links into the image.
  ASSERT_TRUE(b->ApplyStagedPreset());
  for (int32_t i = 1; i < kSynthParamCount; ++i) ASSERT_EQ(b->GetParameterWord(i), a->GetParameterWord(i)) << i;
  EXPECT_EQ(LinkRowsOf(*b), LinkRowsOf(*a));
  EXPECT_STREQ(b->GetCopyright(), "(c) nobody");
  EXPECT_EQ(std::string(b->GetDescription()), desc);
  EXPECT_STREQ(b->GetCategory(false), "Pads");
  EXPECT_STREQ(b->GetCategory(true), "Warm");

  // The library's reader sees the same texts.
  ChunkDataParser lib;
  lib.SetKind(kChunkKindPreset);
  // The sizes are the loader's text limits plus a terminator: 30 + 1, 62 + 1 and 4094 + 1.
  char c1[31], c2[31], author[63], copyright[63], description[4095];
  ASSERT_EQ(lib.ReadPresetInfo(path.c_str(), c1, c2, author, copyright, description), 0);
  EXPECT_STREQ(author, "An Author");
  EXPECT_STREQ(c2, "Warm");
  EXPECT_EQ(std::string(description), desc);
}

TEST(PresetChunks, LongestTextsSurviveARoundTrip) {
  auto a = NewStore();
  // Fills each text to the last character before its terminator, one more than the loader will
  // read back.
  std::memset(a->GetDescription(), 'x', 4095);
  a->GetDescription()[4095] = 0;
  std::memset(a->GetAuthor(), 'a', 63);
  a->GetAuthor()[63] = 0;
  std::memset(a->GetCategory(true), 'k', 31);
  a->GetCategory(true)[31] = 0;
  ChunkDataParser p;
  a->SavePresetToChunk(p);
  // Saved as the store holds them; only the description is cut, to the 4094 bytes SetString takes.
  std::vector<char> saved(5000);
  ASSERT_TRUE(p.GetString("PAUT", saved.data(), 5000));
  EXPECT_EQ(std::strlen(saved.data()), 63u);
  ASSERT_TRUE(p.GetString("PCT2", saved.data(), 5000));
  EXPECT_EQ(std::strlen(saved.data()), 31u);
  ASSERT_TRUE(p.GetString("PDES", saved.data(), 5000));
  EXPECT_EQ(std::strlen(saved.data()), 4094u);
  auto b = NewStore();
  b->LoadPresetFromChunk(p, false);
  EXPECT_EQ(std::strlen(b->GetDescription()), 4094u);
  EXPECT_EQ(std::strlen(b->GetAuthor()), 62u) << "the loader reads 62 characters";
  // 31 characters were saved and 30 come back, the same loss of one as for the author.
  EXPECT_EQ(std::strlen(b->GetCategory(true)), 30u);
}

TEST(PresetChunks, LoadRules) {
  // A store with its own links and texts, then chunks built by hand.
  auto fresh = [] {
    auto s = NewStore();
    // These words differ from the defaults, so a test can tell a kept value from one that was
    // reset: 100 against 16256 for the master volume.
    s->WriteParameterWord(kFilter1Cutoff, 5000, false);
    s->WriteParameterWord(kMasterVolume, 100, false);
    std::strcpy(s->GetAuthor(), "keep me");
    return s;
  };
  auto linkWords = [](int controller, int parameter, int scale, int minimum, uint32_t* low, uint32_t* high) {
    // The casts keep out-of-range numbers such as 5000 or -7 intact, so it is the loader that has
    // to deal with them.
    MidiLinkRecordToWords(MidiLinkRecord{int16_t(controller), int16_t(parameter), int16_t(scale), int16_t(minimum)},
                          low, high);
  };
  uint32_t lo, hi;

  {  // Whole preset with one word: the rest falls back to the defaults; no "s_Mnum": links stay.
    auto s = fresh();
    size_t before = LinkRowsOf(*s).size();
    ChunkDataParser p;
    p.SetInt16("f1cf", 1234);
    p.SetInt32("mvlm", 77);  // wrongly typed: skipped, so the default applies
    s->LoadPresetFromChunk(p, false);
    s->ApplyStagedPreset();
    EXPECT_EQ(s->GetParameterWord(kFilter1Cutoff), 1234);
    EXPECT_EQ(s->GetParameterWord(kMasterVolume), 127 << 7);
    EXPECT_EQ(LinkRowsOf(*s).size(), before);
    EXPECT_STREQ(s->GetAuthor(), "") << "a missing text is empty after a whole load";
  }
  {  // "s_Mnum" = 0 keeps the links too.
    auto s = fresh();
    size_t before = LinkRowsOf(*s).size();
    ChunkDataParser p;
    p.SetInt16("Mnum", 0);
    s->LoadPresetFromChunk(p, false);
    s->ApplyStagedPreset();
    EXPECT_EQ(LinkRowsOf(*s).size(), before);
  }
  {  // "s_Mnum" = 3 replaces every link; a missing and a wrongly typed link entry are skipped.
    auto s = fresh();
    ChunkDataParser p;
    // The count says how far the link numbers are searched, not how many are good: M002 has the
    // wrong type and M003 is absent, yet M004 is still read.
    p.SetInt16("Mnum", 4);
    linkWords(7, kFilter1Cutoff, 8192, 20, &lo, &hi);
    p.SetInt64("M001", lo, hi);
    p.SetInt32("M002", 5);
    linkWords(9, kVibratoAmount, -16384, 127, &lo, &hi);
    p.SetInt64("M004", lo, hi);
    s->LoadPresetFromChunk(p, false);
    s->ApplyStagedPreset();
    // Scales are divided by 16384: 8192 gives 0.5 and -16384 gives -1.
    std::vector<LinkRow> want = {{7, kFilter1Cutoff, 0.5f, 20.0f}, {9, kVibratoAmount, -1.0f, 127.0f}};
    EXPECT_EQ(LinkRowsOf(*s), want);
  }
  {  // Partial: missing parameters unchanged, texts kept, links added to the present ones.
    auto s = fresh();
    size_t before = LinkRowsOf(*s).size();
    ChunkDataParser p;
    p.SetInt16("mvlm", 300);
    p.SetInt16("Mnum", 1);
    linkWords(100, kFilter1Cutoff, 16384, 0, &lo, &hi);
    p.SetInt64("M001", lo, hi);
    // The text is present in the chunk, so the author staying unchanged shows that a partial load
    // passes over it.
    p.SetString("PAUT", "not taken");
    s->LoadPresetFromChunk(p, true);
    s->ApplyStagedPreset();
    EXPECT_EQ(s->GetParameterWord(kMasterVolume), 300);
    EXPECT_EQ(s->GetParameterWord(kFilter1Cutoff), 5000);
    EXPECT_EQ(LinkRowsOf(*s).size(), before + 1);
    EXPECT_STREQ(s->GetAuthor(), "keep me");
  }
  {  // Words from outside are clamped; "-1" in a file does not mean "unchanged".
    auto s = fresh();
    ChunkDataParser p;
    // In a staging slot -1 means unchanged. Copied there as it is, it would leave the cutoff at
    // 5000, so it has to be clamped to 0 first.
    p.SetInt16("f1cf", -1);
    p.SetInt16("mvlm", 20000);
    s->LoadPresetFromChunk(p, true);
    s->ApplyStagedPreset();
    EXPECT_EQ(s->GetParameterWord(kFilter1Cutoff), 0);
    EXPECT_EQ(s->GetParameterWord(kMasterVolume), 16256);
  }
  {  // Links naming controllers or parameters outside the tables are dropped; minimum clamped.
    auto s = fresh();
    ChunkDataParser p;
    p.SetInt16("Mnum", 5);
    linkWords(200, kFilter1Cutoff, 16384, 0, &lo, &hi);
    p.SetInt64("M001", lo, hi);
    linkWords(-3, kFilter1Cutoff, 16384, 0, &lo, &hi);
    p.SetInt64("M002", lo, hi);
    linkWords(3, 5000, 16384, 0, &lo, &hi);
    p.SetInt64("M003", lo, hi);
    linkWords(3, -7, 16384, 0, &lo, &hi);
    p.SetInt64("M004", lo, hi);
    linkWords(4, kFilter1Cutoff, 16384, 999, &lo, &hi);
    p.SetInt64("M005", lo, hi);
    s->LoadPresetFromChunk(p, false);
    s->ApplyStagedPreset();
    // Four of the five links are dropped, and the default links are gone as well: one usable link
    // is enough for the replacement to take place. Its minimum of 999 is cut to 127.
    std::vector<LinkRow> want = {{4, kFilter1Cutoff, 1.0f, 127.0f}};
    EXPECT_EQ(LinkRowsOf(*s), want);
  }
}

// Staging holds every link a file may name (M001..M0FF): none is lost between a chunk and the
// store.
TEST(PresetChunks, StagingHoldsAllLinksOfAFile) {
  auto s = NewStore();
  ChunkDataParser p;
  std::vector<int32_t> params = LinkableParameters(16);
  ASSERT_EQ(params.size(), 16u);
  // The count goes beyond the 255 names that exist, so the search must stop by itself at M0FF.
  p.SetInt16("Mnum", 300);
  for (int n = 1; n <= 255; ++n) {
    uint32_t lo, hi;
    // Spreads the links over controllers 1 to 16 without repeating a pair. Link 255 falls on
    // controller 16 with the fifteenth parameter, so no controller gets more than 16.
    MidiLinkRecordToWords(MidiLinkRecord{int16_t(1 + (n - 1) / 16), int16_t(params[size_t((n - 1) % 16)]), 16384, 0}, &lo, &hi);
    char name[8];
    MakeLinkEntryName(n, name);
    p.SetInt64(name, lo, hi);
  }
  s->LoadPresetFromChunk(p, false);
  s->ApplyStagedPreset();
  EXPECT_EQ(s->GetMidiLinkCount(), 255);
}

TEST(PresetChunks, SavingStopsAt255Links) {
  auto s = NewStore();
  s->ClearMidiLinks();
  std::vector<int32_t> params = LinkableParameters(16);
  // 17 controllers with 16 links each make 272, which is 17 more than a chunk can name.
  for (int c = 1; c <= 17; ++c)
    for (int32_t prm : params) ASSERT_TRUE(s->AddMidiLink(c, prm, 0, nullptr));
  ASSERT_EQ(s->GetMidiLinkCount(), 272);
  ChunkDataParser p;
  s->SavePresetToChunk(p);
  int16_t mnum;
  p.GetInt16("Mnum", &mnum);
  EXPECT_EQ(mnum, 255);
  EXPECT_GE(p.FindEntry("M0FF"), 0);
  // Number 256 cut to two hexadecimal digits would come out as 00.
  EXPECT_EQ(p.FindEntry("M000"), -1) << "no name wraps around";
  int links = 0;
  // Links are the entries with a 64-bit value, so counting that type finds any link saved under an
  // unexpected name.
  for (int i = 0; i < p.GetEntryCount(); ++i) links += p.GetEntryType(i) == kChunkEntryInt64;
  EXPECT_EQ(links, 255);
}

TEST(PresetChunks, PartialPresetOfTheControllerLfo) {
  BuildParameterTables();  // the sections' member lists, process-wide
  auto s = NewStore();
  // A group number is tab x 16 + section, so section 0 of tab 3 is 48.
  int32_t group = GetParameterGroup(kCtrlLfo1CtrlNbr);
  ASSERT_EQ(group, 3 * 16 + 0) << "\"Ctrl LFO1\" is section 0 of tab 3";
  // This parameter's value is itself a controller number. Setting it to 29 is what makes the save
  // below pick up the links of controller 29.
  s->SetParameterRaw(kCtrlLfo1CtrlNbr, 29, false);
  std::strcpy(s->GetAuthor(), "unchanged");
  ChunkDataParser p;
  p.SetKind(kChunkKindPartial);
  // The list of sections ends with 255.
  const uint8_t groups[] = {uint8_t(group), 255};
  // The last argument asks for the links of the controllers that the saved sections drive, and
  // "MULT" records that choice as 1 or 0.
  ASSERT_EQ(s->SavePartialPresetToChunk(p, groups, true), 0);
  const ParameterGroupList* list = GetParameterGroupList(group);
  ASSERT_NE(list, nullptr);
  // Members in index order, then the one link of controller 29, "s_Mnum" and "s_MULT".
  ASSERT_EQ(p.GetEntryCount(), list->count + 3);
  for (int m = 0; m < list->count; ++m) EXPECT_EQ(p.GetEntryName(m), Name(GetParameterCode(list->members[m])));
  EXPECT_STREQ(p.GetEntryName(list->count), "M001");
  uint32_t w[2];
  ASSERT_TRUE(p.GetInt64("M001", w));
  MidiLinkRecord r = MidiLinkRecordFromWords(w[0], w[1]);
  EXPECT_EQ(r.controller, 29);
  EXPECT_EQ(r.parameter, kFilter1Cutoff);
  int16_t v;
  p.GetInt16("Mnum", &v);
  EXPECT_EQ(v, 1);
  p.GetInt16("MULT", &v);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(p.FindEntry("PAUT"), -1) << "a partial preset carries no texts";

  // Through a file into another store: only the section changes, the texts stay.
  std::string path = qvtest::MakeTempDir("preset") + "/Lfo.tfx";
  ASSERT_EQ(p.SaveToFile(path.c_str()), 0);
  auto t = NewStore();
  t->WriteParameterWord(kFilter1Cutoff, 4321, false);
  std::strcpy(t->GetAuthor(), "mine");
  ChunkDataParser in;
  in.SetKind(kChunkKindPartial);
  ASSERT_EQ(in.LoadFromFile(path.c_str(), true), 0);
  t->LoadPresetFromChunk(in, true);
  t->ApplyStagedPreset();
  EXPECT_EQ(t->GetParameter(kCtrlLfo1CtrlNbr), 29);
  // The saved link points at the cutoff, but the cutoff's own word is not in the section and so
  // stays at 4321.
  EXPECT_EQ(t->GetParameterWord(kFilter1Cutoff), 4321);
  EXPECT_STREQ(t->GetAuthor(), "mine");
  // And a whole-preset container refuses the partial file by its kind.
  ChunkDataParser whole;
  whole.SetKind(kChunkKindPreset);
  EXPECT_EQ(whole.LoadFromFile(path.c_str(), true), -4);
}

TEST(PresetChunks, PartialPresetWithoutControllersHasNoLinks) {
  BuildParameterTables();
  auto s = NewStore();
  int32_t group = GetParameterGroup(kFilter1Cutoff);
  const uint8_t groups[] = {uint8_t(group), 255};
  ChunkDataParser p;
  s->SavePartialPresetToChunk(p, groups, false);
  // Starts at a value other than 0, so the 0 expected below must really have been read.
  int16_t v = -1;
  p.GetInt16("Mnum", &v);
  EXPECT_EQ(v, 0);
  p.GetInt16("MULT", &v);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(p.FindEntry("M001"), -1);
  EXPECT_GE(p.FindEntry("f1cf"), 0);
}

#ifndef _WIN32
TEST(PresetChunks, ShortWriteIsReported) {
  // On Linux this device can be opened, but writes to it fail for lack of space, so the save gets
  // past opening and fails on the data. Systems without it skip the test.
  FILE* probe = std::fopen("/dev/full", "wb");
  if (!probe) GTEST_SKIP() << "no /dev/full";
  std::fclose(probe);
  auto s = NewStore();
  ChunkDataParser p;
  p.SetKind(kChunkKindPreset);
  s->SavePresetToChunk(p);
  EXPECT_EQ(p.SaveToFile("/dev/full"), -6);
}
#endif
