// The filter object: note start and reset, key-tracking glide, pan, kernel choice, consumers,
// calculators, the clamps of its indices and the gain form of type 20 across a kernel switch.
#include <gtest/gtest.h>

#include <set>

#include "FilterRig.h"

using namespace qv;
using namespace qvtest;

namespace {

class SweepingFilter : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { BuildFilterTestTables(44100); }
};

void Dirty(CSweepingFilter2& f) {
  f.OnePoleState[0] = 0.1;
  f.OnePoleState[1] = 0.2;
  f.Section1State[0] = 0.3;
  f.Section1State[2] = 0.4;
  f.Section2State[1] = 0.5;
  f.SectionLink = 0.6f;
  f.PrevCoeffs[0] = 0.7f;
  f.PrevCoeffs[3] = 0.8f;
  f.RampsStarted = true;
  f.LaggedEnvelope = 123.0f;
}

bool IsReset(const CSweepingFilter2& f) {
  return f.OnePoleState[0] == 0 && f.OnePoleState[1] == 0 && f.Section1State[0] == 0 && f.Section1State[2] == 0 &&
         f.Section2State[1] == 0 && f.SectionLink == 0 && f.PrevCoeffs[0] == 0 && f.PrevCoeffs[3] == 0 &&
         !f.RampsStarted;
}

}  // namespace

// Only a monophonic legato note of the same type on a filter not stopped hard keeps the state.
TEST_F(SweepingFilter, NoteOnResetMatrix) {
  struct Row {
    bool hardStopped, mono, legato, sameType, reset;
  };
  const Row rows[] = {
      {false, true, true, true, false}, {true, true, true, true, true},   {false, false, true, true, true},
      {false, true, false, true, true}, {false, true, true, false, true}, {false, false, false, false, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message() << r.hardStopped << r.mono << r.legato << r.sameType);
    FilterRig rig;
    rig.engine.SetMono(r.mono, r.legato);
    rig.Start(5, false, false, 60);
    Dirty(rig.filter);
    rig.filter.Stop(r.hardStopped);
    rig.Set(FilterWord::FilterType, r.sameType ? 5 : 6);
    rig.Set(FilterWord::Distortion, 4);
    rig.filter.note = 62;
    rig.filter.NoteOn();
    EXPECT_EQ(IsReset(rig.filter), r.reset);
    EXPECT_EQ(rig.filter.LaggedEnvelope, 123.0f);  // never cleared by a note
    EXPECT_EQ(rig.filter.FilterType, r.sameType ? 5 : 6);
    EXPECT_EQ(rig.filter.DistortionStep, 4);
    EXPECT_EQ(rig.filter.GetState(), kModuleHeld);
    EXPECT_EQ(rig.filter.hardState, kModuleHeld);
    EXPECT_EQ(rig.filter.MonoAtNoteOn, r.mono);
    EXPECT_EQ(rig.filter.LegatoAtNoteOn, r.legato);
  }
}

// Monophonic notes glide the key-tracked index over exactly the portamento length in rendered
// blocks; polyphonic notes jump. Idle blocks do not advance the glide.
TEST_F(SweepingFilter, MonoKeyGlideTakesThePortamentoLength) {
  struct Row {
    int type;
    bool stereo, mod;
    int portamento;
  };
  for (const Row& r : {Row{5, false, false, 5}, Row{0, true, false, 3}, Row{13, false, false, 4}, Row{17, true, false, 2},
                       Row{21, false, true, 6}, Row{3, false, false, 0}}) {
    SCOPED_TRACE(::testing::Message() << "type " << r.type << " portamento " << r.portamento);
    FilterRig rig;
    rig.Set(FilterWord::KeySync, 127);
    rig.engine.SetMono(false, false);
    rig.Start(r.type, r.stereo, r.mod, 60);
    EXPECT_EQ(rig.filter.KeyTrackIndex, 3355.0f);  // the grid index of note 60
    rig.engine.SetMono(true, true);
    rig.engine.SetPortamentoBlocks(r.portamento);
    rig.filter.note = 69;
    rig.filter.NoteOn();
    EXPECT_EQ(rig.filter.KeyTrackIndex, 3355.0f);
    const int blocks = r.portamento < 1 ? 1 : r.portamento;
    rig.filter.Stop(false);  // an idle block leaves the glide where it is
    rig.Render();
    EXPECT_EQ(rig.filter.KeyTrackIndex, 3355.0f);
    rig.filter.state = kModuleHeld;
    for (int b = 1; b <= blocks; ++b) {
      rig.Render();
      const float expected = 3355.0f + (3931.0f - 3355.0f) * float(b) / float(blocks);
      EXPECT_NEAR(rig.filter.KeyTrackIndex, expected, 0.01f) << b;
      if (b < blocks) {
        EXPECT_LT(rig.filter.KeyTrackIndex, 3930.9f) << b;
      }
    }
    rig.Render();
    EXPECT_NEAR(rig.filter.KeyTrackIndex, 3931.0f, 0.01f);  // and stays
  }
}

