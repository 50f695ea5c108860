#include <gtest/gtest.h>

#include <cstring>

#include "RtasTestRig.h"
#include "params/ChunkDataParser.h"
#include "params/ParameterStore.h"
#include "params/ProgramBank.h"
#include "rtas/QuillarventControls.h"

using namespace qv;
using qvtest::IndexOfParameter;
using qvtest::RtasRig;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes GetChunk(RtasRig& rig, void* p) {
  QvChunkArgs a{MakeChunkTag("elck"), nullptr, 0, 0};
  EXPECT_EQ(rig.host.Call(kQvOpGetChunkSize, p, &a), kQvOk);
  Bytes bytes(size_t(a.byteCount) + 16, 0xEE);
  a.bytes = bytes.data();
  a.byteCount = int32_t(bytes.size());
  EXPECT_EQ(rig.host.Call(kQvOpGetChunk, p, &a), kQvOk);
  EXPECT_EQ(bytes[size_t(a.byteCount)], 0xEE);  // nothing written past the chunk
  bytes.resize(size_t(a.byteCount));
  return bytes;
}

int32_t SetChunk(RtasRig& rig, void* p, const char* kind, const Bytes& bytes, int32_t count = -1) {
  QvChunkArgs a{MakeChunkTag(kind), const_cast<uint8_t*>(bytes.data()), count < 0 ? int32_t(bytes.size()) : count, 0};
  return rig.host.Call(kQvOpSetChunk, p, &a);
}

// 1 equal, 0 unequal, -1 the call failed.
int Compare(RtasRig& rig, void* p, const Bytes& bytes, int32_t count = -1) {
  QvChunkArgs a{0, const_cast<uint8_t*>(bytes.data()), count < 0 ? int32_t(bytes.size()) : count, -1};
  if (rig.host.Call(kQvOpCompareChunk, p, &a) != kQvOk) return -1;
  return a.equal;
}

// A chunk as a file and a host carry it (header words 0..5 big-endian), with these words.
Bytes MakeChunk(const char* kind, const std::vector<std::pair<const char*, int16_t>>& words, const std::string& path) {
  ChunkDataParser parser;
  parser.SetKind(MakeChunkTag(kind));
  for (const auto& w : words) parser.SetInt16(w.first, w.second);
  EXPECT_EQ(parser.SaveToFile(path.c_str()), 0);
  const std::string file = qvtest::ReadFileBytes(path);
  return Bytes(file.begin(), file.end());
}

TEST(RtasChunks, TheMainChunkIsTheWholePresetWithABigEndianHeader) {
  RtasRig rig;
  void* p = rig.SetUp();
  const Bytes c = GetChunk(rig, p);
  // 56 header bytes, the marker, 1033 parameters of 12 bytes, "Mnum" (12), the 64 default
  // links (16 each) and five empty texts (12 each).
  ASSERT_EQ(c.size(), 56u + 4 + 1033 * 12 + 12 + 64 * 16 + 5 * 12);
  const uint8_t head[] = {0, 0, 0x34, 0xF0, 0, 0, 0, 1, 'q', 'r', 'd', 'a', 'q', 'v', 's', 't', 'q', 'v', 'r', 't',
                          'e', 'l', 'c', 'k'};
  EXPECT_EQ(Bytes(c.begin(), c.begin() + 24), Bytes(std::begin(head), std::end(head)));
  EXPECT_EQ(Bytes(c.begin() + 24, c.begin() + 56), Bytes(32, 0));
  // The marker, then "s_mvlm" = 16256 and "s_mtun" = 8192 (the defaults).
  const uint8_t body[] = {1, 1, 1, 1, 's', '_', 'm', 'v', 'l', 'm', 0, 0, 0x3F, 0x80, 0, 0,
                          's', '_', 'm', 't', 'u', 'n', 0, 0, 0x20, 0x00, 0, 0};
  EXPECT_EQ(Bytes(c.begin() + 56, c.begin() + 56 + sizeof body), Bytes(std::begin(body), std::end(body)));
  // The host must offer room for the whole chunk.
  Bytes small(c.size() - 1);
  QvChunkArgs a{MakeChunkTag("elck"), small.data(), int32_t(small.size()), 0};
  EXPECT_EQ(rig.host.Call(kQvOpGetChunk, p, &a), kQvErrorBufferTooSmall);
  EXPECT_EQ(a.byteCount, int32_t(c.size()));
  QvChunkArgs other{MakeChunkTag("midi"), nullptr, 0, 0};
  EXPECT_EQ(rig.host.Call(kQvOpGetChunkSize, p, &other), kQvErrorUnknownObject);
}

