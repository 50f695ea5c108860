// The block adapter: host calls of any size against the negotiated block B, events carried to
// their own time, process adding and processReplacing overwriting, repeated events, the event
// buffer's limit, restart on a transport jump, missing time information, the rate and block
// size a host sends or does not send.
#include <algorithm>
#include <array>
#include <atomic>
#include <thread>

#include "VstTestRig.h"
#include "params/ProcessValues.h"
#include "params/SettingsFile.h"
#include "vst/VstEntry.h"

using namespace qv;
using namespace qvtest;
using namespace vst2;

namespace {

constexpr int32_t kB = 512;

// Notes on and off at times that fall on internal-block edges, inside them, on host-block edges
// and past the end of a 300-frame call's render; a controller between them.
const std::vector<PhraseEvent> kPhrase = {
    {64, 0x90, 60, 100},   {511, 0x90, 64, 90},  {512, 0x90, 67, 80},  {700, 0xB0, 7, 100},
    {1300, 0x80, 60, 0},   {1500, 0x90, 72, 70}, {1535, 0x90, 48, 60}, {2000, 0x90, 64, 0},
    {2047, 0x80, 67, 0},   {2600, 0x80, 72, 0},  {3100, 0x80, 48, 0},  {3333, 0x90, 55, 127},
    {3900, 0x80, 55, 0},
};
constexpr int64_t kTotal = 6144;

std::vector<float> Reference(qvhost::CVstHost& host) {
  PlayPhrase(host, kPhrase, {kB}, kTotal);
  return host.left;
}

}  // namespace

// The same phrase through every kind of call size: n = B renders at once; every other size
// hears exactly the same samples B frames later (the first B frames silent).
TEST_F(VstTest, EveryCallSizeGivesTheSameAudioShiftedByOneBlock) {
  qvhost::CVstHost& reference = Started();
  const std::vector<float> direct = Reference(reference);
  // The channels differ only where the chain rings out on its noise.
  const std::vector<float> directRight = reference.right;
  ASSERT_GT(*std::max_element(direct.begin(), direct.end()), 7.0f * kStampGain);  // notes sound
  const std::vector<std::vector<int32_t>> sizes = {
      {128}, {256}, {1024}, {300}, {1}, {511}, {513}, {kB * 3}, {100, 37, 600, 1, 1023, 250}};
  for (const auto& s : sizes) {
    qvhost::CVstHost& host = Started();
    // One frame more, so that no call of exactly B, which renders and plays at once, ends the run
    // (after the phrase the output is the chain's ringing noise, which differs block by block).
    PlayPhrase(host, kPhrase, s, kTotal + kB + 1);
    SCOPED_TRACE(testing::Message() << "first call size " << s[0] << " of " << s.size());
    ASSERT_EQ(host.left.size(), size_t(kTotal + kB + 1));
    for (int64_t t = 0; t < kB; ++t) ASSERT_EQ(host.left[size_t(t)], 0.0f) << t;
    for (int64_t t = 0; t < kTotal; ++t) {
      ASSERT_EQ(host.left[size_t(t + kB)], direct[size_t(t)]) << "frame " << t;
      ASSERT_EQ(host.right[size_t(t + kB)], directRight[size_t(t)]) << "frame " << t;
    }
  }
}

TEST_F(VstTest, ProcessAddsAndProcessReplacingOverwrites) {
  std::vector<float> direct = Reference(Started());
  for (int32_t size : {kB, 300}) {
    qvhost::CVstHost& adding = Started();
    PlayPhrase(adding, kPhrase, {size}, kTotal + kB, true, 0.25f);
    qvhost::CVstHost& replacing = Started();
    PlayPhrase(replacing, kPhrase, {size}, kTotal + kB, false, 0.25f);
    const int64_t shift = size == kB ? 0 : kB;
    for (int64_t t = 0; t < kTotal; ++t) {
      const float expected = t < shift ? 0.0f : direct[size_t(t - shift)];
      ASSERT_EQ(replacing.left[size_t(t)], expected) << size << " frame " << t;
      ASSERT_EQ(adding.left[size_t(t)], expected + 0.25f) << size << " frame " << t;
      ASSERT_EQ(adding.right[size_t(t)], expected + 0.25f) << size << " frame " << t;
    }
  }
}

