#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "ModulatorTestEngine.h"
#include "core/Arpeggiator.h"
#include "params/LookupTables.h"
#include "params/ParameterStore.h"

using namespace qv;
using qvtest::ModulatorTestContext;
namespace AW = ArpeggiatorWord;

namespace {

enum Delta { kFirst = 0, kSecond, kThird, kLast, kRandom, kMinus2, kMinus1, kZero, kPlus1, kPlus2 };
enum Beats { kWhole = 0, kHalf, kQuarter, kEighth, kSixteenth, kThirtySecond, kSixtyFourth };

// An output record on the time line of the whole run.
struct Timed {
  int64_t time;
  uint8_t status, note, velocity;
  bool operator==(const Timed& o) const {
    return time == o.time && status == o.status && note == o.note && velocity == o.velocity;
  }
};
std::ostream& operator<<(std::ostream& os, const Timed& t) {
  return os << "{" << t.time << ", 0x" << std::hex << int(t.status) << std::dec << ", " << int(t.note)
            << ", " << int(t.velocity) << "}";
}

MidiEventRecord On(int32_t t, int note, int velocity = 100) {
  return MidiEventRecord{t, 0x90, uint8_t(note), uint8_t(velocity), 0};
}
MidiEventRecord Off(int32_t t, int note) { return MidiEventRecord{t, 0x80, uint8_t(note), 0, 0}; }
MidiEventRecord Cc(int32_t t, int c, int v) { return MidiEventRecord{t, 0xB0, uint8_t(c), uint8_t(v), 0}; }

constexpr int32_t kSentinelTime = -12345;

class ArpRig {
 public:
  ArpRig(int16_t host = 512, int16_t n = 64) : host_(host) {
    static const bool built = (BuildLookupTables(), true);
    (void)built;
    ctx.samplesPerBeat() = 22050;  // 120 beats per minute at 44100 Hz
    for (int k = 0; k < 16; ++k) {
      Set(AW::StepVolume1 + k, 127);
      Set(AW::StepLength1 + k, 0);
      Set(AW::StepDelta1 + k, kPlus1);
    }
    Set(AW::Duration, 64);
    Set(AW::Beats, kQuarter);
    Set(AW::NumberOfSteps, 15);
    arp.BindParams(words, &latch);
    arp.SetBlockSize(n, host);
    arp.Reset();
  }

  void Set(int word, int step) { words[word] = ParameterValue(step << 7); }
  void SetLatch(bool on) { latch = on ? ParameterValue(1 << 7) : ParameterValue(0); }

  // One host block; capacity < 0 gives the input count plus the documented extra room. Checks
  // the list's bounds and order and returns the records of this block.
  std::vector<MidiEventRecord> Block(const std::vector<MidiEventRecord>& in = {}, int32_t capacity = -1) {
    if (capacity < 0) capacity = int32_t(in.size()) + CArpeggiator::kExtraRoom;
    std::vector<MidiEventRecord> dst(size_t(capacity) + 8, MidiEventRecord{kSentinelTime, 0, 0, 0, 0});
    int32_t outCount = -1;
    arp.Process(in.data(), int32_t(in.size()), dst.data(), capacity, outCount);
    EXPECT_GE(outCount, 0);
    EXPECT_LE(outCount, capacity);
    for (size_t i = size_t(outCount); i < dst.size(); ++i) EXPECT_EQ(dst[i].offset, kSentinelTime) << "past the count";
    for (int32_t i = 1; i < outCount; ++i) EXPECT_LE(uint32_t(dst[i - 1].offset), uint32_t(dst[i].offset)) << "order";
    dst.resize(size_t(outCount));
    for (const MidiEventRecord& r : dst) {
      all.push_back(Timed{blockIndex * host_ + r.offset, r.status, r.data1, r.data2});
      Track(r);
    }
    ++blockIndex;
    return dst;
  }
  void Blocks(int count) {
    for (int i = 0; i < count; ++i) Block();
  }