TEST(RtasChunks, AChunkSetOnAnotherProcessGivesTheSameChunkBack) {
  RtasRig rig;
  void* a = rig.SetUp(0);
  void* b = rig.SetUp(1);
  const struct {
    const char* parameter;
    int32_t value;
  } moves[] = {{"Master Volume", ControlValueFromParameterValue(1234)},
               {"Filter 1: Cutoff Freq", ControlValueFromParameterValue(16000)},
               {"Polyphony", INT32_MAX},
               {"Voice Filter Structure", 0},
               {"Microtune: Note 0", DiscreteValueFromStep(70, 0, 127)}};
  for (const auto& m : moves) rig.Set(a, IndexOfParameter(m.parameter) + 1, m.value);
  MidiLinkData link{0.5f, 3.0f};
  ASSERT_TRUE(RtasRig::Engine(a)->GetPreset()->AddMidiLink(102, IndexOfParameter("Master Tune"), 0, &link));
  std::strcpy(RtasRig::Engine(a)->GetPreset()->GetAuthor(), "Someone");
  const Bytes chunk = GetChunk(rig, a);
  ASSERT_NE(GetChunk(rig, b), chunk);
  ASSERT_EQ(SetChunk(rig, b, "elck", chunk), kQvOk);
  // Staged: in force once b renders.
  EXPECT_EQ(Compare(rig, b, chunk), 0);
  ASSERT_EQ(rig.Render(b, 512), kQvOk);
  EXPECT_EQ(GetChunk(rig, b), chunk);
  EXPECT_EQ(Compare(rig, b, chunk), 1);
  EXPECT_EQ(rig.Word(b, IndexOfParameter("Master Volume")), 1234);
}

TEST(RtasChunks, APartialChunkLoadsOnlyItsParameters) {
  RtasRig rig;
  void* p = rig.SetUp();
  const int32_t cutoff = IndexOfParameter("Filter 1: Cutoff Freq"), volume = IndexOfParameter("Master Volume"),
                poly = IndexOfParameter("Polyphony");
  rig.Set(p, volume + 1, ControlValueFromParameterValue(777));
  const Bytes partial = MakeChunk("qvpp", {{"f1cf", 4321}, {"plmd", 128}},
                                  qvtest::Join(rig.root().root(), "partial.chunk"));
  ASSERT_EQ(SetChunk(rig, p, "qvpp", partial), kQvOk);
  ASSERT_EQ(rig.Render(p, 512), kQvOk);
  EXPECT_EQ(rig.Word(p, cutoff), 4321);
  EXPECT_EQ(rig.Word(p, poly), 128);
  EXPECT_EQ(rig.Word(p, volume), 777);
  EXPECT_EQ(Compare(rig, p, partial), 1);
  // The same words as a whole preset: everything else goes back to its default.
  const Bytes whole = MakeChunk("elck", {{"f1cf", 4321}, {"plmd", 128}}, qvtest::Join(rig.root().root(), "whole.chunk"));
  ASSERT_EQ(SetChunk(rig, p, "elck", whole), kQvOk);
  ASSERT_EQ(rig.Render(p, 512), kQvOk);
  EXPECT_EQ(rig.Word(p, cutoff), 4321);
  EXPECT_EQ(rig.Word(p, volume), 127 << 7);
}

TEST(RtasChunks, OtherKindsChangeNothingAndCompareEqual) {
  RtasRig rig;
  void* p = rig.SetUp();
  const int32_t cutoff = IndexOfParameter("Filter 1: Cutoff Freq");
  const ParameterValue before = rig.Word(p, cutoff);
  const Bytes midi = MakeChunk("midi", {{"f1cf", 4321}}, qvtest::Join(rig.root().root(), "midi.chunk"));
  ASSERT_EQ(SetChunk(rig, p, "midi", midi), kQvOk);
  // The kind of the call decides: an "elck" body under another kind is not loaded either.
  const Bytes elck = MakeChunk("elck", {{"f1cf", 4321}}, qvtest::Join(rig.root().root(), "elck.chunk"));
  ASSERT_EQ(SetChunk(rig, p, "qvar", elck), kQvOk);
  ASSERT_EQ(rig.Render(p, 512), kQvOk);
  EXPECT_EQ(rig.Word(p, cutoff), before);
  EXPECT_EQ(Compare(rig, p, midi), 1);
  EXPECT_EQ(Compare(rig, p, elck), 0);
}

