// Filter 1's cutoff swept at audio rate ("Modulator 1 + Modulator 2", modulator 1 at "Fixed Freq")
// while a four-note chord is held, over every filter type, resonance from none to the top, three
// sweep rates, a wide and a narrow sweep and both sample rates. The plain two-pole and cascaded
// recursions turn unstable under such a sweep; each is brought back into range smoothly. What a
// listener hears stays finite, never louder than +18 dBFS or twice what the same patch plays
// without the sweep (the sweep adds no burst), and never drops out while the chord sounds (the
// guard that silenced a block and restarted the recursion chopped the sound into crackle).
//
// The table holds the chord for half a second: the recursions run away within the first
// milliseconds of a note, and held for four seconds the same table gives every case the same
// verdict (the loudest moment of a quiet case can come later, never near its bound; the closest
// case stays 1.6 dB below it). The cases that were heard bursting or crackling are held for the
// whole four seconds besides. The table runs in four parts (a rate and half of the types each), which the build
// registers as tests of their own (CMakeLists.txt, QV_TEST_SHARDS_filter).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "engine/synth/VoiceTestSupport.h"
#include "params/ParameterTable.h"
#include "params/ProgramBank.h"
#include "support/SoundChecks.h"

namespace {

using qv::MakeParameterCode;

int Param(const char* code) { return qv::ParameterIndexFromCode(MakeParameterCode(code)); }

constexpr int kHostBlock = 512;
constexpr double kTableSeconds = 0.5;
// Silence counts from here on: the notes' attacks are over.
constexpr double kSoundsFrom = 0.02;

struct Sweep {
  int coarse;  // "Mod 1: Coarse Tune" in "Fixed Freq": a note number, 64 about 330 Hz, 127 about 12.5 kHz
  int depth;   // "Mod 1: Volume" and "Mod 2: Volume": 127 sweeps the whole table, 8 an octave or two
};

// Both channels of the chord (notes 48, 55, 60 and 64) held for `seconds` through filter 1 of
// the default patch at cutoff step 82, its cutoff modulated by the sweep or not at all, from a
// new engine each time (the tables for the rate are built once, by the caller).
std::vector<float> PlayChord(int rate, int type, int resonance, const Sweep* sweep, double seconds) {
  qv::CSynthEngine engine;
  engine.BuildParts(rate, nullptr, 0);
  EXPECT_TRUE(engine.SetHostBlockSize(kHostBlock, 1));
  engine.Reset();
  auto set = [&engine](const char* code, int step) {
    engine.GetPreset()->SetParameterRaw(Param(code), step, false);
  };
  set("f1cf", 82);
  set("f1ft", type);
  set("f1re", resonance);
  set("f1cm", sweep ? 4 : 0);  // "Modulator 1 + Modulator 2"
  set("m1lm", 1);              // "Fixed Freq"
  if (sweep) {
    set("m1ct", sweep->coarse);
    set("m1vl", sweep->depth);
    set("m2vl", sweep->depth);
  }
  std::vector<float> left(kHostBlock), right(kHostBlock);
  auto run = [&](const std::vector<qv::MidiEventRecord>& ev) {
    engine.ProcessHostBlock(ev.empty() ? nullptr : ev.data(), int32_t(ev.size()), qv::SilentInputBlock, left.data(),
                            right.data());
  };
  run({});  // the parameters take effect
  std::vector<qv::MidiEventRecord> chord;
  for (int note : {48, 55, 60, 64}) chord.push_back(qvtest::On(0, note));
  const int blocks = int(seconds * rate) / kHostBlock;
  std::vector<float> out;
  out.reserve(size_t(blocks) * 2 * kHostBlock);
  for (int b = 0; b < blocks; ++b) {
    run(b == 0 ? chord : std::vector<qv::MidiEventRecord>{});
    // left and right interleaved: every check below takes both channels alike
    for (int i = 0; i < kHostBlock; ++i) {
      out.push_back(left[size_t(i)]);
      out.push_back(right[size_t(i)]);
    }
  }
  return out;
}

// The first frame from which 64 frames in a row lie below `quiet` on both channels, from frame
// `from` on; the number of frames when there is none.
size_t FirstSilentRun(const std::vector<float>& out, size_t from, float quiet) {
  const size_t frames = out.size() / 2;
  size_t run = 0;
  for (size_t i = from; i < frames; ++i) {
    run = std::fabs(out[2 * i]) < quiet && std::fabs(out[2 * i + 1]) < quiet ? run + 1 : 0;
    if (run == 64) return i - 63;
  }
  return frames;
}

struct Part {
  int rate;
  int firstType, lastType;
};
void PrintTo(const Part& p, std::ostream* os) {
  *os << p.rate << " Hz, types " << p.firstType << " to " << p.lastType;
}

// The peak of the patch without the sweep (what each of its sweeps is held against).
float StillPeak(int rate, int type, int resonance, double seconds) {
  SCOPED_TRACE(std::to_string(rate) + " Hz, type " + std::to_string(type) + " resonance " +
               std::to_string(resonance) + " without the sweep");
  const std::vector<float> still = PlayChord(rate, type, resonance, nullptr, seconds);
  EXPECT_EQ(qvtest::FirstNotFinite(still), still.size());
  const float stillPeak = qvtest::PeakOf(still);
  EXPECT_GT(stillPeak, 0.0f) << "the chord sounds";
  return stillPeak;
}

// The patch's case against its bounds: finite, at most the larger of +18 dBFS (the level the
// Analog types' clipped states reach under such sweeps) and twice what it plays without the sweep
// (stillPeak: some types ring far louder at full resonance), and no drop-out while the chord
// sounds.
void ExpectBoundedAndSounding(int rate, int type, int resonance, const Sweep& sweep, double seconds,
                              float stillPeak) {
  SCOPED_TRACE(std::to_string(rate) + " Hz, type " + std::to_string(type) + " resonance " +
               std::to_string(resonance) + " coarse " + std::to_string(sweep.coarse) + " depth " +
               std::to_string(sweep.depth));
  ASSERT_TRUE(stillPeak > 0.0f && std::isfinite(stillPeak)) << "without the sweep " << stillPeak;
  const float bound = std::max(8.0f, 2.0f * stillPeak);
  // Silence: 120 dB below the patch without the sweep (a band-pass at full resonance plays the
  // chord at -74 dBFS; a cutoff swept to the bottom of the table for a while lets through a
  // whisper of it, which is not a drop-out).
  const float quiet = stillPeak * 1e-6f;
  const std::vector<float> out = PlayChord(rate, type, resonance, &sweep, seconds);
  ASSERT_EQ(qvtest::FirstNotFinite(out), out.size());
  EXPECT_LE(qvtest::PeakOf(out), bound) << "without the sweep " << stillPeak;
  const size_t from = size_t(kSoundsFrom * rate);
  EXPECT_EQ(FirstSilentRun(out, from, quiet), out.size() / 2) << "silence from frame (of " << out.size() / 2 << ")";
}

void BuildTables(int rate) {
  qvtest::BuildVoiceTables(rate);
  qvtest::BuildEffectTables(rate);
  qv::BuildPitchRatioTables();
  qv::ClearProgramBank();
}

class FilterRunawayTable : public ::testing::TestWithParam<Part> {};

TEST_P(FilterRunawayTable, AudioRateSweepsStayBoundedAndNeverDropOut) {
  const Part part = GetParam();
  BuildTables(part.rate);
  const Sweep sweeps[] = {{64, 127}, {100, 127}, {127, 127}, {64, 8}, {100, 8}, {127, 8}};
  for (int type = part.firstType; type <= part.lastType; ++type)
    for (int resonance : {0, 64, 110, 127}) {
      const float still = StillPeak(part.rate, type, resonance, kTableSeconds);
      for (const Sweep& sweep : sweeps) ExpectBoundedAndSounding(part.rate, type, resonance, sweep, kTableSeconds, still);
    }
}

// The sweeps a listener reported, held four seconds: at full resonance "Lowpass (24dB/Oct)" (13),
// "Bandpass (12dB/Oct)" (15) and "Lowpass (12dB/Oct)" (5) burst to +36..+76 dBFS, and at none
// "Lowpass (12dB/Oct)" crackled with hundreds of silent stretches.
TEST(FilterRunaway, ReportedSweepsHeldFourSecondsStayBoundedAndSound) {
  struct Case {
    int type, resonance;
    Sweep sweep;
  };
  const Case cases[] = {{13, 127, {100, 127}}, {13, 127, {127, 127}}, {15, 127, {100, 127}},
                        {15, 127, {127, 127}}, {5, 127, {100, 127}},  {5, 0, {127, 127}}};
  for (int rate : {44100, 96000}) {
    BuildTables(rate);
    for (const Case& c : cases)
      ExpectBoundedAndSounding(rate, c.type, c.resonance, c.sweep, 4.0, StillPeak(rate, c.type, c.resonance, 4.0));
  }
}

std::string PartName(const ::testing::TestParamInfo<Part>& info) {
  return std::to_string(info.param.rate) + "_types_" + std::to_string(info.param.firstType) + "_" +
         std::to_string(info.param.lastType);
}

INSTANTIATE_TEST_SUITE_P(Parts, FilterRunawayTable,
                         ::testing::Values(Part{44100, 0, 11}, Part{44100, 12, 22}, Part{96000, 0, 11},
                                           Part{96000, 12, 22}),
                         PartName);

}  // namespace
