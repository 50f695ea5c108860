#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "ModulatorTestEngine.h"
#include "core/DspPrimitives.h"
#include "core/EnvelopeGenerator.h"
#include "core/PitchSource.h"
#include "params/LookupTables.h"
#include "params/ParameterStore.h"

using namespace qv;
using qvtest::ModulatorTestContext;
namespace W = EnvelopeWord;

namespace {

// Level of a word with no fraction: step k of a linear 0..1 curve over 128 steps.
double Level(int step) { return double(float(step / 127.0L)); }

// The per-block factor of a stage of n < 128 blocks, from the table formulas:
// 0.5 + (0.001^(1/128) - 0.5) * 0.001^((127 - n) / 127).
double ShortDecay(int n) {
  return double(0.5L + (std::pow(0.001L, 1.0L / 128) - 0.5L) * std::pow(0.001L, (127.0L - n) / 127.0L));
}

// 1 - (k/64)(1 - y/127), the sensitivity factor worked out from its definition.
double Sens(int step, int x) {
  const int k = step >= 64 ? step - 64 : 64 - step;
  const int y = step >= 64 ? x : 127 - x;
  return 1.0 - (k / 64.0) * (1.0 - y / 127.0);
}

class FakePitch : public CPitchSource {
 public:
  double UpdatePitch() override { return increment; }
  double increment = 0.0;
};

class EnvelopeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static const bool built = (BuildLookupTables(), true);
    (void)built;
    BuildRateTables(44100);
    // Neutral settings: no velocity or key scaling, every level at 1.
    Set(W::LengthVelSens, 64);
    Set(W::VelocitySens, 64);
    Set(W::KeySens, 0);
    Set(W::Amount, 127);
    for (int w : {W::InitialLevel, W::AttackLevel, W::SustainLevel, W::FinalLevel}) Set(w, 127);
  }

  void Set(int word, int step) { words[word] = ParameterValue(step << 7); }

  std::unique_ptr<CEnvelopeGenerator> Make(EnvelopeKind kind, int16_t n = 64) {
    auto e = std::make_unique<CEnvelopeGenerator>(44100, 8, kind == kEnvelopeFilter ? 11 : 9, nullptr, kind);
    Prepare(*e, n);
    return e;
  }
  void Prepare(CEnvelopeGenerator& e, int16_t n) {
    e.SetEngine(&ctx);
    e.SetBlockSize(n, 512);
    e.SetOutputBuffer(out);
    e.BindParams(words);
    e.SelectRenderKernels();
  }
  static void Start(CMIDISynth& e, int note = 60, int velocity = 100) {
    ASSERT_EQ(e.HandleMidiEvent(NoteEvent{0x90, uint8_t(note), uint8_t(velocity), 0, 0}), kNoteAccepted);
  }
  static void Release(CMIDISynth& e, int note = 60) {
    e.HandleMidiEvent(NoteEvent{0x80, uint8_t(note), 0, 0, 0});
  }
  // Blocks the running stage lasts from here (the stage must move on within limit blocks).
  static int BlocksInStage(CEnvelopeGenerator& e, int limit = 100000) {
    const int s = e.stage;
    int blocks = 0;
    while (e.stage == s && blocks < limit) {
      e.Render();
      ++blocks;
    }
    return blocks;
  }

  ParameterValue words[W::Count] = {};
  ModulatorTestContext ctx;
  alignas(16) float out[256] = {};
};