TEST(RtasChunks, ComparisonSeesOnlyTheParametersTheChunkHolds) {
  RtasRig rig;
  void* p = rig.SetUp();
  const Bytes current = GetChunk(rig, p);
  EXPECT_EQ(Compare(rig, p, current), 1);
  const int32_t cutoff = IndexOfParameter("Filter 1: Cutoff Freq");
  rig.Set(p, cutoff + 1, ControlValueFromParameterValue(5000));
  EXPECT_EQ(Compare(rig, p, current), 0);
  rig.Set(p, cutoff + 1, ControlValueFromParameterValue(0));
  EXPECT_EQ(Compare(rig, p, current), 1);
  const std::string folder = rig.root().root();
  // No parameter entries, or only an Easy control's: equal.
  EXPECT_EQ(Compare(rig, p, MakeChunk("elck", {{"Mnum", 0}}, qvtest::Join(folder, "empty.chunk"))), 1);
  EXPECT_EQ(Compare(rig, p, MakeChunk("elck", {{"EAS1", 999}}, qvtest::Join(folder, "easy.chunk"))), 1);
  EXPECT_EQ(Compare(rig, p, MakeChunk("qvpp", {{"f1cf", 0}}, qvtest::Join(folder, "same.chunk"))), 1);
  EXPECT_EQ(Compare(rig, p, MakeChunk("qvpp", {{"f1cf", 1}}, qvtest::Join(folder, "other.chunk"))), 0);
}

