// The additive oscillator as a module: mode at note start, pitch, kernel choice, the examples of
// the block frame, noise, level zero and hard sync.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "AdditiveTestRig.h"
#include "core/ModAmount.h"
#include "support/Pi.h"

using namespace qv;
using namespace qvtest;

namespace {

using qvtest::kPi;

double Cents(double ratio) { return 1200.0 * std::log2(ratio); }

// The frequency the oscillator plays: increment in 16.16 table samples per output sample.
double PlayedHz(const OscRig& r, int32_t rate) {
  return r.osc.currentIncrement * rate / (65536.0 * r.osc.table.Length);
}

bool SameKernels(const CAdditiveWaveTableSynth& o, const AdditiveKernelPair& k) {
  return o.renderWrite == k.write && o.renderAdd == k.add;
}

}  // namespace

TEST(AdditiveOscillator, ModeAtNoteStart) {
  BuildAdditiveTables(44100);
  struct Case {
    const char* name;
    std::function<void(OscRig&)> setup;
    int points;
    bool dual, noise;
    bool scaleIsWaveOne;  // GetEnvelopeLevelScale
  } cases[] = {
      {"only wave 1", [](OscRig&) {}, 2, false, false, true},
      {"wave 2 sounds too", [](OscRig& r) { r.SetWave(2, OscWord::WaveVolume, 40); }, 8, false, false, false},
      {"waves 1 and 2 the same wave",
       [](OscRig& r) {
         r.SetWave(2, OscWord::WaveHarmonic, 1);
         r.SetWave(2, OscWord::WaveType, kWaveSawtooth);
         r.SetWave(2, OscWord::WaveVolume, 127);
       },
       2, true, false, true},
      // Waves 1 and 2 alike must not drop what else sounds, nor put wave 1's level in the envelope.
      {"waves 1 and 2 alike, wave 3 sounds",
       [](OscRig& r) {
         r.SetWave(2, OscWord::WaveHarmonic, 1);
         r.SetWave(2, OscWord::WaveType, kWaveSawtooth);
         r.SetWave(2, OscWord::WaveVolume, 127);
         r.SetWave(3, OscWord::WaveVolume, 50);
       },
       8, false, false, false},
      {"waves 1 and 2 alike with a clip",
       [](OscRig& r) {
         r.SetWave(2, OscWord::WaveHarmonic, 1);
         r.SetWave(2, OscWord::WaveType, kWaveSawtooth);
         r.SetWave(2, OscWord::WaveVolume, 127);
         r.Set(OscWord::EqClip, 1);
       },
       8, false, false, false},
      {"waves 1 and 2 differ only in tone",
       [](OscRig& r) {
         r.SetWave(2, OscWord::WaveHarmonic, 1);
         r.SetWave(2, OscWord::WaveType, kWaveSawtooth);
         r.SetWave(2, OscWord::WaveVolume, 127);
         r.SetWave(2, OscWord::WaveTone, 100);
       },
       8, false, false, false},
      {"white noise alone", [](OscRig& r) { r.SetWave(1, OscWord::WaveType, kWaveWhiteNoise); }, 2, false, true, true},
      {"averaging alone", [](OscRig& r) { r.Set(OscWord::AvgFilterLength, 3); }, 8, false, false, false},
      {"wave 3 at volume step 1", [](OscRig& r) { r.SetWave(3, OscWord::WaveVolume, 1); }, 8, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OscRig r;
    r.Set(OscWord::Volume, 100);
    c.setup(r);
    r.NoteOn(60, 90);
    EXPECT_EQ(r.osc.interpolationPoints, c.points);
    EXPECT_EQ(r.osc.dualPhase, c.dual);
    EXPECT_EQ(r.osc.noise, c.noise);
    EXPECT_EQ(r.osc.GetTableLength(), c.points == 2 ? 1024 : 512);
    const float waveOne = r.osc.waves[0].level;
    EXPECT_GT(waveOne, 0.0f);
    EXPECT_EQ(r.osc.GetEnvelopeLevelScale(), c.scaleIsWaveOne ? waveOne : 1.0f);
  }
}

// Level, EQ gain, saturation and phase of the waves, from the formulas of the unit.
TEST(AdditiveOscillator, WaveLevelsAndPhases) {
  BuildAdditiveTables(44100);
  OscRig r;
  r.Set(OscWord::Volume, 100);
  r.SetRaw(OscWord::EqBand0 + 10, 96 << 7);  // notes 60..65 sit between bands 10 and 11
  r.SetRaw(OscWord::EqBand0 + 11, 32 << 7);
  r.SetWave(1, OscWord::WaveType, kWaveSine);
  r.SetRaw(osc::WaveWord(1, OscWord::WavePhase), 9000);
  r.SetWave(2, OscWord::WaveHarmonic, 0);  // a constant, whose level follows the velocity
  r.SetWave(2, OscWord::WaveVolume, 127);
  r.Set(OscWord::PhaseVelocitySensitivity, 96);
  r.Set(OscWord::EqSaturationLevel, 127);  // 4.0: no limit here
  r.NoteOn(62, 64);
  // Band 10 at note 60, band 11 at 66; note 62 lies 2/6 of the way: row trunc(2 * 256 / 6) = 85.
  const double w1 = 0.5 - 0.5 * std::cos(kPi * 85 / 256.0);
  const double eq = 2.0 * (96.0 / 127 * (1.0 - w1) + 32.0 / 127 * w1);
  const double oscLevel = 100.0 / 127;
  EXPECT_NEAR(r.osc.level, oscLevel, 1e-6);
  EXPECT_NEAR(r.osc.waves[0].eqGain, eq, 1e-5);
  EXPECT_NEAR(r.osc.waves[0].level, 1.0 * eq * oscLevel, 1e-5);
  // Sensitivity 96 at velocity 64: factor 1 - (32/64)(1 - 64/127).
  const double factor = 1.0 - 0.5 * (1.0 - 64.0 / 127);
  EXPECT_EQ(r.osc.waves[0].phaseOffset, int(std::nearbyint(9000 * factor)) >> 5);
  // Harmonic 0 sits at note 62 as well (harmonic semitones 0).
  EXPECT_NEAR(r.osc.waves[1].level, std::nearbyint(16256 * factor) / 16256.0 * eq * oscLevel, 1e-5);
  EXPECT_EQ(r.osc.waves[1].table, UnityTable);
  EXPECT_EQ(r.osc.audibleCount, 2);

  // Band 21 is its own upper neighbour: note 127 reads no word past the bands.
  OscRig top;
  top.SetRaw(OscWord::EqBand0 + 21, 100 << 7);
  top.Set(OscWord::EqClip, 5);  // the word after the bands
  top.Set(OscWord::EqSaturationLevel, 127);
  top.NoteOn(127);
  EXPECT_NEAR(top.osc.waves[0].eqGain, 2.0 * 100 / 127, 1e-5);

  // The saturation limit caps every wave.
  OscRig s;
  s.Set(OscWord::EqSaturationLevel, 0);  // 0.25
  s.SetWave(2, OscWord::WaveVolume, 127);
  s.NoteOn(60);
  EXPECT_NEAR(s.osc.waves[0].level, 0.25, 1e-6);
  EXPECT_NEAR(s.osc.waves[1].level, 0.25, 1e-6);
}

TEST(AdditiveOscillator, PitchFollowsTuningCarriesAndClamps) {
  struct Case {
    int rate, note, harmonic, coarse, fine, master, micro, syncMode;
    double expectedCents;  // above 220 Hz, before the harmonic
  } cases[] = {
      {44100, 60, 1, 64, 64, 64, 64, kSyncToNote, 300},
      {44100, 60, 3, 64, 64, 64, 64, kSyncToNote, 300},
      {48000, 60, 3, 64, 64, 64, 64, kSyncToNote, 300},
      {44100, 69, 1, 64, 64, 64, 64, kSyncToNote, 1200},
      {44100, 60, 1, 76, 64, 64, 64, kSyncToNote, 1500},          // coarse +12
      {44100, 60, 1, 64, 127, 127, 64, kSyncToNote, 300 + 126},   // +63 +63 cents carry up
      {44100, 60, 1, 64, 0, 0, 64, kSyncToNote, 300 - 128},       // carry down
      {44100, 60, 1, 64, 100, 64, 127, kSyncToNote, 300 + 99},    // microtune of the note
      {44100, 30, 1, 60, 64, 64, 64, kFixedFreqOsc, 300},         // the coarse step is the note
      {44100, 90, 2, 60, 64, 64, 64, kFixedFreqOsc, 300},
      {44100, 0, 1, 0, 64, 64, 64, kSyncToNote, -12100},          // note 0, coarse -64
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " note " << c.note << " h" << c.harmonic << " coarse "
                                    << c.coarse << " fine " << c.fine << " master " << c.master);
    BuildAdditiveTables(c.rate);
    OscRig r(c.rate);
    r.SetWave(1, OscWord::WaveHarmonic, c.harmonic);
    r.Set(OscWord::CoarseTune, c.coarse);
    r.Set(OscWord::FineTune, c.fine);
    r.Set(OscWord::SyncMode, c.syncMode);
    r.ctx.SetWord(kParamMasterTune, c.master << 7);
    const int p = c.syncMode == kFixedFreqOsc ? c.coarse : c.note + c.coarse - 64;
    if (p >= 0 && p < 128) r.ctx.SetWord(kParamMicrotuneNote0 + p, c.micro << 7);
    r.ctx.SetWord(kParamTuneSpread, 0);
    r.NoteOn(c.note);
    r.osc.UpdatePitch();
    const double expected = 220.0 * std::pow(2.0, c.expectedCents / 1200.0) * c.harmonic;
    // The tables' base pitch is kept in whole cents, truncated: up to 1.5 cents off; far below
    // the base note the semitone steps, whole 16.16 units, add their rounding.
    const double step = 65536.0 * std::pow(2.0, (p - r.osc.table.BaseNote) / 12.0);
    EXPECT_NEAR(Cents(PlayedHz(r, c.rate) / expected), 0.0, 1.5 + Cents(1.0 + 0.5 / step));
  }
}

