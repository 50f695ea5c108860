// What the host sees of the instrument (entry, record, names, parameters 0..1 at the host),
// its chunks (exact bytes, the round trip, every refusal) and its programs from the library.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>

#include "VstTestRig.h"
#include "core/EngineParams.h"
#include "params/ChunkDataParser.h"
#include "params/ParameterStore.h"
#include "params/ParameterTable.h"
#include "params/PresetLibrary.h"
#include "vst/VstEntry.h"

using namespace qv;
using namespace qvtest;
using namespace vst2;

namespace {

int Index(const char* code) { return ParameterIndexFromCode(MakeParameterCode(code)); }

uint32_t BE32(const std::vector<uint8_t>& b, size_t at) {
  return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | b[at + 3];
}
void PutBE32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
}

// The entries of a host-form chunk's body as a parser reads them.
void ParseHostChunk(std::vector<uint8_t> bytes, ChunkDataParser& p) {
  ChunkHeaderToMemoryOrder(bytes.data());
  EXPECT_EQ(p.Parse(bytes.data(), false, int32_t(bytes.size())), 0);
}

intptr_t VST_CALL NoVstHost(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
  return opcode == audioMasterVersion ? 0 : 1;
}

}  // namespace

TEST_F(VstTest, EntryRefusesAHostWithoutVersion) {
  EXPECT_EQ(VSTPluginMain(&NoVstHost), nullptr);
  EXPECT_EQ(VSTPluginMain(nullptr), nullptr);
  qvhost::CVstHost host;
  host.settings.version = 0;
  EXPECT_FALSE(host.Create(&VSTPluginMain));
  EXPECT_EQ(host.OpcodeCount(audioMasterVersion), 1);
  host.settings.version = 2400;
  ASSERT_TRUE(host.Create(&VSTPluginMain));
  EXPECT_EQ(host.Effect()->uniqueID, FourCC('Q', 'v', 's', 'i'));
}

TEST_F(VstTest, RecordNamesAndAnswersAreTheInstrumentsOwn) {
  qvhost::CVstHost& host = NewHost();
  const AEffect* e = host.Effect();
  EXPECT_EQ(e->magic, kEffectMagic);
  EXPECT_EQ(e->uniqueID, 0x51767369);  // "Qvsi"
  EXPECT_EQ(e->numParams, 1042);
  EXPECT_EQ(e->numPrograms, 0);  // an empty library
  EXPECT_EQ(e->numInputs, 0);
  EXPECT_EQ(e->numOutputs, 2);
#ifdef _WIN32
  // The Windows shell has its editor window; the native one none.
  EXPECT_EQ(e->flags, effFlagsHasEditor | effFlagsCanReplacing | effFlagsProgramChunks | effFlagsIsSynth);
#else
  EXPECT_EQ(e->flags, effFlagsCanReplacing | effFlagsProgramChunks | effFlagsIsSynth);
#endif
  EXPECT_EQ(e->initialDelay, 0);
  EXPECT_EQ(e->version, 1);
  EXPECT_EQ(host.GetString(effGetEffectName), "Quillarvent Instrument");
  EXPECT_EQ(host.GetString(effGetProductString), "Quillarvent");
  EXPECT_EQ(host.GetString(effGetVendorString), "Qorda Audio");
  EXPECT_EQ(host.Dispatch(effGetVendorVersion), 1000);
  EXPECT_EQ(host.Dispatch(effGetPlugCategory), kPlugCategSynth);
  EXPECT_EQ(host.Dispatch(effGetVstVersion), 2300);
  EXPECT_EQ(host.Dispatch(effKeysRequired), 1);  // reversed: the instrument needs no keys
  EXPECT_EQ(host.Dispatch(effBeginSetProgram), 0);
  EXPECT_EQ(host.Dispatch(effEndSetProgram), 0);
  EXPECT_EQ(host.Dispatch(effCanBeAutomated, 1041), 1);
  const std::pair<const char*, intptr_t> canDo[] = {{"receiveVstEvents", 1}, {"receiveVstMidiEvent", 1},
                                                   {"receiveVstTimeInfo", -1}, {"sendVstEvents", -1},
                                                   {"receiveVstEvent", -1}, {"", -1}};
  for (const auto& c : canDo) {
    std::string text = c.first;
    EXPECT_EQ(host.Dispatch(effCanDo, 0, 0, &text[0]), c.second) << c.first;
  }
  ERect* rect = nullptr;
#ifdef _WIN32
  // The editor's rectangle is its window picture's: without the picture library (this test
  // loads none) a window of size 0.
  ASSERT_EQ(host.Dispatch(effEditGetRect, 0, 0, &rect), 1);
  EXPECT_EQ(rect->right - rect->left, 0);
  EXPECT_EQ(rect->bottom - rect->top, 0);
#else
  // No editor in the native build: the editor opcodes answer nothing.
  EXPECT_EQ(host.Dispatch(effEditGetRect, 0, 0, &rect), 0);
#endif
  EXPECT_EQ(host.GetString(effGetProgramName), "Default");
  EXPECT_EQ(host.Dispatch(effGetProgram), 0);
}