  std::vector<Timed> NoteOns() const {
    std::vector<Timed> v;
    for (const Timed& t : all)
      if ((t.status & 0xF0) == 0x90 && t.velocity) v.push_back(t);
    return v;
  }
  std::vector<int> NoteOnKeys() const {
    std::vector<int> v;
    for (const Timed& t : NoteOns()) v.push_back(t.note);
    return v;
  }
  // Notes the output has started and not yet ended, as a synthesizer following it would hold them.
  int Sounding() const {
    int n = 0;
    for (const auto& kv : sounding_) n += kv.second;
    return n;
  }

  ModulatorTestContext ctx;
  ParameterValue words[AW::Count] = {};
  ParameterValue latch = 0;
  CArpeggiator arp{&ctx, nullptr};
  std::vector<Timed> all;
  int64_t blockIndex = 0;

 private:
  void Track(const MidiEventRecord& r) {
    const int kind = r.status & 0xF0;
    if (kind == 0x90 && r.data2) {
      ++sounding_[r.data1];
    } else if ((kind == 0x80 || kind == 0x90) && sounding_[r.data1] > 0) {
      --sounding_[r.data1];  // a note-off ends one voice of the note
    }
  }
  int64_t host_;
  std::map<int, int> sounding_;
};

}  // namespace

// 44100 Hz, 120 bpm, host block 512, N = 64, key 60 at 100, "1/4", length 1, duration step 64:
// a step is 2 beats (44100 samples), the note half of it.
TEST(Arpeggiator, LoneNoteTimes) {
  ArpRig rig(512, 64);
  rig.Block({On(100, 60)});
  rig.Blocks(140);
  const std::vector<Timed> expected = {
      {0 * 512 + 100, 0x90, 60, 127},
      {43 * 512 + 134, 0x80, 60, 127},
      {86 * 512 + 168, 0x90, 60, 127},
      {129 * 512 + 202, 0x80, 60, 127},
  };
  EXPECT_EQ(rig.all, expected);
}

// The note of each step by its delta. Keys 60, 64, 67 unless stated; steps follow the delta list.
TEST(Arpeggiator, DeltaTable) {
  struct Case {
    std::vector<int> keys;
    int octavesStep;
    std::vector<int> deltas;
    std::vector<int> expected;
  } cases[] = {
      // Past the top key to the lowest one an octave up; past the top octave back to the base.
      {{60, 64, 67}, 1, {kPlus1}, {60, 64, 67, 72, 76, 79, 60, 64}},
      {{60, 64, 67}, 0, {kPlus1}, {60, 64, 67, 60, 64}},
      // Below the lowest key: the top key an octave down, from the base octave to the top one.
      {{60, 64, 67}, 1, {kMinus1}, {76, 72, 67, 64, 60, 79}},
      {{60, 64, 67}, 1, {kPlus2}, {64, 72, 79, 64, 72}},
      {{60, 64, 67}, 1, {kMinus2}, {72, 64, 79, 72, 64}},
      // "Last": the top key in the top octave.
      {{60, 64, 67}, 2, {kLast}, {91, 91}},
      // "Third" of two keys wraps to the first key an octave up; of three it is the third.
      {{60, 64}, 1, {kThird}, {72, 72}},
      {{60, 64, 67}, 1, {kThird}, {67, 67}},
      {{48, 60, 64, 67}, 3, {kFirst, kPlus2, kSecond, kZero}, {48, 64, 60, 60, 48, 64}},
      // "0" on the first step: from before the first key, the top key in the top octave.
      {{60, 64}, 1, {kZero, kMinus1, kMinus1}, {76, 72, 64, 64, 60}},
      // Never above 127.
      {{120}, 3, {kLast}, {127}},
  };
  for (const Case& c : cases) {
    ArpRig rig;
    rig.Set(AW::Beats, kSixtyFourth);  // 2756 samples a step
    rig.Set(AW::Octaves, c.octavesStep);
    rig.Set(AW::NumberOfSteps, int(c.deltas.size()) - 1);
    for (size_t k = 0; k < c.deltas.size(); ++k) rig.Set(AW::StepDelta1 + int(k), c.deltas[k]);
    std::vector<MidiEventRecord> keys;
    for (int k : c.keys) keys.push_back(On(10, k));
    rig.Block(keys);
    while (rig.NoteOns().size() < c.expected.size()) rig.Block();
    std::vector<int> got = rig.NoteOnKeys();
    got.resize(c.expected.size());
    EXPECT_EQ(got, c.expected) << "first delta " << c.deltas[0] << " octaves " << c.octavesStep;
  }
}

