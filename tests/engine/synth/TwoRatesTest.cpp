// Two engines of one process on the real shared state, one at 44100 Hz and one at 96000 Hz, with
// the engine's own voices and the default preset: each plays its notes at its own pitch whether
// their blocks alternate on one thread or run on two, and a note held in one keeps its pitch,
// and the next note it strikes gets its pitch, while the other changes its rate.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "EngineTestVoice.h"
#include "SharedStateFixture.h"
#include "params/LookupTables.h"
#include "params/ProcessValues.h"
#include "params/ProgramBank.h"
#include "params/RateSlots.h"
#include "support/SoundChecks.h"
#include "synth/SharedEngineState.h"
#include "synth/SynthEngine.h"

using namespace qv;
using namespace qvtest;

namespace {

constexpr int32_t kRenderBlock = 512;

// One instance as a VST host drives it: the shared state's rate first, then the engine's.
struct Player {
  Player(CSharedEngineState* state, int32_t r) : rate(r), engine(new CSynthEngine) {
    state->SetSampleRate(rate);
    engine->BuildParts(rate, state, 0);
    EXPECT_TRUE(engine->SetHostBlockSize(kRenderBlock, 1));
    engine->Reset();
  }
  void ChangeRate(CSharedEngineState* state, int32_t r) {
    rate = r;
    state->SetSampleRate(rate);
    engine->SetSampleRate(rate);
    engine->Reset();
  }
  void Render(std::vector<MidiEventRecord> events = {}) {
    const size_t at = out.size();
    out.resize(at + 2 * kRenderBlock);  // right channel goes after the block and is dropped
    engine->ProcessHostBlock(events.empty() ? nullptr : events.data(), int32_t(events.size()), SilentInputBlock,
                             out.data() + at, out.data() + at + kRenderBlock);
    out.resize(at + kRenderBlock);
  }
  size_t Samples(double seconds) const { return size_t(seconds * rate); }
  double Pitch(size_t from, size_t to) const { return FundamentalHz(out, from, to, rate, 100.0, 2000.0); }

