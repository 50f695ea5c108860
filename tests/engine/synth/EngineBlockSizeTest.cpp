#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "EngineTestVoice.h"
#include "support/TestSupport.h"
#include "params/LogFile.h"
#include "params/ProcessValues.h"

using namespace qv;
using qvtest::EngineRig;
using qvtest::On;

using qvtest::ProcessValuesGuard;

namespace {

struct NegotiationCase {
  int32_t host, rate, kind, major, bufferSetting, expected;
};

}  // namespace

TEST(EngineBlockSize, NegotiationTable) {
  const NegotiationCase cases[] = {
      {512, 44100, kHostVst, 1, 64, 64},
      {512, 96000, kHostVst, 1, 64, 128},
      {100, 44100, kHostVst, 1, 64, 20},    // 64, 60 .. 24 fail
      {1000, 44100, kHostVst, 1, 64, 40},   // the first pass ends at 40
      {34, 44100, kHostVst, 1, 64, 0},      // nothing from 64 or 128 down to 16 divides 34
      {512, 48000, kHostVst, 1, 64, 64},    // 48000 is not above 48000
      {96, 44100, kHostStandalone, 1, 64, 48},
      {100, 96000, kHostVst, 1, 64, 100},  // 128, 124 .. 100 divides
      {80, 44100, kHostVst, 1, 64, 40},
      // The descent stops at the first candidate not above 16.
      {12, 44100, kHostVst, 1, 64, 0},
      {16, 44100, kHostVst, 1, 64, 16},
      {20, 44100, kHostVst, 1, 64, 20},
      {12, 44100, kHostVst, 1, 12, 12},   // a setting below 16 is tried as it is
      {24, 44100, kHostVst, 1, 12, 12},
      {100, 44100, kHostRtas, 6, 64, 32},   // old RTAS: 32 whatever the host says
      {100, 44100, kHostRtas, 7, 64, 20},
      {1, 44100, kHostVst, 1, 64, 0},
      {16384, 44100, kHostVst, 1, 64, 64},
      {0, 44100, kHostVst, 1, 64, 64},      // 0 mod 64 is 0: nothing to render, nothing refused
      {-512, 44100, kHostVst, 1, 64, 0},
      // Settings that would leave N above 128 or off the multiples of 4.
      {512, 44100, kHostVst, 1, 130, 128},
      {512, 96000, kHostVst, 1, 128, 128},
      {512, 44100, kHostVst, 1, 66, 64},
      {512, 44100, kHostVst, 1, 0, 4},
  };
  for (const NegotiationCase& c : cases) {
    int32_t n = NegotiateEngineBlockSize(c.host, c.rate, c.kind, c.major, c.bufferSetting);
    EXPECT_EQ(n, c.expected) << "host " << c.host << " rate " << c.rate << " kind " << c.kind << "."
                             << c.major << " setting " << c.bufferSetting;
    if (n > 0) {
      EXPECT_LE(n, kMaxEngineBlock);
      EXPECT_EQ(n % 4, 0);
    }
  }
}

TEST(EngineBlockSize, EveryHostSizeGivesABoundedMultipleOfFour) {
  for (int32_t setting : {16, 32, 48, 64, 100, 128, 200}) {
    for (int32_t rate : {22050, 44100, 96000, 192000}) {
      for (int32_t h = 1; h <= 4096; ++h) {
        int32_t n = NegotiateEngineBlockSize(h, rate, kHostVst, 1, setting);
        if (n == 0) continue;
        ASSERT_LE(n, kMaxEngineBlock);
        ASSERT_EQ(n % 4, 0);
        ASSERT_EQ(h % n, 0);
      }
    }
  }
}

