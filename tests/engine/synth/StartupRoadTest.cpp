// The start-up road and the road of a note through the real process-wide state: presets and a
// program bank on disk, the shared state acquired and set to the host's rate, one engine built
// on it, then a program change, a staged preset from the UI side and a note, host block by host
// block; at the end the shared state writes its settings back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "../params/SharedStateTestSupport.h"
#include "EngineTestVoice.h"
#include "synth/SynthEngine.h"
#include "params/ChunkDataParser.h"
#include "params/ParameterStore.h"
#include "params/ParameterTable.h"
#include "params/PresetLibrary.h"
#include "params/ProcessValues.h"
#include "params/ProgramBank.h"
#include "synth/SharedEngineState.h"

using namespace qv;
using namespace qvtest;

namespace {

constexpr int32_t kHostVst = 2;
constexpr int32_t kRate = 48000;
constexpr int32_t kHostBlock = 512;

struct Word {
  const char* code;
  int32_t word;
};

// Saves a preset file with the real store and chunk code: defaults plus the given words (words
// with fraction bits, so a step-only path would show). Returns the store's words 1..1033.
std::vector<int16_t> SavePreset(const std::string& path, const std::vector<Word>& words,
                                const char* category) {
  CComplexMidiSynthPreset store(0, nullptr, -1);
  store.LoadDefaultValues();
  for (const Word& w : words) {
    const int16_t index = ParameterIndexFromCode(MakeChunkTag(w.code));
    EXPECT_GT(index, 0) << w.code;
    if (index > 0) store.WriteParameterWord(index, w.word, false);
  }
  std::strcpy(store.GetCategory(false), category);
  ChunkDataParser parser;
  parser.SetKind(kChunkKindPreset);
  EXPECT_EQ(store.SavePresetToChunk(parser), 0);
  EXPECT_EQ(parser.SaveToFile(path.c_str()), 0);
  std::vector<int16_t> all(kSynthParamCount, -1);
  for (int i = 1; i < kSynthParamCount; ++i) all[size_t(i)] = store.GetParameterWord(i);
  return all;
}

// Indices 1..1033 whose engine word differs from the expected one.
std::vector<int> Mismatches(CSynthEngine& engine, const std::vector<int16_t>& expected) {
  std::vector<int> bad;
  for (int i = 1; i < kSynthParamCount; ++i)
    if (engine.GetPreset()->GetParameterWord(i) != expected[size_t(i)]) bad.push_back(i);
  return bad;
}

class StartupRoad : public ::testing::Test {
 protected:
  StartupRoad() : root_("startup-road") {}
  void SetUp() override {
    ReleaseSharedEngine();
    savedHostKind_ = HostKind;
    savedMajor_ = HostMajorVersion;
    savedMinor_ = HostMinorVersion;
    savedRate_ = EngineSampleRate;
    savedBuffer_ = InternalBufferSize;
    std::strcpy(savedDefaultPreset_, DefaultPresetName);
  }
  // Nothing of this test may reach the other engine tests of the process.
  void TearDown() override {
    ReleaseSharedEngine();
    ClearProgramBank();
    HostKind = savedHostKind_;
    HostMajorVersion = savedMajor_;
    HostMinorVersion = savedMinor_;
    EngineSampleRate = savedRate_;
    InternalBufferSize = savedBuffer_;
    std::strcpy(DefaultPresetName, savedDefaultPreset_);
  }

