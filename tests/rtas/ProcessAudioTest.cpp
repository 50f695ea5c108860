#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "RtasTestRig.h"
#include "params/ProcessValues.h"

using namespace qv;
using qvtest::FadeInSample;
using qvtest::kUnitLevel;
using qvtest::RtasRig;
using qvtest::Sounds;

namespace {

const char kRefusedLine[] = "ERROR: Buffer size is not compatible with the Quillarvent engine.";

struct TimingCase {
  bool fixed;
  int32_t length;  // host buffer
  uint32_t stamp;  // of the note-on
  int buffer;      // the buffer in which the note starts
  int32_t frame;   // the start of the engine block holding it, where its fade-in starts
};

// N = 64 for 512 and 128 (the default "Internal Buffer Size"), 20 for 100, 32 in fixed mode.
const TimingCase kTiming[] = {
    {false, 512, 127, 0, 64},  {false, 512, 128, 0, 128}, {false, 512, 130, 0, 128}, {false, 512, 511, 0, 448},
    {false, 512, 512, 1, 0},   {false, 128, 130, 1, 0},   {false, 128, 191, 1, 0},   {false, 128, 192, 1, 64},
    {false, 100, 99, 0, 80},   {false, 100, 130, 1, 20},  {true, 512, 130, 0, 128},  {true, 512, 159, 0, 128},
    {true, 512, 160, 0, 160},  {true, 512, 600, 1, 64},   {true, 128, 130, 1, 0},    {true, 96, 95, 0, 64},
};

TEST(RtasAudio, AHeldNoteStartsInTheEngineBlockThatHoldsItsStamp) {
  for (const TimingCase& c : kTiming) {
    SCOPED_TRACE(std::string(c.fixed ? "fixed " : "variable ") + std::to_string(c.length) + " stamp " +
                 std::to_string(c.stamp));
    RtasRig rig(c.fixed ? 0 : 1);
    void* p = rig.SetUp();
    ASSERT_NE(p, nullptr);
    rig.Prime(p);
    rig.host.QueueMidi(p, 0, c.stamp, 0x90, 60, 100);
    const int32_t n = c.fixed ? 32 : (c.length == 100 ? 20 : 64);
    for (int b = 0; b < 3; ++b) {
      ASSERT_EQ(c.fixed ? rig.RenderFixed(p, c.length) : rig.Render(p, c.length), kQvOk);
      const int32_t expected = b < c.buffer ? -1 : (b == c.buffer ? c.frame : 0);
      // The engine block holding the stamp fades in from 0, so the note is heard from its second frame.
      EXPECT_EQ(rig.FirstSound(), b == c.buffer ? c.frame + 1 : expected) << "buffer " << b;
      // Once it sounds it holds: after the fade-in every frame is the voice's level, on both sides.
      for (size_t i = 0; i < rig.left.size(); ++i) {
        const int32_t t = int32_t(i);
        float want = 0.0f;
        if (expected >= 0 && t >= expected)
          want = b == c.buffer && t < expected + n ? FadeInSample(kUnitLevel, t - expected, n) : 1.0f;
        ASSERT_TRUE(Sounds(rig.left[i], want)) << "buffer " << b << " frame " << i << ": " << rig.left[i];
        ASSERT_TRUE(Sounds(rig.right[i], want)) << "buffer " << b << " frame " << i << ": " << rig.right[i];
      }
    }
    EXPECT_EQ(RtasRig::Engine(p)->GetBlockSize(), n);
  }
}

TEST(RtasAudio, ANewLengthIsNegotiatedBeforeTheBufferRenders) {
  RtasRig rig;
  void* p = rig.SetUp();
  CSynthEngine* engine = RtasRig::Engine(p);
  const int32_t lengths[] = {512, 128, 100, 256, 100};
  const int32_t blocks[] = {64, 64, 20, 64, 20};
  uint32_t clock = 0;
  for (int i = 0; i < 5; ++i) {
    // A note in the buffer's second engine block shows which N rendered it.
    rig.host.QueueMidi(p, 0, clock + uint32_t(blocks[i]), 0x90, uint8_t(60 + i), 100);
    ASSERT_EQ(rig.Render(p, lengths[i]), kQvOk);
    EXPECT_EQ(CurrentHostBlockLength.load(), lengths[i]);
    EXPECT_EQ(engine->GetLastHostBlockSize(), lengths[i]);
    EXPECT_EQ(engine->GetBlockSize(), blocks[i]);
    const size_t at = size_t(blocks[i]);
    EXPECT_TRUE(Sounds(rig.left[at - 1], float(i)));  // the notes held before this one
    if (i == 0) {
      // The first note fades in over its block.
      EXPECT_TRUE(Sounds(rig.left[at], 0.0f));
      EXPECT_EQ(rig.left[at + 1], FadeInSample(kUnitLevel, 1, blocks[i]));
      EXPECT_EQ(rig.left[2 * at], 1.0f);
    } else {
      EXPECT_EQ(rig.left[at], float(i + 1));
    }
    clock += uint32_t(lengths[i]);
  }
}

TEST(RtasAudio, ALengthTheEngineRefusesGivesSilenceAndOneLogLine) {
  RtasRig rig;
  void* p = rig.SetUp();
  rig.host.QueueMidi(p, 0, 0, 0x90, 60, 100);
  ASSERT_EQ(rig.Render(p, 512), kQvOk);
  ASSERT_EQ(rig.FirstSound(), 1);  // the first block after the reset fades in from 0
  ASSERT_EQ(rig.Render(p, 34), kQvOk);
  ASSERT_EQ(rig.left.size(), 34u);
  for (size_t i = 0; i < 34; ++i) {
    ASSERT_EQ(rig.left[i], 0.0f) << i;
    ASSERT_EQ(rig.right[i], 0.0f) << i;
  }
  EXPECT_TRUE(RtasRig::Engine(p)->IsMuted());
  // The line waits for the main thread; the same length again asks the engine nothing.
  EXPECT_EQ(rig.CountLogLines(kRefusedLine), 0);
  ASSERT_EQ(rig.Render(p, 34), kQvOk);
  rig.Idle(p);
  EXPECT_EQ(rig.CountLogLines(kRefusedLine), 1);
  rig.Idle(p);
  EXPECT_EQ(rig.CountLogLines(kRefusedLine), 1);
  // A length it takes brings the held note back.
  ASSERT_EQ(rig.Render(p, 512), kQvOk);
  EXPECT_EQ(rig.FirstSound(), 0);
}

struct RefusedCase {
  bool fixed;
  int32_t length;
};

TEST(RtasAudio, EveryFrameOfARefusedLengthIsSilent) {
  // 66048 is 512 once cut to 16 bits; 8224 frames would need 257 blocks of 32.
  const RefusedCase cases[] = {{false, 34}, {false, 40000}, {false, 66048}, {true, 8224}, {true, 40}};
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.length));
    RtasRig rig(c.fixed ? 0 : 1);
    void* p = rig.SetUp();
    rig.host.QueueMidi(p, 0, 0, 0x90, 60, 100);
    const int32_t length = c.length == 40 ? 512 : c.length;
    ASSERT_EQ(c.fixed ? rig.RenderFixed(p, length) : rig.Render(p, length), kQvOk);
    if (c.length == 40) {
      // A fixed-mode host whose calls are not 32 frames: those calls are silent.
      rig.left.assign(40, -1.0f);
      rig.right.assign(40, -1.0f);
      float* outputs[2] = {rig.left.data(), rig.right.data()};
      QvRenderArgs a{nullptr, 0, outputs, 2, 40, 512, 512, 1};
      ASSERT_EQ(rig.host.Call(kQvOpRenderFixed, p, &a), kQvOk);
    }
    for (size_t i = 0; i < rig.left.size(); ++i) {
      ASSERT_EQ(rig.left[i], 0.0f) << i;
      ASSERT_EQ(rig.right[i], 0.0f) << i;
    }
  }
}