TEST(EngineBlockSize, EngineAppliesNegotiation) {
  EngineRig rig(44100, 512);
  EXPECT_EQ(rig.engine->GetBlockSize(), 64);
  EXPECT_EQ(rig.engine->GetBlocksPerHostBlock(), 8);
  EXPECT_EQ(EngineBlockSize.load(), 64);
  EXPECT_FLOAT_EQ(InvEngineBlockSize.load(), 1.0f / 64.0f);
  EXPECT_FLOAT_EQ(rig.engine->GetInvBlockSize4()[3], 1.0f / 64.0f);
  EXPECT_EQ(rig.RingVoice(5)->blockSize, 64);
  EXPECT_EQ(rig.RingVoice(5)->hostBlockSize, 512);
  EXPECT_EQ(rig.Mono()->blockSize, 64);
  // The two audio-input source modules voices connect to.
  CMIDISynth* in = rig.engine->GetAudioInputModule();
  CMIDISynth* env = rig.engine->GetInputEnvelopeModule();
  ASSERT_NE(in, nullptr);
  ASSERT_NE(env, nullptr);
  EXPECT_EQ(in->moduleType, kModuleTypeAudioInput);
  EXPECT_EQ(in->GetInterpolationPoints(), 2);
  EXPECT_NE(in->GetOutputBuffer(), nullptr);
  EXPECT_NE(in->GetOutputBuffer(), env->GetOutputBuffer());

  EngineRig hi(96000, 512);
  EXPECT_EQ(hi.engine->GetBlockSize(), 128);
  EXPECT_EQ(hi.engine->GetBlocksPerHostBlock(), 4);
}

TEST(EngineBlockSize, IncompatibleSizeMutesLogsAndWritesExactlyTheHostBlock) {
  std::string dir = qvtest::MakeTempDir("engine_log");
  std::string path = dir + "/QuillarventLog.txt";
  OpenLogFile(path.c_str());
  SetLogLevel(kLogMessage);
  SetLogDepthLimit(3);

  EngineRig rig(44100, 512);
  rig.Run({On(0, 60)});
  EXPECT_FALSE(rig.engine->SetHostBlockSize(34, 1));
  EXPECT_TRUE(rig.engine->IsMuted());
  EXPECT_EQ(rig.engine->GetLastHostBlockSize(), 34);
  // The engine keeps its previous N.
  EXPECT_EQ(rig.engine->GetBlockSize(), 64);
  std::vector<float> l(600, 7.0f), r(600, 7.0f);
  rig.engine->ProcessHostBlock(nullptr, 0, SilentInputBlock, l.data(), r.data());
  for (int i = 0; i < 34; ++i) ASSERT_EQ(l[size_t(i)], 0.0f);
  for (int i = 34; i < 600; ++i) ASSERT_EQ(l[size_t(i)], 7.0f) << i;
  for (int i = 34; i < 600; ++i) ASSERT_EQ(r[size_t(i)], 7.0f) << i;
  // The same size again changes nothing and reports success; the engine stays muted.
  EXPECT_TRUE(rig.engine->SetHostBlockSize(34, 1));
  EXPECT_TRUE(rig.engine->IsMuted());

  CloseLogFile();
  SetLogLevel(kLogNothing);
  std::string log = qvtest::ReadFileBytes(path);
  // One line (text mode writes "\r\n" on Windows).
  const std::string line = "ERROR: Buffer size is not compatible with the Quillarvent engine.";
  const size_t at = log.find(line);
  ASSERT_NE(at, std::string::npos) << log;
  EXPECT_TRUE(log.compare(at + line.size(), 1, "\n") == 0 || log.compare(at + line.size(), 2, "\r\n") == 0);

  // A fitting size unmutes it and the held note sounds again.
  EXPECT_TRUE(rig.engine->SetHostBlockSize(256, 1));
  EXPECT_FALSE(rig.engine->IsMuted());
  std::fill(l.begin(), l.end(), 7.0f);
  rig.RunInto({}, qvtest::ClockInput(), l.data(), r.data());
  EXPECT_EQ(rig.Voices(0), 1.0f);
  EXPECT_EQ(rig.Voices(255), 1.0f);
  EXPECT_EQ(l[256], 7.0f);
}