TEST_F(VstTest, ParameterNamesAreTheDisplayNamesCutTo35) {
  qvhost::CVstHost& host = NewHost();
  for (int i = 0; i < kVstParameterCount; ++i)
    ASSERT_EQ(host.GetString(effGetParamName, i), std::string(GetParameterName(i)).substr(0, 35)) << i;
  EXPECT_EQ(host.GetString(effGetParamName, Index("f1pa")), "Filter 1: Pan");
}

// Every host-facing value lies in 0..1. A listed discrete parameter of n items is k / (n - 1)
// at the host and item k in the store; the editor keeps writing item units.
TEST_F(VstTest, HostValuesStayWithinZeroToOne) {
  qvhost::CVstHost& host = NewHost();
  CComplexMidiSynthPreset* store = EffectOf(host)->GetEngine()->GetPreset();
  for (int i = 0; i < kVstParameterCount; ++i) {
    for (float x : {0.0f, 1.0f, 0.5f, 7.0f, -3.0f}) {
      host.SetParameter(i, x);
      const float v = host.GetParameter(i);
      ASSERT_TRUE(v >= 0.0f && v <= 1.0f) << i << " " << x << " -> " << v;
    }
  }
  const int type = Index("f1ft");  // "Filter 1: Filter Type", 23 types
  ASSERT_EQ(GetParameterItemCount(type), 23);
  struct Row {
    float host;
    int item;
  };
  for (const Row& r : {Row{0.0f, 0}, Row{1.0f / 22, 1}, Row{0.5f, 11}, Row{21.0f / 22, 21}, Row{1.0f, 22},
                       Row{0.5f / 22 + 1e-4f, 1}, Row{0.5f / 22 - 1e-4f, 0}, Row{2.0f, 22}, Row{std::nanf(""), 0}}) {
    host.SetParameter(type, r.host);
    EXPECT_EQ(store->GetParameterWord(type), r.item << 7) << r.host;
    EXPECT_FLOAT_EQ(host.GetParameter(type), float(r.item) / 22) << r.host;
  }
  store->SetParameterNormalized(type, 13.0f, true);  // the editor's item units
  EXPECT_EQ(store->GetParameterWord(type), 13 << 7);
  EXPECT_FLOAT_EQ(host.GetParameter(type), 13.0f / 22);
  // A continuous parameter passes through: 0.5 is word 8128.
  const int cutoff = Index("f1cf");
  host.SetParameter(cutoff, 0.5f);
  EXPECT_EQ(store->GetParameterWord(cutoff), 8128);
  EXPECT_FLOAT_EQ(host.GetParameter(cutoff), 8128.0f / 16256);
  EXPECT_FLOAT_EQ(StoreToHostValue(type, 30.0f), 1.0f);
}