TEST(RtasAudio, ReleaseEngineSilencesEveryLaterRender) {
  for (bool fixed : {false, true}) {
    RtasRig rig(fixed ? 0 : 1);
    void* p = rig.SetUp();
    rig.host.QueueMidi(p, 0, 0, 0x90, 60, 100);
    ASSERT_EQ(fixed ? rig.RenderFixed(p, 256) : rig.Render(p, 256), kQvOk);
    ASSERT_EQ(rig.FirstSound(), 1);  // the first block after the reset fades in from 0
    ASSERT_EQ(rig.host.Call(kQvOpReleaseEngine, p, nullptr), kQvOk);
    EXPECT_TRUE(RtasRig::Process(p)->IsClosing());
    ASSERT_EQ(fixed ? rig.RenderFixed(p, 256) : rig.Render(p, 256), kQvOk);
    EXPECT_EQ(rig.FirstSound(), -1);
    for (size_t i = 0; i < rig.left.size(); ++i) ASSERT_EQ(rig.right[i], 0.0f);
    // The engine was not asked: its voice still holds the note.
    EXPECT_EQ(RtasRig::Engine(p)->GetActiveNodeCount(), 1);
  }
}

// The reset Prime asks for runs on the audio thread, before anything of the next buffer: the
// notes end there, and a note of that buffer starts after it.
TEST(RtasAudio, PrimeEndsTheNotesWithTheNextBufferAndClearsTheRenderingFlag) {
  RtasRig rig;
  void* p = rig.SetUp();
  rig.host.QueueMidi(p, 0, 0, 0x90, 60, 100);
  rig.host.QueueMidi(p, 0, 10, 0x90, 64, 100);
  ASSERT_EQ(rig.Render(p, 512), kQvOk);
  ASSERT_EQ(RtasRig::Engine(p)->GetActiveNodeCount(), 2);
  rig.Prime(p);
  EXPECT_FALSE(RtasRig::Process(p)->IsRendering());
  ASSERT_EQ(rig.Render(p, 512), kQvOk);
  EXPECT_EQ(RtasRig::Engine(p)->GetActiveNodeCount(), 0);
  EXPECT_EQ(rig.FirstSound(), -1);
  rig.Prime(p);
  rig.host.QueueMidi(p, 0, 1024, 0x90, 67, 100);
  ASSERT_EQ(rig.Render(p, 512), kQvOk);
  EXPECT_EQ(RtasRig::Engine(p)->GetActiveNodeCount(), 1);
  EXPECT_EQ(rig.FirstSound(), 1);  // the first block after a reset fades in from 0
  EXPECT_FALSE(RtasRig::Process(p)->IsRendering());
}