TEST(EngineBlockSize, HostBlocksOfOneAndOfSixteenThousandSamples) {
  EngineRig rig(44100, 16384);
  EXPECT_FALSE(rig.engine->IsMuted());
  EXPECT_EQ(rig.engine->GetBlocksPerHostBlock(), 256);
  std::vector<float> l(16384 + 8, 7.0f), r(16384 + 8, 7.0f);
  std::vector<MidiEventRecord> ev = {On(0, 60), qvtest::Off(16383, 60), On(16383, 62)};
  rig.RunInto(ev, qvtest::ClockInput(), l.data(), r.data());
  EXPECT_EQ(rig.Voices(0), 1.0f);
  // The new note takes a free voice in the last internal block; the released one rings on.
  EXPECT_EQ(rig.Voices(16383), 2.0f);
  EXPECT_EQ(rig.RingVoice(0)->GetNote(), 60);
  EXPECT_EQ(rig.RingVoice(1)->GetNote(), 62);
  EXPECT_EQ(rig.engine->GetActiveNodeCount(), 2);
  EXPECT_EQ(l[16384], 7.0f);
  EXPECT_EQ(r[16384], 7.0f);

  // One sample: no N fits; exactly one zero is written.
  EXPECT_FALSE(rig.engine->SetHostBlockSize(1, 1));
  std::fill(l.begin(), l.end(), 7.0f);
  rig.engine->ProcessHostBlock(ev.data(), int32_t(ev.size()), SilentInputBlock, l.data(), r.data());
  EXPECT_EQ(l[0], 0.0f);
  EXPECT_EQ(l[1], 7.0f);

  // Sizes that need more internal blocks than a host block can hold are refused.
  EXPECT_FALSE(rig.engine->SetHostBlockSize(32768, 1));
  EXPECT_TRUE(rig.engine->IsMuted());
  EXPECT_FALSE(rig.engine->SetHostBlockSize(70000, 1));
  EXPECT_TRUE(rig.engine->SetHostBlockSize(512, 1));
  EXPECT_FALSE(rig.engine->IsMuted());

  // An empty host block negotiates the first candidate and renders no internal block.
  EXPECT_TRUE(rig.engine->SetHostBlockSize(0, 1));
  EXPECT_FALSE(rig.engine->IsMuted());
  EXPECT_EQ(rig.engine->GetBlockSize(), 64);
  EXPECT_EQ(rig.engine->GetBlocksPerHostBlock(), 0);
  std::fill(l.begin(), l.end(), 7.0f);
  rig.engine->ProcessHostBlock(ev.data(), int32_t(ev.size()), SilentInputBlock, l.data(), r.data());
  EXPECT_EQ(l[0], 7.0f);
  EXPECT_FALSE(rig.engine->SetHostBlockSize(-64, 1));
  EXPECT_TRUE(rig.engine->IsMuted());
}

TEST(EngineBlockSize, OldRtasHostRendersWholeBlocksAndSilenceForTheRest) {
  ProcessValuesGuard guard;
  HostKind = kHostRtas;
  HostMajorVersion = 6;
  EngineRig rig(44100, 100);
  EXPECT_EQ(rig.engine->GetBlockSize(), 32);
  EXPECT_EQ(rig.engine->GetBlocksPerHostBlock(), 3);
  std::vector<float> l(128, 7.0f), r(128, 7.0f);
  std::vector<MidiEventRecord> ev = {On(0, 60)};
  rig.RunInto(ev, qvtest::ClockInput(), l.data(), r.data());
  EXPECT_EQ(rig.Voices(95), 1.0f);
  for (int i = 96; i < 100; ++i) EXPECT_EQ(l[size_t(i)], 0.0f);
  EXPECT_EQ(l[100], 7.0f);
}