TEST_F(VstTest, ParameterDisplayComesFromTheStore) {
  qvhost::CVstHost& host = NewHost();
  CComplexMidiSynthPreset* store = EffectOf(host)->GetEngine()->GetPreset();
  for (int i : {0, Index("f1cf"), Index("f1ty"), 1041}) {
    char expected[64];
    store->GetParameterDisplay(i, expected, 64);
    EXPECT_EQ(host.GetString(effGetParamDisplay, i), expected) << i;
  }
}

TEST_F(VstTest, ProgramNameIsKeptTo63Characters) {
  qvhost::CVstHost& host = NewHost();
  std::string name(80, 'x');
  name[62] = 'y';
  host.Dispatch(effSetProgramName, 0, 0, &name[0]);
  EXPECT_EQ(host.GetString(effGetProgramName), std::string(62, 'x') + "y");
}

// getChunk: big-endian size, version, tags, the name-length byte and the name, then the store's
// body; setChunk on a second instance and its getChunk give the same bytes.
TEST_F(VstTest, ChunkBytesAndRoundTrip) {
  qvhost::CVstHost& a = Started();
  CComplexMidiSynthPreset* store = EffectOf(a)->GetEngine()->GetPreset();
  store->WriteParameterWord(Index("f1cf"), 1234, false);
  store->WriteParameterWord(Index("f2re"), 77, false);
  MidiLinkData link{0.5f, 10.0f};
  ASSERT_TRUE(store->AddMidiLink(20, Index("f1cf"), 0, &link));
  std::strcpy(store->GetAuthor(), "A. Uthor");
  std::string name = "My Program Name That Is Longer Than 31";
  a.Dispatch(effSetProgramName, 0, 0, &name[0]);
  const std::vector<uint8_t> chunk = a.GetChunk();
  ASSERT_GE(chunk.size(), 60u);
  EXPECT_EQ(BE32(chunk, 0), chunk.size());
  EXPECT_EQ(BE32(chunk, 4), 1u);
  EXPECT_EQ(std::string(chunk.begin() + 8, chunk.begin() + 24), "qrdaqvstqvrtelck");
  EXPECT_EQ(chunk[24], 31);
  EXPECT_EQ(std::string(chunk.begin() + 25, chunk.begin() + 56), name.substr(0, 31));
  EXPECT_EQ(BE32(chunk, 56), 0x01010101u);
  ChunkDataParser body;
  ParseHostChunk(chunk, body);
  int16_t v = 0;
  ASSERT_TRUE(body.GetInt16("f1cf", &v));
  EXPECT_EQ(v, 1234);
  ASSERT_TRUE(body.GetInt16("f2re", &v));
  EXPECT_EQ(v, 77);
  ASSERT_TRUE(body.GetInt16("Mnum", &v));
  EXPECT_EQ(v, store->GetMidiLinkCount());
  char text[64];
  ASSERT_TRUE(body.GetString("PAUT", text, sizeof text));
  EXPECT_STREQ(text, "A. Uthor");
  // A short name: the rest of the header is zero.
  std::string shortName = "Pad";
  a.Dispatch(effSetProgramName, 0, 0, &shortName[0]);
  const std::vector<uint8_t> small = a.GetChunk();
  EXPECT_EQ(small[24], 3);
  EXPECT_EQ(std::string(small.begin() + 25, small.begin() + 28), "Pad");
  EXPECT_TRUE(std::all_of(small.begin() + 28, small.begin() + 56, [](uint8_t b) { return b == 0; }));

  qvhost::CVstHost& b = Started();
  EXPECT_EQ(b.SetChunk(small), intptr_t(small.size()));
  EXPECT_EQ(b.GetString(effGetProgramName), "Pad");
  b.Render(512);  // the staged preset applies at the next host block
  EXPECT_EQ(b.GetChunk(), small);
  EXPECT_EQ(EffectOf(b)->GetEngine()->GetPreset()->GetParameterWord(Index("f1cf")), 1234);
}