struct TempoCase {
  int32_t connections;
  double bpm;
  int32_t samplesPerBeat;
  float beatsPerSecond;
};

TEST(RtasAudio, TheHostsTempoReachesTheEngineOnlyWithTwoConnections) {
  const TempoCase cases[] = {
      {2, 90.0, 29400, 1.5f},   // 44100 / 90 * 60
      {3, 120.0, 22050, 2.0f},  // 44100 / 120 * 60
      {2, 97.0, 27279, float(97.0 / 60.0)},  // 27278.35 + 0.5, then the nearest
      {1, 90.0, 22050, 2.0f},   // the query fails: the reset's tempo stays
      {0, 90.0, 22050, 2.0f},
      {2, 0.0, 22050, 2.0f},    // no tempo the engine takes
      {2, NAN, 22050, 2.0f},
  };
  for (bool fixed : {false, true}) {
    for (const TempoCase& c : cases) {
      SCOPED_TRACE(std::to_string(c.connections) + " connections, " + std::to_string(c.bpm) + " bpm");
      RtasRig rig(fixed ? 0 : 1);
      void* p = rig.SetUp();
      rig.host.SetConnectionCount(c.connections);
      rig.host.SetTempo(c.bpm);
      ASSERT_EQ(fixed ? rig.RenderFixed(p, 128) : rig.Render(p, 128), kQvOk);
      EXPECT_EQ(RtasRig::Engine(p)->GetSamplesPerBeat(), c.samplesPerBeat);
      EXPECT_EQ(RtasRig::Engine(p)->GetBeatsPerSecond(), c.beatsPerSecond);
    }
  }
}

TEST(RtasAudio, TheExtraInputIsTheHostsChannelOrSilence) {
  RtasRig rig;
  void* p = rig.SetUp();
  CQuillarventProcess* process = RtasRig::Process(p);
  float a[4] = {}, b[4] = {};
  const float* two[2] = {a, b};
  const float* withNull[2] = {a, nullptr};
  EXPECT_EQ(process->InputBlockFor(two, 2), SilentInputBlock);  // not connected
  struct Case {
    int32_t channel;
    const float* const* inputs;
    int32_t count;
    const float* expected;
  } cases[] = {
      {1, two, 2, a},       {2, two, 2, b},       {3, two, 2, SilentInputBlock},      {0, two, 2, SilentInputBlock},
      {-1, two, 2, SilentInputBlock}, {2, two, 1, SilentInputBlock}, {1, nullptr, 2, SilentInputBlock},
      {2, withNull, 2, SilentInputBlock},
  };
  for (const Case& c : cases) {
    QvIntArgs args{c.channel, 0};
    ASSERT_EQ(rig.host.Call(kQvOpConnectInput, p, &args), kQvOk);
    EXPECT_EQ(process->InputBlockFor(c.inputs, c.count), c.expected) << c.channel << " of " << c.count;
  }
  ASSERT_EQ(rig.host.Call(kQvOpDisconnectInput, p, nullptr), kQvOk);
  EXPECT_EQ(process->InputBlockFor(two, 2), SilentInputBlock);
  // A render with a connected channel the host does not offer still renders.
  QvIntArgs args{5, 0};
  ASSERT_EQ(rig.host.Call(kQvOpConnectInput, p, &args), kQvOk);
  rig.host.QueueMidi(p, 0, 0, 0x90, 60, 100);
  EXPECT_EQ(rig.Render(p, 512), kQvOk);
  EXPECT_EQ(rig.FirstSound(), 1);  // the first block after the reset fades in from 0
}

