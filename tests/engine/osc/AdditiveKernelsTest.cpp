// Every member of the additive kernel family against a slow reference written from the block
// frame (sample by sample, repeated float ramps, the member's own integer conversions), plus the
// properties every member shares: write ignores and add keeps the prior block, start delay and
// idle, finite output for any pitch, FM or PM.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "AdditiveTestRig.h"
#include "core/ModAmount.h"
#include "core/VoiceLanes.h"
#include "support/Pi.h"

using namespace qv;
using namespace qvtest;

namespace {

using qvtest::kPiL;

// ---- the members, and the conversions each makes, as listed for the family ----
struct MemberCase {
  int points;
  int mode;        // AdditivePhaseMode (single for sync)
  int modulation;  // AdditiveModulation
  bool add;
  bool sync;
};

struct Conversions {
  bool target, fm, pmCarried, pm, start;  // true = nearest, false = truncate
};

bool HasAm(int m) { return m == kAdditiveAm || m == kAdditiveAmFm || m == kAdditiveAmPm; }
bool HasFm(int m) { return m == kAdditiveFm || m == kAdditiveAmFm; }
bool HasPm(int m) { return m == kAdditivePm || m == kAdditiveAmPm; }

Conversions ExpectedConversions(const MemberCase& c) {
  const Conversions trunc{false, false, false, false, false};
  const Conversions nearest{true, true, true, true, false};
  if (c.sync) return nearest;
  if (c.points == 2 && c.mode == kAdditiveSingle) {
    switch (c.modulation) {
      case kAdditivePm: return c.add ? Conversions{false, false, false, true, false} : nearest;
      default: return trunc;  // none, AM, FM, AM+FM, AM+PM
    }
  }
  if (c.points == 2) return c.modulation == kAdditiveNoMod || c.modulation == kAdditiveAm ? trunc : nearest;
  switch (c.modulation) {
    case kAdditivePm: return nearest;
    case kAdditiveAmPm: return c.add ? nearest : Conversions{true, true, true, true, true};
    default: return trunc;
  }
}

std::vector<MemberCase> AllMembers() {
  std::vector<MemberCase> v;
  for (int add = 0; add < 2; ++add) {
    for (int mode = 0; mode < kAdditivePhaseModes; ++mode)
      for (int mod = 0; mod < kAdditiveModulations; ++mod) v.push_back({2, mode, mod, add != 0, false});
    for (int mod = 0; mod < kAdditiveModulations; ++mod) v.push_back({8, kAdditiveSingle, mod, add != 0, false});
    for (int points : {2, 8})
      for (int mod : {kAdditiveNoMod, kAdditiveAm, kAdditiveFm, kAdditiveAmFm})
        v.push_back({points, kAdditiveSingle, mod, add != 0, true});
  }
  return v;
}

std::string Name(const MemberCase& c) {
  static const char* modes[] = {"single", "sum", "difference", "product"};
  static const char* mods[] = {"none", "AM", "FM", "PM", "AM+FM", "AM+PM"};
  return std::to_string(c.points) + "-point " + (c.sync ? "sync" : modes[c.mode]) + " " + mods[c.modulation] +
         (c.add ? " add" : " write");
}

AdditiveKernelPair PairOf(const MemberCase& c) {
  if (c.sync) return GetAdditiveSyncKernels(c.points == 8, HasAm(c.modulation), HasFm(c.modulation));
  return c.points == 2 ? GetAdditive2PointKernels(c.mode, c.modulation) : GetAdditive8PointKernels(c.modulation);
}

// ---- reference ----
int32_t RefInt(double x, bool nearest) {
  if (std::isnan(x)) return 0;
  x = std::fmax(-2147483520.0, std::fmin(2147483520.0, x));
  return int32_t(nearest ? std::nearbyint(x) : std::trunc(x));
}

float RefRead2(const float* t, int64_t r) {
  const int64_t i = r >> 16;
  const int row = int((r >> 8) & 255);
  const long double c = std::cos(kPiL * row / 256.0L);
  return t[i] * float(0.5L + 0.5L * c) + t[i + 1] * float(0.5L - 0.5L * c);
}

float RefRead8(const float* t, int64_t r) {
  const int64_t i = r >> 16;
  const int row = int((r >> 8) & 255);
  long double s = 0.0L;
  for (int j = 0; j < 8; ++j) {
    const long double x = std::fabs(j - 3 - row / 256.0L);
    const long double sinc = x == 0.0L ? 1.0L : std::sin(kPiL * x) / (kPiL * x);
    const long double w = x >= 4.0L ? 0.0L : (0.5L + 0.5L * std::cos(kPiL * x / 4.0L)) * sinc;
    s += t[i + j] * w;
  }
  return float(s);
}

// The kernels' own rounding: the products of the raised-cosine rows and of the windowed-sinc
// rows the oscillator reads, summed in a fixed order (8 points: the four partial sums
// p_j + p_(j+4), then the sums of 0 and 2 and of 1 and 3). The output is only as stable as this
// order: every processor set must keep it.
float ExactRead2(const float* t, int64_t r) {
  const float* w = CosineInterpWeights[(r >> 8) & 255];
  const int64_t i = r >> 16;
  return t[i] * w[0] + t[i + 1] * w[1];
}

float ExactRead8(const float* t, int64_t r) {
  const float* w = SincInterpKernel8[(r >> 8) & 255];
  const float* x = t + (r >> 16);
  float p[8];
  for (int j = 0; j < 8; ++j) p[j] = x[j] * w[j];
  return ((p[0] + p[4]) + (p[2] + p[6])) + ((p[1] + p[5]) + (p[3] + p[7]));
}

struct RefState {
  int64_t phaseA, phaseB, shadow;
  float carriedA, carriedB, level, increment, pmOffset;
  int32_t phaseBOffset;
};

RefState StateOf(const CAdditiveWaveTableSynth& o) {
  return RefState{o.phaseA, o.phaseB, o.shadowMasterPhase, o.carriedA, o.carriedB, o.carriedLevel,
                  o.carriedIncrement, o.carriedPmOffset, o.phaseBOffset};
}

struct RefInputs {
  const float* table;
  int32_t length;
  float span;
  float level, increment;
  const float *am, *fm, *pm;
  int n;
  int32_t waveTwoOffset;  // the new phase-B offset of a dual member
  float masterIncrement;  // sync
  int32_t masterMask;
  float syncRatio;
};

// One block by the frame's steps, written sample by sample. Exact: table values in the kernels'
// rounding (ExactRead2, ExactRead8) and the level of sample k as l0 + k * step, as the kernels
// form it; otherwise the ideal interpolation and a running level.
void RefBlock(const MemberCase& c, RefState& s, const RefInputs& in, float* out, bool exact = false) {
  const Conversions cv = ExpectedConversions(c);
  const int n = in.n;
  const int64_t mask = int64_t(in.length) * 65536 - 1;
  const bool dual = c.mode != kAdditiveSingle;
  const bool am = HasAm(c.modulation);
  const bool fm = HasFm(c.modulation);
  const bool pm = HasPm(c.modulation) && !c.sync;
  const float inv = 1.0f / float(n);
  std::vector<int64_t> ra(static_cast<size_t>(n)), rb(static_cast<size_t>(n));
  int64_t p = s.phaseA & mask, q = s.phaseB & mask;
  float f = s.increment;
  const float fstep = (in.increment - s.increment) * inv;
  if (c.sync) {
    const int64_t mm = in.masterMask;
    const int32_t m = RefInt(in.masterIncrement, true);
    const float kr = in.syncRatio / in.masterIncrement;
    int64_t sh = s.shadow & mm;
    for (int k = 0; k < n; ++k) {
      ra[size_t(k)] = p;
      const int64_t s2 = (sh + m) & mm;
      if (s2 < sh) {
        if (c.points == 2) {
          p = RefInt(double(s2) * (fm ? double(in.fm[k]) : 1.0) * double(kr) * double(f), true) & mask;
        } else {
          float x = float(s2);
          if (fm) x *= in.fm[k];
          x *= kr;
          x *= f;
          p = RefInt(x, true) & mask;
        }
      } else {
        p = (p + RefInt(fm ? in.fm[k] * f : f, true)) & mask;
      }
      sh = s2;
      f += fstep;
    }
    s.shadow = sh;
  } else {
    std::vector<int64_t> a(static_cast<size_t>(n));
    int32_t target = 0;
    if (fm) {
      for (int k = 0; k < n; ++k, f += fstep) a[size_t(k)] = RefInt(in.fm[k] * f, cv.fm);
    } else {
      const int64_t i0 = RefInt(s.increment, cv.start);
      target = RefInt(in.increment, cv.target);
      const int64_t d = (target - i0) / n;
      for (int k = 0; k < n; ++k) a[size_t(k)] = i0 + k * d;
    }
    const int64_t g = dual ? (int64_t(in.waveTwoOffset) - s.phaseBOffset) / n : 0;
    for (int k = 0; k < n; ++k) {
      ra[size_t(k)] = p;
      rb[size_t(k)] = q;
      p = (p + a[size_t(k)]) & mask;
      q = (q + a[size_t(k)] + g) & mask;
    }
    if (pm) {
      std::vector<int64_t>& r = dual ? rb : ra;
      for (int k = 0; k < n; ++k) {
        const float o = k == 0 ? s.pmOffset : in.pm[k - 1] * in.span;
        r[size_t(k)] = (r[size_t(k)] + RefInt(o, k == 0 ? cv.pmCarried : cv.pm)) & mask;
      }
      s.pmOffset = in.pm[n - 1] * in.span;
    }
    if (dual) s.phaseBOffset = in.waveTwoOffset;
    s.increment = fm || c.points == 8 ? in.increment : float(target);
  }
  if (c.sync) s.increment = in.increment;
  auto read = [&](int64_t r) {
    if (exact) return c.points == 2 ? ExactRead2(in.table, r) : ExactRead8(in.table, r);
    return c.points == 2 ? RefRead2(in.table, r) : RefRead8(in.table, r);
  };
  auto combine = [&](float x, float y) {
    return c.mode == kAdditiveSum ? x + y : (c.mode == kAdditiveDifference ? x - y : x * y);
  };
  float l = s.level;
  const float step = (in.level - s.level) * inv;
  float y = dual ? combine(s.carriedA, s.carriedB) : s.carriedA;
  for (int k = 0; k < n; ++k) {
    float o = y * (exact ? s.level + float(k) * step : l);
    if (am) o *= in.am[k];
    out[k] = c.add ? out[k] + o : o;
    l += step;
    const float va = read(ra[size_t(k)]);
    s.carriedA = va;
    if (dual) {
      const float vb = read(rb[size_t(k)]);
      s.carriedB = vb;
      y = combine(va, vb);
    } else {
      y = va;
    }
  }
  s.level = in.level;
  s.phaseA = p;
  s.phaseB = q;
}

// ---- fixtures ----
// A rig in the mode the member needs, its inputs connected, the member installed.
struct MemberRig {
  MemberRig(const MemberCase& c, int16_t n) : member(c), rig(44100, n), master(44100, n) {
    if (c.mode != kAdditiveSingle) {
      // Wave 2 the same wave as wave 1 with its own phase and the member's operator.
      rig.SetWave(2, OscWord::WaveHarmonic, 1);
      rig.SetWave(2, OscWord::WaveType, kWaveSawtooth);
      rig.SetWave(2, OscWord::WaveVolume, 127);
      rig.SetWave(2, OscWord::WavePhase, 37);
      rig.SetWave(2, OscWord::WaveOperator, c.mode - 1);
    }
    if (c.points == 8) {
      rig.SetWave(2, OscWord::WaveHarmonic, 3);
      rig.SetWave(2, OscWord::WaveType, kWaveSine);
      rig.SetWave(2, OscWord::WaveVolume, 80);
    }
    if (HasAm(c.modulation)) rig.Connect(2);
    if (HasFm(c.modulation)) rig.Connect(3);
    if (HasPm(c.modulation)) rig.Connect(4);
    if (c.sync) {
      rig.Set(OscWord::SyncMode, kSyncToOsc1);
      rig.osc.SetSyncMaster(&master.osc);
      master.NoteOn(48);
    }
    rig.NoteOn(60);
    EXPECT_EQ(rig.osc.interpolationPoints, c.points);
    EXPECT_EQ(rig.osc.dualPhase, c.mode != kAdditiveSingle);
    const AdditiveKernelPair k = PairOf(c);
    rig.osc.renderWrite = k.write;
    rig.osc.renderAdd = k.add;
    rig.osc.addToOutput = c.add;
    // Past the computed-table start delay, so every later block sounds.
    while (rig.osc.startDelay > 0) rig.RenderRaw(0.0f, 0.0f);
  }
  MemberCase member;
  OscRig rig;
  OscRig master;
};

// Inputs of block b, distinct per block and per sample; increments with halves test the
// conversions (nearest-even and truncation part there). The sync master moves slowly in blocks 0,
// 1 and 4 (it never wraps there), rests in blocks 2 and 5, and runs fast in block 3, so that its
// phase wraps every few samples and the members restart (at the sync ratio and, with FM, the
// FM sample of the restart).
void FillBlock(MemberRig& m, int b) {
  OscRig& r = m.rig;
  const int n = r.n();
  for (int i = 0; i < n; ++i) {
    r.am.block[i] = 0.6f + 0.35f * std::sin(0.37f * i + b);
    r.fm.block[i] = 1.0f + 0.45f * std::sin(0.21f * i - b);
    r.pm.block[i] = 0.1f + 0.3f * std::sin(0.13f * i + 2.0f * b);
  }
  m.master.freq.block[0] = b % 3 == 2 ? 0.0f : (b == 3 ? 9000001.5f : 90001.5f + 20000.0f * b);
}

const float kLevels[] = {0.35f, 0.8f, 0.8f, 0.2f, 0.95f, 0.5f};
const float kIncrements[] = {61000.5f, 70001.5f, 70001.5f, 30002.5f, 140000.75f, 61000.0f};

RefInputs InputsOf(MemberRig& m, int b, int32_t oldOffset) {
  CAdditiveWaveTableSynth& o = m.rig.osc;
  int32_t dNew = oldOffset;
  if (m.member.mode != kAdditiveSingle) {
    const ParameterValue* block = m.rig.Block();
    dNew = ScaleModAmount(block[osc::WaveWord(2, OscWord::WavePhase)],
                          block[OscWord::PhaseVelocitySensitivity] >> 7, o.velocity) *
           o.table.Length * 4;
  }
  return RefInputs{o.table.ReadTable, o.table.Length, o.phaseSpan, kLevels[b], kIncrements[b],
                   m.rig.am.block, m.rig.fm.block, m.rig.pm.block, m.rig.n(), dNew,
                   m.master.freq.block[0], m.master.osc.phaseMask, o.syncRatio};
}

bool AllFinite(const float* x, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(x[i])) return false;
  return true;
}

}  // namespace