// A chunk larger than the parser's first buffer (a long description and many links) goes both
// ways; the pointer a host got back may be handed in again.
TEST_F(VstTest, LargeChunksAndTheInstancesOwnBuffer) {
  qvhost::CVstHost& a = Started();
  CComplexMidiSynthPreset* store = EffectOf(a)->GetEngine()->GetPreset();
  std::memset(store->GetDescription(), 'd', 4000);
  store->GetDescription()[4000] = 0;
  MidiLinkData link{1.0f, 0.0f};
  for (int c = 1; c < 128; ++c) store->AddMidiLink(c, Index("f1cf"), 0, &link);
  const std::vector<uint8_t> chunk = a.GetChunk();
  ASSERT_GT(chunk.size(), size_t(kChunkBufferSize));
  qvhost::CVstHost& b = Started();
  ASSERT_EQ(b.SetChunk(chunk), intptr_t(chunk.size()));
  b.Render(512);
  EXPECT_EQ(b.GetChunk(), chunk);
  // The host hands back the very bytes it was given.
  void* data = nullptr;
  const intptr_t size = b.Dispatch(effGetChunk, 0, 0, &data);
  EXPECT_EQ(b.Dispatch(effSetChunk, 0, size, data), size);
  EXPECT_EQ(b.Dispatch(effSetChunk, 0, size + 1, data), 0);  // claims more than the buffer holds
}

TEST_F(VstTest, SetChunkRefusalsAndNames) {
  qvhost::CVstHost& source = Started();
  CComplexMidiSynthPreset* sourceStore = EffectOf(source)->GetEngine()->GetPreset();
  sourceStore->WriteParameterWord(Index("f1cf"), 999, false);
  std::string name = "Source";
  source.Dispatch(effSetProgramName, 0, 0, &name[0]);
  const std::vector<uint8_t> good = source.GetChunk();
  const int16_t defaultCutoff = int16_t(GetParameterDefaultStep(Index("f1cf")) << 7);

  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> change;
    bool accepted;
    const char* programName;
    int16_t cutoff;  // after a render; -1: the target's own 4321
  };
  auto tag = [](size_t at, const char* t) {
    return [at, t](std::vector<uint8_t>& b) { std::memcpy(&b[at], t, 4); };
  };
  const std::vector<Case> cases = {
      {"as it is", [](std::vector<uint8_t>&) {}, true, "Source", 999},
      {"another maker", tag(8, "qrdb"), false, "Source", -1},
      {"another product", tag(12, "qvsx"), false, "Source", -1},
      {"another second product", tag(16, "xxxx"), true, "Source", 999},
      {"tuning kind", tag(20, "qvtu"), false, "Source", -1},
      {"name length 200", [](std::vector<uint8_t>& b) { b[24] = 200; }, true, "Unknown", 999},
      {"name length 0", [](std::vector<uint8_t>& b) { b[24] = 0; }, true, "Unknown", 999},
      {"name length 40", [](std::vector<uint8_t>& b) { b[24] = 40; }, true, "Source", 999},
      {"31 characters, length 40",
       [](std::vector<uint8_t>& b) { b[24] = 40; std::memset(&b[25], 'n', 31); }, true, "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn", 999},
      {"name ends at a zero", [](std::vector<uint8_t>& b) { b[24] = 6; b[28] = 0; }, true, "Sou", 999},
      {"body without marker", [](std::vector<uint8_t>& b) { b[56] = 2; }, true, "Source", defaultCutoff},
      {"size word above the bytes", [](std::vector<uint8_t>& b) { PutBE32(b, 0, uint32_t(b.size() + 1)); },
       false, "Source", -1},
      {"shorter than a header", [](std::vector<uint8_t>& b) { b.resize(55); }, false, "Target", -1},
      // The body's walk keeps whole entries and ignores a tail too short to be one: here the
      // marker and three bytes, an empty whole preset.
      {"tail shorter than an entry", [](std::vector<uint8_t>& b) { b.resize(63); PutBE32(b, 0, 63); }, true, "Source",
       defaultCutoff},
  };
  for (const Case& c : cases) {
    qvhost::CVstHost& target = Started();
    CComplexMidiSynthPreset* store = EffectOf(target)->GetEngine()->GetPreset();
    store->WriteParameterWord(Index("f1cf"), 4321, false);
    std::string targetName = "Target";
    target.Dispatch(effSetProgramName, 0, 0, &targetName[0]);
    std::vector<uint8_t> bytes = good;
    c.change(bytes);
    const intptr_t result = target.SetChunk(bytes);
    EXPECT_EQ(result, c.accepted ? intptr_t(bytes.size()) : 0) << c.what;
    EXPECT_EQ(target.GetString(effGetProgramName), c.programName) << c.what;
    target.Render(512);
    EXPECT_EQ(store->GetParameterWord(Index("f1cf")), c.cutoff < 0 ? 4321 : c.cutoff) << c.what;
  }
  // A partial preset changes only what it holds.
  qvhost::CVstHost& target = Started();
  CComplexMidiSynthPreset* store = EffectOf(target)->GetEngine()->GetPreset();
  store->WriteParameterWord(Index("f2re"), 55, false);
  ChunkDataParser partial;
  partial.SetKind(kChunkKindPartial);
  partial.SetInt16("f1cf", 2222);
  std::vector<uint8_t> bytes(size_t(partial.GetChunkSize()));
  ChunkHeader h{};
  h.totalSize = uint32_t(bytes.size());
  h.version = 1;
  h.maker = kChunkMakerTag;
  h.product = kChunkProductTag;
  h.product2 = kChunkProduct2Tag;
  h.kind = kChunkKindPartial;
  std::memcpy(bytes.data(), &h, sizeof h);
  partial.Serialize(bytes.data());
  ChunkHeaderToFileOrder(bytes.data());
  EXPECT_EQ(target.SetChunk(bytes), intptr_t(bytes.size()));
  target.Render(512);
  EXPECT_EQ(store->GetParameterWord(Index("f1cf")), 2222);
  EXPECT_EQ(store->GetParameterWord(Index("f2re")), 55);
  // No data at all.
  EXPECT_EQ(target.Dispatch(effSetChunk, 0, 100, nullptr), 0);
  EXPECT_EQ(target.Dispatch(effSetChunk, 0, intptr_t(kChunkMaxSize) + 1, bytes.data()), 0);
}