// The key term of the plain kernels follows the gliding index: at "Key Sync" 127 a note an
// octave up moves the cutoff by 768 grid indices.
TEST_F(SweepingFilter, KeyTrackingMovesTheCutoffWithTheNote) {
  FilterRig low, high;
  for (FilterRig* r : {&low, &high}) {
    r->Set(FilterWord::KeySync, 127);
    r->Set(FilterWord::Cutoff, 0);
  }
  low.env[0] = KeyCutoffIndexTable[72] - KeyCutoffIndexTable[60];
  low.Start(5, false, true, 60);
  high.Start(5, false, true, 72);
  for (int i = 0; i < 64; ++i) low.audio[i] = high.audio[i] = i == 0 ? 1.0f : 0.0f;
  low.Render();
  high.Render();
  for (int i = 0; i < 64; ++i) EXPECT_EQ(low.out[i], high.out[i]) << i;
}

TEST_F(SweepingFilter, PanGains) {
  struct Row {
    int pan, velSens, keySens, velocity, note;
    float panMod;  // 0 = port 5 unconnected
    bool unison;
    int unisonCount, unisonIndex, spread;
    float p;  // worked out by hand from the pan law
  };
  const Row rows[] = {
      {64, 64, 64, 100, 60, 0, false, 1, 0, 0, 64.0f / 127.0f},
      {64, 127, 64, 127, 60, 0, false, 1, 0, 0, 64.0f / 127.0f + (63.0f / 64.0f) * (127.0f / 128.0f - 0.5f)},
      {64, 64, 0, 100, 100, 0, false, 1, 0, 0, 64.0f / 127.0f - 36.0f / 128.0f},
      {64, 64, 64, 100, 60, 0.5f, false, 1, 0, 0, 32.0f / 127.0f},
      {64, 64, 64, 100, 60, 0, true, 1, 0, 127, 64.0f / 127.0f - 0.5f},
      {64, 64, 64, 100, 60, 0, true, 1, 1, 127, 1.0f},  // 64/127 + 0.5 clamped
      {40, 64, 64, 100, 60, 0, true, 4, 3, 127, 40.0f / 127.0f - 0.5f + 0.75f},
      {0, 0, 64, 127, 60, 0, false, 1, 0, 0, 0.0f},     // below 0 clamped
      {127, 64, 127, 100, 127, 0, false, 1, 0, 0, 1.0f},  // above 1 clamped
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message() << "pan " << r.pan << " unison index " << r.unisonIndex);
    FilterRig rig(64, r.unisonIndex);
    rig.Set(FilterWord::Pan, r.pan);
    rig.Set(FilterWord::PanVelSens, r.velSens);
    rig.Set(FilterWord::PanKeySens, r.keySens);
    if (r.panMod != 0) {
      rig.Connect(kPortPanMod);
      rig.pan[0] = r.panMod;
    }
    rig.engine.SetUnison(r.unison, r.unisonCount);
    rig.engine.GetPatchImage()->words[GetParameterWordOffset(kParamPanSpread)] = ParameterValue(r.spread << 7);
    rig.Start(5, true, false, r.note, r.velocity);
    float gl, dl, gr, dr;
    rig.filter.ComputePanGains(&gl, &dl, &gr, &dr);
    EXPECT_NEAR(gr, r.p, 1e-6f);
    EXPECT_NEAR(gl, 1.0f - r.p, 1e-6f);
    EXPECT_EQ(dl, 0.0f);
    EXPECT_EQ(dr, 0.0f);
  }
  // Step 64: 0.496 left, 0.504 right; once the ramps run, the next block moves from there.
  FilterRig rig;
  rig.Start(5, true, false);
  float gl, dl, gr, dr;
  rig.filter.ComputePanGains(&gl, &dl, &gr, &dr);
  EXPECT_NEAR(gl, 0.496f, 5e-4f);
  EXPECT_NEAR(gr, 0.504f, 5e-4f);
  rig.filter.RampsStarted = true;
  rig.Set(FilterWord::Pan, 127);
  rig.filter.ComputePanGains(&gl, &dl, &gr, &dr);
  EXPECT_FLOAT_EQ(gr, 64.0f / 127.0f);
  EXPECT_FLOAT_EQ(gl, 63.0f / 127.0f);
  EXPECT_FLOAT_EQ(dr, (1.0f - 64.0f / 127.0f) / 64.0f);
  EXPECT_FLOAT_EQ(dl, -dr);
  EXPECT_EQ(rig.filter.PrevPan, 1.0f);
}