TEST(AdditiveOscillator, UnisonSpreadAndRandomPitch) {
  BuildAdditiveTables(44100);
  for (int unison : {0, 3}) {
    OscRig r(44100, 64, unison, nullptr);
    r.ctx.SetWord(kParamTuneSpread, 6 << 7);
    r.ctx.SetUnison(true);
    r.NoteOn(60);
    // With a fixed frequency only whole cents of the offset apply.
    OscRig fixed(44100, 64, unison, nullptr);
    fixed.ctx.SetWord(kParamTuneSpread, 6 << 7);
    fixed.ctx.SetUnison(true);
    fixed.Set(OscWord::SyncMode, kFixedFreqOsc);
    fixed.Set(OscWord::CoarseTune, 60);
    fixed.NoteOn(20);
    fixed.osc.UpdatePitch();
    // Engine seed advanced by the oscillators' generator; the low 15 bits are the pitch value.
    const uint32_t x = 12345u * 196314165u + 907633515u;
    EXPECT_EQ(uint32_t(r.ctx.GetRandomSeed()), x);
    EXPECT_EQ(r.osc.randomPitch, int32_t(x & 0x7fff));
    r.osc.UpdatePitch();
    // d = 6 / 4 + 1 = 2 with unison on; unison voice k adds k * 6 sixteenths of a cent.
    const double sixteenths = double(int32_t(x & 0x7fff) % 2 + unison * 6);
    const double expected = 220.0 * std::pow(2.0, (300.0 + sixteenths / 16.0) / 1200.0);
    EXPECT_NEAR(Cents(PlayedHz(r, 44100) / expected), 0.0, 1.5);
    // Same seed, same offset: the fixed pitch lies the sixteenths' fraction of a cent below.
    EXPECT_NEAR(Cents(PlayedHz(r, 44100) / PlayedHz(fixed, 44100)), double(int(sixteenths) % 16) / 16.0, 1e-3);
  }
}