// ---- programs from the library ----

class VstPrograms : public VstTest {
 protected:
  void SetUp() override {
    const std::string presets = Join(root_.plugin(), "Presets");
    MakeFolders(presets);
    // Distinct cutoff words tell which file was loaded.
    ASSERT_TRUE(WriteFixturePreset(Join(presets, "Pad B.tfx"), kChunkKindPreset, {{"f1cf", 3001}}, "Pads"));
    ASSERT_TRUE(WriteFixturePreset(Join(presets, "Bass Two.tfx"), kChunkKindPreset, {{"f1cf", 3002}}, "Bass"));
    ASSERT_TRUE(WriteFixturePreset(Join(presets, "Odd.tfx"), kChunkKindPreset, {{"f1cf", 3003}}));
    ASSERT_TRUE(WriteFixturePreset(Join(presets, "Bass One.tfx"), kChunkKindPreset, {{"f1cf", 3004}}, "Bass"));
  }
  int16_t Cutoff(qvhost::CVstHost& host) {
    return EffectOf(host)->GetEngine()->GetPreset()->GetParameterWord(Index("f1cf"));
  }
};

TEST_F(VstPrograms, ProgramsAreTheLibraryInCategoryOrder) {
  qvhost::CVstHost& host = Started();
  // A file without a category is filed under its folder's name.
  const char* names[] = {"Bass : Bass One", "Bass : Bass Two", "Pads : Pad B", "Presets : Odd"};
  const int16_t cutoffs[] = {3004, 3002, 3001, 3003};
  ASSERT_EQ(host.Effect()->numPrograms, 4);
  for (int i = 0; i < 4; ++i) {
    char text[128] = "untouched";
    EXPECT_EQ(host.Dispatch(effGetProgramNameIndexed, i, 77, text), 1);
    EXPECT_STREQ(text, names[i]);
  }
  char text[128] = "untouched";
  EXPECT_EQ(host.Dispatch(effGetProgramNameIndexed, 4, 0, text), 0);
  EXPECT_EQ(host.Dispatch(effGetProgramNameIndexed, -1, 0, text), 0);
  EXPECT_STREQ(text, "untouched");
  // Construction loaded program 0 and then named it "Default".
  host.Render(512);
  EXPECT_EQ(Cutoff(host), 3004);
  EXPECT_EQ(host.GetString(effGetProgramName), "Default");
  for (int i : {2, 3, 0, 1}) {
    host.Dispatch(effSetProgram, 0, i);
    host.Render(512);
    EXPECT_EQ(host.Dispatch(effGetProgram), i);
    EXPECT_EQ(host.GetString(effGetProgramName), names[i]);
    EXPECT_EQ(Cutoff(host), cutoffs[i]) << i;
  }
  host.Dispatch(effSetProgram, 0, 4);  // the dispatcher passes only existing programs
  EXPECT_EQ(host.Dispatch(effGetProgram), 1);
}