// B/4 calls: the engine renders on every fourth call only, and an event's sound starts exactly
// B frames after its position (the first sound after a reset fades in from 0 at that frame).
TEST_F(VstTest, QuarterBlocksRenderEveryFourthCall) {
  qvhost::CVstHost& host = Started();
  CQuillarventEffect* effect = EffectOf(host);
  const int32_t q = kB / 4;
  for (int call = 0; call < 8; ++call) {
    if (call == 1) host.QueueEvent(64, 0x90, 60, 100);  // at frame 128 + 64
    host.SendEvents();
    host.Render(q);
    EXPECT_EQ(effect->GetReadOffset(), (call + 1) * q % kB) << call;
    // The note is held in the engine only once the fourth call rendered.
    EXPECT_EQ(effect->GetEngine()->GetActiveNodeCount(), call >= 3 ? 1 : 0) << call;
  }
  for (int64_t t = 0; t < 8 * q; ++t) {
    const bool sounding = t > 192 + kB;
    ASSERT_EQ(std::fabs(host.left[size_t(t)]) > 1e-6f, sounding) << t;
  }
  EXPECT_FLOAT_EQ(host.left[256 + kB], (60.0f / 8 + 100.0f / 1024 + 64.0f / 16384) * kStampGain);
}

// A call of n = B between buffered calls renders at once and leaves the read offset: the next
// buffered call reads on from where the last one stopped.
TEST_F(VstTest, DirectCallKeepsTheReadOffset) {
  qvhost::CVstHost& host = Started();
  CQuillarventEffect* effect = EffectOf(host);
  host.Render(100);
  ASSERT_EQ(effect->GetReadOffset(), 100);
  host.Render(kB);
  EXPECT_EQ(effect->GetReadOffset(), 100);
  host.Render(50);
  EXPECT_EQ(effect->GetReadOffset(), 150);
}

// Events whose time lies past the render they were collected for wait for the next render,
// moved by B; nothing is lost and nothing played early.
TEST_F(VstTest, EventsPastTheRenderAreCarriedToTheNext) {
  qvhost::CVstHost& host = Started();
  CQuillarventEffect* effect = EffectOf(host);
  host.Render(300);
  host.QueueEvent(211, 0x90, 60, 100);  // 300 + 211 = 511: this render
  host.QueueEvent(212, 0x90, 62, 100);  // 512: the next
  host.QueueEvent(299, 0x80, 60, 0);    // 599: the next
  host.SendEvents();
  ASSERT_EQ(effect->GetEventCount(), 3);
  EXPECT_EQ(effect->GetEvents()[1].offset, 512);
  host.Render(300);  // renders once after 212 frames
  ASSERT_EQ(effect->GetEventCount(), 2);
  EXPECT_EQ(effect->GetEvents()[0].offset, 0);
  EXPECT_EQ(effect->GetEvents()[0].data1, 62);
  EXPECT_EQ(effect->GetEvents()[1].offset, 87);
  EXPECT_EQ(effect->GetEngine()->GetActiveNodeCount(), 1);
  host.Render(500);
  EXPECT_EQ(effect->GetEventCount(), 0);
}