TEST(EngineBlockSize, EngineFollowsAnotherInstancesNegotiation) {
  EngineRig a(44100, 640);
  EngineRig b(44100, 100);  // every engine of the process now runs with N = 20
  EXPECT_EQ(EngineBlockSize.load(), 20);
  std::vector<MidiEventRecord> ev = {On(130, 60)};
  a.Run(ev);
  EXPECT_EQ(a.engine->GetBlockSize(), 20);
  EXPECT_EQ(a.engine->GetBlocksPerHostBlock(), 32);
  EXPECT_EQ(a.Voices(119), 0.0f);
  EXPECT_EQ(a.Voices(120), 1.0f);
  EXPECT_EQ(a.Voices(639), 1.0f);

  // Another instance's N that does not divide this host block: this engine mutes (and says so),
  // still follows its keys, and the next negotiation, even of the same size, brings it back.
  EngineRig c(44100, 512, 1000);
  c.Run({On(0, 60)});
  EngineRig d(44100, 100);
  std::vector<float> l(600, 7.0f), r(600, 7.0f);
  std::vector<MidiEventRecord> off = {qvtest::Off(300, 60)};
  c.engine->ProcessHostBlock(off.data(), 1, SilentInputBlock, l.data(), r.data());
  for (int i = 0; i < 512; ++i) ASSERT_EQ(l[size_t(i)], 0.0f);
  EXPECT_EQ(l[512], 7.0f);
  EXPECT_TRUE(c.engine->IsMuted());
  EXPECT_EQ(c.engine->GetBlockSize(), 64);  // its parts keep its own N
  EXPECT_EQ(c.RingVoice(0)->blockSize, 64);
  EXPECT_EQ(c.RingVoice(0)->GetState(), kModuleReleased);  // the note-off was not lost
  EXPECT_TRUE(c.engine->SetHostBlockSize(512, 1));
  EXPECT_FALSE(c.engine->IsMuted());
  EXPECT_EQ(c.engine->GetBlockSize(), 64);
  c.Run();
  EXPECT_EQ(c.RingVoice(0)->GetState(), kModuleReleased);
  EXPECT_EQ(c.engine->GetActiveNodeCount(), 1);  // releasing, not held
}

// Whatever order a host calls construction, rate, block size, resume and process in, nothing
// crashes, nothing is written past the host block, and once all have run a note sounds.
TEST(EngineBlockSize, AnyCallOrderIsSafe) {
  enum Op { kBuild, kRate, kBlock, kReset, kProcess };
  int order[5] = {kBuild, kRate, kBlock, kReset, kProcess};
  qvtest::BuildEffectTables(48000);
  qvtest::TestVoiceFactory factory;
  std::vector<float> l(576), r(576);
  factory.record.left.assign(576, 0.0f);
  factory.record.right.assign(576, 0.0f);
  // Until the host names its block size the engine assumes the 512 of BuildParts.
  auto process = [&](CSynthEngine& e, std::vector<MidiEventRecord> ev) {
    std::fill(l.begin(), l.end(), 7.0f);
    std::fill(r.begin(), r.end(), 7.0f);
    factory.record.Clear();
    e.ProcessHostBlock(ev.data(), int32_t(ev.size()), qvtest::ClockInput(), l.data(), r.data());
    const int32_t host = e.GetLastHostBlockSize() < 0 ? 0 : e.GetLastHostBlockSize();
    for (size_t i = size_t(host); i < l.size(); ++i) ASSERT_TRUE(l[i] == 7.0f && r[i] == 7.0f) << i;
  };
  int orders = 0;
  do {
    SCOPED_TRACE(::testing::Message() << order[0] << order[1] << order[2] << order[3] << order[4]);
    CSynthEngine e;
    e.SetVoiceFactory(&factory);
    for (int op : order) {
      switch (op) {
        case kBuild: e.BuildParts(48000, nullptr, 0); break;
        case kRate: e.SetSampleRate(48000); break;
        case kBlock: e.SetHostBlockSize(256, 1); break;
        case kReset: e.Reset(); break;
        case kProcess: process(e, {On(0, 60), qvtest::Off(100, 60)}); break;
      }
      if (::testing::Test::HasFatalFailure()) return;
    }
    e.SetHostBlockSize(256, 1);
    e.Reset();
    process(e, {On(0, 62)});
    EXPECT_EQ(factory.record.left[0], 1.0f);
    EXPECT_EQ(factory.record.left[255], 1.0f);
    EXPECT_EQ(e.GetSampleRate(), 48000);
    ++orders;
  } while (std::next_permutation(order, order + 5));
  EXPECT_EQ(orders, 120);
}