// Attack length in blocks: nearest(time table entry * velocity factor * key factor / N) + 1.
// Time table entries at 44100 Hz (0.005 s .. 20 s, raised to multiples of 128): step 0 -> 256,
// 10 -> 512, 20 -> 896, 30 -> 1664, 40 -> 3072, 64 -> 14464.
TEST_F(EnvelopeTest, StageLengthFromTimeKeyAndVelocity) {
  struct Case {
    int timeStep, n, keySens, note, lengthVelSens, velocity, blocks;
  } cases[] = {
      {0, 64, 0, 60, 64, 100, 5},     // 256/64 = 4
      {0, 32, 0, 60, 64, 100, 9},     // 8
      {10, 64, 0, 60, 64, 100, 9},    // 512/64 = 8
      {20, 20, 0, 60, 64, 100, 46},   // 896/20 = 44.8 -> 45
      {30, 24, 0, 60, 64, 100, 70},   // 1664/24 = 69.33 -> 69
      {64, 128, 0, 60, 64, 100, 114}, // 14464/128 = 113
      // Key Sens step 127 is row 63: an octave up scales by 0.5^(63/128) = 0.71089; 48 * that = 34.12.
      {40, 64, 127, 72, 64, 100, 35},
      // Key Sens step 64 is row 32: 48 * 0.5^(32/128) = 40.36.
      {40, 64, 64, 72, 64, 100, 41},
      // Keys more than 48 semitones below 60 count as 48 below: 48 * 2^(4 * 63/128) = 187.9.
      {40, 64, 127, 12, 64, 100, 189},
      {40, 64, 127, 0, 64, 100, 189},
      {40, 64, 127, 11, 64, 100, 189},
      {40, 64, 127, 13, 64, 100, 184},  // 47 below: 48 * 2^(47/12 * 63/128) = 182.62
      // Length Vel Sens 127 at velocity 0: factor 1/64, 48/64 = 0.75 -> 1.
      {40, 64, 0, 60, 127, 0, 2},
      // Length Vel Sens 0 at velocity 127: factor 0, the stage lasts the one extra block.
      {40, 64, 0, 60, 0, 127, 1},
      // Factor 0.75 exactly (step 80, velocity 0): 896 * 0.75 / 64 = 10.5, a tie to the even 10.
      {20, 64, 0, 60, 80, 0, 11},
      // Factor 0.75 again: 1664 * 0.75 / 64 = 19.5 goes up to the even 20.
      {30, 64, 0, 60, 80, 0, 21},
  };
  for (const Case& c : cases) {
    Set(W::Slope, kSlopeLinear);
    Set(W::AttackTime, c.timeStep);
    Set(W::KeySens, c.keySens);
    Set(W::LengthVelSens, c.lengthVelSens);
    auto e = Make(kEnvelopeAmplitude, int16_t(c.n));
    Start(*e, c.note, c.velocity);
    EXPECT_EQ(BlocksInStage(*e), c.blocks) << "time " << c.timeStep << " N " << c.n << " note " << c.note;
    EXPECT_EQ(e->stage, kStageDecay);
    EXPECT_EQ(e->counter, 0);
  }
}

// Exponential releases ("Linear Exponential", "Exponential") last u + u/4 blocks, linear ones u.
TEST_F(EnvelopeTest, ReleaseLengthBySlope) {
  struct Case {
    int slope, timeStep, n, blocks;
  } cases[] = {
      {kSlopeLinearExponential, 20, 64, 18}, {kSlopeExponential, 20, 64, 18}, {kSlopeLinear, 20, 64, 15},
      {kSlopeLinearExponential, 0, 64, 6},   {kSlopeLinear, 0, 64, 5},
      {kSlopeExponential, 64, 128, 142},     {kSlopeLinear, 64, 128, 114},
      {kSlopeExponential, 0, 128, 3},        // u = 3: a quarter of it rounds down to nothing
      {kSlopeExponential, 10, 32, 21},       // 512/32 = 16, u = 17: 17 + 4
  };
  for (const Case& c : cases) {
    Set(W::Slope, c.slope);
    Set(W::ReleaseTime, c.timeStep);
    Set(W::AttackTime, 0);
    Set(W::DecayTime, 0);
    Set(W::FinalLevel, 0);
    auto e = Make(kEnvelopeAmplitude, int16_t(c.n));
    Start(*e);
    for (int b = 0; b < 40; ++b) e->Render();
    ASSERT_EQ(e->stage, kStageSustain);
    Release(*e);
    EXPECT_EQ(e->GetState(), kModuleReleased);
    EXPECT_EQ(BlocksInStage(*e), c.blocks) << "slope " << c.slope << " time " << c.timeStep;
    EXPECT_EQ(e->stage, kStageEnd);
    EXPECT_EQ(e->GetState(), kModuleReleased);
    e->Render();  // the end stage: the final level, and the envelope is over
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(e->GetState(), kModuleIdle);
    EXPECT_EQ(e->hardState, kModuleIdle);
    EXPECT_TRUE(e->finished);
  }
}