TEST(RtasAudio, EventsTheNodeCannotHoldWaitForTheNextBuffer) {
  RtasRig rig;
  void* p = rig.SetUp();
  // 5000 frames would need a node buffer of 10000 events, above what the node holds.
  rig.host.QueueMidi(p, 0, 100, 0x90, 60, 100);
  ASSERT_EQ(rig.Render(p, 5000), kQvOk);
  EXPECT_EQ(rig.FirstSound(), -1);
  EXPECT_EQ(rig.host.QueuedMidi(p, 0), 1);
  // The next buffer takes it, late: at its start.
  ASSERT_EQ(rig.Render(p, 512), kQvOk);
  EXPECT_EQ(rig.FirstSound(), 1);  // the first block after the reset fades in from 0
  EXPECT_EQ(rig.host.QueuedMidi(p, 0), 0);
}

TEST(RtasAudio, EventsOfLaterBuffersWaitAndEarlierOnesStartAtOnce) {
  RtasRig rig;
  void* p = rig.SetUp();
  rig.host.QueueMidi(p, 0, 700, 0x90, 62, 100);
  ASSERT_EQ(rig.Render(p, 512), kQvOk);
  EXPECT_EQ(rig.FirstSound(), -1);
  EXPECT_EQ(rig.host.QueuedMidi(p, 0), 1);
  rig.host.QueueMidi(p, 0, 3, 0x90, 60, 100);  // already past
  ASSERT_EQ(rig.Render(p, 512), kQvOk);
  EXPECT_EQ(rig.FirstSound(), 1);  // the fade-in of the block from 0
  EXPECT_EQ(rig.left[1], FadeInSample(kUnitLevel, 1, 64));
  EXPECT_EQ(rig.left[64], 1.0f);
  EXPECT_EQ(rig.left[127], 1.0f);
  EXPECT_EQ(rig.left[128], 2.0f);  // 700 - 512 = 188: the block from 128
  // Node 1 is not read.
  rig.host.QueueMidi(p, 1, 1030, 0x90, 64, 100);
  ASSERT_EQ(rig.Render(p, 512), kQvOk);
  EXPECT_EQ(rig.host.QueuedMidi(p, 1), 1);
  EXPECT_EQ(rig.left[511], 2.0f);
}

// A voice that fails while it renders.
class FailingVoiceFactory : public qvtest::TestVoiceFactory {
 public:
  void RenderVoice(CMIDISynth* v) override {
    if (v->GetState() != kModuleIdle) throw std::runtime_error("voice");
    TestVoiceFactory::RenderVoice(v);
  }
};

TEST(RtasAudio, AFailedRenderReachesTheHostSilentAndIsLoggedByTheIdle) {
  RtasRig rig;
  FailingVoiceFactory failing;
  CQuillarventProcessType::SetVoiceFactory(&failing);
  void* p = rig.SetUp();
  ASSERT_EQ(rig.Render(p, 512), kQvOk);
  rig.host.QueueMidi(p, 0, 600, 0x90, 60, 100);
  EXPECT_EQ(rig.Render(p, 512), kQvErrorException);
  for (size_t i = 0; i < rig.left.size(); ++i) {
    ASSERT_EQ(rig.left[i], 0.0f) << i;
    ASSERT_EQ(rig.right[i], 0.0f) << i;
  }
  EXPECT_FALSE(RtasRig::Process(p)->IsRendering());
  EXPECT_EQ(rig.CountLogLines("ERROR: RenderAudio failed!"), 0);
  rig.Idle(p);
  EXPECT_EQ(rig.CountLogLines("ERROR: RenderAudio failed!"), 1);
  rig.host.DestroyProcess(p);
  CQuillarventProcessType::SetVoiceFactory(&rig.factory);
}

}  // namespace
