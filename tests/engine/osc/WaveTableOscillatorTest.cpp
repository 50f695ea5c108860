/*
 * Renders blocks from an oscillator inside a small engine fixture and compares samples, phases,
 * increments and kernel choices with values worked out in the tests. Each test builds its own rig,
 * sets parameter words and connections, sends a note and renders block by block. The order
 * matters, because the kernel and table are picked at the note: later word changes reach the
 * oscillator through its per-block refresh or an explicit call. Expected audio comes from short
 * reference loops that carry their own phase, held value and generator state from block to block.
 * Lookup tables are built once and shared by the whole suite.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "engine/core/ModulatorTestEngine.h"
#include "core/DecayCoeff.h"
#include "core/DspPrimitives.h"
#include "core/EngineParams.h"
#include "osc/WaveTableOscillator.h"

using namespace qv;
using qvtest::CosineRead;
using qvtest::Lcg;
namespace MW = ModulatorWord;

namespace {

// Fill for the part of the output buffer past the block. It differs from the -777 used inside the
// block, so a sample left unwritten and a write past the end can be told apart.
constexpr float kSentinel = 12345.0f;
constexpr double kBase44k = 44100.0 / 1024.0;  // 1024-sample bank base frequency at 44.1 kHz

// One modulator with its engine fixture, an envelope stand-in and a port-1 source.
struct Rig {
  // A per-voice oscillator gets one consumer that needs whole blocks, unless told otherwise.
  explicit Rig(bool perVoice = true, int n = 64, bool withSink = true)
      : osc(44100, 8, kModuleTypeModulatorOsc, nullptr, perVoice, 0) {
    // The block size goes to the engine as well as to the oscillator below. Block() and Run() read
    // it back from the engine, so the two must agree.
    eng.blockSize() = int16_t(n);
    osc.SetEngine(&eng);
    osc.SetBlockSize(int16_t(n), 512);
    osc.BindParams(eng.GetUnitBlock(kBlockMod1));
    osc.SetOutputBuffer(out);
    src.SetOutputBuffer(mod);
    // Neutral baseline that the tests override: full volume gives gain 1, 64 is the centre of both
    // tune words, and level scaling is left out of the gain. Most reference formulas rely on this
    // and carry no factor for it.
    Set(MW::Volume, 127);
    Set(MW::CoarseTune, 64);
    Set(MW::FineTune, 64);
    Set(MW::Tone, 127);
    Set(MW::LevelScalingBypass, 1);
    for (int b = 0; b < 22; ++b) Set(MW::LevelScalingBand0 + b, 64);
    for (float& v : out) v = kSentinel;
    // The sink refuses block-rate input, which forces a full block of samples. Without it a
    // control-rate kernel would write just one value, and checks of the later samples would meet
    // the fill.
    if (withSink) sink.ConnectInput(&osc, 2);
  }
  void Set(int word, int step, int fraction = 0) { eng.SetWord(kBlockMod1, word, step, fraction); }
  void WithEnvelope() { osc.ConnectInput(&env, 0); }
  void WithSource() { osc.ConnectInput(&src, 1); }
  void WithSelf() { osc.ConnectInput(&osc, 1); }
  // Call this after the words are set and the inputs connected, since the kernel is selected here
  // from what is in place. The delay counts blocks: with 2, the first two blocks of a per-voice
  // oscillator are zeros.
  void Note(int note, int delay = 0) {
    osc.HandleMidiEvent(NoteEvent{0x90, uint8_t(note), 100, 0, delay});
    osc.SelectRenderKernels();
  }
  // Refills the whole buffer before rendering, so each block is judged by itself and values left
  // from the block before cannot hide a missing write.
  void Block() {
    const int n = eng.blockSize();
    for (int i = 0; i < 260; ++i) out[i] = i < n ? -777.0f : kSentinel;
    osc.Render();
  }
  // Copies each block out before the next one overwrites the buffer. It takes full blocks, so it
  // suits a rig whose oscillator writes every sample.
  std::vector<float> Run(int blocks) {
    std::vector<float> all;
    for (int b = 0; b < blocks; ++b) {
      Block();
      all.insert(all.end(), out, out + eng.blockSize());
    }
    return all;
  }
  // Goes through the parameter curve on the stored word, so tests can compare with the exact
  // offset instead of repeating the curve's arithmetic.
  float Dc() const { return float(LookupParamCurve(eng.GetWordAt(kBlockMod1, MW::DcOffset), LinearUnitCurve)); }

  // The engine is declared first and so destroyed last, after the oscillator that holds a pointer
  // to it.
  qvtest::ModulatorTestContext eng;
  CWaveTableOscillator osc;
  qvtest::StubEnvelope env;
  qvtest::StubConsumer src{false, false};
  qvtest::StubConsumer sink{false, false};
  // Room for a block of up to 256 samples plus sentinels behind it. Block() fills all 260 entries,
  // so the two sizes have to change together.
  alignas(16) float out[260];
  alignas(16) float mod[256] = {};
};

class ModOscTest : public ::testing::Test {
 protected:
  // GoogleTest runs this once before the suite's first test. The tables are built for 44.1 kHz,
  // the same rate the oscillators are constructed with.
  static void SetUpTestSuite() { qvtest::BuildModulatorTables(44100); }
};

// Positive when a is the higher pitch: a ratio of 2 gives 1200, a ratio of 1 gives 0.
double CentsBetween(double a, double b) { return 1200.0 * std::log2(a / b); }
// Increment of a note's pitch at 44.1 kHz, worked out from the frequency.
double IncrementOfHz(double hz) { return hz * 65536.0 / kBase44k; }
// Equal temperament counted from note 57 at 220 Hz, so note 69 gives 440 Hz. Fractions are
// allowed: 60.5 is half a semitone above note 60.
double NoteHz(double note) { return 220.0 * std::pow(2.0, (note - 57.0) / 12.0); }

// The rows spell out an order of precedence. Zero volume wins over everything, then the noise,
// hold, random and pattern waves choose by wave alone, then modes 2 and 3 take the control-rate
// table, and only after that does port 1 decide. Self-connection with modulation type 1 falls back
// to the plain table, and frequency modulation has one kernel with or without an envelope.
TEST_F(ModOscTest, KernelSelectionFollowsTheTableRowByRow) {
  enum Port { kNone, kSelf, kBuffer };
  const struct {
    bool volumeZero;
    int wave, mode;
    Port port;
    int modType;
    int plain, withEnv;
  } rows[] = {
      {true, 0, 0, kBuffer, 0, kModKernelConstant, kModKernelConstantEnv},
      {true, 9, 2, kNone, 0, kModKernelConstant, kModKernelConstantEnv},
      {false, 5, 0, kBuffer, 0, kModKernelNoise, kModKernelNoiseEnv},
      {false, 6, 0, kNone, 0, kModKernelTableSH, kModKernelTableSHEnv},
      {false, 7, 3, kBuffer, 1, kModKernelTableSH, kModKernelTableSHEnv},
      {false, 8, 1, kSelf, 0, kModKernelTableSH, kModKernelTableSHEnv},
      {false, 9, 0, kNone, 0, kModKernelRandomSH, kModKernelRandomSHEnv},
      {false, 10, 2, kBuffer, 0, kModKernelRandomGlide, kModKernelRandomGlideEnv},
      {false, 11, 0, kNone, 0, kModKernelPatternSH, kModKernelPatternSHEnv},
      {false, 13, 3, kNone, 0, kModKernelPatternSH, kModKernelPatternSHEnv},
      {false, 12, 0, kNone, 0, kModKernelPatternGlide, kModKernelPatternGlideEnv},
      {false, 14, 1, kBuffer, 1, kModKernelPatternGlide, kModKernelPatternGlideEnv},
      {false, 0, 2, kBuffer, 0, kModKernelControlTable, kModKernelControlTableEnv},
      {false, 4, 3, kSelf, 1, kModKernelControlTable, kModKernelControlTableEnv},
      {false, 1, 0, kNone, 0, kModKernelTable, kModKernelTableEnv},
      {false, 2, 1, kNone, 1, kModKernelTable, kModKernelTableEnv},
      {false, 3, 0, kSelf, 0, kModKernelSelfPhaseMod, kModKernelSelfPhaseModEnv},
      {false, 0, 1, kSelf, 1, kModKernelTable, kModKernelTableEnv},
      {false, 4, 0, kBuffer, 0, kModKernelPhaseMod, kModKernelPhaseModEnv},
      {false, 0, 1, kBuffer, 1, kModKernelFreqMod, kModKernelFreqMod},
  };
  for (const auto& r : rows) {
    // Every row runs twice on a fresh rig, so no state from the run without an envelope can
    // influence the second choice.
    for (bool env : {false, true}) {
      Rig g;
      g.Set(MW::Volume, r.volumeZero ? 0 : 100);
      g.Set(MW::WaveType, r.wave);
      g.Set(MW::Mode, r.mode);
      g.Set(MW::ModulationType, r.modType);
      if (env) g.WithEnvelope();
      if (r.port == kSelf) g.WithSelf();
      if (r.port == kBuffer) g.WithSource();
      g.Note(60);
      EXPECT_EQ(g.osc.GetKernelIndex(), env ? r.withEnv : r.plain)
          << "wave " << r.wave << " mode " << r.mode << " port " << r.port << " env " << env;
    }
  }
}

// The wave rows of the kernel table end at 14, so word 20 names no wave. The refresh must then
// leave the previous choice standing rather than index a table with it.
TEST_F(ModOscTest, WaveTypeAboveTheListKeepsKernelAndTable) {
  Rig g;
  g.Set(MW::WaveType, kModWaveRandomSH);
  g.Note(60);
  g.Set(MW::WaveType, 20);
  g.osc.ApplyWaveTypeAndMode();
  EXPECT_EQ(g.osc.waveType, kModWaveRandomSH);
  EXPECT_EQ(g.osc.GetKernelIndex(), kModKernelRandomSH);
}

// One refusing consumer is enough to demand whole blocks, while an empty consumer list counts as
// agreement. An engine-wide oscillator refuses even when its consumers would all accept.
TEST_F(ModOscTest, BlockRateOutputNeedsEveryConsumerAndAPerVoiceOscillator) {
  const struct { bool perVoice; std::vector<bool> accept; bool expected; } rows[] = {
      {true, {true, true, true}, true},
      {true, {true, false, true}, false},
      {true, {}, true},
      {false, {true, true}, false},
  };
  for (const auto& r : rows) {
    Rig g(r.perVoice, 64, false);
    // Held by pointer so that each stub keeps its address while the vector grows. Declared after
    // the rig, the stubs are also destroyed while the oscillator they are connected to still
    // exists.
    std::vector<std::unique_ptr<qvtest::StubConsumer>> consumers;
    for (bool a : r.accept) {
      consumers.push_back(std::make_unique<qvtest::StubConsumer>(a, false));
      consumers.back()->ConnectInput(&g.osc, 2);
    }
    g.Set(MW::Mode, kModLowFreqOsc);
    // Needed for the engine-wide row, because an oscillator of that kind starts only with this
    // poly mode.
    g.Set(MW::PolyMode, 1);
    g.Note(60);
    EXPECT_EQ(g.osc.HasBlockRateOutput(), r.expected) << r.perVoice << " " << r.accept.size();
    // A control-rate kernel then writes exactly one value.
    g.Block();
    EXPECT_NE(g.out[0], -777.0f);
    // With one value per block, the second slot must still hold the fill. In the other rows this
    // compares the slot with itself, and the check of the last sample does the work.
    EXPECT_EQ(g.out[1], r.expected ? -777.0f : g.out[1]);
    if (!r.expected) {
      EXPECT_NE(g.out[63], -777.0f);
    }
    EXPECT_EQ(g.out[64], kSentinel);
  }
}

// The answers are not a plain AND over the consumers, so read the rows literally. In the fourth
// row every consumer is inactive and the oscillator is not; in the second row no consumer accepts
// block rate and port 1 still does. Ports 0 and 2 give the same answer in every row.
TEST_F(ModOscTest, InactiveAndBlockRateInputAskTheConsumers) {
  const struct { std::vector<std::pair<bool, bool>> consumers; bool inactive, acceptsPort1; } rows[] = {
      // (accepts block rate, inactive) per consumer
      {{}, true, true},
      {{{false, true}, {false, true}}, true, true},
      {{{true, true}, {true, false}}, false, true},
      {{{false, true}, {false, true}, {true, true}}, false, true},
      {{{true, true}, {true, true}, {false, true}}, false, false},
      {{{false, false}, {false, false}, {true, false}, {true, false}}, false, true},
  };
  for (const auto& r : rows) {
    Rig g(true, 64, false);
    std::vector<std::unique_ptr<qvtest::StubConsumer>> consumers;
    for (auto c : r.consumers) {
      consumers.push_back(std::make_unique<qvtest::StubConsumer>(c.first, c.second));
      consumers.back()->ConnectInput(&g.osc, 3);
    }
    EXPECT_EQ(g.osc.IsInactive(), r.inactive) << r.consumers.size();
    EXPECT_EQ(g.osc.AcceptsBlockRateInput(1), r.acceptsPort1) << r.consumers.size();
    EXPECT_TRUE(g.osc.AcceptsBlockRateInput(0));
    EXPECT_FALSE(g.osc.AcceptsBlockRateInput(2));
  }
}

// Key, bend and vibrato are all set to values that would move a following pitch. The increment
// must come out the same for each key, both at the note and after a block's refresh.
TEST_F(ModOscTest, FixedFrequencyIgnoresKeyBendAndVibrato) {
  // Coarse step 60: note 60 for any key: 2^((60 - 29)/12) (rounded in 16.16) times 22 cents.
  const double expected = std::nearbyint(std::pow(2.0, 31.0 / 12.0) * 65536.0) * std::pow(2.0, 22.0 / 1200.0);
  // Pins the hand formula itself: 2^(31/12) in 16.16, raised by 22 cents, is 397795.08, which
  // rounds to the integer increment checked below.
  EXPECT_NEAR(expected, 397795.08, 0.01);
  for (int key : {0, 60, 127}) {
    Rig g;
    g.Set(MW::Mode, kModFixedFreq);
    g.Set(MW::CoarseTune, 60);
    g.eng.pitchBend() = 1.5f;
    g.eng.vibratoValue() = 0.3f;
    g.Note(key);
    EXPECT_NEAR(g.osc.currentIncrement, expected, 1e-6) << key;
    EXPECT_EQ(g.osc.lastIncrement, 397795);
    g.Block();
    EXPECT_EQ(g.osc.lastIncrement, 397795) << key;
    // The exact increment of 261.63 Hz is about 398127, so the engine's value lies 1.44 cents low.
    // That is because 22 cents stand in for the 23.44 between the bank's base frequency and note
    // 29, and it explains the 1.5 cent tolerance here and in the next pitch test.
    EXPECT_LT(std::fabs(CentsBetween(g.osc.currentIncrement, IncrementOfHz(NoteHz(60)))), 1.5);
  }
}

// With "Tune Spread" the note's random offset (here 0..5 sixteenths of a cent: no whole cent)
// moves the pitch of a following modulator; a fixed frequency takes only its whole cents, so it
// stays where it is, at note start and at every block.
TEST_F(ModOscTest, FixedFrequencyIgnoresTheSixteenthsOfTheTuneSpread) {
  const double expected = std::nearbyint(std::pow(2.0, 31.0 / 12.0) * 65536.0) * std::pow(2.0, 22.0 / 1200.0);
  int offsets = 0;
  for (uint32_t seed : {1u, 2u, 3u, 777u, 4242u, 90001u}) {
    Rig g;
    g.Set(MW::Mode, kModFixedFreq);
    g.Set(MW::CoarseTune, 60);
    // With a spread of 10, voice 0 gets the generator's low 15 bits modulo 6, in sixteenths of a
    // cent. At most 5/16 of a cent results, which is no whole cent.
    g.eng.SetParam(kParamTuneSpread, 10);
    g.eng.SetRandomSeed(int32_t(seed));
    g.Note(60);
    // Repeats the engine's draw from the same seed, to know which offset this note received and to
    // show it on failure.
    const int sixteenths = int(Lcg(seed) & 0x7fff) % 6;
    offsets += sixteenths != 0;
    EXPECT_NEAR(g.osc.currentIncrement, expected, 1e-6) << seed << " offset " << sixteenths;
    // The block recomputes the pitch along its own path, which must drop the sixteenths just as
    // the note start did.
    g.Block();
    EXPECT_NEAR(g.osc.currentIncrement, expected, 1e-6) << seed << " offset " << sixteenths;
  }
  EXPECT_GE(offsets, 3);  // the seeds give offsets that a factor would show
}

// Coarse steps are semitones and fine steps are cents, both counted from 64. Key 60 with coarse 76
// gives note 72, and fine 114 adds 50 cents for 60.5.
TEST_F(ModOscTest, NotePitchFollowsKeyCoarseFineBendAndVibrato) {
  const struct { int key, coarse, fine; double semitones; } rows[] = {
      {69, 64, 64, 69.0}, {60, 76, 64, 72.0}, {60, 52, 64, 48.0}, {60, 64, 114, 60.5}, {60, 64, 14, 59.5},
  };
  for (const auto& r : rows) {
    Rig g;
    g.Set(MW::CoarseTune, r.coarse);
    g.Set(MW::FineTune, r.fine);
    g.Note(r.key);
    EXPECT_LT(std::fabs(CentsBetween(g.osc.currentIncrement, IncrementOfHz(NoteHz(r.semitones)))), 1.5) << r.key;
  }
  // Pitch bend and the vibrato (full depth after a zero delay) scale the block's target.
  Rig g;
  // Bend is a ratio and vibrato a deviation around 1, so the block's increment is the note's times
  // 1.25 times 1.1. Only lastIncrement takes these factors; currentIncrement keeps the unbent
  // pitch.
  g.eng.pitchBend() = 1.25f;
  g.eng.vibratoValue() = 0.1f;
  g.Note(69);
  g.Block();
  EXPECT_EQ(g.osc.lastIncrement, int32_t(std::nearbyint(g.osc.currentIncrement * 1.25 * 1.1)));
}

// Master tune and microtune each count cents from 64 and are added before the split into
// semitones. The split cuts towards zero: 99 cents stay on table note 60 and 100 move to 61, while
// -99 stay on 60 and -128 give 59 with 28 cents left over.
TEST_F(ModOscTest, TuningOffsetsCarryIntoWholeSemitones) {
  // Whole hundreds of cents move the pitch note, which also picks the table.
  const struct { int master, micro; double cents; int tableNote; } rows[] = {
      {127, 127, 126.0, 61},  // +2016 sixteenths: one semitone and 26 cents up
      {114, 114, 100.0, 61},
      {113, 114, 99.0, 60},
      {0, 0, -128.0, 59},
      {14, 14, -100.0, 59},
      {15, 14, -99.0, 60},
      {64, 100, 36.0, 60},
  };
  for (const auto& r : rows) {
    Rig g;
    g.Set(MW::WaveType, kModWaveSawtooth);
    g.eng.SetParam(kParamMasterTune, r.master);
    // The microtune block has a word per note, so only the entry for key 60 matters here.
    g.eng.SetWord(kBlockMicrotune, 60, r.micro);
    g.Note(60);
    const double atNote = g.osc.currentIncrement;
    // Comparing with an untuned oscillator cancels the fixed error against true pitch, so the
    // tolerance can be 0.01 cent instead of 1.5.
    Rig plain;
    plain.Note(60);
    EXPECT_NEAR(CentsBetween(atNote, plain.osc.currentIncrement), r.cents, 0.01) << r.master << " " << r.micro;
    EXPECT_EQ(g.osc.tableNote, r.tableNote) << r.master << " " << r.micro;
    // The per-block refresh arrives at the same pitch and table.
    g.osc.UpdatePitch();
    EXPECT_NEAR(g.osc.currentIncrement, atNote, 1e-6);
    EXPECT_EQ(g.osc.tableNote, r.tableNote);
  }
}

TEST_F(ModOscTest, RandomPitchAndUnisonSpreadInSixteenthsOfACent) {
  Rig g;
  g.eng.SetParam(kParamTuneSpread, 10);
  g.eng.SetRandomSeed(777);
  // A second oscillator with voice index 3 on the same engine. It shares the engine's seed and
  // parameter words, so it needs the same binding steps that the rig performs for its own.
  CWaveTableOscillator voice3(44100, 8, kModuleTypeModulatorOsc, nullptr, true, 3);
  voice3.SetEngine(&g.eng);
  voice3.SetBlockSize(64, 512);
  voice3.BindParams(g.eng.GetUnitBlock(kBlockMod1));
  float buf[256];
  voice3.SetOutputBuffer(buf);
  voice3.HandleMidiEvent(NoteEvent{0x90, 60, 100, 0, 0});
  const uint32_t x = Lcg(777);
  // The engine's seed has moved exactly one step, so a note draws one random number. A further
  // draw would shift the values of everything that uses this seed afterwards.
  EXPECT_EQ(uint32_t(g.eng.GetRandomSeed()), x);
  EXPECT_EQ(voice3.randomPitch, int32_t(x & 0x7fff));
  // Voice 3 adds three times the spread to the random part. With a remainder of 4 the sum is 34
  // sixteenths, or 2.125 cents.
  const int sixteenths = int(x & 0x7fff) % 6 + 3 * 10;
  Rig plain;
  plain.Note(60);
  EXPECT_NEAR(CentsBetween(voice3.currentIncrement, plain.osc.currentIncrement), sixteenths / 16.0, 1e-3);
}

// The table note is the key plus the coarse offset, plus the multiplier in semitones, plus 127
// minus the tone word. For multiplier word 1 and tone 100 that is 60 + 12 + 27 = 99. Limits apply
// only to the final sum: key 0 with coarse 0 and tone 0 gives 0 - 64 + 127 = 63, which an earlier
// limit at 0 would turn into 127.
TEST_F(ModOscTest, TableNoteFollowsMultiplierAndTone) {
  const struct { int mult, tone, key, coarse, tableNote; } rows[] = {
      {0, 127, 60, 64, 60}, {1, 127, 60, 64, 72}, {1, 100, 60, 64, 99}, {15, 127, 60, 64, 108},
      {2, 127, 60, 64, 79},  // times 3: 19 semitones
      {127, 127, 60, 64, 108},  // a multiplier word past the list counts as "16"
      {15, 127, 127, 127, 127}, {0, 0, 0, 0, 63}, {0, 127, 0, 0, 0},
  };
  for (const auto& r : rows) {
    Rig g;
    g.Set(MW::FreqMultiplier, r.mult);
    g.Set(MW::Tone, r.tone);
    g.Set(MW::CoarseTune, r.coarse);
    g.Set(MW::WaveType, kModWaveSawtooth);
    g.Note(r.key);
    EXPECT_EQ(g.osc.tableNote, r.tableNote) << r.mult << " " << r.tone << " " << r.key;
    // The table note must also have been used for the lookup. The sawtooth is entry 3 of the bank.
    EXPECT_EQ(g.osc.readTable, GetWaveTableRecord(kWaveBank1024, 3, r.tableNote)->ReadTable);
  }
  Rig one, sixteen;
  sixteen.Set(MW::FreqMultiplier, 127);
  one.Note(48);
  sixteen.Note(48);
  // An out-of-range multiplier word has to be treated alike for pitch and for table choice, so the
  // increment ratio is checked besides the table note above.
  EXPECT_NEAR(sixteen.osc.currentIncrement / one.osc.currentIncrement, 16.0, 1e-9);
}

// Crosses the ends of key, coarse tune and master tune with the largest multiplier and the lowest
// tone word. These push the table note far past 127, or below 0 before the limit applies.
TEST_F(ModOscTest, EveryNoteAndCoarseTuneStaysInsideTheTables) {
  for (int mode : {kModSyncToNote, kModFixedFreq}) {
    for (int key : {0, 1, 63, 126, 127}) {
      for (int coarse : {0, 1, 64, 126, 127}) {
        for (int master : {0, 127}) {
          Rig g;
          g.Set(MW::Mode, mode);
          g.Set(MW::CoarseTune, coarse);
          g.Set(MW::FreqMultiplier, 15);
          g.Set(MW::Tone, 0);
          // Brings the level scaling bands into the gain, so their lookup is exercised at the
          // extreme notes too.
          g.Set(MW::LevelScalingBypass, 0);
          g.eng.SetParam(kParamMasterTune, master);
          g.Note(key);
          g.Block();
          ASSERT_GE(g.osc.tableNote, 0);
          ASSERT_LE(g.osc.tableNote, 127);
          for (int i = 0; i < 64; ++i) ASSERT_TRUE(std::isfinite(g.out[i])) << key << " " << coarse;
        }
      }
    }
  }
}

// The 22 bands are six notes wide and weighted by a raised cosine in 256 steps. Note 64 is band 10
// with remainder 4, so the cosine index is 4 * 256 / 6 = 170 and the weight about 0.25. Words 60
// and 64 then blend to 2 * 63 / 127, about 0.99.
TEST_F(ModOscTest, KeyLevelBlendsNeighbouringBandsWithRaisedCosineWeights) {
  Rig g;
  for (int b = 0; b < 22; ++b) g.Set(MW::LevelScalingBand0 + b, 20 + 4 * b);
  auto band = [](int b) { return (20.0 + 4 * b) / 127.0; };
  const double pi = 3.14159265358979323846;
  for (int n : {0, 5, 6, 64, 125, 126, 127}) {
    // Band 21 is the last one and has no upper neighbour, so it is blended with itself and notes
    // 126 and 127 get its plain level.
    const int b = n / 6, b1 = b + 1 > 21 ? 21 : b + 1;
    // The division by 6 is an integer one on purpose: the weight comes from a 256-step position,
    // and an exact fraction would miss the 1e-6 tolerance.
    const double w0 = 0.5 + 0.5 * std::cos(pi * ((n % 6) * 256 / 6) / 256.0);
    EXPECT_NEAR(g.osc.KeyLevel(n), 2.0 * (band(b) * w0 + band(b1) * (1.0 - w0)), 1e-6) << n;
  }
  // Notes outside 0 to 127 take the level of the nearest end.
  EXPECT_NEAR(g.osc.KeyLevel(-3), g.osc.KeyLevel(0), 1e-7);
  EXPECT_NEAR(g.osc.KeyLevel(300), 2.0 * band(21), 1e-6);
  // Applied to a per-voice oscillator's gain when "Level Scaling: Bypass" is on (0).
  g.Set(MW::LevelScalingBypass, 0);
  g.Note(64);
  EXPECT_NEAR(g.osc.levelScale, g.osc.KeyLevel(64), 1e-7);
}

// Rebuilds the audio-rate kernel sample by sample. Each output shows the value read one step
// earlier, so the reference loop compares first and reads afterwards.
TEST_F(ModOscTest, TableKernelOutputLagsItsPhaseByOneSample) {
  Rig g;
  g.Set(MW::DcOffset, 32);
  g.Note(60);
  const float dc = g.Dc();
  const float* table = g.osc.readTable;
  // Taken before the block is rendered. With bend and vibrato at rest the increment does not move,
  // so one number serves the whole block.
  const int32_t inc = g.osc.lastIncrement;
  // A cycle is 1024 entries with 16 fraction bits, or 2^26 phase units. Masking with one less
  // wraps the phase at the cycle's end.
  const uint32_t mask = (1024u << 16) - 1;
  g.Block();
  EXPECT_EQ(g.out[0], dc);  // 0 * gain + dc
  double prev = 0.0;
  uint32_t p = 0;
  for (int i = 0; i < 64; ++i) {
    const double gain = i / 64.0;  // ramp from the note's start
    EXPECT_NEAR(g.out[i], prev * gain + dc, 2e-6) << i;
    prev = CosineRead(table, p);
    p = (p + uint32_t(inc)) & mask;
  }
  EXPECT_EQ(g.out[64], kSentinel);
  EXPECT_EQ(uint32_t(g.osc.phase), p);
  const int32_t inc2 = g.osc.lastIncrement;
  // The second block carries on with the last read value and runs at full gain. Resetting the
  // delayed value or repeating the ramp at the block boundary would show here.
  g.Block();
  for (int i = 0; i < 64; ++i) {
    EXPECT_NEAR(g.out[i], prev + dc, 2e-6) << i;
    prev = CosineRead(table, p);
    p = (p + uint32_t(inc2)) & mask;
  }
}

// Sample i advances by the old increment plus i times d, where d is the change divided by 64 and
// cut to an integer. The sum of 0 to 63 is 2016, hence the d * 64 * 63 / 2 term. For 36 cents up
// from note 60, d is 130 and the block gains 262080 phase units.
TEST_F(ModOscTest, AnIncrementChangeSpreadsEvenlyOverTheBlock) {
  Rig g;
  g.Note(60);
  g.Block();
  const int32_t before = g.osc.lastIncrement;
  const uint32_t phase0 = uint32_t(g.osc.phase);
  g.Set(MW::FineTune, 100);  // +36 cents
  g.Block();
  const int32_t target = g.osc.lastIncrement;
  EXPECT_EQ(target, int32_t(std::nearbyint(g.osc.currentIncrement)));
  const int64_t d = (int64_t(target) - before) / 64;
  const int64_t advance = 64 * int64_t(before) + d * 64 * 63 / 2;
  EXPECT_EQ(uint32_t(g.osc.phase), uint32_t((phase0 + uint64_t(advance)) & ((1024u << 16) - 1)));
}

// Runs once with the audio-rate and once with the control-rate kernel, since each applies the
// phase word in its own code.
TEST_F(ModOscTest, APhaseChangeMovesTheCycleOnce) {
  for (int mode : {kModSyncToNote, kModLowFreqOsc}) {
    Rig g;
    g.Set(MW::Mode, mode);
    g.Note(60);
    g.Block();
    g.Block();
    const uint32_t mask = (1024u << 16) - 1;
    const uint32_t p2 = uint32_t(g.osc.phase);
    g.Set(MW::Phase, 32);
    // The word as a fraction of a cycle in phase units: 32/127 of 2^26 is 16909320 after rounding.
    const uint32_t offset = uint32_t(std::nearbyint(32.0 / 127.0 * 1024 * 65536));
    g.Block();
    const uint32_t p3 = uint32_t(g.osc.phase);
    g.Block();
    const uint32_t p4 = uint32_t(g.osc.phase);
    // The offset enters once; afterwards the phase only advances.
    EXPECT_EQ((p4 - p3) & mask, (p3 - p2 - offset) & mask) << mode;
    // The oscillator remembers the offset it has already applied. Only the difference to this
    // value may enter the phase, otherwise every block would add the offset again.
    EXPECT_EQ(g.osc.phaseOffsetInEffect, int32_t(offset));
  }
}

// Reversal is a sign on the wave and not a table of its own, so the outputs must be exact
// negatives, bit for bit. Audio-rate, control-rate and sample-and-hold kernels each have to apply
// that sign.
TEST_F(ModOscTest, ReversedSawtoothFormsAreTheNegatives) {
  const struct { int wave, reversed, mode; } rows[] = {
      {kModWaveSawtooth, kModWaveRevSawtooth, kModSyncToNote},
      {kModWaveSawtooth, kModWaveRevSawtooth, kModLowFreqOsc},
      {kModWaveSawtoothSH, kModWaveRevSawtoothSH, kModLowFreqOsc},
  };
  for (const auto& r : rows) {
    Rig a, b;
    for (Rig* g : {&a, &b}) {
      g->Set(MW::Mode, r.mode);
      g->Set(MW::CoarseTune, 120);
      g->Set(MW::WaveType, g == &a ? r.wave : r.reversed);
      g->Note(57);
    }
    EXPECT_EQ(b.osc.waveSign, -1.0f);
    for (int blk = 0; blk < 3; ++blk) {
      a.Block();
      b.Block();
      for (int i = 0; i < 64; ++i) ASSERT_EQ(b.out[i], -a.out[i]) << r.wave << " " << i;
    }
    // Two silent outputs would pass the comparison above as well, so this makes sure there was a
    // signal.
    EXPECT_NE(a.out[10], 0.0f);
  }
}

// At amount 127 an input of 1 shifts the phase by one full cycle. Shifts of 0, 1 or -2 cycles
// disappear in the wrap, so the samples must equal the plain kernel's exactly and no rounding may
// creep into the read position.
TEST_F(ModOscTest, PhaseModulationByWholeCyclesOrZeroAmountLeavesTheTable) {
  const struct { int amountStep; float input; } rows[] = {{0, 0.7f}, {127, 1.0f}, {127, -2.0f}};
  for (const auto& r : rows) {
    Rig plain, pm;
    pm.Set(MW::FmAmount, r.amountStep);
    pm.WithSource();
    for (float& v : pm.mod) v = r.input;
    plain.Note(60);
    pm.Note(60);
    ASSERT_EQ(pm.osc.GetKernelIndex(), kModKernelPhaseMod);
    for (int blk = 0; blk < 3; ++blk) {
      plain.Block();
      pm.Block();
      for (int i = 0; i < 64; ++i) ASSERT_EQ(pm.out[i], plain.out[i]) << r.amountStep << " " << i;
    }
  }
}

TEST_F(ModOscTest, PhaseModulationShiftsTheReadPositionOneSampleLate) {
  Rig g;
  g.Set(MW::FmAmount, 127);
  g.WithSource();
  for (float& v : g.mod) v = 0.25f;
  g.Note(60);
  // The first block takes up the gain ramp and the modulation's start from zero. In the second the
  // gain is 1, so the table value can be compared directly.
  g.Block();
  const int32_t inc = g.osc.lastIncrement;
  uint32_t p = uint32_t(g.osc.phase);
  g.Block();
  // Second block: sample i shows the value read at P_{i-1} + a quarter cycle.
  for (int i = 1; i < 64; ++i) {
    EXPECT_NEAR(g.out[i], CosineRead(g.osc.readTable, (p + (1u << 24)) & ((1024u << 16) - 1)), 2e-6) << i;
    p = (p + uint32_t(inc)) & ((1024u << 16) - 1);
  }
  // The offset of the last sample is stored for the next block. A quarter cycle is 0.25 * 2^26 =
  // 16777216 phase units.
  EXPECT_FLOAT_EQ(g.osc.previousPmOffset, 0.25f * 1024 * 65536);
}

// With zero amount the feedback term is exactly zero, so this separate kernel has to match the
// plain table bit for bit.
TEST_F(ModOscTest, SelfPhaseModulationWithoutAmountIsThePlainTable) {
  Rig plain, self;
  self.WithSelf();
  self.Set(MW::FmAmount, 0);
  plain.Note(62);
  self.Note(62);
  ASSERT_EQ(self.osc.GetKernelIndex(), kModKernelSelfPhaseMod);
  for (int blk = 0; blk < 3; ++blk) {
    plain.Block();
    self.Block();
    for (int i = 0; i < 64; ++i) ASSERT_EQ(self.out[i], plain.out[i]) << i;
  }
  // With an amount it reads away from the plain phase, two samples behind its own values.
  Rig fb;
  fb.WithSelf();
  fb.Set(MW::FmAmount, 64);
  fb.Note(62);
  fb.Block();
  fb.Block();
  const double k = 64.0 / 127.0 * 1024 * 65536;
  // Offsets of this size lie 2 to 4 units apart as floats, so 8 units allows for rounding only. As
  // k is 64/127 of a cycle, the stored offset is that fraction scaled by the last output.
  EXPECT_NEAR(fb.osc.previousPmOffset, k * fb.out[63], 8.0);  // the value read two samples back
}

// At full amount the input multiplies the increment: 1 keeps the normal speed, 0 stops the phase
// and -1 runs it backwards. The triangle is used because it starts at its minimum, which makes a
// stopped phase easy to recognise.
TEST_F(ModOscTest, FrequencyModulationScalesTheIncrementPerSample) {
  Rig plain, fm, stopped, backwards;
  for (Rig* g : {&plain, &fm, &stopped, &backwards}) g->Set(MW::WaveType, kModWaveTriangle);
  for (Rig* g : {&fm, &stopped, &backwards}) {
    g->Set(MW::FmAmount, 127);
    g->Set(MW::ModulationType, kModFrequencyModulation);
    g->WithSource();
  }
  for (float& v : fm.mod) v = 1.0f;
  for (float& v : stopped.mod) v = 0.0f;
  for (float& v : backwards.mod) v = -1.0f;
  for (Rig* g : {&plain, &fm, &stopped, &backwards}) g->Note(60);
  ASSERT_EQ(fm.osc.GetKernelIndex(), kModKernelFreqMod);
  for (int blk = 0; blk < 3; ++blk) {
    for (Rig* g : {&plain, &fm, &stopped, &backwards}) g->Block();
    // The first block's increment ramp rounds per sample here and per block in the plain kernel.
    if (blk > 0) {
      for (int i = 0; i < 64; ++i) ASSERT_NEAR(fm.out[i], plain.out[i], 5e-5) << i;
    }
  }
  EXPECT_EQ(stopped.osc.phase, 0);
  EXPECT_NEAR(stopped.out[63], -27500.0 / 32768.0, 1e-3);  // held at the triangle's minimum
  // Both phases start at 0 and take the same steps with opposite signs, so one is the negative of
  // the other within the cycle.
  EXPECT_EQ(uint32_t(backwards.osc.phase), uint32_t(-fm.osc.phase) & ((1024u << 16) - 1));
}

// A control-rate kernel reads the table once per block and draws a straight line from the previous
// value. The new value is reached only at the first sample of the next block: sample 63 is still
// one sixty-fourth short.
TEST_F(ModOscTest, ControlRateTableReadsOncePerBlockAndRamps) {
  Rig g;
  g.Set(MW::Mode, kModLowFreqOsc);
  g.Set(MW::CoarseTune, 64);
  g.Set(MW::DcOffset, 10);
  g.WithSource();
  // Only the first modulation sample is set and the rest stay 0. The doubled rate therefore shows
  // that port 1 is read once per block.
  g.mod[0] = 2.0f;  // doubles the rate
  g.Note(40);
  // The coarse word runs exponentially from 0.1 Hz at 0 to 10 Hz at 127, and 64 gives about 1.02
  // Hz. Key 40 plays no part in it.
  const double hz = 0.1 * std::pow(100.0, 64.0 / 127.0);
  const int32_t inc = int32_t(std::nearbyint(hz * 65536.0 / kBase44k * 64 * 2.0));
  const float* table = g.osc.readTable;
  const float dc = g.Dc();
  float old = 0.0f;
  uint32_t p = 0;
  for (int blk = 0; blk < 4; ++blk) {
    g.Block();
    // Uses the phase before this block's advance. The offset is part of the value, so without an
    // envelope it ramps in from 0 together with the wave.
    const float v = float(CosineRead(table, p)) + dc;
    for (int i = 0; i < 64; ++i) ASSERT_NEAR(g.out[i], old + i * (v - old) / 64.0f, 2e-5) << blk << " " << i;
    EXPECT_NEAR(double(uint32_t(g.osc.phase)), double((p + uint32_t(inc)) & ((1024u << 16) - 1)), 2.0);
    // Continues from the oscillator's own phase, so the two units of tolerance cannot add up over
    // the blocks.
    p = uint32_t(g.osc.phase);
    old = v;
  }
}

TEST_F(ModOscTest, TableSampleAndHoldTakesAValueEverySixteenthsOfABeat) {
  Rig g;
  g.Set(MW::WaveType, kModWaveTriangleSH);
  g.Set(MW::Mode, kModSyncToBeat);
  g.Set(MW::BeatMultiplier, 4);  // 1 beat per second: 2 Hz at 120 bpm
  g.Set(MW::CoarseTune, 12);     // 12 sixteenths: 3/4 beat, 16537.5 -> 16538 samples
  g.Note(60);
  // The phase advances on every block by 64 samples' worth of 2 Hz, also while the output is held.
  // The value taken at block blk is therefore read at blk * inc.
  const int32_t inc = int32_t(std::nearbyint(2.0 * 65536.0 / kBase44k * 64));
  std::vector<int> changes;
  float held = 0.0f;
  for (int blk = 0; blk < 700; ++blk) {
    g.Block();
    // In a change block, sample 63 is 63/64 of the way to the new value, which is enough to
    // notice. One block later it equals the held value again, so each change is recorded once.
    if (std::fabs(g.out[63] - held) > 1e-4f) {
      changes.push_back(blk);
      const float v = float(CosineRead(g.osc.readTable, (uint32_t(blk) * uint32_t(inc)) & ((1024u << 16) - 1)));
      EXPECT_NEAR(g.out[63], held + 63 * (v - held) / 64.0f, 1e-5) << blk;
      held = v;
    }
  }
  // Holds end on block boundaries, but the remainder is carried over. 16538 samples are 258.4
  // blocks, giving block 259; two holds are 516.8 blocks, giving 517. Restarting the count from
  // each change would give 518.
  EXPECT_EQ(changes, (std::vector<int>{0, 259, 517}));
  EXPECT_EQ(g.osc.holdPeriod, 16538);
}

TEST_F(ModOscTest, RandomSampleAndHoldFollowsTheGeneratorFromASeed) {
  Rig g;
  g.Set(MW::WaveType, kModWaveRandomSH);
  g.Set(MW::Mode, kModLowFreqOsc);
  g.Set(MW::CoarseTune, 127);  // 10 Hz: 4410 samples per value
  // For the random waves these two words are the smoothing times, rise and fall. At 0 a new value
  // is taken without smoothing.
  g.Set(MW::Phase, 0);
  g.Set(MW::Tone, 0);
  g.Set(MW::Volume, 100);
  g.Note(60);
  // Set after the note, so the reference generator and the oscillator start from the same state
  // whatever the note start did with the seed.
  g.osc.seed = 4242;
  uint32_t x = 4242;
  const float gain = 100.0f / 127.0f;
  float old = g.osc.previousSample;
  for (int blk = 0; blk < 140; ++blk) {
    g.Block();
    // One draw per hold of 4410 samples, or 68.9 blocks: the first at block 0, then at 69 and 138.
    // The low 15 bits over 32768 give values from 0 to just below 1.
    if (blk == 0 || blk == 69 || blk == 138) x = Lcg(x);
    const float v = gain * float(double(x & 0x7fff) / 32768.0);
    ASSERT_NEAR(g.out[0], old, 1e-6) << blk;
    ASSERT_NEAR(g.out[32], old + 32 * (v - old) / 64.0f, 1e-6) << blk;
    old = v;
  }
  EXPECT_EQ(g.osc.seed, x);
  // With one value per block the new value itself is written.
  Rig one(true, 64, false);
  one.Set(MW::WaveType, kModWaveRandomSH);
  one.Set(MW::Phase, 0);
  one.Set(MW::Tone, 0);
  one.Note(60);
  one.osc.seed = 4242;
  ASSERT_TRUE(one.osc.HasBlockRateOutput());
  one.Block();
  EXPECT_FLOAT_EQ(one.out[0], float(double(Lcg(4242) & 0x7fff) / 32768.0));
  EXPECT_EQ(one.out[1], -777.0f);
}

TEST_F(ModOscTest, RandomSmoothingApproachesByTheEnvelopeTimes) {
  Rig g;
  g.Set(MW::WaveType, kModWaveRandomSH);
  g.Set(MW::Mode, kModLowFreqOsc);
  g.Set(MW::Phase, 30);  // rise time
  g.Set(MW::Tone, 50);   // fall time
  g.Note(60);
  g.osc.seed = 1;
  g.Block();
  const double target = double(Lcg(1) & 0x7fff) / 32768.0;
  // The smoothing works once per block, so the table's time is divided by 64 to count in blocks.
  // From state 0, one step leaves the share "rise" of the distance still to go.
  const double rise = LookupDecayCoeff(int32_t(std::nearbyint(EnvelopeTimeTable[30] / 64.0)));
  EXPECT_NEAR(g.osc.noiseState, target * (1.0 - rise), 1e-9);
  // Above the target it falls with the "Tone" time.
  g.osc.noiseState = 2.0;
  g.Block();
  const double fall = LookupDecayCoeff(int32_t(std::nearbyint(EnvelopeTimeTable[50] / 64.0)));
  EXPECT_NEAR(g.osc.noiseState, target + (2.0 - target) * fall, 1e-9);
}

// The random and pattern waves with port-1 rate modulation: zero, negative or NaN modulation
// holds as long as zero, never shorter, and nothing is written past the block.
TEST_F(ModOscTest, RateModulationNeverStallsOrOverrunsAHold) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct { float m; int32_t period; } rows[] = {
      {1.0f, 44100},
      {0.0f, 44100000},
      {-0.001f / 0.999f, 44100000},
      {-5.0f, 44100000},
      {nan, 44100000},
      {1e30f, 1},
  };
  for (int wave : {kModWaveRandomSH, kModWaveRandomGlide, kModWavePattern1SH, kModWavePattern2Glide}) {
    for (const auto& r : rows) {
      Rig g;
      g.Set(MW::WaveType, wave);
      g.Set(MW::Mode, kModSyncToBeat);
      g.Set(MW::BeatMultiplier, 3);  // "1/4": two beats
      g.WithSource();
      for (float& v : g.mod) v = r.m;
      g.Note(60);
      for (int blk = 0; blk < 50; ++blk) {
        g.Block();
        ASSERT_EQ(g.out[64], kSentinel);
        for (int i = 0; i < 64; ++i) ASSERT_TRUE(std::isfinite(g.out[i])) << wave << " " << r.m;
        // With a period of one sample the hold ends many times inside a block. The countdown must
        // be back at 0 or more when the block is done.
        ASSERT_GE(g.osc.holdCountdown, 0);
      }
      EXPECT_EQ(g.osc.holdPeriod, r.period) << wave << " " << r.m;
    }
  }
}

// When a hold is shorter than a block, the countdown loses more per block than a single reload
// returns. Without a bound it would sink further with each block, so 100000 blocks are run to
// expose a slow drift. At most one block of debt is allowed.
TEST_F(ModOscTest, HoldCountdownsStayBoundedWhenTheHoldIsShorterThanABlock) {
  for (int wave : {kModWaveTriangleSH, kModWaveRandomSH, kModWavePattern1SH}) {
    Rig g;
    g.Set(MW::WaveType, wave);
    g.Set(MW::Mode, kModLowFreqOsc);
    g.Set(MW::CoarseTune, 0);  // a hold of 0 sixteenths, or the slowest rate below
    if (wave != kModWaveTriangleSH) {
      g.Set(MW::Mode, kModSyncToBeat);
      g.Set(MW::BeatMultiplier, 7);
      g.eng.samplesPerBeat() = 100;  // 12.5 samples per step
    }
    g.Note(60);
    for (int blk = 0; blk < 100000; ++blk) {
      // Renders directly and skips the buffer fill, since only the countdown is of interest in
      // this long loop.
      g.osc.Render();
      ASSERT_GE(g.osc.holdCountdown, -64) << wave << " " << blk;
    }
  }
}

// In contrast to the stepped random wave, a glide changes segment at the exact sample. The first
// segment begins at sample 64 and ends at 4474, which is sample 58 of block 69, so the kernel has
// to split that block.
TEST_F(ModOscTest, RandomGlideRunsStraightSegmentsOfTheHoldLength) {
  Rig g;
  g.Set(MW::WaveType, kModWaveRandomGlide);
  g.Set(MW::Mode, kModLowFreqOsc);
  g.Set(MW::CoarseTune, 127);  // 4410 samples per segment
  g.Set(MW::DcOffset, 20);
  g.Note(60);
  g.osc.seed = 31;
  const float dc = g.Dc();
  const std::vector<float> all = g.Run(140);
  const double t1 = double(Lcg(31) & 0x7fff) / 32768.0;
  const double t2 = double(Lcg(Lcg(31)) & 0x7fff) / 32768.0;
  for (int i = 0; i < 64; ++i) ASSERT_EQ(all[i], dc);  // the first block holds the start
  for (int i = 0; i < 4410; i += 97) ASSERT_NEAR(all[64 + i], dc + t1 * i / 4410.0, 1e-5) << i;
  // The second segment starts exactly at the first target and aims at the second.
  EXPECT_NEAR(all[64 + 4410], dc + t1, 1e-6);
  EXPECT_NEAR(all[64 + 4410 + 2000], dc + t1 + (t2 - t1) * 2000 / 4410.0, 1e-5);
}

// The loop words count from 0 and the step names from 1. After the third step (end 2) the pattern
// jumps to start 4, the fifth step. As the start lies past the end, that step repeats instead of
// running on to the sixth.
TEST_F(ModOscTest, PatternStepsLoopAndRepeatTheLoopStart) {
  const struct { int block, wave, scale, bypass; } rows[] = {
      {kBlockPattern1, kModWavePattern1SH, 0, 0},
      {kBlockPattern2, kModWavePattern2SH, 0, 0},
      {kBlockPattern1, kModWavePattern1SH, 1, 0},
      {kBlockPattern2, kModWavePattern2SH, 0, 1},
  };
  for (const auto& r : rows) {
    Rig g;
    g.Set(MW::WaveType, r.wave);
    g.Set(MW::Mode, kModSyncToBeat);
    g.Set(MW::BeatMultiplier, 7);
    g.Set(MW::Phase, 0);
    g.Set(MW::Tone, 0);
    g.Set(MW::Volume, 127);
    // Beat multiplier 7 makes a step an eighth of a beat, here 64 samples, so block and step
    // number move together.
    g.eng.samplesPerBeat() = 512;  // one step per block
    // Adding the block number gives the two patterns different levels, so reading the wrong one is
    // noticed.
    for (int s = 0; s < 32; ++s) g.eng.SetWord(r.block, PatternWord::Step1Level + s, 30 + 2 * s + r.block);
    g.eng.SetWord(r.block, PatternWord::LoopStart, 4);
    g.eng.SetWord(r.block, PatternWord::LoopEnd, 2);
    g.eng.SetWord(r.block, PatternWord::StepScale, r.scale);
    g.eng.SetWord(r.block, PatternWord::Bypass, r.bypass);
    g.Note(60);
    const int expectedSteps[] = {1, 2, 3, 5, 5, 5};
    for (int step : expectedSteps) {
      g.Block();
      const int k = 30 + 2 * (step - 1) + r.block;
      // A bypassed pattern gives 1. With step scale 1 the word counts semitones from 64, so 52
      // would give 0.5; otherwise it is a linear share of 127.
      const double level = r.bypass ? 1.0 : (r.scale ? std::pow(2.0, (k - 64) / 12.0) : k / 127.0);
      EXPECT_NEAR(g.osc.previousSample, level, 1e-5) << r.block << " step " << step;
    }
  }
}

TEST_F(ModOscTest, PatternGlideAimsAtEachStep) {
  Rig g;
  g.Set(MW::WaveType, kModWavePattern1Glide);
  g.Set(MW::Mode, kModSyncToBeat);
  g.Set(MW::BeatMultiplier, 6);  // "1/32" of a 512-sample beat: two blocks per step
  g.eng.samplesPerBeat() = 512;
  for (int s = 0; s < 32; ++s) g.eng.SetWord(kBlockPattern1, PatternWord::Step1Level + s, 10 * (s + 1));
  // The loop end sits on the last step, so the seven blocks run straight through the first steps
  // without a jump.
  g.eng.SetWord(kBlockPattern1, PatternWord::LoopEnd, 31);
  g.Note(60);
  const std::vector<float> all = g.Run(7);
  // Block 0 runs the line the oscillator had (none yet); from block 1 the segments aim at the
  // first step (which the note set as the target), then steps 2 and 3.
  const double s1 = 10 / 127.0, s2 = 20 / 127.0, s3 = 30 / 127.0;
  EXPECT_EQ(all[0], 0.0f);
  EXPECT_NEAR(all[64 * 1], s1, 1e-6);
  EXPECT_NEAR(all[64 * 2], s1, 1e-6);
  EXPECT_NEAR(all[64 * 3], s1, 1e-6);
  // Second block of a two-block segment, so its first sample lies halfway between the steps: from
  // 0.0787 towards 0.1575, that is 0.1181.
  EXPECT_NEAR(all[64 * 4], s1 + (s2 - s1) * 0.5, 1e-6);
  EXPECT_NEAR(all[64 * 5], s2, 1e-6);
  EXPECT_NEAR(all[64 * 6], s2 + (s3 - s2) * 0.5, 1e-6);
}

TEST_F(ModOscTest, PatternWaveSoundsAgainAfterANoteOff) {
  Rig g;
  g.Set(MW::WaveType, kModWavePattern1SH);
  g.Set(MW::Phase, 0);
  g.Set(MW::Tone, 0);
  for (int s = 0; s < 32; ++s) g.eng.SetWord(kBlockPattern1, PatternWord::Step1Level + s, 100);
  g.Note(60);
  g.Block();
  g.Block();
  EXPECT_NEAR(g.out[63], 100 / 127.0, 1e-6);
  g.osc.HandleMidiEvent(NoteEvent{0x80, 60, 0, 0, 0});
  // The note-off silences the wave by setting its sign to 0. The next note has to set the sign
  // again, or the pattern would stay mute from then on.
  EXPECT_EQ(g.osc.waveSign, 0.0f);
  g.Note(62);
  g.Block();
  // The first block ramps up from silence; in the second the level stands.
  g.Block();
  EXPECT_NEAR(g.out[63], 100 / 127.0, 1e-6);
}

// The offset is added before the filter, whose gain for a constant is 1, so it reaches the output
// at full size. Noise samples are the signed upper half of the generator word over 32768, from -1
// to just below 1, with one draw per sample.
TEST_F(ModOscTest, NoiseIsTheGeneratorThroughAOnePoleLowPass) {
  Rig g;
  g.Set(MW::WaveType, kModWaveNoise);
  g.Set(MW::Tone, 90);
  g.Set(MW::DcOffset, 5);
  g.Note(60);
  g.osc.seed = 2024;
  // Starts at full gain, so the start ramp does not have to be modelled in the reference loop.
  g.osc.previousGain = 1.0f;
  // The tone step is widened to a 14-bit word, 90 * 128 = 11520, and the table has one entry for
  // every two values, so index 5760 is used.
  const double a = TanWarpTable[(90 << 7) >> 1];
  const double b = 1.0 / (1.0 + a);
  const double dc = g.Dc();
  uint32_t x = 2024;
  double y = 0.0;
  for (int blk = 0; blk < 3; ++blk) {
    g.Block();
    for (int i = 0; i < 64; ++i) {
      x = Lcg(x);
      const double in = double(int32_t(x) >> 16) / 32768.0 + dc;
      const double v = in - b * (a - 1.0) * y;
      ASSERT_NEAR(g.out[i], a * b * (v + y), 2e-6) << blk << " " << i;
      y = v;
    }
  }
  // Idle, it decays through the filter.
  g.osc.Stop(false);
  float first = 0.0f;
  for (int blk = 0; blk < 20; ++blk) {
    g.Block();
    if (blk == 0) first = std::fabs(g.out[0]);
  }
  // The filter state is left to ring out after the stop instead of being cut. Twenty blocks must
  // bring it below one percent of its first sample; the small constant covers a first sample near
  // 0.
  EXPECT_LT(std::fabs(g.out[63]), first * 0.01f + 1e-6f);
}

// With DC mode 0 the offset ignores the envelope. With mode 1 it is multiplied by it, rising from
// 0 towards 0.5 over the block.
TEST_F(ModOscTest, ZeroVolumeRendersTheDcOffsetAlone) {
  const struct { bool env; int dcMode; float e; } rows[] = {{false, 0, 0.0f}, {true, 0, 0.5f}, {true, 1, 0.5f}};
  for (const auto& r : rows) {
    Rig g;
    g.Set(MW::Volume, 0);
    g.Set(MW::DcOffset, 64);
    g.Set(MW::DcMode, r.dcMode);
    if (r.env) g.WithEnvelope();
    // Harmless in the row without an envelope, since the stub is not connected there.
    g.env.Set(r.e);
    g.Note(60);
    g.Block();
    const float dc = g.Dc();
    for (int i = 0; i < 64; ++i) {
      const float expected = r.env && r.dcMode == 1 ? dc * (r.e * i / 64.0f) : dc;
      ASSERT_NEAR(g.out[i], expected, 1e-6) << r.env << " " << r.dcMode << " " << i;
    }
    // Without a note it is silent.
    g.osc.Stop(false);
    g.Block();
    if (!r.env) {
      EXPECT_EQ(g.out[5], 0.0f);
    }
  }
}

// The change is immediate: the block in which the envelope reports idle holds the constant from
// its first sample, with no ramp down from the previous gain. With DC mode 0 the hard state is
// kept for the tonal, random and pattern waves, because the offset goes on sounding; with mode 1
// nothing is left and it turns idle.
TEST_F(ModOscTest, AFinishedEnvelopeLeavesTheDcOffsetOrSilence) {
  // The random and noise waves never mark the hard state Held at their note-on.
  const struct { int wave, mode, dcMode; float expected; bool idle, hardIdle; } rows[] = {
      {kModWaveSine, kModSyncToNote, 0, 1.0f, true, false},
      {kModWaveSine, kModSyncToNote, 1, 0.0f, true, true},
      {kModWaveSine, kModLowFreqOsc, 0, 1.0f, true, false},
      {kModWaveRandomSH, kModLowFreqOsc, 1, 0.0f, true, true},
      {kModWavePattern1Glide, kModLowFreqOsc, 0, 1.0f, true, false},
      {kModWavePattern1Glide, kModLowFreqOsc, 1, 0.0f, true, true},
      {kModWaveNoise, kModSyncToNote, 0, 1.0f, false, true},  // noise leaves the states alone
      {kModWaveNoise, kModSyncToNote, 1, 0.0f, false, true},
  };
  for (const auto& r : rows) {
    Rig g;
    g.Set(MW::WaveType, r.wave);
    g.Set(MW::Mode, r.mode);
    g.Set(MW::DcOffset, 40);
    g.Set(MW::DcMode, r.dcMode);
    g.WithEnvelope();
    g.env.Set(1.0f);
    g.Note(60);
    g.Block();
    g.env.Set(0.0f, kModuleIdle);
    g.Block();
    for (int i = 0; i < 64; ++i) ASSERT_EQ(g.out[i], r.expected * g.Dc()) << r.wave << " " << i;
    EXPECT_EQ(g.osc.GetState() == kModuleIdle, r.idle) << r.wave;
    EXPECT_EQ(g.osc.hardState == kModuleIdle, r.hardIdle) << r.wave;
  }
}

TEST_F(ModOscTest, EnvelopeRampsAcrossTheBlockByDcMode) {
  const struct { int dcMode; } rows[] = {{0}, {1}};
  for (const auto& r : rows) {
    Rig g;
    // The triangle starts at its minimum rather than at 0, so the first block has a value to ramp
    // to.
    g.Set(MW::WaveType, kModWaveTriangle);
    g.Set(MW::Mode, kModLowFreqOsc);
    g.Set(MW::CoarseTune, 0);
    g.Set(MW::DcOffset, 20);
    g.Set(MW::DcMode, r.dcMode);
    g.WithEnvelope();
    g.env.Set(0.8f);
    g.Note(60);
    g.Block();  // value ramps from 0, envelope from 0
    const float v = float(CosineRead(g.osc.readTable, 0));
    const float dc = g.Dc();
    for (int i = 0; i < 64; ++i) {
      const float x = i * v / 64.0f, e = 0.8f * i / 64.0f;
      // With an envelope and mode 0 the offset stands at full size from the first sample. That
      // differs from the control-rate kernel without an envelope, where it ramps in with the
      // value.
      const float expected = r.dcMode == 0 ? x * e + dc : (x + dc) * e;
      ASSERT_NEAR(g.out[i], expected, 1e-6) << r.dcMode << " " << i;
    }
    // The envelope value reached is kept as the start of the next block's ramp; a wrong value
    // would make a step at the boundary.
    EXPECT_EQ(g.osc.previousGain, 0.8f);
  }
  // Audio rate, "(Dc + Wave) * Envelope": (wave read one sample late + dc) times the ramp.
  Rig g;
  g.Set(MW::DcOffset, 20);
  g.Set(MW::DcMode, 1);
  g.WithEnvelope();
  g.env.Set(0.5f);
  g.Note(60);
  const int32_t inc = g.osc.lastIncrement;
  g.Block();
  double prev = 0.0;
  for (int i = 0; i < 64; ++i) {
    EXPECT_NEAR(g.out[i], (prev + g.Dc()) * (0.5 * i / 64.0), 2e-6) << i;
    prev = CosineRead(g.osc.readTable, uint32_t(i * inc) & ((1024u << 16) - 1));
  }
  EXPECT_EQ(g.osc.previousGain, 0.5f);
}

// The offset of 50 keeps a sounding block away from 0, so an output of exactly 0 means a delay
// block. An engine-wide oscillator ignores the delay, apart from the enveloped noise.
TEST_F(ModOscTest, ADelayedStartWritesZerosForItsBlocks) {
  const struct { int wave, mode; bool perVoice, env, delayed; } rows[] = {
      {kModWaveSine, kModSyncToNote, true, false, true},
      {kModWaveSine, kModLowFreqOsc, true, true, true},
      {kModWaveNoise, kModSyncToNote, true, false, true},
      {kModWaveSine, kModSyncToNote, false, false, false},
      {kModWaveNoise, kModSyncToNote, false, false, false},
      {kModWaveNoise, kModSyncToNote, false, true, true},  // the enveloped noise counts anyway
  };
  for (const auto& r : rows) {
    Rig g(r.perVoice);
    g.Set(MW::WaveType, r.wave);
    g.Set(MW::Mode, r.mode);
    g.Set(MW::DcOffset, 50);
    g.Set(MW::PolyMode, 1);
    if (r.env) g.WithEnvelope();
    g.env.Set(1.0f);
    g.Note(60, 2);
    for (int blk = 0; blk < 3; ++blk) {
      g.Block();
      const bool zeros = r.delayed && blk < 2;
      EXPECT_EQ(g.out[40] == 0.0f, zeros) << r.wave << " " << r.perVoice << " block " << blk;
    }
  }
  // A legato key of a sounding monophonic voice plays on at once (its delay's blocks would stop
  // a sweep mid-note: a click where the key changes); a retrigger without legato, and a legato
  // key after the voice stopped hard, count them.
  const struct { bool legato, hard, delayed; } keys[] = {{true, false, false}, {false, false, true}, {true, true, true}};
  for (const auto& r : keys) {
    Rig g;
    g.Set(MW::WaveType, kModWaveSine);
    g.Set(MW::Mode, kModSyncToNote);
    g.Set(MW::DcOffset, 50);
    g.eng.mono() = true;
    g.eng.legato() = r.legato;
    g.Note(60);
    g.Run(2);
    // A soft stop keeps the hard state, which marks the voice as still sounding for the next
    // legato key. A hard stop clears it, so that key counts as a fresh start and waits out its
    // delay.
    g.osc.Stop(r.hard);
    g.Note(64, 2);
    for (int blk = 0; blk < 3; ++blk) {
      g.Block();
      EXPECT_EQ(g.out[40] == 0.0f, r.delayed && blk < 2) << r.legato << " " << r.hard << " block " << blk;
    }
  }
}

// The fade is the block count over the delay: with 3 it goes 1/3, 2/3, 1 and then stays. A delay
// of 0 gives full depth in the first block and must not divide by zero.
TEST_F(ModOscTest, VibratoFadeIsAStraightRampThatStopsAtOne) {
  const struct { int delay; std::vector<float> fades; } rows[] = {
      {4, {0.25f, 0.5f, 0.75f, 1.0f, 1.0f, 1.0f}},
      {3, {1 / 3.0f, 2 / 3.0f, 1.0f, 1.0f}},
      {1, {1.0f, 1.0f}},
      {0, {1.0f}},
  };
  for (const auto& r : rows) {
    Rig g;
    g.eng.vibratoDelayBlocks() = r.delay;
    g.Note(60);
    for (size_t b = 0; b < r.fades.size(); ++b) {
      g.Block();
      EXPECT_NEAR(g.osc.fade, r.fades[b], 1e-6) << r.delay << " block " << b;
      EXPECT_LE(g.osc.fade, 1.0f);
    }
  }
  // A legato note of a monophonic engine keeps the fade where it is; a new note starts it again.
  Rig g;
  g.eng.vibratoDelayBlocks() = 10;
  g.eng.mono() = true;
  g.eng.legato() = true;
  g.Note(60);
  g.Run(3);
  g.osc.Stop(false);
  g.Note(64);
  // Three blocks had been counted before the legato key, and the count goes on from there.
  // Starting over would make the vibrato drop out in the middle of a phrase.
  EXPECT_EQ(g.osc.fadeCounter, 3);
  g.eng.legato() = false;
  g.osc.Stop(false);
  g.Note(65);
  EXPECT_EQ(g.osc.fadeCounter, 0);
  EXPECT_EQ(g.osc.fade, 0.0f);
}

// The glide is linear in the increment, not in cents. From note 60 to 72 over four blocks, each
// block adds a quarter of the difference: about 397795, then 497244, and 795590 at the end.
TEST_F(ModOscTest, PortamentoGlidesLegatoNotesAndZeroBlocksJump) {
  const struct { int blocks; } rows[] = {{0}, {4}};
  for (const auto& r : rows) {
    Rig g;
    g.eng.mono() = true;
    g.eng.legato() = true;
    g.eng.portamentoBlocks() = r.blocks;
    g.Note(60);
    g.Run(2);
    const double from = g.osc.currentIncrement;
    const uint32_t phase = uint32_t(g.osc.phase);
    g.osc.Stop(false);  // the mono voice retriggers: soft stop, hard state kept
    g.Note(72);
    EXPECT_EQ(uint32_t(g.osc.phase), phase) << "the waveform continues";
    Rig ref;
    // A separate rig playing the target note directly supplies the increment at which the glide
    // has to arrive.
    ref.Note(72);
    const double to = ref.osc.currentIncrement;
    if (r.blocks == 0) {
      EXPECT_NEAR(g.osc.currentIncrement, to, 1e-6);
      EXPECT_EQ(g.osc.lastIncrement, int32_t(to));
      continue;
    }
    // Runs two blocks longer than the glide, to show that it stops at the target and does not
    // overshoot.
    for (int b = 1; b <= 6; ++b) {
      g.Block();
      const double expected = b >= r.blocks ? to : from + (to - from) * b / r.blocks;
      EXPECT_NEAR(g.osc.currentIncrement, expected, 1e-6) << b;
    }
  }
}

TEST_F(ModOscTest, EngineWideOscillatorStartsOnlyInMonophonicPolyMode) {
  for (int poly : {0, 1}) {
    Rig g(false);
    g.Set(MW::PolyMode, poly);
    // Calls the start directly, without a MIDI event. In the other poly mode nothing may be set
    // up: no held state and no write position.
    g.osc.NoteOn();
    EXPECT_EQ(g.osc.hardState == kModuleHeld, poly == 1);
    EXPECT_EQ(g.osc.renderWrite != nullptr, poly == 1);
    EXPECT_FALSE(g.osc.HasBlockRateOutput());
  }
  // The per-control-step refresh picks up wave and mode.
  Rig g(false);
  g.Set(MW::PolyMode, 1);
  g.osc.NoteOn();
  g.Set(MW::WaveType, kModWaveSquare);
  g.Set(MW::Mode, kModLowFreqOsc);
  // An engine-wide oscillator may run on without new notes, so this refresh has to exchange kernel
  // and table together. Square is entry 2 of the bank.
  g.osc.ApplyWaveTypeAndMode();
  EXPECT_EQ(g.osc.GetKernelIndex(), kModKernelControlTable);
  EXPECT_EQ(g.osc.readTable, GetWaveTableRecord(kWaveBank1024, 2, g.osc.tableNote)->ReadTable);
}

TEST_F(ModOscTest, BeatMultiplierWordsPastTheListStayInsideTheTables) {
  Rig g;
  g.Set(MW::WaveType, kModWaveRandomSH);
  g.Set(MW::Mode, kModSyncToBeat);
  g.Set(MW::BeatMultiplier, 127);
  g.Set(MW::BeatMultiplier2, 127);
  g.Note(60);
  g.Block();
  // Words past the list act as its last entries: a sixteenth of the 22050-sample beat, then a
  // third of that, is 459.375 and rounds to 459.
  EXPECT_EQ(g.osc.holdPeriod, int32_t(std::nearbyint(22050 * 0.0625 / 3.0)));
  g.Set(MW::WaveType, kModWavePattern1SH);
  g.eng.SetWord(kBlockPattern1, PatternWord::LoopStart, 127);
  g.eng.SetWord(kBlockPattern1, PatternWord::LoopEnd, 127);
  g.osc.ApplyWaveTypeAndMode();
  // A pattern has 32 steps, so 31 is the last valid index. Both loop words are limited to it
  // before they are used to read a step.
  EXPECT_EQ(g.osc.pattern.loopStart, 31);
  EXPECT_EQ(g.osc.pattern.loopEnd, 31);
}

// Every kernel at every block size: finite output, exactly n samples written, nothing past N.
TEST_F(ModOscTest, EveryKernelWritesItsBlockAndNothingElse) {
  for (int n : {4, 20, 64, 128}) {
    for (int k = 0; k < kModKernelCount; ++k) {
      Rig g(true, n);
      // Kernels come in pairs, plain then enveloped, up to frequency modulation, which has just
      // one. That shifts the parity: below it the odd numbers are the enveloped ones, above it the
      // even ones. Adding a kernel without a partner would break this expression.
      const bool env = k != kModKernelFreqMod && (k & 1) == (k < kModKernelFreqMod ? 1 : 0);
      // Walks down the kernel numbers from the highest group, so it depends on the order of the
      // enumeration. The constant kernels also land on a pattern wave, which does not matter
      // because volume 0 decides for them.
      const int wave = k >= kModKernelNoise && k <= kModKernelNoiseEnv ? kModWaveNoise
                       : k >= kModKernelPatternGlide ? kModWavePattern2Glide
                       : k >= kModKernelPatternSH ? kModWavePattern1SH
                       : k >= kModKernelRandomGlide ? kModWaveRandomGlide
                       : k >= kModKernelRandomSH ? kModWaveRandomSH
                       : k >= kModKernelTableSH ? kModWaveSawtoothSH : kModWaveTriangle;
      g.Set(MW::WaveType, wave);
      g.Set(MW::Mode, k == kModKernelControlTable || k == kModKernelControlTableEnv ? kModLowFreqOsc : kModSyncToNote);
      g.Set(MW::Volume, k >= kModKernelConstant ? 0 : 127);
      g.Set(MW::DcOffset, 30);
      g.Set(MW::FmAmount, 90);
      g.Set(MW::ModulationType, k == kModKernelFreqMod ? 1 : 0);
      if (env) g.WithEnvelope();
      if (k == kModKernelPhaseMod || k == kModKernelPhaseModEnv || k == kModKernelFreqMod) g.WithSource();
      if (k == kModKernelSelfPhaseMod || k == kModKernelSelfPhaseModEnv) g.WithSelf();
      // A slowly rising input, different in every sample, so the modulated kernels do not just see
      // a constant.
      for (int i = 0; i < 256; ++i) g.mod[i] = 0.5f + 0.001f * i;
      g.env.Set(0.7f);
      g.Note(60);
      // Confirms that the settings above really lead to kernel k; otherwise the loop could test
      // one kernel twice and leave another out.
      ASSERT_EQ(g.osc.GetKernelIndex(), k) << n;
      for (int blk = 0; blk < 5; ++blk) {
        g.Block();
        for (int i = 0; i < n; ++i) ASSERT_TRUE(std::isfinite(g.out[i]) && g.out[i] != -777.0f) << k << " n " << n << " " << i;
        // The entry directly behind the block is the first one an overrun would hit, for example
        // by a kernel working in groups larger than 4 at block size 20.
        ASSERT_EQ(g.out[n], kSentinel) << k << " n " << n;
      }
    }
  }
}

}  // namespace