TEST_F(SweepingFilter, KernelChoiceAndTypesOutsideTheList) {
  std::set<RenderKernel> seen;
  for (int t = 0; t < kFilterTypeCount; ++t) {
    for (int s = 0; s < 2; ++s) {
      for (int m = 0; m < 2; ++m) {
        seen.insert(VoiceFilterKernels[t][s][m].write);
        seen.insert(VoiceFilterKernels[t][s][m].add);
      }
    }
  }
  EXPECT_EQ(seen.size(), size_t(184));  // no cell repeats another's kernel

  FilterRig rig;
  rig.Start(13, true, true);
  EXPECT_EQ(rig.filter.renderWrite, VoiceFilterKernels[13][1][1].write);
  EXPECT_EQ(rig.filter.renderAdd, VoiceFilterKernels[13][1][1].add);
  rig.filter.channelMode = 1;
  rig.Disconnect(kPortCutoffMod);
  rig.filter.SelectRenderKernels();
  EXPECT_EQ(rig.filter.renderWrite, VoiceFilterKernels[13][0][0].write);
  rig.filter.channelMode = 0;  // anything but 1 is stereo
  rig.filter.SelectRenderKernels();
  EXPECT_EQ(rig.filter.renderAdd, VoiceFilterKernels[13][1][0].add);
  for (int step : {23, 24, 127}) {
    rig.Start(step, false, false);
    EXPECT_EQ(rig.filter.FilterType, step);
    EXPECT_EQ(rig.filter.renderWrite, VoiceFilterKernels[13][1][0].write) << step;
    rig.Render();  // the kept kernel still renders
  }
  rig.SetRaw(FilterWord::FilterType, 22 << 7 | 127);
  rig.filter.NoteOn();
  rig.filter.SelectRenderKernels();
  EXPECT_EQ(rig.filter.renderWrite, VoiceFilterKernels[22][0][0].write);
}

TEST_F(SweepingFilter, PortsAndConsumers) {
  FilterRig rig;
  for (int p = 0; p < kModuleInputPorts; ++p) EXPECT_EQ(rig.filter.AcceptsBlockRateInput(p), p != 2) << p;
  CMIDISynth a(44100, 8, 1, nullptr);
  rig.filter.SetInactive(true);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(rig.filter.AddConsumer(&a, int16_t(i)));
  EXPECT_FALSE(rig.filter.AddConsumer(&a, 4));
  EXPECT_TRUE(rig.filter.IsInactive());  // adding consumers leaves the flag alone
  EXPECT_EQ(rig.filter.GetConsumerCount(), 4);
  EXPECT_TRUE(rig.filter.RemoveConsumer(&a));
  EXPECT_EQ(rig.filter.GetConsumerCount(), 3);
  // Stop keeps the running position and start delay (the base clears them).
  rig.filter.runningPosition = 9;
  rig.filter.startDelay = 2;
  rig.filter.Stop(true);
  EXPECT_EQ(rig.filter.runningPosition, 9);
  EXPECT_EQ(rig.filter.startDelay, 2);
  EXPECT_EQ(rig.filter.hardState, kModuleIdle);
}