namespace {

// Six blocks of one member against the reference; exact: to the bit (see RefBlock).
void FollowTheReference(const MemberCase& c, int16_t n, bool exact) {
  MemberRig m(c, n);
  // The 8-point members compute a table of their own, half the master's length.
  if (c.sync && c.points == 8) {
    ASSERT_EQ(m.rig.osc.syncRatio, 0.5f);
  }
  RefState s = StateOf(m.rig.osc);
  std::vector<float> expect(static_cast<size_t>(n));
  for (int b = 0; b < 6; ++b) {
    SCOPED_TRACE(b);
    FillBlock(m, b);
    // Change "Wave 2: Phase" in block 3: phase B moves within that block.
    if (b == 3) m.rig.SetWave(2, OscWord::WavePhase, 90);
    for (int i = 0; i < n; ++i) expect[size_t(i)] = m.rig.out[i] = 0.25f - 0.01f * i;
    m.rig.RenderRaw(kLevels[b], kIncrements[b]);
    // The table the block read: an 8-point control step may have published a new one.
    const RefInputs in = InputsOf(m, b, s.phaseBOffset);
    RefBlock(c, s, in, expect.data(), exact);
    for (int i = 0; i < n; ++i) {
      if (exact) {
        ASSERT_EQ(m.rig.out[i], expect[size_t(i)]) << i;
      } else {
        ASSERT_NEAR(m.rig.out[i], expect[size_t(i)], 2e-5) << i;
      }
    }
    if (exact) {
      ASSERT_EQ(m.rig.osc.carriedA, s.carriedA);
    }
    ASSERT_EQ(m.rig.osc.phaseA, s.phaseA);
    if (c.mode != kAdditiveSingle) {
      ASSERT_EQ(m.rig.osc.phaseB, s.phaseB);
    }
    if (c.sync) {
      ASSERT_EQ(m.rig.osc.shadowMasterPhase, s.shadow);
    }
  }
}

}  // namespace