// Repeats: the same delta and first three bytes as the previous kept MIDI event of the same
// list are dropped; a fourth byte, another delta, another list or a note between keep them.
TEST_F(VstTest, RepeatedEventsOfOneListAreDropped) {
  struct Case {
    const char* what;
    std::vector<std::array<int, 5>> events;  // delta, status, data1, data2, data3 (-1: a sysex)
    int kept;
  };
  const std::vector<Case> cases = {
      {"twice the same", {{5, 0x90, 60, 100, 0}, {5, 0x90, 60, 100, 0}}, 1},
      {"three times", {{5, 0x90, 60, 100, 0}, {5, 0x90, 60, 100, 0}, {5, 0x90, 60, 100, 0}}, 1},
      {"only the fourth byte differs", {{5, 0x90, 60, 100, 0}, {5, 0x90, 60, 100, 9}}, 1},
      {"another delta", {{5, 0x90, 60, 100, 0}, {6, 0x90, 60, 100, 0}}, 2},
      {"another velocity", {{5, 0x90, 60, 100, 0}, {5, 0x90, 60, 101, 0}}, 2},
      {"another channel", {{5, 0x90, 60, 100, 0}, {5, 0x91, 60, 100, 0}}, 2},
      {"a note between", {{5, 0x90, 60, 100, 0}, {5, 0x90, 61, 100, 0}, {5, 0x90, 60, 100, 0}}, 3},
      {"a sysex between", {{5, 0x90, 60, 100, 0}, {5, -1, 0, 0, 0}, {5, 0x90, 60, 100, 0}}, 1},
  };
  for (const Case& c : cases) {
    qvhost::CVstHost& host = Started();
    for (const auto& e : c.events) {
      if (e[1] < 0) host.QueueSysEx(e[0]);
      else host.QueueEvent(e[0], uint8_t(e[1]), uint8_t(e[2]), uint8_t(e[3]), uint8_t(e[4]));
    }
    EXPECT_EQ(host.SendEvents(), 1);
    EXPECT_EQ(EffectOf(host)->GetEventCount(), c.kept) << c.what;
  }
  // The same note-on in two lists of one cycle, and in two cycles, counts each time.
  qvhost::CVstHost& host = Started();
  for (int list = 0; list < 2; ++list) {
    host.QueueEvent(5, 0x90, 60, 100);
    host.SendEvents();
  }
  EXPECT_EQ(EffectOf(host)->GetEventCount(), 2);
}

TEST_F(VstTest, EventRecordsCarryTheReadOffsetAndTheFourBytes) {
  qvhost::CVstHost& host = Started();
  host.Render(40);
  host.QueueEvent(7, 0x93, 61, 99, 5);
  host.QueueEvent(-3, 0xB0, 1, 2);        // a negative delta plays at the read offset
  host.QueueEvent(1 << 30, 0x80, 61, 0);  // a delta past any block plays a render buffer later
  host.SendEvents();
  CQuillarventEffect* effect = EffectOf(host);
  ASSERT_EQ(effect->GetEventCount(), 3);
  const MidiEventRecord& r = effect->GetEvents()[0];
  EXPECT_EQ(r.offset, 47);
  EXPECT_EQ(r.status, 0x93);
  EXPECT_EQ(r.data1, 61);
  EXPECT_EQ(r.data2, 99);
  EXPECT_EQ(r.data3, 5);
  EXPECT_EQ(effect->GetEvents()[1].offset, 40);
  EXPECT_EQ(effect->GetEvents()[2].offset, 40 + kMaxEventDelta);
}