// A later rate change while suspended rebuilds what depends on the rate: N is picked again and
// every voice and source hears the new rate and N; glides and the tempo follow.
TEST(EngineBlockSize, SampleRateChangeRebuildsTheRateDependentParts) {
  EngineRig rig(44100, 512);
  ASSERT_EQ(rig.engine->GetBlockSize(), 64);
  rig.engine->SetSampleRate(96000);
  EXPECT_EQ(rig.engine->GetSampleRate(), 96000);
  EXPECT_EQ(rig.engine->GetBlockSize(), 128);
  EXPECT_EQ(rig.engine->GetBlocksPerHostBlock(), 4);
  EXPECT_FLOAT_EQ(rig.engine->GetInvBlockSize(), 1.0f / 128.0f);
  EXPECT_EQ(EngineBlockSize.load(), 128);
  std::vector<CMIDISynth*> parts = {rig.engine->GetAudioInputModule(), rig.engine->GetInputEnvelopeModule()};
  for (int i = 0; i < kUnisonSubVoices; ++i) parts.push_back(rig.engine->GetMonoUnisonVoice(i));
  parts.push_back(rig.engine->GetMonoVoice());
  for (int n = 0; n < kMaxRingNodes; ++n) {
    parts.push_back(rig.RingVoice(n));
    for (int i = 0; i < kUnisonSubVoices; ++i) parts.push_back(rig.RingUnison(n, i));
  }
  for (size_t k = 0; k < parts.size(); ++k) ASSERT_EQ(parts[k]->GetSampleRate(), 96000) << k;
  for (size_t k = 2; k < parts.size(); ++k) ASSERT_EQ(parts[k]->blockSize, 128) << k;
  EXPECT_EQ(rig.engine->GetSamplesPerBeat(), 48000);  // 120 beats per minute
  // 4800 / 128 = 37.5: a glide of 38 blocks.
  rig.Run({qvtest::Cc(0, 7, 0)});
  EXPECT_FLOAT_EQ(rig.engine->GetControllerValue(7), 16256.0f - 4.0f * 16256.0f / 38.0f);
  rig.Run({On(0, 60)});
  EXPECT_EQ(rig.Voices(0), 1.0f);
  EXPECT_EQ(rig.Voices(511), 1.0f);
  // The same rate again changes nothing.
  rig.engine->SetSampleRate(96000);
  EXPECT_EQ(rig.engine->GetBlockSize(), 128);
}

TEST(EngineBlockSize, DenormalNoiseTableLivesWithTheEngines) {
  ASSERT_EQ(DenormalNoiseTable, nullptr) << "an engine of another test is still alive";
  SeedEngineRandom(12345);
  auto first = std::make_unique<CSynthEngine>();
  ASSERT_NE(DenormalNoiseTable, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(DenormalNoiseTable) % 64, 0u);
  // The state starts at rand() of seed 12345 (7584) and steps x * 1234567 + 890123; the entries
  // below were worked out by hand from that, the table keeps bits 16..22 over 0x1E000000.
  const struct { int index; uint32_t bits; } pinned[] = {
      {0, 0x1E200000u}, {1, 0x1E450000u}, {2, 0x1E330000u}, {8191, 0x1E590000u}, {16383, 0x1E330000u}};
  for (const auto& p : pinned) {
    uint32_t bits;
    std::memcpy(&bits, &DenormalNoiseTable[p.index], 4);
    EXPECT_EQ(bits, p.bits) << p.index;
  }
  for (int i = 0; i < kDenormalNoiseLength; ++i) {
    uint32_t bits;
    std::memcpy(&bits, &DenormalNoiseTable[i], 4);
    ASSERT_EQ(bits & ~0x007F0000u, 0x1E000000u) << i;
    ASSERT_GT(DenormalNoiseTable[i], 6.7e-21f);
    ASSERT_LT(DenormalNoiseTable[i], 1.36e-20f);
  }
  auto second = std::make_unique<CSynthEngine>();
  const float* table = DenormalNoiseTable;
  first.reset();
  EXPECT_EQ(DenormalNoiseTable, table);
  second.reset();
  EXPECT_EQ(DenormalNoiseTable, nullptr);
  auto third = std::make_unique<CSynthEngine>();
  EXPECT_NE(DenormalNoiseTable, nullptr);
}