TEST(AdditiveKernels, EveryMemberFollowsTheReference) {
  BuildAdditiveTables(44100);
  for (const MemberCase& c : AllMembers()) {
    SCOPED_TRACE(Name(c));
    for (int16_t n : {16, 64}) {
      SCOPED_TRACE(n);
      FollowTheReference(c, n, false);
    }
  }
}

// The same, to the bit, in every processor set the kernels come in (the 8-point members are
// compiled for SSE2 and for AVX2, taken with the voices' lane set), at block lengths that leave
// the wide steps a remainder of four samples and at the longest block. Every lane set the processor
// runs is tried; the first two stand for the SSE2 kernels.
TEST(AdditiveKernels, EveryMemberMatchesTheKernelRoundingToTheBit) {
  BuildAdditiveTables(44100);
  const int32_t was = GetVoiceLaneSet();
  for (int32_t set : {kVoiceLanesOff, kVoiceLanesSse2, kVoiceLanesAvx2, kVoiceLanesAvx512}) {
    if (!SetVoiceLaneSet(set)) continue;
    SCOPED_TRACE(set);
    for (const MemberCase& c : AllMembers()) {
      SCOPED_TRACE(Name(c));
      for (int16_t n : {4, 12, 40, 64, 256}) {
        SCOPED_TRACE(n);
        FollowTheReference(c, n, true);
      }
    }
  }
  SetVoiceLaneSet(was);
}