// "Random": key rand() mod count, octave rand() mod (octaves + 1), from the engine's generator
// (the C library's formula).
TEST(Arpeggiator, RandomDelta) {
  ArpRig rig;
  SeedEngineRandom(7);
  rig.Set(AW::Beats, kSixtyFourth);
  rig.Set(AW::Octaves, 2);
  rig.Set(AW::NumberOfSteps, 0);
  rig.Set(AW::StepDelta1, kRandom);
  const int keys[3] = {50, 55, 62};
  rig.Block({On(0, 62), On(0, 50), On(0, 55)});
  while (rig.NoteOns().size() < 12) rig.Block();
  uint32_t x = 7;
  auto rnd = [&x] {
    x = x * 214013u + 2531011u;
    return int((x >> 16) & 0x7FFF);
  };
  std::vector<int> expected;
  for (int i = 0; i < 12; ++i) {
    const int key = keys[rnd() % 3];
    expected.push_back(key + 12 * (rnd() % 3));
  }
  std::vector<int> got = rig.NoteOnKeys();
  got.resize(12);
  EXPECT_EQ(got, expected);
}

// "Chord": every held key sounds at its own pitch with the step's volume; a key released while the
// chord sounds ends at once, the rest at the note-off time.
TEST(Arpeggiator, ChordMode) {
  ArpRig rig;
  rig.Set(AW::Mode, 1);
  rig.Set(AW::Octaves, 2);  // no effect on a chord
  rig.Set(AW::StepVolume1, 90);
  rig.Set(AW::StepVolume1 + 1, 70);
  rig.Set(AW::NumberOfSteps, 1);
  // Keys pressed a little apart in one block all sound at the first one's time.
  rig.Block({On(100, 64, 20), On(110, 60, 30), On(120, 67, 40)});
  rig.Blocks(9);
  rig.Block({Off(300, 64)});  // block 10, the chord still sounds
  rig.Blocks(80);
  const std::vector<Timed> expected = {
      {100, 0x90, 60, 90}, {100, 0x90, 64, 90}, {100, 0x90, 67, 90},
      {10 * 512 + 300, 0x80, 64, 0},
      {22150, 0x80, 60, 90}, {22150, 0x80, 67, 90},
      {44200, 0x90, 60, 70}, {44200, 0x90, 67, 70},
  };
  EXPECT_EQ(rig.all, expected);
  // Releasing the last key ends the chord at once.
  rig.Block({Off(5, 60), Off(6, 67)});
  EXPECT_EQ(rig.Sounding(), 0);
  EXPECT_EQ(rig.arp.GetHeldCount(), 0);
}