// Chunks whose size or layout cannot be trusted: nothing is staged, and they compare unequal
// (a header in the machine's order names no kind this process knows: equal, as other kinds).
TEST(RtasChunks, AChunkThatDoesNotParseStagesNothing) {
  RtasRig rig;
  void* p = rig.SetUp();
  const int32_t cutoff = IndexOfParameter("Filter 1: Cutoff Freq");
  const Bytes good = MakeChunk("elck", {{"f1cf", 4321}, {"mvlm", 100}}, qvtest::Join(rig.root().root(), "good.chunk"));
  const int32_t n = int32_t(good.size());
  ASSERT_EQ(n, 56 + 4 + 12 + 12);

  Bytes memoryOrder = good;  // the header in the machine's order instead of the host's
  ChunkHeaderToMemoryOrder(memoryOrder.data());
  Bytes shortWord = good;  // a size word that does not cover the header
  shortWord[3] = 40;
  Bytes longWord = good;  // a size word beyond the limit
  longWord[0] = 0x7F;
  Bytes damaged = good;  // the second entry's name runs past the end
  std::memset(damaged.data() + 72, 'x', 12);
  const struct Case {
    const char* what;
    const Bytes& bytes;
    int32_t count;
    int equal;
  } cases[] = {
      {"count one byte short of the size word", good, n - 1, 0},
      {"count below the header", good, 40, 0},
      {"header words in machine order", memoryOrder, n, 1},
      {"size word below the header", shortWord, n, 0},
      {"size word beyond the limit", longWord, n, 0},
      {"entry past the end", damaged, n, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(SetChunk(rig, p, "elck", c.bytes, c.count), kQvOk);
    ASSERT_EQ(rig.Render(p, 512), kQvOk);
    EXPECT_EQ(rig.Word(p, cutoff), 0);
    EXPECT_EQ(rig.Word(p, IndexOfParameter("Master Volume")), 127 << 7);
    EXPECT_EQ(Compare(rig, p, c.bytes, c.count), c.equal);
  }
  // Too short to name its kind: unequal too.
  EXPECT_EQ(Compare(rig, p, good, 23), 0);
  // The same bytes, whole, load.
  ASSERT_EQ(SetChunk(rig, p, "elck", good, n), kQvOk);
  ASSERT_EQ(rig.Render(p, 512), kQvOk);
  EXPECT_EQ(rig.Word(p, cutoff), 4321);
  EXPECT_EQ(Compare(rig, p, good), 1);
}

TEST(RtasChunks, APresetFileIsStagedLikeAHostChunk) {
  RtasRig rig;
  void* p = rig.SetUp();
  const std::string folder = rig.root().root();
  const int32_t cutoff = IndexOfParameter("Filter 1: Cutoff Freq"), volume = IndexOfParameter("Master Volume");
  CQuillarventProcess* process = RtasRig::Process(p);

  MakeChunk("elck", {{"f1cf", 2222}}, qvtest::Join(folder, "whole.tfx"));
  process->LoadPresetFile(qvtest::Join(folder, "whole.tfx").c_str());
  EXPECT_EQ(rig.Word(p, cutoff), 0);  // staged, not yet applied
  ASSERT_EQ(rig.Render(p, 512), kQvOk);
  EXPECT_EQ(rig.Word(p, cutoff), 2222);

  rig.Set(p, volume + 1, ControlValueFromParameterValue(600));
  MakeChunk("qvpp", {{"f1cf", 3333}}, qvtest::Join(folder, "partial.tfx"));
  process->LoadPresetFile(qvtest::Join(folder, "partial.tfx").c_str());
  ASSERT_EQ(rig.Render(p, 512), kQvOk);
  EXPECT_EQ(rig.Word(p, cutoff), 3333);
  EXPECT_EQ(rig.Word(p, volume), 600);

  // Not presets of this product, or of a kind neither buffer takes: nothing happens.
  ChunkDataParser tuning;
  tuning.SetKind(MakeChunkTag("qvtu"));
  tuning.SetInt16("f1cf", 1);
  ASSERT_EQ(tuning.SaveToFile(qvtest::Join(folder, "tuning.qvt").c_str()), 0);
  Bytes foreign = MakeChunk("elck", {{"f1cf", 1}}, qvtest::Join(folder, "foreign.tfx"));
  foreign[8] = 'x';
  qvtest::WriteFileBytes(qvtest::Join(folder, "foreign.tfx"), std::string(foreign.begin(), foreign.end()));
  for (const char* name : {"tuning.qvt", "foreign.tfx", "missing.tfx"}) {
    process->LoadPresetFile(qvtest::Join(folder, name).c_str());
    ASSERT_EQ(rig.Render(p, 512), kQvOk);
    EXPECT_EQ(rig.Word(p, cutoff), 3333) << name;
  }
}

TEST(RtasChunks, AfterALoadedPresetEveryControlFollowsAsSaved) {
  RtasRig rig;
  void* p = rig.SetUp();
  const int32_t mode = IndexOfParameter("Mod 2: Mode"), polyMode = IndexOfParameter("Mod 2: Poly Mode"),
                fm = IndexOfParameter("Mod 2: FM Source"), volume = IndexOfParameter("Master Volume"),
                poly = IndexOfParameter("Polyphony");
  // A preset that the dependency rules would not have let stand: the mode stays as saved.
  const Bytes preset = MakeChunk("elck", {{"m2pm", 128}, {"m2lm", 0}, {"m2fs", 3 << 7}, {"mvlm", 5000}, {"plmd", 128}},
                                 qvtest::Join(rig.root().root(), "preset.chunk"));
  ASSERT_EQ(SetChunk(rig, p, "elck", preset), kQvOk);
  ASSERT_EQ(rig.Render(p, 512), kQvOk);
  const int32_t polyModeSteps = 2;
  EXPECT_EQ(rig.Get(p, polyMode + 1), DiscreteValueFromStep(0, 0, polyModeSteps - 1));  // not before the idle
  std::vector<int32_t> before(1043);
  for (int32_t c = 2; c <= 1042; ++c) before[size_t(c)] = rig.Get(p, c);
  rig.host.TakeNotifications();
  rig.Idle(p);
  EXPECT_EQ(rig.Get(p, polyMode + 1), INT32_MAX);
  EXPECT_EQ(rig.Get(p, poly + 1), INT32_MAX);
  EXPECT_EQ(rig.Get(p, volume + 1), ControlValueFromParameterValue(5000));
  EXPECT_EQ(rig.Word(p, mode), 0);
  EXPECT_EQ(rig.Word(p, fm), 3 << 7);
  // Every control shows its word, and the host heard of each control that moved.
  for (int32_t c = 2; c <= 1042; ++c) {
    const ParameterValue w = rig.Word(p, c - 1);
    QvControlInfo info{};
    info.index = c;
    ASSERT_EQ(rig.host.Call(kQvOpGetControlInfo, p, &info), kQvOk);
    const int32_t want = info.steps == 16384 ? ControlValueFromParameterValue(w) : DiscreteValueFromStep(w >> 7, 0, info.steps - 1);
    ASSERT_EQ(rig.Get(p, c), want) << c;
  }
  std::vector<int32_t> moved, told;
  for (int32_t c = 2; c <= 1042; ++c)
    if (rig.Get(p, c) != before[size_t(c)]) moved.push_back(c);
  for (const auto& n : rig.host.TakeNotifications())
    if (n.kind == qvhost::Notification::kControlChanged) told.push_back(n.control);
  EXPECT_EQ(told, moved);  // once each, in order, and none that kept its value
  EXPECT_GE(moved.size(), 4u);
}

TEST(RtasChunks, AfterAProgramChangeEveryControlFollows) {
  RtasRig rig;
  void* p = rig.SetUp();
  const int32_t cutoff = IndexOfParameter("Filter 1: Cutoff Freq"), poly = IndexOfParameter("Polyphony");
  ProgramBankSlot& slot = ProgramBankSlots[5];
  slot.kind = MakeChunkTag("elck");
  slot.value[cutoff] = 6000;
  slot.value[poly] = 128;
  rig.host.QueueMidi(p, 0, 10, 0xC0, 5, 0);
  ASSERT_EQ(rig.Render(p, 512), kQvOk);
  EXPECT_EQ(rig.Word(p, cutoff), 6000);
  rig.Idle(p);
  EXPECT_EQ(rig.Get(p, cutoff + 1), ControlValueFromParameterValue(6000));
  EXPECT_EQ(rig.Get(p, poly + 1), INT32_MAX);
  ClearProgramBank();
}

}  // namespace