// Add is write plus what the block held, to the bit; write never depends on what it held. Two
// pairs convert differently in their two positions (2-point single-phase PM: the write member
// rounds its target, the add member truncates it; 8-point AM and PM: only the write member rounds
// the carried increment), so their pitches differ by a fraction of a phase unit per sample; the
// reference test checks each of them on its own, with a prior block under the add member.
bool SameConversions(const Conversions& a, const Conversions& b) {
  return a.target == b.target && a.fm == b.fm && a.pmCarried == b.pmCarried && a.pm == b.pm && a.start == b.start;
}

TEST(AdditiveKernels, AddEqualsWritePlusPriorContents) {
  BuildAdditiveTables(44100);
  for (const MemberCase& c : AllMembers()) {
    if (c.add) continue;
    SCOPED_TRACE(Name(c));
    MemberCase addCase = c;
    addCase.add = true;
    if (!SameConversions(ExpectedConversions(c), ExpectedConversions(addCase))) continue;
    MemberRig w(c, 32), a(addCase, 32);
    for (int b = 0; b < 6; ++b) {
      FillBlock(w, b);
      FillBlock(a, b);
      w.rig.Prefill(b % 2 ? 1e6f : -3.0f);
      for (int i = 0; i < 32; ++i) a.rig.out[i] = 0.5f - 0.03f * i;
      w.rig.RenderRaw(kLevels[b], kIncrements[b]);
      a.rig.RenderRaw(kLevels[b], kIncrements[b]);
      for (int i = 0; i < 32; ++i) ASSERT_EQ(a.rig.out[i], (0.5f - 0.03f * i) + w.rig.out[i]) << b << " " << i;
    }
  }
}