// A step with volume 0 is a rest: nothing sounds, but the pattern moves on.
TEST(Arpeggiator, RestAdvancesPattern) {
  ArpRig rig;
  rig.Set(AW::Beats, kSixtyFourth);
  rig.Set(AW::NumberOfSteps, 2);
  rig.Set(AW::StepVolume1, 100);
  rig.Set(AW::StepVolume1 + 1, 0);
  rig.Set(AW::StepVolume1 + 2, 80);
  rig.Block({On(0, 60), On(0, 64), On(0, 67)});
  rig.Blocks(40);  // 20992 samples: steps at 0, 2756, ... 19292 (8 steps)
  const int64_t step = 2756;
  const std::vector<Timed> expected = {{0, 0x90, 60, 100},       {2 * step, 0x90, 67, 80}, {3 * step, 0x90, 60, 100},
                                       {5 * step, 0x90, 67, 80}, {6 * step, 0x90, 60, 100}};
  EXPECT_EQ(rig.NoteOns(), expected);
  // The rest sends no note-off either.
  int offs = 0;
  for (const Timed& t : rig.all)
    if (t.status == 0x80) ++offs;
  EXPECT_EQ(offs, 5);
}

// "Keyboard Latch": releases pass through to the engine and the keys stay in the pattern.
TEST(Arpeggiator, LatchKeepsKeys) {
  ArpRig rig;
  rig.SetLatch(true);
  rig.Block({On(10, 60), On(20, 64)});
  const std::vector<MidiEventRecord> out = rig.Block({Off(30, 60), MidiEventRecord{40, 0x91, 64, 0, 0}});
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].status, 0x80);
  EXPECT_EQ(out[0].data1, 60);
  EXPECT_EQ(out[1].status, 0x91);  // unchanged, a note-on with velocity 0 included
  EXPECT_EQ(out[1].data1, 64);
  EXPECT_EQ(rig.arp.GetHeldCount(), 2);
  rig.Blocks(100);
  EXPECT_EQ(rig.NoteOnKeys(), (std::vector<int>{60, 64}));
}

// Bypass while a note sounds ends it at time 0 and passes the events through; leaving bypass
// forgets the keys.
TEST(Arpeggiator, BypassSwitches) {
  for (int mode : {0, 1}) {
    ArpRig rig;
    rig.Set(AW::Mode, mode);
    rig.Block({On(10, 60), On(20, 64)});
    rig.Set(AW::Bypass, 1);
    const std::vector<MidiEventRecord> in = {On(50, 70), Cc(60, 1, 99), Off(70, 64)};
    const std::vector<MidiEventRecord> out = rig.Block(in);
    const size_t offs = mode == 1 ? 2 : 1;
    ASSERT_EQ(out.size(), in.size() + offs);
    for (size_t i = 0; i < offs; ++i) {
      EXPECT_EQ(out[i].offset, 0);
      EXPECT_EQ(out[i].status, 0x80);
      EXPECT_EQ(out[i].data2, 0);
    }
    EXPECT_EQ(out[0].data1, 60);
    if (mode == 1) {
      EXPECT_EQ(out[1].data1, 64);
    }
    for (size_t i = 0; i < in.size(); ++i) {
      EXPECT_EQ(out[offs + i].offset, in[i].offset);
      EXPECT_EQ(out[offs + i].status, in[i].status);
      EXPECT_EQ(out[offs + i].data1, in[i].data1);
    }
    // Still bypassed: nothing more is emitted.
    EXPECT_TRUE(rig.Block().empty());
    rig.Set(AW::Bypass, 0);
    rig.Block();
    EXPECT_EQ(rig.arp.GetHeldCount(), 0);
    // A key still held from before is unknown now: its release passes through.
    const std::vector<MidiEventRecord> rel = rig.Block({Off(5, 60)});
    ASSERT_EQ(rel.size(), 1u);
    EXPECT_EQ(rel[0].status, 0x80);
  }
}