// The buffer holds 512 records. Once full, what ends notes takes the place of the latest event
// that does not; anything else is refused; no note hangs.
TEST_F(VstTest, FullEventBufferKeepsWhatEndsNotes) {
  qvhost::CVstHost& host = Started();
  CQuillarventEffect* effect = EffectOf(host);
  host.QueueEvent(0, 0x90, 60, 100);
  host.QueueEvent(0, 0x90, 62, 100);
  for (int i = 0; i < kVstEventCapacity - 2; ++i) host.QueueEvent(1 + i % 500, 0xB0, 1, uint8_t(i & 127));
  host.SendEvents();
  ASSERT_EQ(effect->GetEventCount(), kVstEventCapacity);
  host.QueueEvent(501, 0x90, 64, 100);  // refused
  host.QueueEvent(502, 0x80, 60, 0);
  host.QueueEvent(503, 0x90, 62, 0);    // velocity 0 ends a note too
  host.QueueEvent(504, 0xB0, 123, 0);   // all notes off
  host.SendEvents();
  ASSERT_EQ(effect->GetEventCount(), kVstEventCapacity);
  const MidiEventRecord* ev = effect->GetEvents();
  EXPECT_EQ(ev[0].data1, 60);
  EXPECT_EQ(ev[1].data1, 62);
  EXPECT_EQ(ev[kVstEventCapacity - 4].status, 0xB0);  // a controller that stayed
  EXPECT_EQ(ev[kVstEventCapacity - 4].data2, (kVstEventCapacity - 6) & 127);
  EXPECT_EQ(ev[kVstEventCapacity - 3].status, 0x80);
  EXPECT_EQ(ev[kVstEventCapacity - 2].status, 0x90);
  EXPECT_EQ(ev[kVstEventCapacity - 2].data2, 0);
  EXPECT_EQ(ev[kVstEventCapacity - 1].data1, 123);
  for (int i = 0; i < kVstEventCapacity; ++i) EXPECT_FALSE(ev[i].status == 0x90 && ev[i].data1 == 64) << i;
  host.Render(kB);
  host.Render(kB);
  EXPECT_EQ(effect->GetEngine()->GetActiveNodeCount(), 0);
}

// Restart detection for the hosts named in the settings (default "Cubase VST" up to 6060).
TEST_F(VstTest, RestartDetectionFollowsTheSettings) {
  struct Case {
    const char* product;
    int32_t vendorVersion;
    bool on;
  };
  const Case cases[] = {{"Cubase VST", 6060, true}, {"cubase vst", 1, true}, {"Cubase VST", 6061, false},
                        {"Cubase VST 5", 6060, false}, {"", 0, false}};
  for (const Case& c : cases) {
    qvhost::HostSettings s;
    s.product = c.product;
    s.vendorVersion = c.vendorVersion;
    qvhost::CVstHost& host = NewHost(s);
    EXPECT_EQ(EffectOf(host)->IsRestartDetectionOn(), c.on) << c.product << " " << c.vendorVersion;
    EXPECT_STREQ(GeneralSettings->GetString("Last VST Host Name"), c.product[0] ? c.product : nullptr);
    EXPECT_EQ(GeneralSettings->GetInt("Last VST Host Version"), c.vendorVersion);
  }
  GeneralSettings->SetString("Restart Playback HostName", "Other Host");
  GeneralSettings->SetInt("Restart Playback HostVersion", 200);
  qvhost::HostSettings s;
  s.product = "OTHER HOST";
  s.vendorVersion = 200;
  EXPECT_TRUE(EffectOf(NewHost(s))->IsRestartDetectionOn());
}

// A jump back to the start resets the engine and clears the buffers before the block renders;
// standing at 0 does not reset again; a jump back to a later position does not reset.
TEST_F(VstTest, TransportJumpBackToTheStartRestarts) {
  qvhost::HostSettings s;
  s.product = "Cubase VST";
  s.vendorVersion = 6000;
  for (int32_t size : {kB, 128}) {
    qvhost::CVstHost& host = NewHost(s);
    host.Start(44100.0f, kB);
    CSynthEngine* engine = EffectOf(host)->GetEngine();
    host.SetTime(44100.0, 120.0);
    host.QueueEvent(0, 0x90, 60, 100);
    host.SendEvents();
    for (int i = 0; i < 8; ++i) host.Render(size);
    ASSERT_EQ(engine->GetActiveNodeCount(), 1);
    host.SetTime(1000.0, 120.0);  // back, but not to the start
    host.Render(size);
    EXPECT_EQ(engine->GetActiveNodeCount(), 1) << size;
    host.SetTime(0.0, 120.0);
    host.QueueEvent(0, 0x90, 62, 100);  // dropped with the buffers
    host.SendEvents();
    host.left.clear();
    host.Render(size);
    EXPECT_EQ(engine->GetActiveNodeCount(), 0) << size;
    for (float v : host.left) ASSERT_EQ(v, 0.0f) << size;
    // Standing still at 0 with a new note: no second reset.
    host.advanceTime = false;
    host.QueueEvent(0, 0x90, 64, 100);
    host.SendEvents();
    for (int i = 0; i < 8; ++i) host.Render(size);
    EXPECT_EQ(engine->GetActiveNodeCount(), 1) << size;
  }
  // Without detection the jump changes nothing.
  qvhost::CVstHost& host = Started();
  host.SetTime(44100.0, 120.0);
  host.QueueEvent(0, 0x90, 60, 100);
  host.SendEvents();
  host.Render(kB);
  host.SetTime(0.0, 120.0);
  host.Render(kB);
  EXPECT_EQ(EffectOf(host)->GetEngine()->GetActiveNodeCount(), 1);
}