TEST(AdditiveKernels, StartDelayAndIdleEnvelope) {
  BuildAdditiveTables(44100);
  std::vector<MemberCase> all = AllMembers();
  // The noise and level-zero kernels share the frame's first two steps.
  for (const MemberCase& c : all) {
    SCOPED_TRACE(Name(c));
    MemberRig m(c, 16);
    FillBlock(m, 1);
    m.rig.RenderRaw(0.7f, 65000.0f);
    const int32_t phase = m.rig.osc.phaseA;
    m.rig.osc.startDelay = 2;
    for (int b = 0; b < 2; ++b) {
      m.rig.Prefill(4.0f);
      m.rig.RenderRaw(0.7f, 65000.0f);
      for (int i = 0; i < 16; ++i) ASSERT_EQ(m.rig.out[i], c.add ? 4.0f : 0.0f);
    }
    EXPECT_EQ(m.rig.osc.startDelay, 0);
    EXPECT_EQ(m.rig.osc.phaseA, phase);  // nothing else moved
    m.rig.RenderRaw(0.7f, 65000.0f);
    EXPECT_NE(m.rig.out[3], 0.0f);

    m.rig.amp.state = kModuleIdle;
    m.rig.Prefill(4.0f);
    m.rig.RenderRaw(0.7f, 65000.0f);
    for (int i = 0; i < 16; ++i) ASSERT_EQ(m.rig.out[i], c.add ? 4.0f : 0.0f);
    EXPECT_EQ(m.rig.osc.GetState(), kModuleIdle);
    EXPECT_EQ(m.rig.osc.hardState, kModuleIdle);
  }
}