// A release starts from wherever the note-off found the envelope, here a linear attack at 2/5.
TEST_F(EnvelopeTest, ReleaseStartsFromCurrentValue) {
  Set(W::Slope, kSlopeLinear);
  Set(W::InitialLevel, 0);
  Set(W::AttackLevel, 127);
  Set(W::FinalLevel, 0);
  Set(W::AttackTime, 0);   // 5 blocks
  Set(W::ReleaseTime, 10); // 9 blocks
  auto e = Make(kEnvelopeAmplitude);
  Start(*e);
  e->Render();
  e->Render();
  const double start = double(float(Level(127) * 2 / 5.0));
  Release(*e);
  EXPECT_EQ(e->releaseStartLevel, float(start));
  for (int k = 1; k <= 8; ++k) {
    e->Render();
    EXPECT_NEAR(out[0], start * (1.0 - k / 9.0), 1e-6) << k;
  }
}

// A linear attack climbs in equal steps; an exponential decay falls by the same factor each
// block towards the sustain level and lands on it; sustain holds it.
TEST_F(EnvelopeTest, StageShapes) {
  Set(W::InitialLevel, 32);
  Set(W::AttackLevel, 127);
  Set(W::SustainLevel, 64);
  Set(W::AttackTime, 0);   // 5 blocks at N = 64
  Set(W::DecayTime, 20);   // 15 blocks
  Set(W::Slope, kSlopeLinearExponential);
  auto e = Make(kEnvelopeAmplitude);
  Start(*e);
  const double h = Level(32), top = Level(127), sustain = Level(64);
  for (int k = 1; k <= 5; ++k) {
    e->Render();
    EXPECT_NEAR(out[0], h + (top - h) * k / 5.0, 1e-6) << "attack block " << k;
  }
  EXPECT_EQ(e->stage, kStageDecay);
  const double c = ShortDecay(15);
  for (int k = 1; k <= 14; ++k) {
    e->Render();
    EXPECT_NEAR(out[0], sustain + (top - sustain) * std::pow(c, k), 1e-6) << "decay block " << k;
  }
  e->Render();  // the last decay block
  EXPECT_EQ(e->stage, kStageSustain);
  for (int k = 0; k < 3; ++k) {
    e->Render();
    EXPECT_EQ(out[0], float(sustain));
    EXPECT_EQ(e->GetState(), kModuleHeld);
  }
}

// A long stage's exponential part falls by the table's coefficient for its length, each block.
TEST_F(EnvelopeTest, LongExponentialStageFollowsTableCoefficient) {
  Set(W::AttackTime, 0);
  Set(W::DecayTime, 64);  // 14464 / 64 = 226 -> 227 blocks
  Set(W::SustainLevel, 0);
  Set(W::Slope, kSlopeExponential);
  auto e = Make(kEnvelopeFilter);
  Start(*e);
  for (int b = 0; b < 5; ++b) e->Render();
  ASSERT_EQ(e->stage, kStageDecay);
  // 227 = 128 + 99: between the 128- and 256-block entries of the coefficient table.
  const long double c0 = std::pow(0.001L, 1.0L / 128), c1 = std::pow(0.001L, 1.0L / 256);
  const double c = double(c0 + (c1 - c0) * std::pow(0.001L, (127.0L - 99) / 127.0L));
  for (int k = 1; k <= 226; ++k) {
    e->Render();
    EXPECT_NEAR(e->exponentialFactor, std::pow(c, k), 1e-12) << k;
  }
  e->Render();
  EXPECT_EQ(e->stage, kStageSustain);
}

// The level: velocity factor, the level scale and, for filter envelopes, the amount.
TEST_F(EnvelopeTest, LevelScalesByVelocityAmountAndScale) {
  struct Case {
    EnvelopeKind kind;
    int velSens, velocity, amount;
    float scale;
  } cases[] = {
      {kEnvelopeFilter, 127, 32, 64, 8191.0f},
      {kEnvelopeFilter, 0, 100, 127, 8191.0f},
      {kEnvelopeFilter, 64, 100, 0, 8191.0f},
      {kEnvelopeAmplitude, 96, 80, 0, 0.5f},  // no amount on an amplitude envelope
  };
  for (const Case& c : cases) {
    Set(W::VelocitySens, c.velSens);
    Set(W::Amount, c.amount);
    Set(W::SustainLevel, 100);
    Set(W::AttackTime, 0);
    Set(W::DecayTime, 0);
    auto e = Make(c.kind);
    e->SetLevelScale(c.scale);
    Start(*e, 60, c.velocity);
    for (int b = 0; b < 12; ++b) e->Render();
    ASSERT_EQ(e->stage, kStageSustain);
    double expected = Level(100) * Sens(c.velSens, c.velocity) * c.scale;
    if (c.kind != kEnvelopeAmplitude) expected *= Level(c.amount);
    EXPECT_NEAR(out[0], expected, std::fabs(expected) * 1e-6 + 1e-9) << c.velSens << " " << c.amount;
  }
}