// Past the top of the semitone table the pitch stops rising instead of reading outside it.
TEST(AdditiveOscillator, PitchClampsAtTheTopOfTheStepTable) {
  BuildAdditiveTables(44100);
  // Pitch notes 190, 189, 156 (the table's last step at 44.1 kHz) and 155.
  const int notes[4] = {127, 127, 93, 92}, coarse[4] = {127, 126, 127, 127};
  double inc[4];
  for (int i = 0; i < 4; ++i) {
    OscRig r;
    r.ctx.SetWord(kParamTuneSpread, 0);
    r.Set(OscWord::CoarseTune, coarse[i]);
    r.NoteOn(notes[i]);
    inc[i] = r.osc.UpdatePitch();
  }
  EXPECT_EQ(inc[0], inc[1]);
  EXPECT_EQ(inc[0], inc[2]);
  EXPECT_NEAR(Cents(inc[2] / inc[3]), 100.0, 0.01);
}

// Harmonic 3 of note 60, measured in the rendered sound.
TEST(AdditiveOscillator, StoredHarmonicThreeSoundsThreeTimesTheNote) {
  BuildAdditiveTables(44100);
  OscRig r;
  r.SetWave(1, OscWord::WaveType, kWaveSine);
  r.SetWave(1, OscWord::WaveHarmonic, 3);
  r.ctx.SetWord(kParamTuneSpread, 0);
  r.NoteOn(60);
  EXPECT_EQ(r.osc.interpolationPoints, 2);
  EXPECT_EQ(r.osc.table.ReadTable, GetWaveTableRecord(kWaveBank1024, kWaveSine, 79)->ReadTable);
  std::vector<float> x;
  for (int b = 0; b < 44100 / 64; ++b) {
    r.Render(1.0f);
    x.insert(x.end(), r.out, r.out + 64);
  }
  double first = -1.0, last = -1.0;
  int crossings = 0;
  for (size_t i = 128; i + 1 < x.size(); ++i) {
    if (x[i] < 0.0f && x[i + 1] >= 0.0f) {
      const double t = double(i) + x[i] / (x[i] - x[i + 1]);
      if (first < 0.0) first = t;
      last = t;
      ++crossings;
    }
  }
  const double hz = (crossings - 1) * 44100.0 / (last - first);
  EXPECT_NEAR(Cents(hz / (3.0 * 220.0 * std::pow(2.0, 3.0 / 12.0))), 0.0, 1.5);
}