  int32_t rate;
  std::unique_ptr<CSynthEngine> engine;
  std::vector<float> out;
};

class TwoRates : public SharedStateTest {
 protected:
  TwoRates() : SharedStateTest("two-rates") {}
  void ExpectPitch(const Player& p, size_t from, size_t to, int note, const char* what) {
    EXPECT_GT(PeakOf(p.out, from, to), 1e-3f) << what;
    EXPECT_NEAR(p.Pitch(from, to), NoteHz(note), NoteHz(note) * 0.005) << what;
    EXPECT_EQ(FirstNotFinite(p.out), p.out.size()) << what;
  }
};

TEST_F(TwoRates, EachEngineHoldsTheSlotOfItsRate) {
  Player slow(state_, 44100);
  Player fast(state_, 96000);
  ASSERT_GE(slow.engine->GetRateSlot(), 0);
  ASSERT_GE(fast.engine->GetRateSlot(), 0);
  EXPECT_NE(slow.engine->GetRateSlot(), fast.engine->GetRateSlot());
  EXPECT_EQ(RateOfSlot(slow.engine->GetRateSlot()), 44100);
  EXPECT_EQ(RateOfSlot(fast.engine->GetRateSlot()), 96000);
  // Moving to a rate another engine holds shares its slot.
  fast.ChangeRate(state_, 44100);
  EXPECT_EQ(fast.engine->GetRateSlot(), slow.engine->GetRateSlot());
}

TEST_F(TwoRates, AlternatingBlocksOnOneThreadEachPlayAtTheirOwnPitch) {
  Player slow(state_, 44100);
  Player fast(state_, 96000);  // published last: what the slow one read before slots
  slow.Render({On(0, 76)});
  fast.Render({On(0, 81)});
  while (slow.out.size() < slow.Samples(1.5) || fast.out.size() < fast.Samples(1.5)) {
    if (slow.out.size() < slow.Samples(1.5)) slow.Render();
    if (fast.out.size() < fast.Samples(1.5)) fast.Render();
  }
  ExpectPitch(slow, slow.Samples(0.5), slow.Samples(1.5), 76, "E5 at 44100 Hz");
  ExpectPitch(fast, fast.Samples(0.5), fast.Samples(1.5), 81, "A5 at 96000 Hz");
}

TEST_F(TwoRates, TwoThreadsEachPlayAtTheirOwnPitch) {
  Player slow(state_, 44100);
  Player fast(state_, 96000);
  auto play = [](Player* p, int note) {
    p->Render({On(0, note)});
    while (p->out.size() < p->Samples(1.5)) p->Render();
  };
  std::thread a(play, &slow, 76), b(play, &fast, 81);
  a.join();
  b.join();
  ExpectPitch(slow, slow.Samples(0.5), slow.Samples(1.5), 76, "E5 at 44100 Hz");
  ExpectPitch(fast, fast.Samples(0.5), fast.Samples(1.5), 81, "A5 at 96000 Hz");
}

// The slow one renders on its own thread holding A4; the other moves from 44100 Hz to 48000 and
// then to 96000 Hz meanwhile. A4 keeps its pitch across the change; E5 struck after it gets its
// own; the other plays A5 at its new rate.
TEST_F(TwoRates, ANoteHeldAndOneStruckAfterTheOtherChangedItsRate) {
  Player slow(state_, 44100);
  Player other(state_, 44100);
  std::atomic<bool> changed{false};
  std::atomic<size_t> rendered{0};
  size_t changeSeen = 0, struck = 0;
  std::thread audio([&] {
    slow.Render({On(0, 69)});
    for (;;) {
      if (changed.load() && changeSeen == 0) changeSeen = slow.out.size();
      if (changeSeen && !struck && slow.out.size() >= changeSeen + slow.Samples(0.6)) {
        struck = slow.out.size();
        slow.Render({Off(0, 69), On(0, 76)});
      } else {
        slow.Render();
      }
      rendered.store(slow.out.size());
      if (struck && slow.out.size() >= struck + slow.Samples(1.5)) break;
    }
  });
  while (rendered.load() < slow.Samples(1.0)) std::this_thread::yield();
  for (int32_t rate : {48000, 96000}) {
    other.ChangeRate(state_, rate);
    for (int i = 0; i < 20; ++i) other.Render();
  }
  EXPECT_EQ(RateOfSlot(other.engine->GetRateSlot()), 96000);
  other.out.clear();
  other.Render({On(0, 81)});
  changed = true;
  while (other.out.size() < other.Samples(1.5)) other.Render();
  audio.join();
  ExpectPitch(slow, slow.Samples(0.5), changeSeen, 69, "A4 before the change");
  ExpectPitch(slow, changeSeen, changeSeen + slow.Samples(0.5), 69, "A4 after the change");
  ExpectPitch(slow, struck + slow.Samples(0.5), struck + slow.Samples(1.5), 76, "E5 struck after the change");
  ExpectPitch(other, other.Samples(0.5), other.Samples(1.5), 81, "A5 at 96000 Hz");
}

// Every slot held by engines at other rates: a ninth rate keeps the tables and the rate as they
// were (and says so in the log) rather than take tables from under an engine.
TEST_F(TwoRates, ANinthRateWhileEverySlotIsHeldKeepsTheOldRate) {
  int held[kRateSlotCount];
  for (int i = 0; i < kRateSlotCount; ++i) {
    state_->SetSampleRate(20000 + 1000 * i);
    held[i] = AcquireRateSlot(20000 + 1000 * i);
    ASSERT_GE(held[i], 0) << i;
  }
  const int32_t* envelope = EnvelopeTimeTable.Get(kLatestRateSlot);
  state_->SetSampleRate(96000);
  EXPECT_EQ(EngineSampleRate, 20000 + 1000 * (kRateSlotCount - 1));
  EXPECT_EQ(EnvelopeTimeTable.Get(kLatestRateSlot), envelope);
  EXPECT_EQ(AcquireRateSlot(96000), -1);
  // Once one is let go, the rate takes that slot.
  ReleaseRateSlot(held[2]);
  state_->SetSampleRate(96000);
  EXPECT_EQ(EngineSampleRate, 96000);
  EXPECT_EQ(RateOfSlot(held[2]), 96000);
  EXPECT_NE(EnvelopeTimeTable.Get(held[2]), EnvelopeTimeTable.Get(held[3]));
  EXPECT_EQ(EnvelopeTimeTable.Get(held[2]), EnvelopeTimeTable.Get(kLatestRateSlot));
  for (int i = 0; i < kRateSlotCount; ++i)
    if (i != 2) ReleaseRateSlot(held[i]);
}

}  // namespace