// Mode, octaves, steps and beats change only once every key is released.
TEST(Arpeggiator, SettingsLatchedWhileKeysHeld) {
  ArpRig rig;
  rig.Set(AW::Octaves, 0);
  rig.Set(AW::Beats, kQuarter);
  rig.Set(AW::NumberOfSteps, 3);
  rig.Block({On(0, 60), On(0, 64)});
  rig.Set(AW::Octaves, 3);
  rig.Set(AW::Mode, 1);
  rig.Set(AW::NumberOfSteps, 7);
  rig.Set(AW::Beats, kSixtyFourth);
  rig.Set(AW::Repeat, 5);
  rig.Blocks(100);
  EXPECT_EQ(rig.arp.GetOctaves(), 0);
  EXPECT_EQ(rig.arp.GetMode(), 0);
  EXPECT_EQ(rig.arp.GetSteps(), 4);
  EXPECT_EQ(rig.arp.GetBeats(), 3);
  EXPECT_EQ(rig.arp.GetRepeat(), 1);
  const std::vector<Timed> ons = rig.NoteOns();
  ASSERT_EQ(ons.size(), 2u);
  EXPECT_EQ(ons[1].time, 44100);  // still a quarter step
  rig.Block({Off(0, 60), Off(0, 64)});
  rig.Block();
  EXPECT_EQ(rig.arp.GetOctaves(), 3);
  EXPECT_EQ(rig.arp.GetMode(), 1);
  EXPECT_EQ(rig.arp.GetSteps(), 8);
  EXPECT_EQ(rig.arp.GetBeats(), 7);
  EXPECT_EQ(rig.arp.GetRepeat(), 6);
}

// Steps beyond each list are clamped to its last item: 4 octaves, "Chord", 16 steps, 8 repeats,
// "1/64", length 32, delta "+2".
TEST(Arpeggiator, OutOfRangeStepsClamped) {
  ArpRig rig(512, 64);
  for (int w : {int(AW::Octaves), int(AW::Mode), int(AW::NumberOfSteps), int(AW::Repeat), int(AW::Beats)}) rig.Set(w, 127);
  for (int k = 0; k < 16; ++k) {
    rig.Set(AW::StepLength1 + k, 127);
    rig.Set(AW::StepDelta1 + k, 127);
  }
  rig.Block({On(0, 60)});
  EXPECT_EQ(rig.arp.GetOctaves(), 3);
  EXPECT_EQ(rig.arp.GetMode(), 1);
  EXPECT_EQ(rig.arp.GetSteps(), 16);
  EXPECT_EQ(rig.arp.GetRepeat(), 8);
  EXPECT_EQ(rig.arp.GetBeats(), 7);
  rig.Blocks(200);
  const std::vector<Timed> ons = rig.NoteOns();
  ASSERT_EQ(ons.size(), 2u);
  EXPECT_EQ(ons[1].time, 88200);  // 32 * 2756.25
}

// Steps shorter than the host block: every step due in a block plays in it, at its own time.
TEST(Arpeggiator, ShortStepsNeverStall) {
  ArpRig rig(4096, 128);
  rig.Set(AW::Beats, kSixtyFourth);  // 2756.25 samples, 2756 a step
  rig.Set(AW::Duration, 64);         // 1378
  rig.Block({On(100, 60), On(100, 67)});
  rig.Blocks(9);
  std::vector<Timed> expected;
  const int keys[2] = {60, 67};
  for (int k = 0; 100 + 2756 * k < 10 * 4096; ++k) {
    const int64_t t = 100 + 2756 * k;
    expected.push_back({t, 0x90, uint8_t(keys[k % 2]), 127});
    if (t + 1378 < 10 * 4096) expected.push_back({t + 1378, 0x80, uint8_t(keys[k % 2]), 127});
  }
  EXPECT_EQ(rig.all, expected);
}