// Every input of the held level takes effect at the next block, whichever one moves alone: the
// sustain, amount and velocity sensitivity words and the level scale.
TEST_F(EnvelopeTest, EachInputOfTheHeldLevelTakesEffectAtTheNextBlock) {
  struct Change {
    const char* name;
    int sustain, amount, velSens;
    float scale;
  } changes[] = {
      {"sustain word", 60, 127, 64, 2.0f},
      {"amount word", 100, 40, 64, 2.0f},
      {"velocity sensitivity word", 100, 127, 20, 2.0f},
      {"level scale", 100, 127, 64, 0.75f},
  };
  for (const Change& c : changes) {
    Set(W::SustainLevel, 100);
    Set(W::Amount, 127);
    Set(W::VelocitySens, 64);
    Set(W::AttackTime, 0);
    Set(W::DecayTime, 0);
    auto e = Make(kEnvelopeFilter);
    e->SetLevelScale(2.0f);
    Start(*e, 60, 90);
    for (int b = 0; b < 12; ++b) e->Render();
    ASSERT_EQ(e->stage, kStageSustain);
    EXPECT_NEAR(out[0], Level(100) * 2.0, 1e-6) << c.name;
    Set(W::SustainLevel, c.sustain);
    Set(W::Amount, c.amount);
    Set(W::VelocitySens, c.velSens);
    e->SetLevelScale(c.scale);
    e->Render();
    const double expected = Level(c.sustain) * Level(c.amount) * Sens(c.velSens, 90) * c.scale;
    EXPECT_NEAR(out[0], expected, expected * 1e-6) << c.name;
  }
}

// A synced stage follows the tempo: the same time word at twice the tempo lasts half as long.
TEST_F(EnvelopeTest, SyncedStageFollowsATempoChange) {
  ctx.samplesPerBeat() = 22050;
  Set(W::SyncToBeat, 1);
  Set(W::AttackTime, 16);  // one beat: 345 blocks of 64 at 22050 samples per beat
  Set(W::Slope, kSlopeLinear);
  auto e = Make(kEnvelopeAmplitude, 64);
  Start(*e);
  for (int b = 0; b < 10; ++b) e->Render();
  ctx.samplesPerBeat() = 11025;  // 172.27 -> 173 blocks in all: the rest is re-aimed
  EXPECT_EQ(BlocksInStage(*e) + 10, 173);
}

// An amplitude envelope with sustain 0 ends at the sustain stage with the key still held; a filter
// (or frequency) envelope holds at 0. The same when the sustain word falls to 0 while the level
// is held.
TEST_F(EnvelopeTest, ZeroSustainEndsOnlyAmplitudeEnvelopes) {
  struct Case {
    EnvelopeKind kind;
    int held;  // the sustain word until the sustain has run a block; then 0
  } cases[] = {{kEnvelopeAmplitude, 0}, {kEnvelopeFilter, 0}, {kEnvelopeAmplitude, 100}, {kEnvelopeFilter, 100}};
  for (const Case& c : cases) {
    const EnvelopeKind kind = c.kind;
    const int held = c.held;
    SCOPED_TRACE(testing::Message() << "kind " << kind << " held " << held);
    Set(W::SustainLevel, held);
    Set(W::AttackTime, 0);
    Set(W::DecayTime, 0);
    auto e = Make(kind);
    Start(*e);
    for (int b = 0; b < 10; ++b) e->Render();
    ASSERT_EQ(e->stage, kStageSustain);
    if (held) {
      ASSERT_GT(out[0], 0.0f);
      ASSERT_EQ(e->GetState(), kModuleHeld);
      Set(W::SustainLevel, 0);
    }
    e->Render();
    EXPECT_EQ(out[0], 0.0f);
    const bool amplitude = kind == kEnvelopeAmplitude;
    EXPECT_EQ(e->GetState(), amplitude ? kModuleIdle : kModuleHeld) << kind;
    EXPECT_EQ(e->finished, amplitude);
    EXPECT_EQ(e->hardState == kModuleIdle, amplitude);
    // A note-off after the end does nothing; before it, the filter envelope releases.
    Release(*e);
    e->NoteOff();
    EXPECT_EQ(e->GetState(), amplitude ? kModuleIdle : kModuleReleased);
    EXPECT_EQ(e->stage, amplitude ? kStageSustain : kStageRelease);
  }
}