// The calculators against the bilinear prototypes, and their glide step.
TEST_F(SweepingFilter, CoefficientCalculators) {
  FilterRig rig;
  rig.Start(0, false, false, 60);
  CSweepingFilter2& f = rig.filter;
  const long double g = WarpAt(5000), R = ResonanceAt(40), gain = 1.5L;
  const long double d = g + R * (1 + g * g);
  float a1, a2, b0, b1;
  f.ComputeLowpass2Coeffs(5000.0f, 1.5f, &a1, &a2, &b0, &b1, 40);
  // Textbook: 1 + a1' z^-1 + a2' z^-2 over (1 + g/R + g^2); ours are the negated ones.
  const long double a0 = 1 + g / R + g * g;
  EXPECT_NEAR(a1, -2 * (g * g - 1) / a0, 1e-6);
  EXPECT_NEAR(a2, -(1 - g / R + g * g) / a0, 1e-6);
  EXPECT_NEAR(b0, gain * g * g / a0, 1e-7);
  EXPECT_NEAR(b1, 2 * gain * g * g / a0, 1e-7);
  f.ComputeHighpass2Coeffs(5000.0f, 1.5f, &a1, &a2, &b0, &b1, 40);
  EXPECT_NEAR(b0, gain / a0, 1e-6);
  EXPECT_NEAR(b1, -2 * gain / a0, 1e-6);
  f.ComputeBandpass2Coeffs(5000.0f, 1.5f, &a1, &a2, &b0, &b1, 40);
  EXPECT_NEAR(b0, gain * g / d, 1e-7);
  EXPECT_EQ(b1, 0.0f);
  f.ComputeBandstop2Coeffs(5000.0f, 1.5f, &a1, &a2, &b0, &b1, 40);
  EXPECT_NEAR(b0, gain * (1 + g * g) / a0, 1e-6);
  EXPECT_NEAR(b1, -gain * 2 * (1 - g * g) / a0, 1e-6);
  float fb, in, c1, c2;
  f.ComputeLowpass1Coeffs(5000.0f, 1.5f, &fb, &in);
  EXPECT_NEAR(fb, (g - 1) / (g + 1), 1e-7);
  EXPECT_NEAR(in, gain * g / (1 + g), 1e-7);
  f.ComputeHighpass1Coeffs(5000.0f, 1.5f, &fb, &in);
  EXPECT_NEAR(in, gain / (1 + g), 1e-7);
  f.ComputeAllpass1Coeffs(5000.0f, 1.5f, &fb, &c1, &c2);
  EXPECT_NEAR(fb, (1 - g) / (1 + g), 1e-7);
  EXPECT_NEAR(c1, gain * (1 - g) / (1 + g), 1e-7);
  EXPECT_EQ(c2, -1.5f);
  // A resonance step outside 0..127 reads the nearest end of the curve.
  float e1, e2, e3, e4;
  f.ComputeLowpass2Coeffs(5000.0f, 1.0f, &a1, &a2, &b0, &b1, 127);
  f.ComputeLowpass2Coeffs(5000.0f, 1.0f, &e1, &e2, &e3, &e4, 300);
  EXPECT_EQ(a2, e2);
  f.ComputeLowpass2Coeffs(5000.0f, 1.0f, &a1, &a2, &b0, &b1, 0);
  f.ComputeLowpass2Coeffs(5000.0f, 1.0f, &e1, &e2, &e3, &e4, -5);
  EXPECT_EQ(a2, e2);

  // Each call advances the glide once and marks the hard state Held.
  f.KeyTrackIndex = 100.0f;
  f.KeyGlideStep = 10.0f;
  f.KeyGlideBlocksLeft = 2;
  f.hardState = kModuleIdle;
  f.ComputeLowpass1Coeffs(0.0f, 1.0f, &fb, &in);
  EXPECT_EQ(f.KeyTrackIndex, 110.0f);
  EXPECT_EQ(f.hardState, kModuleHeld);
  f.ComputeBandpass2Coeffs(0.0f, 1.0f, &a1, &a2, &b0, &b1, 0);
  f.ComputeAllpass1Coeffs(0.0f, 1.0f, &fb, &c1, &c2);
  EXPECT_EQ(f.KeyTrackIndex, 120.0f);
  EXPECT_EQ(f.KeyGlideBlocksLeft, 0);
}

// Cutoff indices far outside the grid, NaN included, read the ends of the tables.
TEST_F(SweepingFilter, CutoffConversionsClampInFloat) {
  EXPECT_EQ(LookupTanWarp(NAN), TanWarpTable[0]);
  EXPECT_EQ(LookupTanWarp(-1e30f), TanWarpTable[0]);
  EXPECT_EQ(LookupTanWarp(1e30f), TanWarpTable[8190]);
  EXPECT_EQ(LookupTanWarp(INFINITY), TanWarpTable[8190]);
  EXPECT_EQ(LookupTanWarp(8190.4f), TanWarpTable[8190]);
  // Modulated kernels: the index is the modulation times the cutoff curve value (1 at step 0),
  // rounded to nearest (ties to even) after the clamp.
  struct Row {
    float mod, sameAs;
  };
  for (Row r : {Row{NAN, -0.4f}, Row{-1e30f, 0.0f}, Row{1e30f, 8190.6f}, Row{1e30f, 8190.0f}, Row{INFINITY, 9000.0f}, Row{2.5f, 2.0f},
                Row{3.5f, 4.0f}, Row{8189.5f, 8190.0f}}) {
    SCOPED_TRACE(r.mod);
    FilterRig a, b;
    for (FilterRig* x : {&a, &b}) {
      x->Set(FilterWord::Cutoff, 0);
      x->Set(FilterWord::Resonance, 20);
      x->Start(5, false, true);
      for (int i = 0; i < 64; ++i) x->audio[i] = i % 3 ? 0.5f : -0.25f;
    }
    for (int i = 0; i < 64; ++i) {
      a.mod[i] = r.mod;
      b.mod[i] = r.sameAs;
    }
    a.Render();
    b.Render();
    for (int i = 0; i < 64; ++i) EXPECT_EQ(a.out[i], b.out[i]) << i;
  }
}