TEST_F(VstTest, TempoFollowsTheHostAndAMissingTimeAnswerKeepsIt) {
  qvhost::HostSettings s;
  s.product = "Cubase VST";
  qvhost::CVstHost& host = NewHost(s);
  host.Start(44100.0f, kB);
  CSynthEngine* engine = EffectOf(host)->GetEngine();
  host.SetTime(88200.0, 90.0);
  host.Render(kB);
  EXPECT_EQ(engine->GetSamplesPerBeat(), 29400);
  host.NoTime();  // the position stands still: no restart, the tempo stays
  host.QueueEvent(0, 0x90, 60, 100);
  host.SendEvents();
  for (int32_t size : {kB, 100, 1000}) host.Render(size);
  EXPECT_EQ(engine->GetSamplesPerBeat(), 29400);
  EXPECT_EQ(engine->GetActiveNodeCount(), 1);
  EXPECT_GT(host.OpcodeCount(audioMasterGetTime), 3);
  host.SetTime(0.0, 0.0);  // a tempo of 0 is no tempo; the jump back restarts
  host.Render(kB);
  EXPECT_EQ(engine->GetSamplesPerBeat(), 22050);  // the reset's 120
  EXPECT_EQ(engine->GetActiveNodeCount(), 0);
}

// A host that never sends a rate: resume builds the engine at 44100, and it plays.
TEST_F(VstTest, EngineIsBuiltWithoutASampleRate) {
  qvhost::CVstHost& host = NewHost();
  CQuillarventEffect* effect = EffectOf(host);
  host.Dispatch(effOpen);
  host.Render(kB);  // before resume: silence, not whatever the buffers held
  host.Render(kB, true, 0.5f);
  EXPECT_EQ(host.left[0], 0.0f);
  EXPECT_EQ(host.left[kB], 0.5f);
  EXPECT_FALSE(effect->IsEngineBuilt());
  host.Dispatch(effMainsChanged, 0, 1);
  ASSERT_TRUE(effect->IsEngineBuilt());
  EXPECT_EQ(effect->GetEngine()->GetSampleRate(), 44100);
  EXPECT_EQ(EngineSampleRate, 44100);
  host.QueueEvent(0, 0x90, 60, 100);
  host.SendEvents();
  host.Render(kB);
  EXPECT_FLOAT_EQ(host.left.back(), (60.0f / 8 + 100.0f / 1024 + 511.0f / 16384) * kStampGain);
}

