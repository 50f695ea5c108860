// The 184 render kernels of CSweepingFilter2, generated from one frame template and a handful of
// designs (section algorithm x coefficient timing). Included only by the two kernel translation
// units, which instantiate RenderVoiceFilter explicitly; everyone else reaches the kernels
// through VoiceFilterKernels (SweepingFilter.h).
//
// A design is built from the filter at the start of a block (block values, ramps, coefficient
// sets, the stores of the new block values) and then runs its sample loop into an output policy:
// mono or stereo, write or add, or the distortion buffer. Recursion values are doubles, held in
// locals during the loop; coefficients and ramps are floats. Every output is formed from the
// values stored before the sample's update (one sample of latency per section).
#pragma once
#include <emmintrin.h>

#include <cmath>
#include <cstring>
#include <type_traits>

#include "core/Distortion.h"
#include "core/DspPrimitives.h"
#include "core/ModAmount.h"
#include "filter/FilterTables.h"
#include "filter/SweepingFilter.h"
#include "params/LookupTables.h"
#include "params/ParameterStore.h"

namespace qv {
namespace vfk {

// ---- block values -------------------------------------------------------------------------

inline ParameterValue Word(const CSweepingFilter2* f, int i) { return LoadParameterWord(&f->parameterBlock[i]); }

// The block length this filter renders; DistortionBuffer bounds it.
inline int BlockLength(const CMIDISynth* m) {
  const int n = m->blockSize;
  return n < 0 ? 0 : (n > kFilterDistortionBufferSize ? kFilterDistortionBufferSize : n);
}

// Nearest whole cutoff index, clamped to 0..8190 in float first (NaN reads entry 0).
inline int WholeIndex(float x) {
  x = x > 0.0f ? x : 0.0f;
  x = x < float(kCutoffIndexMax) ? x : float(kCutoffIndexMax);
  return _mm_cvtss_si32(_mm_set_ss(x));
}

// States that decay below this are flushed at the end of a block: the sections would otherwise
// spend their decay in denormal doubles (slow on many processors; FTZ/DAZ stay off).
constexpr double kStateFloor = 1e-30;
inline double Flushed(double v) { return std::fabs(v) < kStateFloor ? 0.0 : v; }

struct Block {
  CSweepingFilter2* f;
  int n;
  float invN;
  bool ramps;        // RampsStarted at entry
  const float* x;    // port 1
  const float* m;    // port 2
  float c;           // cutoff curve value of the velocity-scaled cutoff word
  float e;           // envelope (port 0 element 0)
  float gc;          // GainCurve value of the velocity-scaled gain word
  float gm;          // port 4 element 0, 1 when unconnected
  int32_t gainWord;  // velocity-scaled gain word
  int r;             // resonance step 0..127
};

inline int ResonanceStep(const CSweepingFilter2* f) {
  const int32_t rw = ScaleModAmount(Word(f, FilterWord::Resonance), Word(f, FilterWord::ResonanceVelSens) >> 7,
                                    f->velocity);
  const float* p3 = f->InputBuffer(3);
  if (!p3) return rw < 0 ? 0 : (rw >> 7 > 127 ? 127 : rw >> 7);
  // The product can leave the word range either way; clamp in float before converting.
  const float v = float(rw) * p3[0];
  if (!(v > 0.0f)) return 0;
  if (v >= 16384.0f) return 127;
  const int s = int(std::lrint(v)) >> 7;
  return s > 127 ? 127 : s;
}

inline Block LoadBlock(CSweepingFilter2* f, bool withResonance) {
  Block b;
  b.f = f;
  b.n = BlockLength(f);
  b.invN = 1.0f / float(f->blockSize > 0 ? f->blockSize : 1);
  b.ramps = f->RampsStarted;
  b.x = f->InputBuffer(1);
  b.m = f->InputBuffer(2);
  const int v = f->velocity;
  const int32_t cw = ScaleModAmount(Word(f, FilterWord::Cutoff), Word(f, FilterWord::CutoffVelSens) >> 7, v);
  b.gainWord = ScaleModAmount(Word(f, FilterWord::Gain), Word(f, FilterWord::GainVelSens) >> 7, v);
  b.c = float(LookupParamCurve(cw, CutoffIndexCurve));
  b.gc = float(LookupParamCurve(b.gainWord, GainCurve));
  const float* p4 = f->InputBuffer(4);
  b.gm = p4 ? p4[0] : 1.0f;
  const float* p0 = f->InputBuffer(0);
  b.e = p0 ? p0[0] : 0.0f;
  b.r = withResonance ? ResonanceStep(f) : 0;
  return b;
}

// A value ramped per sample (or per group of `span` samples) from the previous block's value.
struct Ramp {
  float v;
  float d;
};
inline Ramp MakeRamp(const Block& b, float prev, float now, float span = 1.0f) {
  return b.ramps ? Ramp{prev, (now - prev) * b.invN * span} : Ramp{now, 0.0f};
}

// The frame's c, E, K and gain term with their ramps; stores the new values as the next
// block's starting points and starts the ramps. `gain` is what PrevGain holds.
struct CutoffRamps {
  Ramp c, e, k, gain;
};
inline CutoffRamps StartCutoffRamps(const Block& b, float gain, float span) {
  CSweepingFilter2* f = b.f;
  const float k = f->KeyTerm();
  CutoffRamps r{MakeRamp(b, f->PrevCutoffIndex, b.c, span), MakeRamp(b, f->PrevEnvelope, b.e, span),
                MakeRamp(b, f->PrevKeyTerm, k, span), MakeRamp(b, f->PrevGain, gain)};
  f->PrevCutoffIndex = b.c;
  f->PrevEnvelope = b.e;
  f->PrevKeyTerm = k;
  f->PrevGain = gain;
  f->RampsStarted = true;
  return r;
}

// Coefficients ramped per sample from PrevCoeffs to a new per-block set (stored for the next
// block); constant in the first block after a reset.
struct CoeffRamps {
  Ramp q[4];
};
inline CoeffRamps StartCoeffRamps(const Block& b, const float (&now)[4]) {
  CSweepingFilter2* f = b.f;
  CoeffRamps r;
  for (int i = 0; i < 4; ++i) {
    r.q[i] = MakeRamp(b, f->PrevCoeffs[i], now[i]);
    f->PrevCoeffs[i] = now[i];
  }
  f->RampsStarted = true;
  return r;
}

// Key term of the unmodulated mono kernels that track the note's own table entry (base value of
// the "Key Sync" step, no fraction): the calculator adds the gliding term on top.
inline float TableKeyTerm(const CSweepingFilter2* f) {
  const int n = f->note < 0 ? 0 : (f->note > 127 ? 127 : f->note);
  return LinearUnitCurve[Word(f, FilterWord::KeySync) >> 7] * KeyCutoffIndexTable[n];
}

// The envelope one block late once the ramps run (the first block of a note uses its own).
inline float LaggedEnvelopeOf(const Block& b) {
  CSweepingFilter2* f = b.f;
  float used = b.e;
  if (b.ramps) used = f->LaggedEnvelope;
  f->LaggedEnvelope = b.e;
  return used;
}

// ---- output policies ----------------------------------------------------------------------

template <bool Add>
struct MonoOut {
  float* o;
  void Put(int i, double y) {
    if (Add) {
      o[i] += float(y);
    } else {
      o[i] = float(y);
    }
  }
};

// Both channels side by side: lanes {left gain, right gain}.
template <bool Add>
struct StereoOut {
  float* l;
  float* r;
  float gl, dl, gr, dr;
  void Put(int i, double yd) {
    const float y = float(yd);
    if (Add) {
      l[i] += y * gl;
      r[i] += y * gr;
    } else {
      l[i] = y * gl;
      r[i] = y * gr;
    }
    gl += dl;
    gr += dr;
  }
};

struct ScratchOut {
  float* o;
  void Put(int i, double y) { o[i] = float(y); }
};

// ---- one-pole designs (types 0..4, 17, 18) ------------------------------------------------

// Cutoff modulation connected: one whole table entry per sample.
template <int Type>
struct OnePoleMod {
  Block b;
  CutoffRamps r;
  explicit OnePoleMod(CSweepingFilter2* f) : b(LoadBlock(f, false)) {
    f->AdvanceKeyGlide();
    const float g = b.gc * b.gm;
    const float t = Type <= 2 ? g : Type <= 4 ? (b.gc - 1.0f) * b.gm : Type == 17 ? g * 0.25f : g * 4.0f;
    r = StartCutoffRamps(b, t, 1.0f);
  }
  template <class Out>
  void Run(Out out) {
    double s1 = b.f->OnePoleState[0], s2 = b.f->OnePoleState[1];
    float c = r.c.v, e = r.e.v, k = r.k.v, t = r.gain.v;
    for (int i = 0; i < b.n; ++i) {
      const int idx = WholeIndex(b.m[i] * c + k + e);
      const float g = TanWarpTable[idx], nr = TanWarpNormTable[idx];
      const double x = b.x[i];
      double y;
      if constexpr (Type == 17) {
        // y = 4 (s1 + s2); s1 = clip(n ((1 - g) s1 + g T x))
        y = 4.0 * (s1 + s2);
        const double v = double(nr) * (double(1.0f - g) * s1 + double(g * t) * x);
        s2 = s1;
        s1 = SoftClipCubic(v);
      } else if constexpr (Type == 18) {
        // y = T (x/4 - s1 - s2); s1 = clip(n ((1 - g) s1 + g x/4))
        const double u = 0.25 * x;
        y = double(t) * (u - s1 - s2);
        const double v = double(nr) * (double(1.0f - g) * s1 + double(g) * u);
        s2 = s1;
        s1 = SoftClipCubic(v);
      } else {
        const float p = (1.0f - g) * nr;
        if constexpr (Type == 0) y = double(t * g * nr) * (s1 + s2);
        if constexpr (Type == 1) y = double(t * nr) * (s1 - s2);
        if constexpr (Type == 2) y = double(t) * (double(p) * s1 - s2);
        if constexpr (Type == 3) y = x + double(t * g * nr) * (s1 + s2);
        if constexpr (Type == 4) y = x + double(t * nr) * (s1 - s2);
        const double w = x + double(p) * s1;
        s2 = s1;
        s1 = w;
      }
      out.Put(i, y);
      c += r.c.d;
      e += r.e.d;
      k += r.k.d;
      t += r.gain.d;
    }
    b.f->OnePoleState[0] = Flushed(s1);
    b.f->OnePoleState[1] = Flushed(s2);
  }
};

// Without modulation, one coefficient set per block from the calculator, the coefficients
// ramped from PrevCoeffs (a in slot 0, b in slot 2, the all-pass's c in slot 3).
template <int Type>
struct OnePoleBlock {
  Block b;
  CoeffRamps q;
  float direct = 0.0f;  // type 18: the gained input, unramped
  explicit OnePoleBlock(CSweepingFilter2* f) : b(LoadBlock(f, false)) {
    const float g = b.gc * b.gm;
    const float cutoff = b.c + b.e;
    float now[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    if constexpr (Type == 2) {
      f->ComputeAllpass1Coeffs(cutoff, g, &now[0], &now[2], &now[3]);
    } else if constexpr (Type == 1 || Type == 4) {
      f->ComputeHighpass1Coeffs(cutoff, Type == 1 ? g : (b.gc - 1.0f) * b.gm, &now[0], &now[2]);
    } else {
      const float gain = Type == 0 ? g : Type == 3 ? (b.gc - 1.0f) * b.gm : g * 0.25f;
      f->ComputeLowpass1Coeffs(cutoff, gain, &now[0], &now[2]);
    }
    direct = g;
    q = StartCoeffRamps(b, now);
  }
  template <class Out>
  void Run(Out out) {
    double s1 = b.f->OnePoleState[0], s2 = b.f->OnePoleState[1];
    float a = q.q[0].v, bb = q.q[2].v, cc = q.q[3].v;
    const double dg = direct;
    for (int i = 0; i < b.n; ++i) {
      const double x = b.x[i];
      double y, w;
      if constexpr (Type == 2) {
        y = double(bb) * s1 + double(cc) * s2;
        w = x + double(a) * s1;
      } else {
        if constexpr (Type == 0) y = double(bb) * (s1 + s2);
        if constexpr (Type == 1) y = double(bb) * (s1 - s2);
        if constexpr (Type == 3) y = x + double(bb) * (s1 + s2);
        if constexpr (Type == 4) y = x + double(bb) * (s1 - s2);
        if constexpr (Type == 18) {
          // the gained input minus four times the saturating low-pass at a quarter of the gain
          y = dg * x - 4.0 * (s1 + s2);
          w = SoftClipCubic(double(bb) * x - double(a) * s1);
        } else {
          w = x - double(a) * s1;
        }
      }
      s2 = s1;
      s1 = w;
      out.Put(i, y);
      a += q.q[0].d;
      bb += q.q[2].d;
      cc += q.q[3].d;
    }
    b.f->OnePoleState[0] = Flushed(s1);
    b.f->OnePoleState[1] = Flushed(s2);
  }
};

// Type 17 without modulation: one interpolated lookup per pair of samples, c, E, K and the
// drive ramped like the modulated kernels.
struct OnePoleAnalogPairs {
  Block b;
  CutoffRamps r;
  explicit OnePoleAnalogPairs(CSweepingFilter2* f) : b(LoadBlock(f, false)) {
    f->AdvanceKeyGlide();
    r = StartCutoffRamps(b, b.gc * b.gm * 0.25f, 2.0f);
  }
  template <class Out>
  void Run(Out out) {
    double s1 = b.f->OnePoleState[0], s2 = b.f->OnePoleState[1];
    float c = r.c.v, e = r.e.v, k = r.k.v, t = r.gain.v;
    for (int i0 = 0; i0 < b.n; i0 += 2) {
      float g, nr;
      LookupCutoffCoefficientPair(c + k + e, &g, &nr);
      const double fb = double(1.0f - g);
      for (int i = i0; i < i0 + 2 && i < b.n; ++i) {
        out.Put(i, 4.0 * (s1 + s2));
        const double v = double(nr) * (fb * s1 + double(g * t) * double(b.x[i]));
        s2 = s1;
        s1 = SoftClipCubic(v);
        t += r.gain.d;
      }
      c += r.c.d;
      e += r.e.d;
      k += r.k.d;
    }
    b.f->OnePoleState[0] = Flushed(s1);
    b.f->OnePoleState[1] = Flushed(s2);
  }
};

// Mono all-pass and shelves without modulation: one unramped set per block, the envelope one
// block late and the note's table key term added to the calculator's own.
template <int Type>
struct OnePoleMonoPlain {
  Block b;
  float a = 0.0f, bb = 0.0f, cc = 0.0f;
  explicit OnePoleMonoPlain(CSweepingFilter2* f) : b(LoadBlock(f, false)) {
    const float cutoff = LaggedEnvelopeOf(b) + b.c + TableKeyTerm(f);
    if constexpr (Type == 2) {
      f->ComputeAllpass1Coeffs(cutoff, b.gc * b.gm, &a, &bb, &cc);
    } else {
      const float gain = float(LookupParamCurve(b.gainWord, BipolarCurve)) * b.gm;
      if constexpr (Type == 3) f->ComputeLowpass1Coeffs(cutoff, gain, &a, &bb);
      if constexpr (Type == 4) f->ComputeHighpass1Coeffs(cutoff, gain, &a, &bb);
    }
  }
  template <class Out>
  void Run(Out out) {
    double s1 = b.f->OnePoleState[0], s2 = b.f->OnePoleState[1];
    const double da = a, db = bb, dc = cc;
    for (int i = 0; i < b.n; ++i) {
      const double x = b.x[i];
      if constexpr (Type == 2) {
        out.Put(i, db * s1 + dc * s2);
        const double w = x + da * s1;
        s2 = s1;
        s1 = w;
      } else {
        // The undelayed bilinear section: w[n] and w[n-1] of the low-pass or high-pass.
        const double w = x - da * s1;
        out.Put(i, Type == 3 ? x + db * (w + s1) : x + db * (w - s1));
        s2 = s1;
        s1 = w;
      }
    }
    b.f->OnePoleState[0] = Flushed(s1);
    b.f->OnePoleState[1] = Flushed(s2);
  }
};

// ---- second-order sections ----------------------------------------------------------------

// A coefficient set at one cutoff point: the recursion w = x + a1 w1 + a2 w2 and the type's
// feed-forward factor b (low-pass R g^2/d, high-pass R/d, band-pass g/d, band-stop R(1+g^2)/d).
struct Biquad {
  float a1, a2, b;
};
template <int Type>
inline Biquad BiquadAt(float g, float g2, float invd, float r) {
  Biquad q;
  q.a1 = (2.0f * r - 2.0f * r * g2) * invd;
  q.a2 = (g - r * (g2 + 1.0f)) * invd;
  constexpr int shape = (Type == 5 || Type == 8 || Type == 13 || Type >= 19) ? 0
                        : (Type == 6 || Type == 9 || Type == 14)            ? 1
                        : (Type == 10 || Type == 12 || Type == 15)          ? 2
                                                                            : 3;
  if constexpr (shape == 0) q.b = r * g2 * invd;
  if constexpr (shape == 1) q.b = r * invd;
  if constexpr (shape == 2) q.b = g * invd;
  if constexpr (shape == 3) q.b = r * (1.0f + g2) * invd;  // band-stop; all-pass ignores b
  return q;
}

// The filtered part of a plain two-pole type (5..12) or one plain cascaded section (13..16),
// before the gain, from the three values stored before this sample's update.
template <int Type>
inline double SectionSum(const Biquad& q, double w1, double w2, double w3) {
  constexpr int t = Type == 13 ? 5 : Type == 14 ? 6 : Type == 15 ? 10 : Type == 16 ? 11 : Type;
  if constexpr (t == 5 || t == 8) return double(q.b) * (w1 + 2.0 * w2 + w3);
  if constexpr (t == 6 || t == 9) return double(q.b) * (w1 - 2.0 * w2 + w3);
  if constexpr (t == 7) return w3 - double(q.a2) * w1 - double(q.a1) * w2;
  if constexpr (t == 10 || t == 12) return double(q.b) * (w1 - w3);
  if constexpr (t == 11) return double(q.b) * (w1 + w3) - double(q.a1) * w2;
  return 0.0;
}

constexpr bool IsShelfOrPeak(int t) { return t == 8 || t == 9 || t == 12; }

// The gain that a two-pole type ramps (PrevGain) and the factor its kernels apply to it. Type
// 20 keeps the plain gain in PrevGain so that its two kernels, which use it at different
// levels, can follow each other mid-note without a jump.
template <int Type, bool Mod>
struct TwoPoleGain {
  static float Stored(const Block& b) {
    if constexpr (IsShelfOrPeak(Type)) return (b.gc - 1.0f) * b.gm;
    if constexpr (Type == 19) return b.gc * b.gm * 0.25f;
    return b.gc * b.gm;
  }
  static constexpr float kFactor = Type == 20 ? (Mod ? 4.0f : 0.25f) : 1.0f;
};

// One sample of a two-pole type: returns y and updates the state.
template <int Type, bool Mod>
inline double TwoPoleStep(const Biquad& q, double& w1, double& w2, double& w3, double x, double v) {
  double y, w0;
  if constexpr (Type == 19 || Type == 20) {
    // q = section input; s = w1 + 2 w2 + w3; w0 = clip(b q + a1 w1 + a2 w2)
    const double in = (Type == 20 && Mod) ? 0.25 * x : v * x;
    const double s = w1 + 2.0 * w2 + w3;
    if constexpr (Type == 19) y = 4.0 * s;
    if constexpr (Type == 20 && !Mod) y = 4.0 * (in - s);
    if constexpr (Type == 20 && Mod) y = v * (in - s);
    w0 = SoftClipCubic((double(q.b) * in + double(q.a2) * w2) + double(q.a1) * w1);
  } else {
    y = v * SectionSum<Type>(q, w1, w2, w3);
    if constexpr (IsShelfOrPeak(Type)) y += x;
    // w0 = x + a1 w1 + a2 w2, the newest value last to keep the chain short
    w0 = (x + double(q.a2) * w2) + double(q.a1) * w1;
  }
  w3 = w2;
  w2 = w1;
  w1 = w0;
  return y;
}

// The single section of the two-pole types as a policy of the section loops below.
template <int Type, bool Mod>
struct OneSection {
  using Gain = TwoPoleGain<Type, Mod>;
  double w1, w2, w3;
  explicit OneSection(const CSweepingFilter2* f)
      : w1(f->Section1State[0]), w2(f->Section1State[1]), w3(f->Section1State[2]) {}
  void Store(CSweepingFilter2* f) const {
    f->Section1State[0] = Flushed(w1);
    f->Section1State[1] = Flushed(w2);
    f->Section1State[2] = Flushed(w3);
  }
  static float StoredGain(const Block& b) { return Gain::Stored(b); }
  double Step(const Biquad& q, double x, float v) {
    return TwoPoleStep<Type, Mod>(q, w1, w2, w3, x, double(v * Gain::kFactor));
  }
};

// Mono Analog two-pole types without modulation: one low-pass set per block from the
// calculator at an eighth of the gain, ramped from PrevCoeffs (a1, a2, b0, b1).
template <int Type>
struct TwoPoleAnalogBlock {
  Block b;
  CoeffRamps q;
  float gain = 0.0f;
  explicit TwoPoleAnalogBlock(CSweepingFilter2* f) : b(LoadBlock(f, true)) {
    gain = b.gc * b.gm;
    float now[4];
    f->ComputeLowpass2Coeffs(b.c + b.e, gain * 0.125f, &now[0], &now[1], &now[2], &now[3], int16_t(b.r));
    q = StartCoeffRamps(b, now);
  }
  template <class Out>
  void Run(Out out) {
    double* st = b.f->Section1State;
    double w1 = st[0], w2 = st[1], w3 = st[2];
    float a1 = q.q[0].v, a2 = q.q[1].v, b0 = q.q[2].v;
    const double g = gain;
    for (int i = 0; i < b.n; ++i) {
      const double x = b.x[i];
      const double s = w1 + 2.0 * w2 + w3;
      out.Put(i, Type == 19 ? 8.0 * s : g * x - 8.0 * s);
      const double w0 = SoftClipCubic((double(b0) * x + double(a2) * w2) + double(a1) * w1);
      w3 = w2;
      w2 = w1;
      w1 = w0;
      a1 += q.q[0].d;
      a2 += q.q[1].d;
      b0 += q.q[2].d;
    }
    st[0] = Flushed(w1);
    st[1] = Flushed(w2);
    st[2] = Flushed(w3);
  }
};

// ---- cascaded sections (types 13..16, 21, 22) ---------------------------------------------
// Section 1 filters the input, section 2 the link (section 1's output of the previous sample,
// held as a float); the result is section 2's output: three samples behind the textbook cascade.

struct CascadeState {
  double u1, u2, u3, w1, w2, w3;
  float link;
  explicit CascadeState(const CSweepingFilter2* f)
      : u1(f->Section1State[0]), u2(f->Section1State[1]), u3(f->Section1State[2]),
        w1(f->Section2State[0]), w2(f->Section2State[1]), w3(f->Section2State[2]), link(f->SectionLink) {}
  void Store(CSweepingFilter2* f) const {
    f->Section1State[0] = Flushed(u1);
    f->Section1State[1] = Flushed(u2);
    f->Section1State[2] = Flushed(u3);
    f->Section2State[0] = Flushed(w1);
    f->Section2State[1] = Flushed(w2);
    f->Section2State[2] = Flushed(w3);
    f->SectionLink = std::fabs(link) < float(kStateFloor) ? 0.0f : link;
  }
  // Shift both histories with their new values and hand s to section 2.
  void Shift(double u0, double w0, double s) {
    u3 = u2;
    u2 = u1;
    u1 = u0;
    w3 = w2;
    w2 = w1;
    w1 = w0;
    link = float(s);
  }
};

// One sample of a plain cascaded type: both sections with the gain v in their output factors.
template <int Type>
inline double CascadeStep(const Biquad& q, CascadeState& s, double x, double v) {
  const double y = v * SectionSum<Type>(q, s.w1, s.w2, s.w3);
  const double s1 = v * SectionSum<Type>(q, s.u1, s.u2, s.u3);
  const double u0 = (x + double(q.a2) * s.u2) + double(q.a1) * s.u1;
  const double w0 = (double(s.link) + double(q.a2) * s.w2) + double(q.a1) * s.w1;
  s.Shift(u0, w0, s1);
  return y;
}

// One sample of the stereo Analog cascade: input x g/8, both sections clipped, made up by 8.
template <int Type>
inline double AnalogCascadeStep(const Biquad& q, CascadeState& s, double x, double v) {
  const double in = x * (v * 0.125);
  const double s1 = s.u1 + 2.0 * s.u2 + s.u3;
  const double s2 = s.w1 + 2.0 * s.w2 + s.w3;
  const double u0 = SoftClipCubic((double(q.b) * in + double(q.a2) * s.u2) + double(q.a1) * s.u1);
  const double w0 = SoftClipCubic((double(q.b) * double(s.link) + double(q.a2) * s.w2) + double(q.a1) * s.w1);
  s.Shift(u0, w0, s1);
  return Type == 21 ? 8.0 * s2 : 8.0 * (in - s2);
}

// The mono Analog cascade with modulation: gain t = G/2 into both sections (type 21), or the
// input at a quarter and t = 4G after the second section (type 22).
template <int Type>
inline double AnalogCascadeMonoModStep(const Biquad& q, CascadeState& s, double x, double t) {
  const double lu = s.u1 + 2.0 * s.u2 + s.u3;
  const double lw = s.w1 + 2.0 * s.w2 + s.w3;
  const double z = s.link;
  double y, s1, u0, w0;
  if constexpr (Type == 21) {
    const double bt = double(q.b) * t;
    y = 4.0 * lw;
    s1 = lu;
    u0 = SoftClipCubic((bt * x + double(q.a2) * s.u2) + double(q.a1) * s.u1);
    w0 = SoftClipCubic((bt * z + double(q.a2) * s.w2) + double(q.a1) * s.w1);
  } else {
    const double in = 0.25 * x;
    y = t * (z - lw);
    s1 = in - lu;
    u0 = SoftClipCubic((double(q.b) * in + double(q.a2) * s.u2) + double(q.a1) * s.u1);
    w0 = SoftClipCubic((double(q.b) * z + double(q.a2) * s.w2) + double(q.a1) * s.w1);
  }
  s.Shift(u0, w0, s1);
  return y;
}

// Which per-sample step a cascaded design runs.
template <int Type, bool Stereo>
struct CascadeKind {
  static double Step(const Biquad& q, CascadeState& s, double x, double v) {
    if constexpr (Type <= 16) return CascadeStep<Type>(q, s, x, v);
    if constexpr (Type >= 21 && Stereo) return AnalogCascadeStep<Type>(q, s, x, v);
    if constexpr (Type >= 21 && !Stereo) return AnalogCascadeMonoModStep<Type>(q, s, x, v);
    return 0.0;
  }
  // What PrevGain holds: the frame's gain, except the mono Analog modulated kernels' own forms.
  static float Gain(const Block& b) {
    const float g = b.gc * b.gm;
    if constexpr (Type == 21 && !Stereo) return g * 0.5f;
    if constexpr (Type == 22 && !Stereo) return g * 4.0f;
    return g;
  }
};

// The two sections of the cascaded types as a policy of the section loops below.
template <int Type, bool Stereo>
struct TwoSections : CascadeState {
  using Kind = CascadeKind<Type, Stereo>;
  explicit TwoSections(const CSweepingFilter2* f) : CascadeState(f) {}
  static float StoredGain(const Block& b) { return Kind::Gain(b); }
  double Step(const Biquad& q, double x, float v) { return Kind::Step(q, *this, x, double(v)); }
};

// Section types with cutoff modulation: whole table entries every sample.
template <class Section, int Type>
struct SectionsMod {
  Block b;
  CutoffRamps r;
  explicit SectionsMod(CSweepingFilter2* f) : b(LoadBlock(f, true)) {
    f->AdvanceKeyGlide();
    r = StartCutoffRamps(b, Section::StoredGain(b), 1.0f);
  }
  template <class Out>
  void Run(Out out) {
    Section s(b.f);
    const float res = ResonanceCurve[b.r];
    const float* norm = BiquadNormTables[b.r];
    float c = r.c.v, e = r.e.v, k = r.k.v, v = r.gain.v;
    for (int i = 0; i < b.n; ++i) {
      const int idx = WholeIndex(b.m[i] * c + k + e);
      const Biquad q = BiquadAt<Type>(TanWarpTable[idx], TanWarpSquaredTable[idx], norm[idx], res);
      out.Put(i, s.Step(q, b.x[i], v));
      c += r.c.d;
      e += r.e.d;
      k += r.k.d;
      v += r.gain.d;
    }
    s.Store(b.f);
  }
};

// Section types without modulation: one interpolated set per group of Span samples at the
// ramped cutoff of the group's first sample (4 for the plain two-pole types, 2 for the stereo
// Analog two-pole and the stereo cascaded types); the gain still ramps every sample.
template <class Section, int Type, int Span>
struct SectionsGrouped {
  Block b;
  CutoffRamps r;
  explicit SectionsGrouped(CSweepingFilter2* f) : b(LoadBlock(f, true)) {
    f->AdvanceKeyGlide();
    r = StartCutoffRamps(b, Section::StoredGain(b), float(Span));
  }
  template <class Out>
  void Run(Out out) {
    Section s(b.f);
    const float res = ResonanceCurve[b.r];
    const float* norm = BiquadNormTables[b.r];
    float c = r.c.v, e = r.e.v, k = r.k.v, v = r.gain.v;
    for (int i0 = 0; i0 < b.n; i0 += Span) {
      float g, invd;
      LookupCutoffCoefficients(c + k + e, norm, &g, &invd);
      const Biquad q = BiquadAt<Type>(g, g * g, invd, res);
      for (int i = i0; i < i0 + Span && i < b.n; ++i) {
        out.Put(i, s.Step(q, b.x[i], v));
        v += r.gain.d;
      }
      c += r.c.d;
      e += r.e.d;
      k += r.k.d;
    }
    s.Store(b.f);
  }
};

// Mono plain cascaded types without modulation: the type's calculator once per block (at the
// lagged envelope plus the note's table key term), its a1, a2, c0, c1 ramped from PrevCoeffs.
template <int Type>
struct CascadeMonoBlock {
  Block b;
  CoeffRamps q;
  explicit CascadeMonoBlock(CSweepingFilter2* f) : b(LoadBlock(f, true)) {
    const float pos = TableKeyTerm(f) + b.c + LaggedEnvelopeOf(b);
    const float g = b.gc * b.gm;
    const int16_t rs = int16_t(b.r);
    float now[4];
    if constexpr (Type == 13) f->ComputeLowpass2Coeffs(pos, g, &now[0], &now[1], &now[2], &now[3], rs);
    if constexpr (Type == 14) f->ComputeHighpass2Coeffs(pos, g, &now[0], &now[1], &now[2], &now[3], rs);
    if constexpr (Type == 15) f->ComputeBandpass2Coeffs(pos, g, &now[0], &now[1], &now[2], &now[3], rs);
    if constexpr (Type == 16) f->ComputeBandstop2Coeffs(pos, g, &now[0], &now[1], &now[2], &now[3], rs);
    q = StartCoeffRamps(b, now);
  }
  // S(h1, h2, h3) = c0 (h1 + h3) + c1 h2, or c0 (h1 - h3) for the band-pass.
  static double Out(double c0, double c1, double h1, double h2, double h3) {
    if constexpr (Type == 15) {
      (void)c1;
      return c0 * (h1 - h3);
    } else {
      return c0 * (h1 + h3) + c1 * h2;
    }
  }
  template <class OutP>
  void Run(OutP out) {
    CascadeState s(b.f);
    float a1 = q.q[0].v, a2 = q.q[1].v, c0 = q.q[2].v, c1 = q.q[3].v;
    for (int i = 0; i < b.n; ++i) {
      const double y = Out(c0, c1, s.w1, s.w2, s.w3);
      const double s1 = Out(c0, c1, s.u1, s.u2, s.u3);
      const double u0 = (double(b.x[i]) + double(a2) * s.u2) + double(a1) * s.u1;
      const double w0 = (double(s.link) + double(a2) * s.w2) + double(a1) * s.w1;
      s.Shift(u0, w0, s1);
      out.Put(i, y);
      a1 += q.q[0].d;
      a2 += q.q[1].d;
      c0 += q.q[2].d;
      c1 += q.q[3].d;
    }
    s.Store(b.f);
  }
};

// Mono Analog cascaded types without modulation: one low-pass set per block at a quarter
// (type 21) or an eighth (type 22) of the gain, ramped from PrevCoeffs.
template <int Type>
struct CascadeAnalogMonoBlock {
  Block b;
  CoeffRamps q;
  float gain = 0.0f;
  explicit CascadeAnalogMonoBlock(CSweepingFilter2* f) : b(LoadBlock(f, true)) {
    gain = b.gc * b.gm;
    float now[4];
    f->ComputeLowpass2Coeffs(b.c + b.e, gain * (Type == 21 ? 0.25f : 0.125f), &now[0], &now[1], &now[2], &now[3],
                             int16_t(b.r));
    q = StartCoeffRamps(b, now);
  }
  template <class Out>
  void Run(Out out) {
    CascadeState s(b.f);
    float a1 = q.q[0].v, a2 = q.q[1].v, b0 = q.q[2].v;
    const double g = gain;
    for (int i = 0; i < b.n; ++i) {
      const double x = b.x[i];
      const double lu = s.u1 + 2.0 * s.u2 + s.u3;
      const double lw = s.w1 + 2.0 * s.w2 + s.w3;
      const double z = s.link;
      const double y = Type == 21 ? 16.0 * lw : g * z - 8.0 * lw;
      const double s1 = Type == 21 ? lu : g * x - 8.0 * lu;
      const double u0 = SoftClipCubic((double(b0) * x + double(a2) * s.u2) + double(a1) * s.u1);
      const double w0 = SoftClipCubic((double(b0) * z + double(a2) * s.w2) + double(a1) * s.w1);
      s.Shift(u0, w0, s1);
      out.Put(i, y);
      a1 += q.q[0].d;
      a2 += q.q[1].d;
      b0 += q.q[2].d;
    }
    s.Store(b.f);
  }
};

// ---- the frame and the kernel table --------------------------------------------------------

template <int T, bool Stereo, bool Mod>
struct DesignOf {
  static constexpr bool kOnePole = T <= 4 || T == 17 || T == 18;
  static constexpr bool kTwoPole = (T >= 5 && T <= 12) || T == 19 || T == 20;
  using OnePole = std::conditional_t<
      Mod, OnePoleMod<T>,
      std::conditional_t<T == 17, OnePoleAnalogPairs,
                         std::conditional_t<(T >= 2 && T <= 4 && !Stereo), OnePoleMonoPlain<T>, OnePoleBlock<T>>>>;
  using TwoPole = std::conditional_t<
      Mod, SectionsMod<OneSection<T, true>, T>,
      std::conditional_t<(T <= 12), SectionsGrouped<OneSection<T, false>, T, 4>,
                         std::conditional_t<Stereo, SectionsGrouped<OneSection<T, false>, T, 2>,
                                            TwoPoleAnalogBlock<T>>>>;
  using Cascaded = std::conditional_t<
      Mod, SectionsMod<TwoSections<T, Stereo>, T>,
      std::conditional_t<Stereo, SectionsGrouped<TwoSections<T, true>, T, 2>,
                         std::conditional_t<(T <= 16), CascadeMonoBlock<T>, CascadeAnalogMonoBlock<T>>>>;
  using Type = std::conditional_t<kOnePole, OnePole, std::conditional_t<kTwoPole, TwoPole, Cascaded>>;
};

template <class Design, bool Stereo, bool Add>
void Frame(CMIDISynth* module) {
  CSweepingFilter2* f = static_cast<CSweepingFilter2*>(module);
  const int n = BlockLength(f);
  float* out = f->outputBuffer;
  if (f->state == kModuleIdle) {
    if (!Add) std::memset(out, 0, sizeof(float) * size_t(Stereo ? 2 * n : n));
    return;
  }
  float gl = 0.0f, dl = 0.0f, gr = 0.0f, dr = 0.0f;
  if (Stereo) f->ComputePanGains(&gl, &dl, &gr, &dr);  // before the design starts the ramps
  Design d(f);
  if (f->DistortionStep > 0) {
    d.Run(ScratchOut{f->DistortionBuffer});
    const DistortionRecord& rec = GetDistortionRecord(f->DistortionStep);
    if (Stereo) {
      (Add ? rec.StereoAdd : rec.StereoWrite)(f->DistortionBuffer, out, n, &rec, gl, dl, gr, dr);
    } else {
      (Add ? rec.MonoAdd : rec.MonoWrite)(f->DistortionBuffer, out, n, &rec);
    }
  } else if (Stereo) {
    d.Run(StereoOut<Add>{out, out + n, gl, dl, gr, dr});
  } else {
    d.Run(MonoOut<Add>{out});
  }
}

}  // namespace vfk

template <int Type, bool Stereo, bool Mod, bool Add>
void RenderVoiceFilter(CMIDISynth* module) {
  vfk::Frame<typename vfk::DesignOf<Type, Stereo, Mod>::Type, Stereo, Add>(module);
}

#define QV_INSTANTIATE_VOICE_FILTER_TYPE(t)                                   \
  template void RenderVoiceFilter<t, false, false, false>(CMIDISynth*);        \
  template void RenderVoiceFilter<t, false, false, true>(CMIDISynth*);         \
  template void RenderVoiceFilter<t, false, true, false>(CMIDISynth*);         \
  template void RenderVoiceFilter<t, false, true, true>(CMIDISynth*);          \
  template void RenderVoiceFilter<t, true, false, false>(CMIDISynth*);         \
  template void RenderVoiceFilter<t, true, false, true>(CMIDISynth*);          \
  template void RenderVoiceFilter<t, true, true, false>(CMIDISynth*);          \
  template void RenderVoiceFilter<t, true, true, true>(CMIDISynth*)

}  // namespace qv