// Steps shorter than the shortest note (2N + 1): each note ends when the next step starts, before
// its note-on, so no note is left hanging.
TEST(Arpeggiator, OverlappingStepsEndEachNote) {
  ArpRig rig(512, 64);
  rig.ctx.samplesPerBeat() = 1000;  // 1/64: 125 samples a step; notes last 129
  rig.Set(AW::Beats, kSixtyFourth);
  rig.Block({On(0, 60), On(0, 62), On(0, 64)});
  for (int b = 0; b < 6; ++b) {
    rig.Block();
    EXPECT_LE(rig.Sounding(), 1) << b;
  }
  ASSERT_GE(rig.all.size(), 40u);
  EXPECT_EQ(rig.all[0], (Timed{0, 0x90, 60, 127}));
  EXPECT_EQ(rig.all[1], (Timed{125, 0x80, 60, 127}));
  EXPECT_EQ(rig.all[2], (Timed{125, 0x90, 62, 127}));
  rig.Block({Off(10, 60), Off(10, 62), Off(10, 64)});
  rig.Blocks(3);
  EXPECT_EQ(rig.Sounding(), 0);
}

// A note lasts its share of the step, but at least two internal blocks and a sample.
TEST(Arpeggiator, ShortestNoteIsTwoBlocksAndOne) {
  struct Case {
    int16_t n;
    int samplesPerBeat, duration;
    int64_t step, note;
  } cases[] = {
      {64, 2000, 64, 250, 129},   // half of 250 is 125, raised to 129
      {32, 2000, 64, 250, 125},   // 65 < 125
      {128, 4000, 127, 500, 496}, // 500 * 127/128 = 496.1
      {128, 4000, 32, 500, 257},  // 125 raised to 257
  };
  for (const Case& c : cases) {
    ArpRig rig(512, c.n);
    rig.ctx.samplesPerBeat() = c.samplesPerBeat;
    rig.Set(AW::Beats, kSixtyFourth);
    rig.Set(AW::Duration, c.duration);
    rig.Block({On(0, 60)});
    rig.Blocks(2);
    ASSERT_GE(rig.all.size(), 3u);
    EXPECT_EQ(rig.all[0], (Timed{0, 0x90, 60, 127}));
    EXPECT_EQ(rig.all[1], (Timed{c.note, 0x80, 60, 127})) << c.n << " " << c.duration;
    EXPECT_EQ(rig.all[2], (Timed{c.step, 0x90, 60, 127}));
  }
}

// A tempo of (nearly) nothing gives one-sample steps: the clock still ends, the list stays within
// its room, and nothing hangs.
TEST(Arpeggiator, DegenerateTempoStaysBounded) {
  for (int spb : {0, 1, 7}) {
    ArpRig rig(512, 64);
    rig.ctx.samplesPerBeat() = spb;
    rig.Set(AW::Beats, kSixtyFourth);
    rig.Set(AW::Mode, 1);
    rig.Block({On(0, 60), On(0, 64), On(0, 67)}, 200);
    for (int b = 0; b < 3; ++b) rig.Block({}, 200);
    rig.Block({Off(3, 60), Off(3, 64), Off(3, 67)}, 200);
    rig.Block({}, 200);
    EXPECT_EQ(rig.Sounding(), 0) << spb;
  }
}