// setChunk makes the next setProgram do nothing (a host restoring a chunk and then selecting a
// program keeps the chunk's sound); the one after loads.
TEST_F(VstPrograms, SetChunkCancelsTheNextSetProgram) {
  qvhost::CVstHost& host = Started();
  host.Dispatch(effSetProgram, 0, 2);
  host.Render(512);
  const std::vector<uint8_t> chunk = host.GetChunk();  // program 2's words
  host.Dispatch(effSetProgram, 0, 3);
  host.Render(512);
  ASSERT_EQ(Cutoff(host), 3003);
  EXPECT_GT(host.SetChunk(chunk), 0);
  host.Dispatch(effSetProgram, 0, 1);
  host.Render(512);
  EXPECT_EQ(Cutoff(host), 3001);
  EXPECT_EQ(host.Dispatch(effGetProgram), 3);
  host.Dispatch(effSetProgram, 0, 1);
  host.Render(512);
  EXPECT_EQ(Cutoff(host), 3002);
  EXPECT_EQ(host.Dispatch(effGetProgram), 1);
  // A refused chunk cancels the next program change too.
  std::vector<uint8_t> bad = chunk;
  bad[8] = 'x';
  EXPECT_EQ(host.SetChunk(bad), 0);
  host.Dispatch(effSetProgram, 0, 0);
  EXPECT_EQ(host.Dispatch(effGetProgram), 1);
}

// The editor menu's program choice is the user's: a host chunk before it does not cancel it, and
// the host is asked to show the new program.
TEST_F(VstPrograms, MenuChoiceLoadsAfterAHostChunk) {
  qvhost::CVstHost& host = Started();
  host.Dispatch(effSetProgram, 0, 2);
  host.Render(512);
  const std::vector<uint8_t> chunk = host.GetChunk();
  EXPECT_GT(host.SetChunk(chunk), 0);
  const int32_t displays = host.OpcodeCount(audioMasterUpdateDisplay);
  EffectOf(host)->ChooseProgram(1);
  host.Render(512);
  EXPECT_EQ(Cutoff(host), 3002);
  EXPECT_EQ(host.Dispatch(effGetProgram), 1);
  EXPECT_EQ(host.GetString(effGetProgramName), "Bass : Bass Two");
  EXPECT_EQ(host.OpcodeCount(audioMasterUpdateDisplay), displays + 1);
  // A position the library does not have changes nothing and tells the host nothing.
  for (int32_t index : {-1, 4}) {
    EffectOf(host)->ChooseProgram(index);
    host.Render(512);
    EXPECT_EQ(Cutoff(host), 3002) << index;
    EXPECT_EQ(host.Dispatch(effGetProgram), 1) << index;
  }
  EXPECT_EQ(host.OpcodeCount(audioMasterUpdateDisplay), displays + 1);
}

