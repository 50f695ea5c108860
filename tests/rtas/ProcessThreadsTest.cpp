// The host thread and the audio thread at once: priming, chunks and section files while the
// host's audio thread renders the same process.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "RtasTestRig.h"
#include "params/ChunkDataParser.h"
#include "params/ParameterStore.h"
#include "params/ParameterTable.h"
#include "params/SectionFiles.h"

using namespace qv;
using qvtest::RtasRig;

namespace {

using Bytes = std::vector<uint8_t>;
// controller, parameter, scale (x 16384), minimum: one link as a chunk carries it.
using Link = std::tuple<int, int, int, int>;
using Links = std::vector<Link>;

Bytes GetPresetChunk(RtasRig& rig, void* p) {
  QvChunkArgs a{kChunkKindPreset, nullptr, 0, 0};
  EXPECT_EQ(rig.host.Call(kQvOpGetChunkSize, p, &a), kQvOk);
  Bytes bytes(size_t(a.byteCount));
  a.bytes = bytes.data();
  EXPECT_EQ(rig.host.Call(kQvOpGetChunk, p, &a), kQvOk);
  return bytes;
}

int32_t SetPresetChunk(RtasRig& rig, void* p, const Bytes& bytes) {
  QvChunkArgs a{kChunkKindPreset, const_cast<uint8_t*>(bytes.data()), int32_t(bytes.size()), 0};
  return rig.host.Call(kQvOpSetChunk, p, &a);
}

// The links of a host chunk, in the order it lists them.
Links LinksOf(Bytes bytes) {
  ChunkHeaderToMemoryOrder(bytes.data());
  ChunkDataParser parser;
  EXPECT_EQ(parser.Parse(bytes.data(), false, int32_t(bytes.size())), kChunkOk);
  int16_t n = 0;
  parser.GetInt16("Mnum", &n);
  Links links;
  for (int k = 1; k <= n; ++k) {
    char name[8];
    std::snprintf(name, sizeof name, "M0%02X", k);
    uint32_t w[2] = {0, 0};
    if (!parser.GetInt64(name, w)) {
      links.emplace_back(-1, -1, -1, -1);  // counted but not written: torn
      continue;
    }
    links.emplace_back(int16_t(w[0] & 0xFFFF), int16_t(w[0] >> 16), int16_t(w[1] & 0xFFFF), int16_t(w[1] >> 16));
  }
  return links;
}

// Parameters a link may drive (continuous), from 1 on.
std::vector<int> LinkableParameters() {
  std::vector<int> p;
  for (int i = 1; i < kSynthParamCount; ++i)
    if (!IsParameterDiscrete(i)) p.push_back(i);
  return p;
}

// A whole preset whose links are controllers first..first+count-1, each on its own parameter
// (taken from `parameters` at `offset`), with its own range: a mixture of two shows.
struct LinkSet {
  int first, count, offset;
  float scale;
  int minimum;
  Links Expected(const std::vector<int>& parameters) const {
    Links l;
    for (int c = first; c < first + count; ++c)
      l.emplace_back(c, parameters[size_t(offset + c)], int(scale * 16384.0f), minimum);
    return l;
  }
  // As a preset file holds it, which is the form a host hands over.
  Bytes Chunk(const std::vector<int>& parameters, const std::string& path) const {
    CComplexMidiSynthPreset store(0, nullptr, -1);
    store.ClearMidiLinks();
    for (int c = first; c < first + count; ++c) {
      MidiLinkData d{scale, float(minimum)};
      EXPECT_TRUE(store.AddMidiLink(c, parameters[size_t(offset + c)], 0, &d));
    }
    ChunkDataParser parser;
    parser.SetKind(kChunkKindPreset, 0);
    store.SavePresetToChunk(parser);
    EXPECT_EQ(parser.SaveToFile(path.c_str()), kChunkOk);
    const std::string file = qvtest::ReadFileBytes(path);
    return Bytes(file.begin(), file.end());
  }
};

void Spin(int n) {
  volatile int sink = 0;
  for (int i = 0; i < n; ++i) sink = sink + i;
}

// A process and two whole presets of distinct links (A: 40 links, B: 60), set in turn while the
// host's audio thread renders.
class LinksWhileRendering : public ::testing::Test {
 protected:
  void SetUp() override {
    p = rig.SetUp();
    ASSERT_NE(p, nullptr);
    parameters = LinkableParameters();
    for (int k = 0; k < 2; ++k) chunks[k] = sets[k].Chunk(parameters, qvtest::Join(rig.root().base(), "set.tfx"));
  }
  // Round i: the host sets preset i % 2, starts a buffer on its audio thread, waits a little
  // (longer each round, so the threads meet at every point) and does `work` while it renders.
  template <class Work>
  void Round(int i, Work work) {
    ASSERT_EQ(SetPresetChunk(rig, p, chunks[i % 2]), kQvOk);
    rig.host.StartRenderVariable(p, 256, left, right);
    Spin((i % 40) * 100);
    work();
    ASSERT_EQ(rig.host.Wait(), kQvOk);
  }