TEST(AdditiveOscillator, KernelChoice) {
  BuildAdditiveTables(44100);
  auto same = [](OscRig& r) {
    r.SetWave(2, OscWord::WaveHarmonic, 1);
    r.SetWave(2, OscWord::WaveType, kWaveSawtooth);
    r.SetWave(2, OscWord::WaveVolume, 127);
  };
  auto computed = [](OscRig& r) { r.SetWave(2, OscWord::WaveVolume, 60); };
  struct Case {
    const char* name;
    std::function<void(OscRig&)> setup;
    bool am, fm, pm, sync;
    AdditiveKernelPair expected;
  } cases[] = {
      {"stored", [](OscRig&) {}, false, false, false, false, GetAdditive2PointKernels(kAdditiveSingle, kAdditiveNoMod)},
      {"stored AM", [](OscRig&) {}, true, false, false, false, GetAdditive2PointKernels(kAdditiveSingle, kAdditiveAm)},
      {"stored PM", [](OscRig&) {}, false, false, true, false, GetAdditive2PointKernels(kAdditiveSingle, kAdditivePm)},
      {"stored FM before PM", [](OscRig&) {}, false, true, true, false,
       GetAdditive2PointKernels(kAdditiveSingle, kAdditiveFm)},
      {"stored AM PM", [](OscRig&) {}, true, false, true, false, GetAdditive2PointKernels(kAdditiveSingle, kAdditiveAmPm)},
      {"stored AM FM PM", [](OscRig&) {}, true, true, true, false,
       GetAdditive2PointKernels(kAdditiveSingle, kAdditiveAmFm)},
      {"dual sum", same, false, false, false, false, GetAdditive2PointKernels(kAdditiveSum, kAdditiveNoMod)},
      {"dual difference",
       [&](OscRig& r) { same(r); r.SetWave(2, OscWord::WaveOperator, kWaveSubtract); }, false, true, false, false,
       GetAdditive2PointKernels(kAdditiveDifference, kAdditiveFm)},
      {"dual product",
       [&](OscRig& r) { same(r); r.SetWave(2, OscWord::WaveOperator, kWaveMultiply); }, true, false, true, false,
       GetAdditive2PointKernels(kAdditiveProduct, kAdditiveAmPm)},
      {"noise", [](OscRig& r) { r.SetWave(1, OscWord::WaveType, kWaveWhiteNoise); }, true, false, false, false,
       GetAdditiveNoiseKernels(true)},
      {"computed", computed, false, false, false, false, GetAdditive8PointKernels(kAdditiveNoMod)},
      {"computed PM before FM", computed, false, true, true, false, GetAdditive8PointKernels(kAdditivePm)},
      {"computed AM FM", computed, true, true, false, false, GetAdditive8PointKernels(kAdditiveAmFm)},
      {"stored sync ahead of noise",
       [](OscRig& r) { r.SetWave(1, OscWord::WaveType, kWaveWhiteNoise); }, false, true, false, true,
       GetAdditiveSyncKernels(false, false, true)},
      {"dual sync", same, true, false, true, true, GetAdditiveSyncKernels(false, true, false)},
      {"computed sync", computed, true, true, true, true, GetAdditiveSyncKernels(true, true, true)},
      {"volume 0", [](OscRig& r) { r.Set(OscWord::Volume, 0); }, true, false, false, true,
       GetAdditiveLevelZeroKernels(true)},
      {"bypassed", [](OscRig& r) { r.Set(OscWord::Bypass, 1); }, false, true, false, false,
       GetAdditiveLevelZeroKernels(false)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OscRig master;
    OscRig r;
    c.setup(r);
    if (c.am) r.Connect(2);
    if (c.fm) r.Connect(3);
    if (c.pm) r.Connect(4);
    if (c.sync) {
      r.Set(OscWord::SyncMode, kSyncToOsc1);
      r.osc.SetSyncMaster(&master.osc);
    }
    r.NoteOn(60);
    EXPECT_TRUE(SameKernels(r.osc, c.expected));
  }
  // "Sync to Osc1" without a master plays free; a bypassed layer is inactive.
  OscRig free;
  free.Set(OscWord::SyncMode, kSyncToOsc1);
  free.NoteOn(60);
  EXPECT_TRUE(SameKernels(free.osc, GetAdditive2PointKernels(kAdditiveSingle, kAdditiveNoMod)));
  OscRig off;
  off.Set(OscWord::Bypass, 1);
  off.NoteOn(60);
  EXPECT_TRUE(off.osc.IsInactive());
  // An operator outside the list installs nothing and keeps what was there.
  OscRig odd;
  same(odd);
  odd.SetRaw(osc::WaveWord(2, OscWord::WaveOperator), 3 << 7);
  odd.osc.renderWrite = odd.osc.renderAdd = nullptr;
  odd.NoteOn(60);
  EXPECT_EQ(odd.osc.renderWrite, nullptr);
  EXPECT_EQ(odd.osc.renderAdd, nullptr);
}

// A block after a fresh start: sample 0 is 0, the level rises from 0 and the first advance is 0.
TEST(AdditiveOscillator, FreshStart) {
  BuildAdditiveTables(44100);
  OscRig r;
  r.NoteOn(60);
  r.RenderRaw(0.8f, 7000000.0f);
  EXPECT_EQ(r.out[0], 0.0f);
  ASSERT_NE(r.out[1], 0.0f);
  EXPECT_EQ(r.out[2], 2.0f * r.out[1]);  // same table value, twice the level
  EXPECT_NE(r.out[3], 1.5f * r.out[2]);  // the phase moves from the second advance on
}

// PM of half a cycle: from output sample 2 on, the unmodulated sound half a cycle later.
TEST(AdditiveOscillator, PhaseModulationOfHalfACycle) {
  BuildAdditiveTables(44100);
  for (int points : {2, 8}) {
    SCOPED_TRACE(points);
    OscRig pm, plain;
    for (OscRig* r : {&pm, &plain}) {
      if (points == 8) r->SetWave(2, OscWord::WaveVolume, 70);
    }
    pm.Connect(4);
    pm.pm.Fill(0.5f);
    pm.NoteOn(60);
    plain.NoteOn(60);
    plain.osc.phaseA = int32_t(uint32_t(plain.osc.phaseA + plain.osc.phaseMask / 2 + 1) & uint32_t(plain.osc.phaseMask));
    while (pm.osc.startDelay > 0) {
      pm.RenderRaw(0.0f, 0.0f);
      plain.RenderRaw(0.0f, 0.0f);
    }
    for (int b = 0; b < 3; ++b) {
      pm.RenderRaw(0.7f, 61000.0f);
      plain.RenderRaw(0.7f, 61000.0f);
      for (int i = (b == 0 ? 2 : 0); i < 64; ++i) ASSERT_EQ(pm.out[i], plain.out[i]) << b << " " << i;
    }
  }
}

TEST(AdditiveOscillator, FrequencyModulationOfOneAndZero) {
  BuildAdditiveTables(44100);
  for (int points : {2, 8}) {
    SCOPED_TRACE(points);
    OscRig fm, plain;
    for (OscRig* r : {&fm, &plain}) {
      if (points == 8) r->SetWave(2, OscWord::WaveVolume, 70);
    }
    fm.Connect(3);
    fm.fm.Fill(1.0f);
    fm.NoteOn(60);
    plain.NoteOn(60);
    for (OscRig* r : {&fm, &plain}) {
      while (r->osc.startDelay > 0) r->RenderRaw(0.0f, 0.0f);
      r->osc.carriedIncrement = 61000.0f;
      r->osc.carriedLevel = 0.7f;
    }
    for (int b = 0; b < 3; ++b) {
      fm.RenderRaw(0.7f, 61000.0f);
      plain.RenderRaw(0.7f, 61000.0f);
      ASSERT_EQ(fm.osc.phaseA, plain.osc.phaseA);
      for (int i = 0; i < 64; ++i) ASSERT_EQ(fm.out[i], plain.out[i]);
    }
    // FM 0 holds the phase: one table value times the level.
    fm.fm.Fill(0.0f);
    fm.RenderRaw(0.7f, 61000.0f);
    const int32_t held = fm.osc.phaseA;
    fm.RenderRaw(0.7f, 61000.0f);
    EXPECT_EQ(fm.osc.phaseA, held);
    for (int i = 1; i < 64; ++i) ASSERT_EQ(fm.out[i], fm.out[0]);
  }
}

TEST(AdditiveOscillator, DualPhaseAddAndSubtract) {
  BuildAdditiveTables(44100);
  auto dual = [](OscRig& r, int op) {
    r.SetWave(2, OscWord::WaveHarmonic, 1);
    r.SetWave(2, OscWord::WaveType, kWaveSawtooth);
    r.SetWave(2, OscWord::WaveVolume, 127);
    r.SetWave(2, OscWord::WaveOperator, op);
    for (int w : {1, 2}) r.SetWave(w, OscWord::WavePhase, 20);
  };
  OscRig single, sum, difference;
  single.SetWave(1, OscWord::WavePhase, 20);
  dual(sum, kWaveAdd);
  dual(difference, kWaveSubtract);
  for (OscRig* r : {&single, &sum, &difference}) r->NoteOn(60);
  ASSERT_TRUE(sum.osc.dualPhase);
  for (int b = 0; b < 3; ++b) {
    for (OscRig* r : {&single, &sum, &difference}) r->RenderRaw(0.6f, 65000.0f);
    for (int i = 0; i < 64; ++i) {
      ASSERT_EQ(difference.out[i], 0.0f);
      ASSERT_EQ(sum.out[i], 2.0f * single.out[i]);
    }
  }
  // A change of "Wave 2: Phase" moves phase B against phase A within one block.
  sum.SetWave(2, OscWord::WavePhase, 84);
  sum.RenderRaw(0.6f, 65000.0f);
  const uint32_t mask = uint32_t(sum.osc.phaseMask);
  const int32_t apart = int32_t(uint32_t(sum.osc.phaseB - sum.osc.phaseA) & mask);
  const int32_t wanted = int32_t(uint32_t(4 * 1024 * (84 << 7) - 4 * 1024 * (20 << 7)) & mask);
  EXPECT_NEAR(apart, wanted, 64);
  sum.RenderRaw(0.6f, 65000.0f);
  EXPECT_EQ(int32_t(uint32_t(sum.osc.phaseB - sum.osc.phaseA) & mask), apart);
}

TEST(AdditiveOscillator, LevelZeroPassesAmShapedByTheEnvelope) {
  BuildAdditiveTables(44100);
  for (bool add : {false, true}) {
    OscRig r;
    r.Set(OscWord::Volume, 0);
    r.Connect(2);
    for (int i = 0; i < 64; ++i) r.am.block[i] = 0.9f - 0.02f * i;
    r.NoteOn(60);
    r.osc.addToOutput = add;
    r.Prefill(0.125f);
    r.RenderRaw(0.5f, 60000.0f);
    for (int i = 0; i < 64; ++i) {
      const float v = r.am.block[i] * (0.5f * i / 64.0f);
      EXPECT_NEAR(r.out[i], add ? 0.125f + v : v, 1e-6f);
    }
    r.RenderRaw(0.5f, 60000.0f);
    EXPECT_NEAR(r.out[10], (add ? 0.125f : 0.0f) + r.am.block[10] * 0.5f + (add ? r.am.block[10] * 0.5f * 10 / 64 : 0.0f), 1e-6f);
  }
  // Without AM: the write member stores zeros, the add member leaves the block.
  OscRig q;
  q.Set(OscWord::Volume, 0);
  q.NoteOn(60);
  q.Prefill(0.25f);
  q.RenderRaw(0.5f, 60000.0f);
  EXPECT_EQ(q.out[7], 0.0f);
  q.osc.addToOutput = true;
  q.Prefill(0.25f);
  q.RenderRaw(0.5f, 60000.0f);
  EXPECT_EQ(q.out[7], 0.25f);
}

// The noise generator and its one-pole filter, sample by sample from the unit's equations.
TEST(AdditiveOscillator, NoiseFollowsItsGeneratorAndFilter) {
  BuildAdditiveTables(44100);
  OscRig r;
  r.SetWave(1, OscWord::WaveType, kWaveWhiteNoise);
  r.SetWave(1, OscWord::WaveTone, 90);
  r.Connect(2);
  for (int i = 0; i < 64; ++i) r.am.block[i] = 1.0f - 0.01f * i;
  r.NoteOn(60, 100, 777);
  ASSERT_TRUE(r.osc.noise);
  EXPECT_EQ(r.osc.UpdatePitch(), 1.0);
  // rand() of the seeded generator: x = x * 214013 + 2531011, bits 16..30.
  const uint32_t first = (777u * 214013u + 2531011u) >> 16 & 0x7fff;
  EXPECT_EQ(r.osc.noiseSeed, first);
  uint32_t seed = first;
  const int j = (90 << 7) >> 1;
  const double a = TanWarpTable[j], nb = TanWarpNormTable[j];
  double y = 0.0, prevOut = 0.0, level = 0.0;
  for (int b = 0; b < 3; ++b) {
    const float target = b == 0 ? 0.6f : 0.9f;
    r.RenderRaw(target, 0.0f);
    for (int i = 0; i < 64; ++i) {
      seed = seed * 196314165u + 907633515u;
      const double li = level + (target - level) * i / 64.0;
      const double x = double(int32_t(seed) >> 16) * li / 32768.0;
      const double v = x - nb * (a - 1.0) * y;
      const double f = a * nb * (v + y);
      y = v;
      ASSERT_NEAR(r.out[i], prevOut * r.am.block[i], 1e-5) << b << " " << i;
      prevOut = f;
    }
    level = target;
  }
}

TEST(AdditiveOscillator, HarmonicZeroKeepsItsConstantTable) {
  BuildAdditiveTables(44100);
  OscRig r;
  r.SetWave(1, OscWord::WaveHarmonic, 0);
  r.NoteOn(60);
  ASSERT_EQ(r.osc.interpolationPoints, 2);
  EXPECT_EQ(r.osc.UpdatePitch(), 0.0);
  EXPECT_EQ(r.osc.table.ReadTable, UnityTable);
  r.Render(0.5f);
  r.Render(0.5f);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(r.out[i], 0.5f);  // a constant of the envelope's level
}

// Before the first rate build the records hold no tables: a note then plays silence in every
// mode (a stored table and a computed one) and reads nothing it should not; once the tables
// exist the next note sounds.
TEST(AdditiveOscillator, NoteBeforeTheFirstRateBuildIsSilent) {
  BuildAdditiveTables(44100);
  FreeWavetableRecords();
  AllocateWavetableRecords();  // records without tables, as at start-up
  for (int mode = 0; mode < 2; ++mode) {
    SCOPED_TRACE(mode);
    OscRig r;
    if (mode == 1) r.SetWave(2, OscWord::WaveVolume, 90);
    r.NoteOn(60);
    for (int b = 0; b < 6; ++b) {
      r.Prefill(3.0f);
      r.Render(1.0f);
      for (int i = 0; i < r.n(); ++i) ASSERT_EQ(r.out[i], 0.0f) << "block " << b << " sample " << i;
    }
  }
  BuildAdditiveTables(44100);
  OscRig r;
  r.NoteOn(60);
  r.Render(1.0f);
  r.Render(1.0f);
  float peak = 0.0f;
  for (int i = 0; i < r.n(); ++i) peak = std::max(peak, std::fabs(r.out[i]));
  EXPECT_GT(peak, 0.1f);
}

TEST(AdditiveOscillator, ComputedModeStartDelay) {
  struct Case { int rate, n, waves, delay; } cases[] = {
      {44100, 64, 3, 3}, {44100, 16, 3, 12}, {96000, 64, 3, 6}, {44100, 64, 2, 2}, {44100, 128, 8, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " " << c.n << " " << c.waves);
    BuildAdditiveTables(c.rate);
    OscRig r(c.rate, int16_t(c.n));
    for (int w = 2; w <= c.waves; ++w) r.SetWave(w, OscWord::WaveVolume, 30 + w);
    r.NoteOn(60);
    EXPECT_EQ(r.osc.startDelay, c.delay);
    for (int b = 0; b < c.delay; ++b) {
      r.Prefill(3.0f);
      r.Render(1.0f);
      ASSERT_EQ(r.out[5], 0.0f);
    }
    // The first audible block reads a complete table (its control step runs first).
    r.Render(1.0f);
    EXPECT_TRUE(r.osc.firstTableDone);
    EXPECT_EQ(r.osc.nextWave, kAdditiveWaveCount);
    EXPECT_NE(r.out[5], 0.0f);
  }
}

// A note that reuses a running oscillator keeps its phase; a phase of a longer table must not
// read past the shorter one (the sanitizer build sees such a read).
TEST(AdditiveOscillator, CarriedPhaseStaysInsideAShorterTable) {
  BuildAdditiveTables(44100);
  for (int port : {0, 3}) {  // the integer ramp and the FM ramp
    SCOPED_TRACE(port);
    OscRig r;
    if (port) {
      r.Connect(port);
      r.fm.Fill(1.0f);
    }
    r.NoteOn(60);
    ASSERT_EQ(r.osc.GetTableLength(), 1024);
    r.Render(1.0f);
    r.osc.phaseA = 1023 * 65536 + 200 * 256;
    r.osc.Stop(false);  // a soft stop: the hard state stays Held
    r.SetWave(2, OscWord::WaveVolume, 50);
    r.NoteOn(62);
    ASSERT_EQ(r.osc.GetTableLength(), 512);
    ASSERT_EQ(r.osc.phaseA, 1023 * 65536 + 200 * 256);
    while (r.osc.startDelay > 0) r.Render(1.0f);
    for (int b = 0; b < 4; ++b) {
      r.Render(1.0f);
      if (b == 0) {
        // The first read: sample 511, row 200 of the 512-sample ring (its guard follows it).
        const float* t = r.osc.table.ReadTable;
        double v = 0.0;
        for (int j = 0; j < 8; ++j) v += double(t[511 + j]) * SincInterpKernel8[200][j];
        EXPECT_NEAR(r.out[1], v, 1e-5);
      }
      ASSERT_GE(r.osc.phaseA, 0);
      ASSERT_LT(r.osc.phaseA, 512 * 65536);
    }
  }
}

// Signed distance of two phases of one table, in phase units.
int64_t PhaseDistance(int32_t a, int32_t b, int32_t mask) {
  const int64_t span = int64_t(mask) + 1;
  int64_t d = (int64_t(a) - b) % span;
  if (d > span / 2) d -= span;
  if (d < -span / 2) d += span;
  return d;
}

TEST(AdditiveOscillator, HardSyncRestarts) {
  BuildAdditiveTables(44100);
  OscRig master, slave;
  slave.Set(OscWord::SyncMode, kSyncToOsc1);
  slave.osc.SetSyncMaster(&master.osc);
  master.NoteOn(48);
  slave.NoteOn(60);
  ASSERT_EQ(slave.osc.syncRatio, 1.0f);
  // The master's increment is half its span: the shadow wraps every second sample, and each
  // time the slave restarts at phase 0 (the master lands exactly on its wrap).
  master.freq.block[0] = float(512 * 65536);
  slave.osc.carriedIncrement = 70000.0f;
  slave.osc.carriedLevel = 1.0f;
  slave.RenderRaw(1.0f, 70000.0f);
  slave.RenderRaw(1.0f, 70000.0f);
  const float atZero = slave.osc.table.ReadTable[0];
  for (int i = 1; i < 64; i += 2) ASSERT_EQ(slave.out[i], atZero) << i;
  for (int i = 2; i < 64; i += 2) ASSERT_EQ(slave.out[i], slave.out[0]) << i;
  ASSERT_NE(slave.out[0], atZero);

  // Equal increments and table lengths: after a wrap the slave moves with the shadow.
  OscRig m2, s2;
  s2.Set(OscWord::SyncMode, kSyncToOsc1);
  s2.osc.SetSyncMaster(&m2.osc);
  m2.NoteOn(48);
  s2.NoteOn(60);
  m2.freq.block[0] = 3000000.0f;
  s2.osc.carriedIncrement = 3000000.0f;
  for (int b = 0; b < 4; ++b) {
    s2.RenderRaw(1.0f, 3000000.0f);
    EXPECT_NEAR(double(PhaseDistance(s2.osc.phaseA, s2.osc.shadowMasterPhase, s2.osc.phaseMask)), 0.0, 8.0);
  }

  // A master at rest never restarts the slave.
  m2.freq.block[0] = 0.0f;
  const int32_t before = s2.osc.phaseA;
  s2.RenderRaw(1.0f, 3000000.0f);
  EXPECT_EQ(s2.osc.phaseA, int32_t((uint32_t(before) + 64u * 3000000u) & uint32_t(s2.osc.phaseMask)));
}

// The control step runs one table step per whole sub-block that has passed.
TEST(AdditiveOscillator, ControlStepPositions) {
  class Counting : public CAdditiveWaveTableSynth {
   public:
    Counting() : CAdditiveWaveTableSynth(44100, 8, kModuleTypeLayerOsc, nullptr, 0, nullptr) {}
    void UpdateControl() override { ++updates; }
    int updates = 0;
  };
  struct Case { int32_t position, sub, n, updates, after; } cases[] = {
      {60, 64, 16, 1, 12}, {47, 64, 16, 0, 63}, {200, 128, 16, 1, 88}, {48, 64, 16, 1, 0},
      {0, 64, 128, 2, 0},    // a block of two sub-blocks runs both updates
      {-64, 64, 128, 1, 0},  // the first block of a note at N = 128
      {63, 64, 64, 1, 63},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.position << " " << c.sub << " " << c.n);
    Counting o;
    o.SetBlockSize(int16_t(c.n), int16_t(c.n));
    o.controlSubBlock = int16_t(c.sub);
    o.runningPosition = c.position;
    o.RunControlStep();
    EXPECT_EQ(o.updates, c.updates);
    EXPECT_EQ(o.runningPosition, c.after);
  }
}