// Monophonic legato: a new note during attack, decay or sustain goes on where the envelope is;
// one during the release starts the attack from the current value. Polyphonic, or after a hard
// stop (a silent voice), every note starts from "Initial Level".
TEST_F(EnvelopeTest, LegatoContinuesOrRestartsFromCurrentValue) {
  struct Case {
    bool mono, legato;
    int blocksBefore;  // rendered after the first note-on (attack 5 blocks, decay 15)
    bool releaseFirst, hardStop;
    bool continues, fromCurrent;
  } cases[] = {
      {true, true, 2, false, false, true, false},    // attack
      {true, true, 9, false, false, true, false},    // decay
      {true, true, 30, false, false, true, false},   // sustain
      {true, true, 30, true, false, false, true},    // release: from the current value
      {true, true, 30, true, true, false, false},    // release, then a hard stop: afresh
      {true, false, 9, false, false, false, false},  // mono without legato
      {false, true, 9, false, false, false, false},  // poly
      {false, true, 30, true, false, false, false},
  };
  for (const Case& c : cases) {
    ctx.mono() = c.mono;
    ctx.legato() = c.legato;
    Set(W::InitialLevel, 0);
    Set(W::AttackLevel, 127);
    Set(W::SustainLevel, 80);
    Set(W::FinalLevel, 0);
    Set(W::AttackTime, 0);
    Set(W::DecayTime, 20);
    Set(W::ReleaseTime, 64);
    Set(W::Slope, kSlopeLinear);
    auto e = Make(kEnvelopeFilter);
    Start(*e, 60, 100);
    for (int b = 0; b < c.blocksBefore; ++b) e->Render();
    if (c.releaseFirst) {
      Release(*e);
      for (int b = 0; b < 7; ++b) e->Render();
      ASSERT_EQ(e->stage, kStageRelease);
    }
    const int stage = e->stage, counter = e->counter;
    const double before = e->value;
    e->Stop(c.hardStop);
    Start(*e, 64, 30);
    EXPECT_EQ(e->GetState(), kModuleHeld);
    if (c.continues) {
      EXPECT_EQ(e->stage, stage);
      EXPECT_EQ(e->counter, counter);
      EXPECT_EQ(e->timeVelocity, 100);  // latched at the first note
      continue;
    }
    EXPECT_EQ(e->stage, kStageAttack);
    EXPECT_EQ(e->counter, 0);
    EXPECT_EQ(e->timeVelocity, 30);
    EXPECT_EQ(e->legatoStart, c.fromCurrent);
    e->Render();
    // First attack block: a fifth of the way from the start level to the attack level.
    const double start = c.fromCurrent ? double(float(before)) : 0.0;
    EXPECT_NEAR(out[0], start + (Level(127) - start) / 5.0, 1e-6) << c.blocksBefore << c.hardStop;
  }
}

// Synced stage times: step k is k/16 beats; u = nearest(samplesPerBeat * 8 * k / 128 / N) + 1.
TEST_F(EnvelopeTest, SyncedStageLengths) {
  struct Case {
    int samplesPerBeat, timeStep, n, blocks;
  } cases[] = {
      {22050, 16, 64, 346},   // one beat: 344.53 -> 345
      {22050, 0, 64, 1},
      {22050, 1, 64, 23},     // 1378.1 / 64 = 21.53 -> 22
      {22050, 127, 64, 2736}, // 2734.7 -> 2735
      {24000, 8, 32, 376},    // half a beat: 12000 / 32 = 375
      {24000, 8, 20, 601},    // 12000 / 20 = 600
  };
  for (const Case& c : cases) {
    ctx.samplesPerBeat() = c.samplesPerBeat;
    Set(W::SyncToBeat, 1);
    Set(W::AttackTime, c.timeStep);
    Set(W::Slope, kSlopeLinear);
    auto e = Make(kEnvelopeAmplitude, int16_t(c.n));
    Start(*e);
    EXPECT_TRUE(e->syncToBeat);
    EXPECT_EQ(BlocksInStage(*e), c.blocks) << c.samplesPerBeat << " " << c.timeStep;
  }
}