// Whatever the input, the output stays within the room given, and note-offs are kept before
// anything else: controllers make way for them, and a step's notes that do not fit are a rest.
TEST(Arpeggiator, OutputNeverOverflows) {
  ArpRig rig(512, 64);
  rig.Set(AW::Mode, 1);
  std::vector<MidiEventRecord> in;
  for (int k = 0; k < 16; ++k) in.push_back(On(k, 40 + 3 * k));
  for (int k = 0; k < 30; ++k) in.push_back(Cc(20 + k, 1, k));
  rig.Block(in, 40);  // 30 controllers fit; the 16-note chord does not: a rest
  EXPECT_EQ(rig.NoteOns().size(), 0u);
  EXPECT_EQ(rig.arp.GetHeldCount(), 16);

  // Room for the chord: 16 note-ons beside 20 controllers.
  ArpRig rig2(512, 64);
  rig2.Set(AW::Mode, 1);
  in.resize(16);
  for (int k = 0; k < 20; ++k) in.push_back(Cc(400 + k, 7, k));
  rig2.Block(in, 36);
  EXPECT_EQ(rig2.NoteOns().size(), 16u);
  EXPECT_EQ(rig2.Sounding(), 16);
  // Bypass with more controllers than room: the chord's 16 note-offs are kept, the controllers
  // fill what is left.
  rig2.Set(AW::Bypass, 1);
  std::vector<MidiEventRecord> ccs;
  for (int k = 0; k < 100; ++k) ccs.push_back(Cc(k, 2, k % 128));
  const std::vector<MidiEventRecord> out = rig2.Block(ccs, 100);
  EXPECT_EQ(out.size(), 100u);
  EXPECT_EQ(rig2.Sounding(), 0);
  // The controllers kept are the earliest ones.
  EXPECT_EQ(out[99].offset, 83);

  // Note-offs passed through are kept too, even when controllers come first.
  ArpRig rig3(512, 64);
  rig3.SetLatch(true);
  std::vector<MidiEventRecord> mixed;
  for (int k = 0; k < 10; ++k) mixed.push_back(Cc(k, 3, k));
  for (int k = 0; k < 10; ++k) mixed.push_back(Off(20 + k, 50 + k));
  const std::vector<MidiEventRecord> kept = rig3.Block(mixed, 12);
  int offs = 0;
  for (const MidiEventRecord& r : kept) offs += r.status == 0x80;
  EXPECT_EQ(offs, 10);
  EXPECT_EQ(kept.size(), 12u);
}

// The list holds 16 keys; further keys are ignored until a place frees, and so are their releases.
TEST(Arpeggiator, HeldListNeverOverflows) {
  ArpRig rig;
  rig.SetLatch(true);
  std::vector<MidiEventRecord> in;
  for (int k = 0; k < 24; ++k) in.push_back(On(k, 30 + k));
  rig.Block(in);
  EXPECT_EQ(rig.arp.GetHeldCount(), 16);
  EXPECT_EQ(rig.arp.GetHeldNote(15), 45);
  for (int k = 0; k < 24; ++k) rig.Block({On(0, 100)});  // latched: keeps pressing, never past 16
  EXPECT_EQ(rig.arp.GetHeldCount(), 16);

  ArpRig rig2;
  in.resize(17);
  rig2.Block(in);
  EXPECT_EQ(rig2.arp.GetHeldCount(), 16);
  // The ignored 17th key's release is swallowed; a held key's release frees a place.
  EXPECT_TRUE(rig2.Block({Off(1, 46)}).empty());
  rig2.Block({Off(1, 30)});
  EXPECT_EQ(rig2.arp.GetHeldCount(), 15);
  rig2.Block({On(2, 46)});
  EXPECT_EQ(rig2.arp.GetHeldCount(), 16);
  EXPECT_EQ(rig2.arp.GetHeldNote(15), 46);
}

// The scanners read the list in time order: a note stepped at 100 comes before a controller at 400.
TEST(Arpeggiator, OutputInTimeOrder) {
  ArpRig rig;
  const std::vector<MidiEventRecord> out = rig.Block({On(100, 60), Cc(400, 1, 64), Cc(50, 7, 100)});
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].offset, 50);
  EXPECT_EQ(out[1].offset, 100);
  EXPECT_EQ(out[1].status, 0x90);
  EXPECT_EQ(out[2].offset, 400);
  // Records appended out of order (all-notes-off note-offs at 0 after the host's events) are put
  // in place too.
  ArpRig rig2;
  rig2.Set(AW::Bypass, 1);
  const std::vector<MidiEventRecord> out2 = rig2.Block({Cc(300, 1, 1), On(310, 50), Off(0, 61), Off(0, 62)});
  ASSERT_EQ(out2.size(), 4u);
  EXPECT_EQ(out2[0].data1, 61);
  EXPECT_EQ(out2[1].data1, 62);
  EXPECT_EQ(out2[2].offset, 300);
  EXPECT_EQ(out2[3].offset, 310);
}