  ScopedFolderRoot root_;
  int32_t savedHostKind_ = 0, savedRate_ = 0, savedBuffer_ = 0;
  int16_t savedMajor_ = 0, savedMinor_ = 0;
  char savedDefaultPreset_[sizeof DefaultPresetName] = {};
};

// One host block; the outputs carry guard samples past the block that must stay untouched.
struct HostBuffers {
  HostBuffers() : left(kHostBlock + kGuard), right(kHostBlock + kGuard) {}
  void Run(CSynthEngine& engine, const std::vector<MidiEventRecord>& events = {}) {
    const float guard = std::numeric_limits<float>::quiet_NaN();
    std::fill(left.begin(), left.end(), guard);
    std::fill(right.begin(), right.end(), guard);
    ASSERT_TRUE(engine.ProcessHostBlock(events.empty() ? nullptr : events.data(), int32_t(events.size()),
                                        SilentInputBlock, left.data(), right.data()));
    for (int i = 0; i < kHostBlock; ++i) {
      ASSERT_TRUE(std::isfinite(left[size_t(i)]) && std::isfinite(right[size_t(i)])) << "sample " << i;
    }
    for (int i = kHostBlock; i < kHostBlock + kGuard; ++i) {
      ASSERT_TRUE(std::isnan(left[size_t(i)]) && std::isnan(right[size_t(i)])) << "written past the block at " << i;
    }
  }
  float Peak() const {
    float p = 0.0f;
    for (int i = 0; i < kHostBlock; ++i)
      p = std::max(p, std::max(std::fabs(left[size_t(i)]), std::fabs(right[size_t(i)])));
    return p;
  }
  static constexpr int kGuard = 64;
  std::vector<float> left, right;
};

TEST_F(StartupRoad, PresetsProgramChangeStagedPresetAndANoteThroughTheSharedState) {
  // The tree a user's machine holds: presets beside the plug-in, the bank naming them.
  const std::string presets = Join(root_.plugin(), "Presets");
  MakeFolders(presets);
  BuildParameterTables();  // the saving store needs codes before any shared state exists
  const std::vector<int16_t> first =
      SavePreset(Join(presets, "First.tfx"), {{"f1cf", 5001}, {"f1re", 3003}, {"cham", 777}}, "Pads");
  const std::vector<int16_t> second =
      SavePreset(Join(presets, "Second.tfx"), {{"f1cf", 12345}, {"rvam", 9999}, {"f1re", 130}}, "Leads");
  ASSERT_NE(first, second);
  MakeFolders(Join(root_.base(), "Midi Programs"));
  ASSERT_TRUE(WriteFileBytes(Join(root_.base(), "Midi Programs", "QuillarventDefaultBank.bnk"),
                             "0=First.tfx\r\n1=Second.tfx\r\n"));

  // Start-up steps 1 and 4.
  CSharedEngineState* state = AcquireSharedEngine(kHostVst, 1, 0);
  ASSERT_NE(state, nullptr);
  EXPECT_STREQ(ProgramBankSlots[0].name, "First.tfx");
  EXPECT_STREQ(ProgramBankSlots[1].name, "Second.tfx");
  ASSERT_NE(PresetLibrary, nullptr);
  EXPECT_EQ(PresetLibrary->GetEntryCount(), 2);
  state->SetSampleRate(kRate);
  EXPECT_EQ(EngineSampleRate, kRate);

  {
    TestVoiceFactory factory;
    CSynthEngine engine;
    engine.SetVoiceFactory(&factory);
    engine.BuildParts(kRate, state, 0);
    ASSERT_TRUE(engine.SetHostBlockSize(kHostBlock, 1));
    engine.Reset();
    EXPECT_FALSE(engine.IsMuted());
    EXPECT_EQ(engine.GetBlocksPerHostBlock() * engine.GetBlockSize(), kHostBlock);
    HostBuffers out;
    out.Run(engine);

    // A program change on the audio thread loads the bank's preset 1 word for word.
    out.Run(engine, {{100, 0xC0, 1, 0, 0}});
    EXPECT_EQ(engine.GetLastProgram(), 1);
    EXPECT_EQ(Mismatches(engine, second), std::vector<int>{});

    // A preset file opened on the UI side is staged and lands at the next host block only.
    ChunkDataParser parser;
    parser.SetKind(kChunkKindPreset);
    ASSERT_EQ(parser.LoadFromFile(Join(presets, "First.tfx").c_str(), true), 0);
    ASSERT_EQ(engine.GetPreset()->LoadPresetFromChunk(parser, false), 0);
    EXPECT_TRUE(engine.GetPreset()->IsPresetPending());
    EXPECT_EQ(Mismatches(engine, second), std::vector<int>{});
    EXPECT_STREQ(engine.GetPreset()->GetCategory(false), "Pads");
    out.Run(engine);
    EXPECT_FALSE(engine.GetPreset()->IsPresetPending());
    EXPECT_EQ(Mismatches(engine, first), std::vector<int>{});

    // A note takes a node of the ring, sounds, and frees the node after its release.
    out.Run(engine, {On(0, 60, 100)});
    ASSERT_EQ(engine.GetActiveNodeCount(), 1);
    const VoiceRingNode* node = engine.GetRingHead();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->note, 60);
    auto* voice = static_cast<TestVoice*>(node->voice);
    EXPECT_EQ(voice->noteOns, 1);
    EXPECT_GT(out.Peak(), 0.0f) << "a held note renders silence";
    out.Run(engine, {Off(0, 60)});
    EXPECT_EQ(voice->noteOffs, 1);
    for (int i = 0; i < 4 && engine.GetActiveNodeCount() > 0; ++i) out.Run(engine);
    EXPECT_EQ(engine.GetActiveNodeCount(), 0);
    EXPECT_EQ(node->note, -1);
    EXPECT_EQ(voice->GetState(), kModuleIdle);
  }

  // Shutdown writes the settings back with the default preset's name.
  std::strcpy(DefaultPresetName, "Second");
  ReleaseSharedEngine();
  EXPECT_EQ(GetSharedEngineState(), nullptr);
  const std::vector<std::string> lines = ReadLines(Join(root_.base(), "Config", "QuillarventConfig.txt"));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "Type=Quillarvent General Settings");
  int found = 0;
  for (const std::string& l : lines) found += l == "Default Preset=Second";
  EXPECT_EQ(found, 1);
}

}  // namespace