// A time word that moves while the stage runs re-aims the rest of the stage: the rest of the
// distance is covered in the new number of remaining blocks. A stage shortened below the blocks
// already run ends at once on its target, and the overrun carries into the next stage.
TEST_F(EnvelopeTest, TimeChangeReaimsRunningStage) {
  Set(W::Slope, kSlopeLinear);
  Set(W::InitialLevel, 0);
  Set(W::AttackLevel, 127);
  Set(W::SustainLevel, 127);
  Set(W::AttackTime, 30);  // 27 blocks
  Set(W::DecayTime, 0);    // 5 blocks
  auto e = Make(kEnvelopeFilter);
  Start(*e);
  for (int b = 0; b < 6; ++b) e->Render();
  EXPECT_NEAR(out[0], Level(127) * 6 / 27.0, 1e-6);
  Set(W::AttackTime, 20);  // 15 blocks: 9 left for the remaining 21/27
  const double p = 6 / 27.0;
  for (int k = 1; k <= 8; ++k) {
    e->Render();
    EXPECT_NEAR(out[0], Level(127) * (p + (1 - p) * k / 9.0), 1e-6) << k;
  }
  e->Render();
  EXPECT_EQ(e->stage, kStageDecay);
  EXPECT_EQ(e->counter, 0);

  // An exponential stage re-aimed: the factor for the blocks that remain.
  Set(W::Slope, kSlopeExponential);
  Set(W::AttackTime, 30);
  auto x = Make(kEnvelopeFilter);
  Start(*x);
  for (int b = 0; b < 6; ++b) x->Render();
  const double e6 = std::pow(ShortDecay(27), 6);
  EXPECT_NEAR(x->exponentialFactor, e6, 1e-12);
  Set(W::AttackTime, 20);
  for (int k = 1; k <= 8; ++k) {
    x->Render();
    EXPECT_NEAR(x->exponentialFactor, e6 * std::pow(ShortDecay(9), k), 1e-12) << k;
  }

  Set(W::Slope, kSlopeLinear);
  auto f = Make(kEnvelopeFilter);
  Set(W::AttackTime, 30);
  Start(*f);
  for (int b = 0; b < 12; ++b) f->Render();
  Set(W::AttackTime, 0);  // 5 blocks, 12 already run
  f->Render();
  EXPECT_EQ(out[0], float(Level(127)));
  EXPECT_EQ(f->stage, kStageDecay);
  EXPECT_EQ(f->counter, 8);  // 13 - 5
  f->Render();  // the decay (5 blocks) is already overrun too
  EXPECT_EQ(out[0], float(Level(127)));
  EXPECT_EQ(f->stage, kStageSustain);
  EXPECT_EQ(f->counter, 4);  // 9 - 5
}

// The exponential part of a stage whose time keeps moving (a link sweeping "Decay Time") can
// decay for hundreds of blocks; it flushes to zero instead of passing through denormal numbers,
// and the envelope lands exactly on its target.
TEST_F(EnvelopeTest, ReaimedDecayNeverGoesDenormal) {
  Set(W::Slope, kSlopeExponential);
  Set(W::AttackTime, 0);
  Set(W::SustainLevel, 0);
  Set(W::DecayTime, 20);
  auto e = Make(kEnvelopeFilter);
  Start(*e);
  for (int b = 0; b < 5; ++b) e->Render();
  ASSERT_EQ(e->stage, kStageDecay);
  // Each block, the shortest time that still leaves about 12 blocks to run.
  int step = 20;
  bool sawZero = false;
  for (int b = 0; b < 3000 && e->stage == kStageDecay; ++b) {
    while (step < 127 && int(EnvelopeTimeTable[step] / 64) < e->counter + 12) ++step;
    Set(W::DecayTime, step);
    e->Render();
    ASSERT_NE(std::fpclassify(out[0]), FP_SUBNORMAL) << "block " << b;
    ASSERT_NE(std::fpclassify(e->exponentialFactor), FP_SUBNORMAL) << "block " << b;
    if (e->exponentialFactor == 0.0) {
      sawZero = true;
      EXPECT_EQ(out[0], 0.0f);
    }
  }
  EXPECT_TRUE(sawZero);
}