// FM advances beyond the integer range clamp to +-2147483520 and NaN advances nothing, sample by
// sample as the reference converts them: products just inside and just past the limit, infinities
// and NaN among ordinary ones, in ramping and in steady blocks (blocks 1 and 2 share their pitch).
TEST(AdditiveKernels, FmAdvancesClampAtTheIntegerLimit) {
  BuildAdditiveTables(44100);
  for (const MemberCase& c : AllMembers()) {
    if (!HasFm(c.modulation) || c.sync) continue;
    SCOPED_TRACE(Name(c));
    MemberRig m(c, 16);
    RefState s = StateOf(m.rig.osc);
    std::vector<float> expect(16);
    for (int b = 0; b < 6; ++b) {
      SCOPED_TRACE(b);
      FillBlock(m, b);
      const float f = kIncrements[b];
      const float fm[] = {2147483520.0f / f, NAN, 2147483904.0f / f, -0.75f, INFINITY, -2147483520.0f / f, 3.5f,
                          -INFINITY, -2147483904.0f / f, 1e30f, 0.0f, -1e30f, 1.25f, 0.999f * 2147483520.0f / f,
                          -3e9f, 2.0f};
      for (int i = 0; i < 16; ++i) m.rig.fm.block[i] = fm[(i + 5 * b) % 16];
      for (int i = 0; i < 16; ++i) expect[size_t(i)] = m.rig.out[i] = 0.1f * i;
      m.rig.RenderRaw(kLevels[b], kIncrements[b]);
      RefBlock(c, s, InputsOf(m, b, s.phaseBOffset), expect.data());
      ASSERT_EQ(m.rig.osc.phaseA, s.phaseA);
      if (c.mode != kAdditiveSingle) {
        ASSERT_EQ(m.rig.osc.phaseB, s.phaseB);
      }
      for (int i = 0; i < 16; ++i) ASSERT_NEAR(m.rig.out[i], expect[size_t(i)], 2e-5) << i;
    }
  }
}

TEST(AdditiveKernels, FiniteAtExtremePitchFmAndPm) {
  BuildAdditiveTables(44100);
  const float inf = INFINITY, nan = NAN;
  const float wild[] = {nan, inf, -inf, 1e30f, -1e30f, 3e9f, -3e9f, 0.5f};
  const float increments[] = {1e30f, -1e30f, nan, inf, -inf, 4.0e9f, 65536.0f * 1023.5f};
  for (const MemberCase& c : AllMembers()) {
    SCOPED_TRACE(Name(c));
    MemberRig m(c, 32);
    for (int b = 0; b < 7; ++b) {
      for (int i = 0; i < 32; ++i) {
        m.rig.fm.block[i] = wild[(i + b) % 8];
        m.rig.pm.block[i] = wild[(i + 3 * b) % 8];
        m.rig.am.block[i] = 0.5f;
      }
      m.master.freq.block[0] = increments[(b + 2) % 7];
      m.rig.Prefill(0.0f);
      m.rig.RenderRaw(1.0f, increments[b]);
      ASSERT_TRUE(AllFinite(m.rig.out, 32)) << b;
      ASSERT_GE(m.rig.osc.phaseA, 0);
      ASSERT_LE(m.rig.osc.phaseA, m.rig.osc.phaseMask);
    }
  }
}