// The noise and level-zero kernels share the start delay; at the envelope's end the noise kernels
// mark the hard state Idle, the level-zero kernels only in the write position.
TEST(AdditiveOscillator, NoiseAndLevelZeroDelayAndEnd) {
  BuildAdditiveTables(44100);
  struct Case { bool noise, add, hardIdle; } cases[] = {
      {true, false, true}, {true, true, true}, {false, false, true}, {false, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.noise ? "noise" : "level zero") << (c.add ? " add" : " write"));
    OscRig r;
    r.Connect(2);
    r.am.Fill(0.5f);
    if (c.noise) {
      r.SetWave(1, OscWord::WaveType, kWaveWhiteNoise);
    } else {
      r.Set(OscWord::Volume, 0);
    }
    r.NoteOn(60);
    ASSERT_TRUE(SameKernels(r.osc, c.noise ? GetAdditiveNoiseKernels(true) : GetAdditiveLevelZeroKernels(true)));
    r.osc.addToOutput = c.add;
    r.osc.startDelay = 1;
    r.Prefill(2.0f);
    r.RenderRaw(0.5f, 0.0f);
    for (int i = 0; i < 64; ++i) ASSERT_EQ(r.out[i], c.add ? 2.0f : 0.0f);
    EXPECT_EQ(r.osc.startDelay, 0);
    r.RenderRaw(0.5f, 0.0f);
    r.RenderRaw(0.5f, 0.0f);
    EXPECT_NE(r.out[9], c.add ? 2.0f : 0.0f);
    r.amp.state = kModuleIdle;
    r.Prefill(2.0f);
    r.RenderRaw(0.5f, 0.0f);
    for (int i = 0; i < 64; ++i) ASSERT_EQ(r.out[i], c.add ? 2.0f : 0.0f);
    EXPECT_EQ(r.osc.hardState, c.hardIdle ? kModuleIdle : kModuleHeld);
    EXPECT_EQ(r.osc.GetState(), kModuleHeld);
  }
}