// A rate sent later, while suspended, reaches the built engine: its rate, the tables and the
// internal block (doubled above 48 kHz); so does a new block size.
TEST_F(VstTest, LaterRateAndBlockChangesWhileSuspendedAreFollowed) {
  qvhost::CVstHost& host = Started(44100.0f, kB);
  CQuillarventEffect* effect = EffectOf(host);
  CSynthEngine* engine = effect->GetEngine();
  ASSERT_EQ(engine->GetBlockSize(), 64);
  host.Dispatch(effMainsChanged, 0, 0);
  host.Dispatch(effSetSampleRate, 0, 0, nullptr, 96000.0f);
  host.settings.blockAnswer = 384;
  host.Dispatch(effSetBlockSize, 0, 384);
  host.Dispatch(effMainsChanged, 0, 1);
  EXPECT_EQ(engine->GetSampleRate(), 96000);
  EXPECT_EQ(EngineSampleRate, 96000);
  EXPECT_EQ(engine->GetBlockSize(), 128);
  EXPECT_EQ(effect->GetRenderBlockSize(), 384);
  EXPECT_EQ(engine->GetLastHostBlockSize(), 384);
  host.QueueEvent(0, 0x90, 60, 100);
  host.SendEvents();
  host.Render(384);
  EXPECT_FLOAT_EQ(host.left.back(), (60.0f / 8 + 100.0f / 1024 + 383.0f / 16384) * kStampGain);
}

// Block sizes: one the engine cannot divide mutes it (silence, the adapter runs on); one the
// render buffers cannot hold is refused by the shell; a host that answers nothing keeps the
// size it announced. Our test host's question says which are refused, in the log line's words.
TEST_F(VstTest, BlockSizesTheEngineOrTheBuffersRefuseGiveSilence) {
  struct Case {
    int32_t answer;
    int32_t block;
    bool sounds;
  };
  const Case cases[] = {{12, 12, false},  {16, 16, true},        {kRenderBufferFrames, kRenderBufferFrames, true},
                        {kRenderBufferFrames + 4, kRenderBufferFrames + 4, false}, {0, 1024, true}, {-5, 1024, true}};
  for (const Case& c : cases) {
    qvhost::CVstHost& host = NewHost();
    host.settings.blockAnswer = c.answer;
    std::string line = "none";
    EXPECT_FALSE(host.BlockRefused(line)) << c.answer;  // not started
    host.Dispatch(effSetSampleRate, 0, 0, nullptr, 44100.0f);
    host.Dispatch(effMainsChanged, 0, 1);
    EXPECT_EQ(EffectOf(host)->GetRenderBlockSize(), c.block) << c.answer;
    EXPECT_EQ(host.BlockRefused(line), !c.sounds) << c.answer;
    EXPECT_EQ(line, c.sounds ? "none" : "ERROR: Buffer size is not compatible with the Quillarvent engine.") << c.answer;
    // Any other question of the same opcode has no answer.
    char text[qv::kRefusedBlockTextSize] = {};
    EXPECT_EQ(host.Dispatch(effVendorSpecific, qv::kRefusedBlockQuery + 1, 0, text), 0) << c.answer;
    host.QueueEvent(0, 0x90, 60, 100);
    host.SendEvents();
    host.Render(c.block, false, 0.5f);
    host.Render(100, false, 0.5f);
    float peak = 0.0f;
    for (float v : host.left) peak = std::max(peak, std::fabs(v));
    EXPECT_EQ(peak > 1.0f * kStampGain, c.sounds) << c.answer;
    EXPECT_TRUE(std::none_of(host.left.begin(), host.left.end(), [](float v) { return v == 0.5f; })) << c.answer;
  }
  // A size that fits after a refused one: no longer refused.
  qvhost::CVstHost& host = NewHost();
  host.settings.blockAnswer = 12;
  host.Dispatch(effSetSampleRate, 0, 0, nullptr, 44100.0f);
  host.Dispatch(effMainsChanged, 0, 1);
  std::string line;
  ASSERT_TRUE(host.BlockRefused(line));
  host.Dispatch(effMainsChanged, 0, 0);
  host.settings.blockAnswer = 16;
  host.Dispatch(effSetBlockSize, 0, 16);
  host.Dispatch(effMainsChanged, 0, 1);
  EXPECT_FALSE(host.BlockRefused(line));
}