TEST_F(EnvelopeTest, ConsumersStopAndKernel) {
  auto e = Make(kEnvelopeAmplitude);
  EXPECT_TRUE(e->HasBlockRateOutput());
  EXPECT_EQ(e->GetLevelScale(), 1.0f);
  CMIDISynth consumers[5] = {{44100, 8, 1, nullptr}, {44100, 8, 1, nullptr}, {44100, 8, 1, nullptr},
                             {44100, 8, 1, nullptr}, {44100, 8, 1, nullptr}};
  e->SetInactive(true);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(consumers[i].ConnectInput(e.get(), i));
  EXPECT_TRUE(e->IsInactive());  // unlike the base, a consumer does not wake it
  EXPECT_FALSE(consumers[4].ConnectInput(e.get(), 0));
  EXPECT_EQ(e->GetConsumerCount(), 4);
  EXPECT_TRUE(consumers[1].DisconnectInput(1));
  const ModuleConsumer* list = e->GetConsumers();
  EXPECT_EQ(list[0].module, &consumers[0]);
  EXPECT_EQ(list[1].module, &consumers[2]);
  EXPECT_EQ(list[2].module, &consumers[3]);
  EXPECT_EQ(list[2].port, 3);

  // Stop keeps stage, value and counters; only a hard stop marks the hard state.
  Start(*e);
  for (int b = 0; b < 3; ++b) e->Render();
  const double v = e->value;
  e->Stop(false);
  EXPECT_EQ(e->GetState(), kModuleIdle);
  EXPECT_EQ(e->hardState, kModuleHeld);
  EXPECT_EQ(e->counter, 3);
  EXPECT_EQ(e->value, v);
  e->Stop(true);
  EXPECT_EQ(e->hardState, kModuleIdle);
  EXPECT_EQ(e->counter, 3);

  // The bypass word is not read, and only the write kernel is set.
  words[W::Bypass] = 1 << 7;
  e->SetInactive(false);
  e->BindParams(words);
  EXPECT_FALSE(e->IsInactive());
  EXPECT_NE(e->renderWrite, nullptr);
  EXPECT_EQ(e->renderAdd, nullptr);
}

// ---- frequency envelope ----

class FrequencyEnvelopeTest : public EnvelopeTest {
 protected:
  std::unique_ptr<CFrequencyEnvelopeGenerator> MakeFrequency() {
    auto e = std::make_unique<CFrequencyEnvelopeGenerator>(44100, 8, 10, nullptr, &pitch);
    Prepare(*e, 64);
    return e;
  }
  FakePitch pitch;
};

// With every level at 1 the output is the glide increment times vibrato and bend. "Amount" is not
// applied to a frequency envelope.
TEST_F(FrequencyEnvelopeTest, OutputIsEnvelopeTimesIncrementVibratoAndBend) {
  Set(W::Amount, 0);
  pitch.increment = 65536.0 * 0.5;
  ctx.pitchBend() = 1.122462f;  // two semitones up
  ctx.vibratoValue() = 0.01f;
  ctx.vibratoDelayBlocks() = 0;
  auto e = MakeFrequency();
  EXPECT_FALSE(e->hasAmount);
  EXPECT_EQ(e->kind, kEnvelopeFrequency);
  Start(*e);
  e->Render();
  EXPECT_NEAR(out[0], 32768.0 * 1.01 * 1.122462, 0.01);
  Set(W::AttackLevel, 64);  // the envelope scales the increment
  Set(W::InitialLevel, 64);
  auto f = MakeFrequency();
  Start(*f);
  f->Render();
  EXPECT_NEAR(out[0], 32768.0 * Level(64) * 1.01 * 1.122462, 0.01);
}

// Vibrato depth fades in as a straight ramp over "Vibrato: Delay" blocks, never above 1.
TEST_F(FrequencyEnvelopeTest, VibratoFadesInAsStraightRamp) {
  pitch.increment = 1000.0;
  ctx.vibratoValue() = 0.5f;
  for (int d : {1, 2, 3, 7, 10, 64, 255, 1000}) {
    ctx.vibratoDelayBlocks() = d;
    auto e = MakeFrequency();
    Start(*e);
    for (int k = 1; k <= d + 3; ++k) {
      e->Render();
      const double fade = k >= d ? 1.0 : double(k) / d;
      ASSERT_LE(e->fadeValue, 1.0f);
      EXPECT_NEAR(e->fadeValue, fade, 1e-5) << "D " << d << " block " << k;  // float steps
      if (k == d) {
        EXPECT_EQ(e->fadeValue, 1.0f);
      }
      EXPECT_NEAR(out[0], 1000.0 * (1.0 + 0.5 * fade), 1e-2);
    }
  }
  // The delay moving mid-ramp: the rest of the way in the new remaining blocks, still never above 1.
  ctx.vibratoDelayBlocks() = 40;
  auto e = MakeFrequency();
  Start(*e);
  for (int k = 0; k < 10; ++k) e->Render();
  EXPECT_NEAR(e->fadeValue, 0.25f, 1e-6);
  ctx.vibratoDelayBlocks() = 13;  // 3 blocks left
  for (int k = 1; k <= 2; ++k) {
    e->Render();
    EXPECT_NEAR(e->fadeValue, 0.25 + 0.75 * k / 3.0, 1e-6);
  }
  ctx.vibratoDelayBlocks() = 5;  // below the blocks already counted: full depth
  e->Render();
  EXPECT_EQ(e->fadeValue, 1.0f);
}