// Resonance step from the word times port 3: below 0 gives step 0, beyond the word range (also
// beyond 32767) and NaN-free huge products give step 127, NaN gives 0.
TEST_F(SweepingFilter, ResonanceModulationClampsTheStep) {
  struct Row {
    int word;
    float mod;
    int step;  // the resonance step it must equal
  };
  const Row rows[] = {{100, 2.0f, 127}, {100, -1.0f, 0}, {100, 1e9f, 127}, {127, 3.0f, 127}, {100, NAN, 0},
                      {100, 0.5f, 50},  {101, 0.5f, 50},  {99, 1.0f, 99},  {1, 0.0f, 0}};
  for (int type : {5, 13, 19, 21}) {
    for (bool mod : {false, true}) {
      for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << "type " << type << " mod " << mod << " word " << r.word << " x "
                                          << r.mod);
        FilterRig a, b;
        a.Connect(kPortResonanceMod);
        a.Set(FilterWord::Resonance, r.word);
        a.res[0] = r.mod;
        b.Set(FilterWord::Resonance, r.step);
        for (FilterRig* x : {&a, &b}) {
          x->env[0] = 5000.0f;
          x->Start(type, false, mod);
          for (int i = 0; i < 64; ++i) x->audio[i] = i == 0 ? 0.01f : 0.0f;
          x->Render();
        }
        for (int i = 0; i < 64; ++i) ASSERT_EQ(a.out[i], b.out[i]) << i;
      }
    }
  }
}

// A distortion step beyond the list reads the last record again; the stage runs without a crash.
TEST_F(SweepingFilter, DistortionStepsBeyondTheList) {
  for (int step : {18, 19, 31, 127}) {
    FilterRig rig;
    rig.env[0] = 5000.0f;
    rig.Start(5, true, false, 60, 100, step);
    EXPECT_EQ(rig.filter.DistortionStep, step);
    for (int i = 0; i < 64; ++i) rig.audio[i] = i % 2 ? 3.0f : -3.0f;
    rig.Render();
    FilterRig ref;
    ref.env[0] = 5000.0f;
    ref.Start(5, true, false, 60, 100, 18);
    for (int i = 0; i < 64; ++i) ref.audio[i] = rig.audio[i];
    ref.Render();
    for (int i = 0; i < 128; ++i) ASSERT_EQ(rig.out[i], ref.out[i]) << step << " " << i;
  }
}

// Type 20 in stereo ramps its gain at a quarter without modulation and at four times with it:
// switching the cutoff modulation mid-note must not make the gain ramp start from the other
// kernel's level. At gain 1 both loops run at the same level, so the output follows x - LP(x)
// straight through the switches.
TEST_F(SweepingFilter, Type20GainDoesNotJumpWhenModulationSwitches) {
  const int n = 64, blocks = 6;
  const Sig x = Noise(size_t(n * blocks), 1e-3L, 4242u);
  FilterRig rig(n);
  rig.Set(FilterWord::Cutoff, 0);
  rig.env[0] = 4999.0f;
  rig.Start(20, true, false);
  std::vector<float> got;
  for (int b = 0; b < blocks; ++b) {
    if (b == 2 || b == 4) {
      if (b == 2) rig.Connect(kPortCutoffMod); else rig.Disconnect(kPortCutoffMod);
      rig.filter.SelectRenderKernels();
    }
    for (int i = 0; i < n; ++i) rig.audio[i] = float(x[size_t(b * n + i)]);
    rig.Render();
    for (int i = 0; i < n; ++i) got.push_back(rig.out[i] + rig.out[n + i]);
  }
  Sig xf(x.size());
  for (size_t i = 0; i < x.size(); ++i) xf[i] = float(x[i]);
  const Sig lp = Delay(Biquad(Shape::Lowpass, WarpAt(5000), ResonanceAt(0), xf), 1);
  const Sig want = Sum(xf, Scale(lp, -1));
  EXPECT_LT(RelativeError(got, want), 5e-5);
}