TEST_F(VstTest, ResumeAsksForEventsAndIdleAndTheBlockSize) {
  qvhost::CVstHost& host = NewHost();
  EXPECT_EQ(host.OpcodeCount(audioMasterGetProductString), 1);
  EXPECT_EQ(host.OpcodeCount(audioMasterGetVendorVersion), 1);
  EXPECT_EQ(host.OpcodeCount(audioMasterWantMidi), 0);
  host.Dispatch(effSetSampleRate, 0, 0, nullptr, 44100.0f);
  EXPECT_EQ(host.OpcodeCount(audioMasterGetBlockSize), 1);
  host.Dispatch(effMainsChanged, 0, 1);
  EXPECT_EQ(host.OpcodeCount(audioMasterGetBlockSize), 2);
  EXPECT_EQ(host.OpcodeCount(audioMasterWantMidi), 1);
  EXPECT_EQ(host.LastWantMidiValue(), 1);
  EXPECT_EQ(host.OpcodeCount(audioMasterNeedIdle), 1);
  EXPECT_EQ(host.OpcodeCount(audioMasterAutomate), 0);
  host.Render(kB);
  host.Render(100);
  EXPECT_EQ(host.OpcodeCount(audioMasterGetTime), 2);
}

// Suspend ends the held notes at the next render.
TEST_F(VstTest, SuspendEndsHeldNotes) {
  qvhost::CVstHost& host = Started();
  host.QueueEvent(0, 0x90, 60, 100);
  host.SendEvents();
  host.Render(kB);
  CSynthEngine* engine = EffectOf(host)->GetEngine();
  ASSERT_EQ(engine->GetActiveNodeCount(), 1);
  host.Dispatch(effMainsChanged, 0, 0);
  host.Render(kB);
  host.Render(kB);
  EXPECT_EQ(engine->GetActiveNodeCount(), 0);
}

// Two instances of one process: one renders on its own thread while the other is suspended,
// changes its rate and resumes; both stay finite, each engine at its own rate.
TEST_F(VstTest, TwoInstancesRenderWhileOneChangesItsRate) {
  qvhost::CVstHost& a = Started(44100.0f, kB);
  qvhost::CVstHost& b = Started(44100.0f, kB);
  std::atomic<bool> stop{false};
  std::atomic<int> blocks{0};
  std::thread audio([&] {
    int i = 0;
    while (!stop.load() || blocks.load() < 50) {
      a.QueueEvent(0, 0x90, uint8_t(48 + i % 24), 100);
      a.QueueEvent(200, 0x80, uint8_t(48 + (i + 12) % 24), 0);
      a.SendEvents();
      a.Render(i % 3 == 0 ? kB : 200);
      if (a.left.size() > 200000) {
        a.left.clear();
        a.right.clear();
      }
      ++i;
      blocks.fetch_add(1);
    }
  });
  for (int round = 0; round < 4; ++round) {
    b.Dispatch(effMainsChanged, 0, 0);
    b.Dispatch(effSetSampleRate, 0, 0, nullptr, round % 2 ? 44100.0f : 48000.0f);
    b.Dispatch(effMainsChanged, 0, 1);
    b.QueueEvent(0, 0x90, 60, 100);
    b.SendEvents();
    for (int k = 0; k < 20; ++k) b.Render(kB);
  }
  stop = true;
  audio.join();
  for (float v : a.left) ASSERT_TRUE(std::isfinite(v));
  for (float v : b.left) ASSERT_TRUE(std::isfinite(v));
  EXPECT_EQ(EffectOf(a)->GetEngine()->GetSampleRate(), 44100);
  EXPECT_EQ(EffectOf(b)->GetEngine()->GetSampleRate(), 44100);
  b.Dispatch(effMainsChanged, 0, 0);
  b.Dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
  b.Dispatch(effMainsChanged, 0, 1);
  EXPECT_EQ(EffectOf(b)->GetEngine()->GetSampleRate(), 48000);
  EXPECT_EQ(EffectOf(a)->GetEngine()->GetSampleRate(), 44100);
}