  static constexpr int kRounds = 2000;
  RtasRig rig;
  void* p = nullptr;
  std::vector<int> parameters;
  const LinkSet sets[2] = {{1, 40, 0, 0.5f, 10}, {1, 60, 60, 0.25f, 20}};
  Bytes chunks[2];
  float left[256], right[256];
};

// The host primes while its audio thread renders held notes through the product's own voices
// and filters: the engine's reset waits for the audio thread, which runs it before its next
// buffer. Every sample stays finite, and each prime ends the notes that were sounding. Whether
// the threads ever meet is luck; the hand-over is not: a prime between buffers changes nothing
// the audio thread reads, its next buffer resets.
TEST(RtasThreads, PrimingWhileTheAudioThreadRendersIsSafe) {
  RtasRig rig;
  CQuillarventProcessType::SetVoiceFactory(nullptr);
  void* p = rig.SetUp();
  ASSERT_NE(p, nullptr);
  CSynthEngine* engine = RtasRig::Engine(p);
  rig.Prime(p);
  std::vector<float> left(2048), right(2048);
  uint32_t clock = 0;
  for (int i = 0; i < 300; ++i) {
    for (int n = 0; n < 4; ++n) rig.host.QueueMidi(p, 0, clock + uint32_t(n * 97), 0x90, uint8_t(40 + (i + 7 * n) % 48), 100);
    rig.host.StartRenderVariable(p, 2048, left.data(), right.data());
    Spin((i % 32) * 500);
    rig.Prime(p);
    ASSERT_EQ(rig.host.Wait(), kQvOk) << i;
    clock += 2048;
    for (size_t k = 0; k < left.size(); ++k)
      ASSERT_TRUE(std::isfinite(left[k]) && std::isfinite(right[k])) << "prime " << i << " frame " << k;
  }
  // A prime while nothing renders ends the notes with the next buffer, and not before.
  const int active = engine->GetActiveNodeCount();
  ASSERT_GT(active, 0);
  std::vector<int> notes;
  for (int i = 0; i < engine->GetRingSize(); ++i) notes.push_back(engine->GetRingNode(i)->note);
  rig.Prime(p);
  EXPECT_EQ(engine->GetActiveNodeCount(), active);
  for (int i = 0; i < engine->GetRingSize(); ++i) EXPECT_EQ(engine->GetRingNode(i)->note, notes[size_t(i)]) << i;
  ASSERT_EQ(rig.host.RenderVariable(p, 512, left.data(), right.data()), kQvOk);
  EXPECT_EQ(engine->GetActiveNodeCount(), 0);
}

// The host saves chunks while its audio thread renders the presets it sets: every chunk holds
// one whole link table, the one before or the one after, never a mixture.
TEST_F(LinksWhileRendering, EveryChunkHoldsAWholeLinkTable) {
  const Links whole[3] = {LinksOf(GetPresetChunk(rig, p)), sets[0].Expected(parameters), sets[1].Expected(parameters)};
  int torn = 0;
  for (int i = 0; i < kRounds; ++i) {
    Links seen;
    Round(i, [&] { seen = LinksOf(GetPresetChunk(rig, p)); });
    if (seen != whole[0] && seen != whole[1] && seen != whole[2]) ++torn;
  }
  EXPECT_EQ(torn, 0);
}

// A section file's links join the table on the host thread while the audio thread renders the
// whole presets the host sets: the table keeps one writer, so it stays whole (each controller's
// count, the total, no link twice), and each round ends as the host asked, the preset's links
// and then the file's.
TEST_F(LinksWhileRendering, SectionFileLinksAndStagedPresetsKeepTheTableWhole) {
  // The file adds six links on controllers 100..105.
  auto file = std::make_unique<SectionFileValues>();
  for (int16_t& w : file->words) w = -1;
  file->linkCount = 6;
  for (int k = 0; k < 6; ++k)
    file->links[k] = MidiLink{int16_t(100 + k), int16_t(parameters[size_t(200 + k)]), 1.0f, float(k)};
  Links expected[2];
  for (int k = 0; k < 2; ++k) {
    expected[k] = sets[k].Expected(parameters);
    for (int f = 0; f < 6; ++f) expected[k].emplace_back(100 + f, parameters[size_t(200 + f)], 16384, f);
  }
  int wrong = 0;
  for (int i = 0; i < kRounds; ++i) {
    Round(i, [&] { RtasRig::Process(p)->ApplyFileValuesThroughControls(*file); });
    if (LinksOf(GetPresetChunk(rig, p)) != expected[i % 2]) ++wrong;
  }
  EXPECT_EQ(wrong, 0);
  const CComplexMidiSynthPreset* store = RtasRig::Engine(p)->GetPreset();
  int total = 0;
  for (int c = 0; c < kMidiControllerCount; ++c) {
    const ControllerLinkTable& t = *store->GetControllerLinks(c);
    const int n = GetLinkCount(t);
    total += n;
    for (int a = 0; a < n; ++a)
      for (int b = a + 1; b < n; ++b) EXPECT_NE(t.parameter[a], t.parameter[b]) << "controller " << c;
  }
  EXPECT_EQ(total, store->GetMidiLinkCount());
}

}  // namespace