// Hosts copy a chunk some time after getChunk: its bytes stay where they are, unchanged, until
// the next getChunk, whatever program changes and chunks come between (a program change reads
// its file into the whole-preset parser, a larger one grows that parser's buffer).
TEST_F(VstPrograms, TheChunkStaysUnchangedUntilTheNextGetChunk) {
  {
    // A preset larger than the parser's first buffer: a long description and many links.
    CComplexMidiSynthPreset big(0, nullptr, -1);
    std::memset(big.GetDescription(), 'd', 4000);
    big.GetDescription()[4000] = 0;
    MidiLinkData link{1.0f, 0.0f};
    for (int c = 1; c < 128; ++c) big.AddMidiLink(c, Index("f2cf"), 0, &link);
    big.WriteParameterWord(Index("f1cf"), 3005, false);
    ChunkDataParser parser;
    parser.SetKind(kChunkKindPreset, 0);
    big.SavePresetToChunk(parser);
    ASSERT_GT(parser.GetChunkSize(), kChunkBufferSize);
    ASSERT_EQ(parser.SaveToFile(Join(root_.plugin(), "Presets", "Zz Big.tfx").c_str()), kChunkOk);
  }
  qvhost::CVstHost& host = Started();
  ASSERT_EQ(host.Effect()->numPrograms, 5);
  host.Dispatch(effSetProgram, 0, 2);
  host.Render(512);
  void* data = nullptr;
  const intptr_t size = host.Dispatch(effGetChunk, 0, 0, &data);
  ASSERT_GT(size, intptr_t(kChunkHeaderSize));
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  const std::vector<uint8_t> copy(bytes, bytes + size);
  const std::vector<uint8_t> other = host.GetChunk();  // a second instance's chunk to set below
  data = nullptr;
  ASSERT_EQ(host.Dispatch(effGetChunk, 0, 0, &data), size);
  bytes = static_cast<const uint8_t*>(data);
  struct Step {
    const char* what;
    std::function<void()> act;
  } steps[] = {
      {"a program of the same size", [&] { host.Dispatch(effSetProgram, 0, 3); }},
      {"a program larger than the parser's buffer", [&] { host.Dispatch(effSetProgram, 0, 4); }},
      {"a chunk", [&] { host.SetChunk(other); }},
      {"a render", [&] { host.Render(512); }},
  };
  for (const Step& step : steps) {
    step.act();
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + size), copy) << step.what;
  }
  EXPECT_EQ(Cutoff(host), 3001);  // the chunk of program 2 is in force
}

// A program whose file went away keeps the sound; name and number change all the same.
TEST_F(VstPrograms, UnreadableProgramFileKeepsTheSound) {
  qvhost::CVstHost& host = Started();
  host.Dispatch(effSetProgram, 0, 2);
  host.Render(512);
  ASSERT_EQ(Cutoff(host), 3001);
  std::remove(Join(root_.plugin(), "Presets", "Odd.tfx").c_str());
  host.Dispatch(effSetProgram, 0, 3);
  host.Render(512);
  EXPECT_EQ(Cutoff(host), 3001);
  EXPECT_EQ(host.Dispatch(effGetProgram), 3);
  EXPECT_EQ(host.GetString(effGetProgramName), "Presets : Odd");
}

// A preset file is already in the host's chunk form (header words big-endian, no name): the
// test host hands files to setChunk as they are.
TEST_F(VstTest, PresetFileIsAHostChunk) {
  const std::string path = Join(root_.root(), "file.tfx");
  ASSERT_TRUE(WriteFixturePreset(path, kChunkKindPreset, {{"f1cf", 4444}, {"f2re", 33}}));
  const std::string file = ReadFileBytes(path);
  qvhost::CVstHost& host = Started();
  EXPECT_EQ(host.SetChunk(std::vector<uint8_t>(file.begin(), file.end())), intptr_t(file.size()));
  EXPECT_EQ(host.GetString(effGetProgramName), "Unknown");
  host.Render(512);
  CComplexMidiSynthPreset* store = EffectOf(host)->GetEngine()->GetPreset();
  EXPECT_EQ(store->GetParameterWord(Index("f1cf")), 4444);
  EXPECT_EQ(store->GetParameterWord(Index("f2re")), 33);
}