// A legato note in monophonic mode keeps the vibrato depth; other notes fade in again.
TEST_F(FrequencyEnvelopeTest, FadeRestartsUnlessLegato) {
  pitch.increment = 1000.0;
  ctx.vibratoDelayBlocks() = 10;
  struct Case {
    bool mono, legato, hardStop;
    float fadeAfter;
  } cases[] = {
      {true, true, false, 0.4f}, {true, false, false, 0.0f}, {false, true, false, 0.0f}, {true, true, true, 0.0f},
  };
  for (const Case& c : cases) {
    ctx.mono() = c.mono;
    ctx.legato() = c.legato;
    auto e = MakeFrequency();
    Start(*e);
    for (int k = 0; k < 4; ++k) e->Render();
    e->Stop(c.hardStop);
    Start(*e, 62);
    EXPECT_NEAR(e->fadeValue, c.fadeAfter, 1e-6) << c.mono << c.legato << c.hardStop;
  }
}

// Portamento in monophonic mode: the increment moves in equal steps from the previous note's to
// the new one's over the portamento blocks and lands on it exactly. Polyphonic notes and the first
// note after silence start at their own pitch.
TEST_F(FrequencyEnvelopeTest, GlideMovesLinearlyAndStartsAtPitchAfterSilence) {
  ctx.mono() = true;
  ctx.legato() = true;
  ctx.portamentoBlocks() = 8;
  auto e = MakeFrequency();
  pitch.increment = 3000.0;
  Start(*e);
  e->Render();
  EXPECT_EQ(out[0], 3000.0f);  // nothing sounded before: no sweep up from 0 Hz
  e->Render();
  EXPECT_EQ(out[0], 3000.0f);

  e->Stop(false);
  pitch.increment = 4400.0;
  Start(*e, 64);
  const double step = (4400.0 - 3000.0) / 7.0;
  for (int k = 0; k < 7; ++k) {
    e->Render();
    EXPECT_NEAR(out[0], 3000.0 + k * step, 1e-3) << k;
  }
  e->Render();
  EXPECT_EQ(e->glideValue, 4400.0);  // exactly, not a sum of steps
  EXPECT_EQ(out[0], 4400.0f);
  EXPECT_EQ(e->glideBlocksLeft, 0);

  // After a hard stop (the voice fell silent) the next note starts at its pitch.
  e->Stop(true);
  EXPECT_EQ(e->glideValue, 0.0);
  EXPECT_EQ(e->fadeCounter, 0);
  pitch.increment = 2000.0;
  Start(*e, 55);
  e->Render();
  EXPECT_EQ(out[0], 2000.0f);

  // Polyphonic: no glide.
  ctx.mono() = false;
  e->Stop(false);
  pitch.increment = 5000.0;
  Start(*e, 70);
  EXPECT_EQ(e->glideBlocksLeft, 0);
  e->Render();
  EXPECT_EQ(out[0], 5000.0f);
}

// The frequency envelope holds whatever its sustain level, and ends after its release.
TEST_F(FrequencyEnvelopeTest, HoldsAtZeroSustainAndEndsAfterRelease) {
  Set(W::SustainLevel, 0);
  Set(W::AttackTime, 0);
  Set(W::DecayTime, 0);
  Set(W::ReleaseTime, 0);
  Set(W::FinalLevel, 127);
  pitch.increment = 1000.0;
  auto e = MakeFrequency();
  Start(*e);
  for (int b = 0; b < 20; ++b) e->Render();
  EXPECT_EQ(e->stage, kStageSustain);
  EXPECT_EQ(e->GetState(), kModuleHeld);
  EXPECT_EQ(out[0], 0.0f);
  Release(*e);
  for (int b = 0; b < 7; ++b) e->Render();
  EXPECT_EQ(e->GetState(), kModuleIdle);
  EXPECT_TRUE(e->finished);
  EXPECT_EQ(out[0], 1000.0f);
}

}  // namespace
