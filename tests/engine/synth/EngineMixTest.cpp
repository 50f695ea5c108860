// The engine's mixer and effect chain, heard at the engine's outputs.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "EngineTestVoice.h"
#include "core/ChorusDelay.h"
#include "engine/fx/EqTestSupport.h"
#include "fx/EchoUnit.h"
#include "fx/EffectLfo.h"
#include "fx/Reverb.h"
#include "fx/Vocoder.h"
#include "params/ParameterTable.h"
#include "support/Pi.h"

using namespace qv;
using qvtest::EngineRig;
using qvtest::On;

namespace {

using qvtest::kPi;

int P(const char* code) { return ParameterIndexFromCode(MakeParameterCode(code)); }
int EqWord(int band, char letter) {
  char code[5] = {'e', 'q', char('1' + band), letter, 0};
  return P(code);
}

// Every unit off or passing its input: "1 + 8 Series" with every band bypassed is the dry mix;
// echo, chorus, tremolo, reverb and vocoder are bypassed by default.
void Transparent(EngineRig& rig) {
  rig.Set(EqWord(0, 'b'), 1);
  rig.Set(kParamEqFilterStructure, kEqOnePlusEightSeries);
}

// The host input as the only sound: enabled at full volume ("Audio Input: Volume" 127 is 1.0).
void InputOn(EngineRig& rig) {
  rig.Set(kParamAudioInputEnabled, 1);
  rig.Set(kParamAudioInputVolume, 127);
}

// Runs host blocks of the signal x (the rig's host block each) and returns both outputs.
struct Heard {
  std::vector<float> left, right;
};
Heard Play(EngineRig& rig, const std::vector<float>& x, int blocks) {
  Heard h;
  for (int b = 0; b < blocks; ++b) {
    rig.Run({}, x.data() + size_t(b) * size_t(rig.host));
    h.left.insert(h.left.end(), rig.left.begin(), rig.left.begin() + rig.host);
    h.right.insert(h.right.end(), rig.right.begin(), rig.right.begin() + rig.host);
  }
  return h;
}

// An LFO's sine as the LFOs read it: the 1024-sample table at a 16.16 phase, between neighbours
// by the cosine weights of the phase's bits 8..15 (row r: 0.5 + 0.5 cos(pi r / 256) and the rest).
double LfoSine(double phase) {
  const uint32_t p = uint32_t(std::fmod(phase, 1024.0 * 65536.0));
  const uint32_t i = p >> 16;
  const double w1 = 0.5 - 0.5 * std::cos(kPi * double((p >> 8) & 255) / 256.0);
  return std::sin(2.0 * kPi * i / 1024.0) * (1.0 - w1) + std::sin(2.0 * kPi * (i + 1) / 1024.0) * w1;
}

bool Silent(const float* x, int n) {
  for (int i = 0; i < n; ++i)
    if (x[i] != 0.0f) return false;
  return true;
}

}  // namespace

// With the chain passing its input, the output is the voice mix times the master gain
// ("Master Volume" read on LinearUnitCurve, k/127 at step k, times 0.125) plus the denormal
// noise, which walks through the table's first 1024 entries, N per block, one value for both
// channels.
TEST(EngineMix, MasterGainAndNoise) {
  struct Case { int step; float level; } cases[] = {{127, 1.0f}, {100, 3.0f}, {64, 1.0f}, {1, 2.0f}, {0, 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    EngineRig rig(44100, 512);
    Transparent(rig);
    rig.Set(kParamMasterVolume, c.step);
    rig.Run({On(0, 60)});
    for (int k = 0; k < kMaxRingNodes; ++k) rig.RingVoice(k)->level = c.level;
    rig.Run();  // the gain ramp from its reset value is over
    const double gain = c.step / 127.0 * 0.125;
    for (int i = 0; i < 512; ++i) {
      // Eight blocks of the first host block and i samples into this one.
      const float noise = DenormalNoiseTable[(512 + i) % 1024];
      const double want = double(c.level) * gain;
      if (c.step == 0) {
        ASSERT_EQ(rig.left[size_t(i)], noise) << i;
      } else {
        ASSERT_NEAR(rig.left[size_t(i)], want, want * 1e-6) << i;
      }
      ASSERT_EQ(rig.right[size_t(i)], rig.left[size_t(i)]) << i;
    }
  }
}

// The first block after a reset fades in from gain 0, so a note never starts with a click.
TEST(EngineMix, GainsRampFromTheirPreviousValue) {
  EngineRig rig(44100, 64);
  Transparent(rig);
  rig.Run({On(0, 60)});
  EXPECT_LT(std::fabs(rig.left[0]), 1e-15f);
  for (int i = 1; i < 64; ++i) ASSERT_GT(rig.left[size_t(i)], rig.left[size_t(i - 1)]) << i;
  // The tremolo stage's gains also start from 0 after a reset: the first block is the product of
  // the two ramps, the next one is steady.
  EXPECT_NEAR(rig.left[63], 0.125 * (63.0 / 64.0) * (63.0 / 64.0), 1e-6);
  rig.Run();
  for (int i = 0; i < 64; ++i) ASSERT_EQ(rig.left[size_t(i)], 0.125f) << i;
}

// The input is mixed as it comes (the mix takes the host block; only the mono input block that
// the vocoder and the modulation sources read is limited to +-511/256), alone or with the voices.
TEST(EngineMix, AudioInputIsMixedAndLimitedForItsReaders) {
  const float limit = 511.0f / 256.0f;
  struct Case { float in, limited; } cases[] = {
      {0.0f, 0.0f}, {0.5f, 0.5f}, {limit, limit}, {std::nextafter(limit, 3.0f), limit}, {3.0f, limit}, {-limit, -limit}, {-7.0f, -limit}};
  for (bool voices : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.in << (voices ? " with a voice" : ""));
      EngineRig rig(44100, 64);
      Transparent(rig);
      rig.Set(kParamAudioInputEnabled, 1);
      rig.Set(kParamAudioInputVolume, 100);
      std::vector<float> x(64, c.in);
      rig.Run(voices ? std::vector<MidiEventRecord>{On(0, 60)} : std::vector<MidiEventRecord>{}, x.data());
      rig.Run({}, x.data());
      const float* mono = rig.engine->GetAudioInputModule()->GetOutputBuffer();
      const double want = double(c.in) * (100.0 / 127.0) + (voices ? 0.125 : 0.0);
      for (int i = 0; i < 64; ++i) {
        ASSERT_EQ(mono[i], c.limited) << i;
        if (want == 0.0) {
          ASSERT_EQ(rig.left[size_t(i)], DenormalNoiseTable[64 + i]) << i;  // the noise of the second block
        } else {
          ASSERT_NEAR(rig.left[size_t(i)], want, 1e-6 * std::fabs(want)) << i;
        }
        ASSERT_EQ(rig.right[size_t(i)], rig.left[size_t(i)]) << i;
      }
    }
  }
  // Switched off, the input is not heard (nor mixed): without voices the chain rings out.
  EngineRig off(44100, 64);
  Transparent(off);
  std::vector<float> x(64, 0.5f);
  off.Run({}, x.data());
  for (int i = 0; i < 64; ++i) ASSERT_LT(std::fabs(off.left[size_t(i)]), 1e-15f) << i;
}

// The input envelope follows the limited input with the attack and decay coefficients of their
// steps, one block late and as a straight line per block; a silent host (SilentInputBlock)
// resets it.
TEST(EngineMix, InputEnvelopeFollowsOneBlockLate) {
  EngineRig rig(44100, 64);
  rig.Set(kParamAudioInputEnvAttack, 10);
  rig.Set(kParamAudioInputEnvDecay, 40);
  const double a = TimeStepDecayTable[10], d = TimeStepDecayTable[40];
  std::vector<float> x(64 * 12);
  for (size_t i = 0; i < x.size(); ++i) x[i] = i < 64 * 5 ? float(0.9 * std::sin(0.05 * double(i))) : 0.0f;
  double level = 0.0;
  float rampStart = 0.0f, lastPeak = 0.0f;
  for (int b = 0; b < 12; ++b) {
    SCOPED_TRACE(b);
    rig.Run({}, x.data() + 64 * b);
    const float* env = rig.engine->GetInputEnvelopeModule()->GetOutputBuffer();
    for (int i = 0; i < 64; ++i)
      ASSERT_NEAR(env[i], rampStart + (lastPeak - rampStart) * float(i) / 64.0f, 1e-6) << i;
    rampStart = lastPeak;
    double peak = 0.0;
    for (int i = 0; i < 64; ++i) {
      const double v = std::fabs(double(x[size_t(64 * b + i)]));
      const double k = v > level ? a : d;
      level = level * k + v * (1.0 - k);
      peak = std::max(peak, level);
    }
    lastPeak = float(peak);
  }
  EXPECT_GT(rampStart, 0.0f);  // still decaying when the silent host block comes
  rig.Run({}, SilentInputBlock);
  const float* env = rig.engine->GetInputEnvelopeModule()->GetOutputBuffer();
  for (int i = 0; i < 64; ++i) ASSERT_EQ(env[i], 0.0f);
  // The next block starts from silence again: its envelope ramps from the last peak seen before,
  // but the level itself was reset, so the peak of a quiet block stays small.
  std::vector<float> quiet(64, 0.001f);
  rig.Run({}, quiet.data());
  rig.Run({}, quiet.data());
  env = rig.engine->GetInputEnvelopeModule()->GetOutputBuffer();
  EXPECT_LE(env[63], 0.001f);
}

// The five structures of "EQ: Filter Structure" through the engine, with the eight bands as
// first-order low-passes at the top of the grid, whose gain at DC is their "Gain" (GainCurve:
// 0.25 * 16^((step - 1) / 126)) and whose latency is 0: after a few blocks of a constant voice
// mix, each output is the structure's sum or product of the active bands' gains.
TEST(EngineMix, EqStructuresAndBypassPatterns) {
  const int gainSteps[kEqBandCount] = {40, 50, 58, 66, 75, 85, 96, 110};
  double gains[kEqBandCount];
  for (int b = 0; b < kEqBandCount; ++b) gains[b] = 0.25 * std::pow(16.0, (gainSteps[b] - 1) / 126.0);
  const unsigned patterns[] = {0x00, 0x01, 0xFF, 0xFE, 0xA5, 0x5A, 0x81, 0x70};
  for (int structure = 0; structure <= 4; ++structure) {
    for (unsigned active : patterns) {
      for (bool mono : {false, true}) {
        if (mono && active != 0xA5) continue;  // one pattern for the mono mix
        SCOPED_TRACE(::testing::Message() << "structure " << structure << " active " << std::hex << active
                                          << (mono ? " mono" : ""));
        EngineRig rig(44100, 512);
        rig.Set(kParamEqFilterStructure, structure);
        for (int b = 0; b < kEqBandCount; ++b) {
          rig.Set(EqWord(b, 'b'), (active >> b) & 1 ? 0 : 1);
          rig.Set(EqWord(b, 't'), 0);
          rig.Set(EqWord(b, 'f'), 127);
          rig.Set(EqWord(b, 'g'), gainSteps[b]);
        }
        if (mono) {
          rig.Set(kParamFilter1Bypass, 1);
          rig.Set(kParamFilter2Bypass, 1);
          rig.Set(kParamFilter3Bypass, 1);
        }
        rig.Run({On(0, 60)});
        for (int k = 0; k < kMaxRingNodes; ++k) rig.RingVoice(k)->level = 8.0f;  // 1.0 after the master gain
        rig.RunBlocks(3);
        ASSERT_EQ(rig.engine->GetMixChannels(), mono ? 1 : 2);
        const double want = qvtest::EqStructureGain(structure, active, gains);
        for (int i = 0; i < 512; i += 17) {
          ASSERT_NEAR(rig.left[size_t(i)], want, want * 2e-5) << i;
          ASSERT_NEAR(rig.right[size_t(i)], want, want * 2e-5) << i;
        }
      }
    }
  }
}

// After the last voice the chain rings for its tail: the echo's and the reverb's tails (also
// while bypassed) and the chorus's feedback passes (the longer of its two lines), at least 16384
// samples, plus 16 blocks; every one of those blocks sounds, then exact zeros follow. Feedback
// steps 0 and 127 (a loop gain of magnitude 0.98) ring for their passes too.
TEST(EngineMix, TailRingsForExactlyItsBlocksThenZeros) {
  // Passes until a loop gain of |BipolarCurve[step]| (times 0.98 at full magnitude) falls below
  // 0.0005; BipolarCurve is (step - 64) / 63 above the centre and (step - 64) / 64 below it.
  auto passes = [](int step) {
    if (step == 64) return 1;
    const double curve = step > 64 ? (step - 64) / 63.0 : (step - 64) / 64.0;
    const double gain = std::fabs(curve) == 1.0 ? 0.98 : std::fabs(curve);
    return int(std::log(0.0005) / std::log(gain) + 1.0);
  };
  struct Case {
    const char* what;
    int hostBlock;
    bool echo;
    int echoDelayStep, echoDelay, echoFeedback;
    bool reverb;
    int chorusFeedback, leftDelay, rightDelay;
    int pinned;  // the expected blocks where they follow from the floor alone, else 0
  } cases[] = {
      {"the 16384-sample floor, N 64", 64, false, 17, 1838, 64, false, 64, 32, 32, 16384 / 64 + 16},
      {"the 16384-sample floor, N 32", 32, false, 17, 1838, 64, false, 64, 32, 32, 16384 / 32 + 16},
      {"echo, 14 repeats", 64, true, 6, 44100, 100, false, 64, 32, 32, 0},
      {"echo at full feedback", 64, true, 17, 1838, 127, false, 64, 0, 0, 0},
      {"reverb hall", 64, false, 17, 1838, 64, true, 64, 32, 32, 0},
      {"chorus feedback 0, right line longer", 64, false, 17, 1838, 64, false, 0, 10, 40, 0},
      {"chorus feedback 127, left line longer", 64, false, 17, 1838, 64, false, 127, 60, 20, 0},
      {"chorus feedback 100", 64, false, 17, 1838, 64, false, 100, 127, 127, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EngineRig rig(44100, c.hostBlock, 1);
    const int n = rig.engine->GetBlockSize();
    ASSERT_EQ(n, c.hostBlock);  // one internal block per host block
    rig.Set(P("ecdl"), c.echoDelayStep);
    rig.Set(P("ecd2"), 17);
    rig.Set(P("ecfb"), c.echoFeedback);
    if (c.echo) {
      rig.Set(P("ecbp"), 0);
      rig.Set(P("ecam"), 90);
    }
    rig.Set(P("rvtm"), 0);  // 0.1 s
    if (c.reverb) {
      rig.Set(P("rvbp"), 0);
      rig.Set(P("rvam"), 70);
      rig.Set(P("rvrt"), 4);
      rig.Set(P("rvtm"), 64);
    }
    rig.Set(kParamChorusFeedback, c.chorusFeedback);
    rig.Set(P("chdl"), c.leftDelay);
    rig.Set(P("chdr"), c.rightDelay);
    rig.Run({On(0, 60)});
    rig.RunBlocks(3);
    rig.Run({qvtest::Off(0, 60)});  // the voice renders its last block here
    ASSERT_EQ(rig.engine->GetActiveNodeCount(), 0);
    ASSERT_EQ(rig.engine->GetTailState(), 1);
    EXPECT_EQ(rig.engine->GetEcho()->GetDelay(0), c.echoDelay);
    EXPECT_EQ(rig.engine->GetEcho()->GetTailLength(), c.echoDelay * passes(c.echoFeedback));
    const int64_t chorus =
        int64_t(std::max(rig.engine->GetChorusDelay(0), rig.engine->GetChorusDelay(1))) * passes(c.chorusFeedback);
    const int64_t s =
        std::max<int64_t>(16384, int64_t(c.echoDelay) * passes(c.echoFeedback) + rig.engine->GetReverb()->GetTailLength() + chorus);
    const int32_t want = int32_t(s / n + 16);
    if (c.pinned) {
      EXPECT_EQ(want, c.pinned);
    }
    ASSERT_EQ(rig.engine->GetTailBlocks(), want);
    int sounding = 0;
    for (int b = 0; b < want + 50; ++b) {
      rig.Run();
      const bool silent = Silent(rig.left.data(), n) && Silent(rig.right.data(), n);
      if (b < want) {
        ASSERT_FALSE(silent) << "tail block " << b << " of " << want;
        ++sounding;
      } else {
        ASSERT_TRUE(silent) << "block " << b << " after a tail of " << want;
      }
    }
    EXPECT_EQ(sounding, want);
    EXPECT_EQ(rig.engine->GetTailState(), 0);
  }
}

// A chorus with no modulation is a fixed delay. After a reset its read increments ramp from 0 in
// the first block: the read position falls back 33 samples of that block's 64 and keeps half a
// sample of fraction, so from then on it reads the ring D = d + 33 and d + 34 samples back, half
// of each (d: 44 samples for "Left Delay" step 0, 4410 for "Right Delay" step 127 at 44100 Hz,
// 731 for step 20). The reference is the line itself: ring r = x + fb tap, y = x + wet tap,
// tap = (r[t - D - 1] + r[t - D]) / 2. An impulse written at ring position 0 is read at 16383 and
// at 16384, the guard, which must already hold it; a new delay word moves the read position.
TEST(EngineMix, FixedDelayChorusImpulseAndRingGuard) {
  struct Case { int32_t t0; int feedback; int leftStep; int32_t leftDelay; } cases[] = {
      {1000, 64, 0, 44}, {16383, 64, 0, 44}, {16384, 64, 0, 44}, {16385, 64, 0, 44}, {32767, 64, 0, 44},
      {1000, 100, 0, 44}, {16384, 20, 0, 44}, {3000, 64, 20, 731}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "impulse at " << c.t0 << ", feedback " << c.feedback << ", left step "
                                      << c.leftStep);
    EngineRig rig(44100, 512);
    Transparent(rig);
    InputOn(rig);
    rig.Set(kParamChorusBypass, 0);
    rig.Set(P("chma"), 0);    // "Mod Amount"
    rig.Set(P("chdl"), 0);
    rig.Set(P("chdr"), 127);
    rig.Set(P("cham"), 127);  // "Wet Amount": BipolarCurve 1.0
    rig.Set(kParamChorusFeedback, c.feedback);
    const int blocks = (c.t0 + 3 * 4444) / 512 + 2;
    std::vector<float> x(size_t(blocks) * 512, 0.0f);
    x[size_t(c.t0)] = 1.0f;
    Heard h;
    for (int b = 0; b < blocks; ++b) {
      if (b == 2) rig.Set(P("chdl"), c.leftStep);  // before any sound
      rig.Run({}, x.data() + 512 * b);
      h.left.insert(h.left.end(), rig.left.begin(), rig.left.begin() + 512);
      h.right.insert(h.right.end(), rig.right.begin(), rig.right.begin() + 512);
    }
    EXPECT_EQ(rig.engine->GetChorusDelay(0), c.leftDelay);
    EXPECT_EQ(rig.engine->GetChorusDelay(1), 4410);
    const double half = 0.5 - 0.5 * std::cos(kPi * 0.5);
    const double fb = (c.feedback >= 64 ? (c.feedback - 64) / 63.0 : (c.feedback - 64) / 64.0) * 0.98;
    int heard = 0;
    for (int ch = 0; ch < 2; ++ch) {
      const std::vector<float>& y = ch == 0 ? h.left : h.right;
      const int32_t back = (ch == 0 ? c.leftDelay : 4410) + 33;
      std::vector<double> r(y.size(), 0.0);
      for (int32_t t = 512; t < int32_t(y.size()); ++t) {
        const double tap = t - back - 1 >= 0 ? half * r[size_t(t - back - 1)] + (1.0 - half) * r[size_t(t - back)] : 0.0;
        r[size_t(t)] = x[size_t(t)] + (c.feedback == 64 ? 0.0 : fb * tap);
        const double want = x[size_t(t)] + tap;
        ASSERT_NEAR(y[size_t(t)], want, 1e-6) << (ch ? "right " : "left ") << t;
        if (t > c.t0 && std::fabs(want) > 1e-3) ++heard;
      }
    }
    EXPECT_GE(heard, c.feedback == 64 ? 4 : 8);  // the delayed impulses (and their repeats) were there
  }
}

// A modulated chorus with feedback against a slow model of the line: per block the chorus LFO
// gives each side its 16.16 read increment (65536 + 65536 (2^(1/12) - 1) x "Mod Amount" x the
// sine at its phase, the right side "L-R Phase Diff" 32 = a quarter cycle on), ramped over the
// block from the previous block's; per sample the line reads between two ring samples by the
// cosine weights of the fraction, writes the input plus the feedback, and outputs the input
// plus the wet tap.
TEST(EngineMix, ModulatedChorusFollowsItsLfo) {
  EngineRig rig(44100, 512);
  Transparent(rig);
  InputOn(rig);
  rig.Set(kParamChorusBypass, 0);
  rig.Set(P("chma"), 127);
  rig.Set(P("chmr"), 110);  // "Mod Rate"
  rig.Set(P("chdl"), 10);
  rig.Set(P("chdr"), 30);
  rig.Set(P("cham"), 100);
  rig.Set(kParamChorusFeedback, 90);
  const int blocks = 120, n = 64;
  std::vector<float> x(size_t(blocks) * 512, 0.0f);
  for (size_t t = 512; t < x.size(); ++t) x[t] = float(0.5 * std::sin(0.013 * double(t)) + 0.3 * std::sin(0.17 * double(t)));
  const Heard h = Play(rig, x, blocks);
  const double rate = RatioCurve[110];
  const double perBlock = std::nearbyint(rate * n * 1024.0 * 65536.0 / 44100.0);
  const double depth = 65536.0 * (std::pow(2.0, 1.0 / 12.0) - 1.0);
  const double wet = (100 - 64) / 63.0, fb = (90 - 64) / 63.0 * 0.98;
  auto weight = [](int32_t frac) { return 0.5 - 0.5 * std::cos(kPi * double(frac >> 8) / 256.0); };
  for (int c = 0; c < 2; ++c) {
    SCOPED_TRACE(c ? "right" : "left");
    const std::vector<float>& y = c == 0 ? h.left : h.right;
    const int32_t d = rig.engine->GetChorusDelay(c);
    std::vector<float> ring(16385, 0.0f);
    int32_t rp = 16383 - d, rf = 0, wp = 0, prevInc = 0;
    for (int k = 0; k < int(x.size()) / n; ++k) {
      const double phase = double(k) * perBlock + (c ? 256.0 * 65536.0 : 0.0);
      const int32_t inc = int32_t(std::lrint(LfoSine(phase) * depth + 65536.0));
      const int32_t dInc = int32_t(std::lrint(double(inc - prevInc) / n));
      for (int j = 0; j < n; ++j) {
        const int32_t t = k * n + j;
        const double w1 = weight(rf);
        const double tap = double(ring[size_t(rp)]) * (1.0 - w1) + double(ring[size_t(rp + 1)]) * w1;
        ring[size_t(wp)] = float(x[size_t(t)] + fb * tap);
        if (wp == 0) ring[16384] = ring[0];
        // The model's sine is not the table's float one: an increment may round the other way
        // now and then, a 1/65536 sample step that moves the tap by far less than this.
        if (t >= 512) {
          ASSERT_NEAR(y[size_t(t)], x[size_t(t)] + wet * tap, 1e-3) << "sample " << t;
        }
        wp = (wp + 1) & 16383;
        rf += prevInc + j * dInc;
        rp = (rp + (rf >> 16)) & 16383;
        rf &= 0xffff;
      }
      prevInc = inc;
    }
  }
}

// The tremolo multiplies the chorus lines' input even while the chorus is bypassed. A constant
// input makes the output the gain ramps themselves: the first sample of each block is the
// previous block's gain, 1 + 0.5 sine(k step) for block k, with the synced rate of
// the beat multipliers and the tempo, and the right side half a cycle on ("L-R Phase Diff" 64).
TEST(EngineMix, SyncedTremoloWithTheChorusBypassed) {
  struct Case { double bpm; int multiplier, factor; double hz; } cases[] = {
      {120.0, 3, 0, 1.0},              // "1/4", "times 1": 0.5 x 2 beats per second
      {120.0, 4, 1, 2.0 * 2.0 / 3.0},  // "1/8", "times 1.5"
      {90.0, 1, 2, 0.125 * 3.0 * 1.5}, // "1/1", "divided by 3"
      {120.0, 0, 0, 0.0625 * 2.0},     // "2/1"
      {-20.0, 3, 0, 1.0},              // a tempo of 0 or less is ignored: 120 stays
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.bpm << " bpm, multiplier " << c.multiplier << ", factor " << c.factor);
    EngineRig rig(44100, 64);
    Transparent(rig);
    InputOn(rig);
    rig.Set(P("trbp"), 0);
    rig.Set(P("tram"), 127);
    rig.Set(P("trsm"), 1);
    rig.Set(P("trbm"), c.multiplier);
    rig.Set(P("trb3"), c.factor);
    rig.engine->SetTempo(c.bpm);
    const int blocks = 800;
    std::vector<float> x(size_t(blocks) * 64, 1.0f);
    const Heard h = Play(rig, x, blocks);
    const double perHertz = 1024.0 * 65536.0 / 44100.0;
    const double step = std::nearbyint(c.hz * 64.0 * perHertz);
    for (int k = 1; k + 1 < blocks; ++k) {
      const double phase = double(k) * step;
      ASSERT_NEAR(h.left[size_t(64 * (k + 1))], 1.0 + 0.5 * LfoSine(phase), 2e-6) << "block " << k;
      // Half a cycle on: 4 x the word (64 << 7) x 1024 in 16.16.
      ASSERT_NEAR(h.right[size_t(64 * (k + 1))], 1.0 + 0.5 * LfoSine(phase + 512.0 * 65536.0), 2e-6) << "block " << k;
    }
  }
}

// At N = 20 the reverb's 16384-sample input ring ends inside a block every 819 blocks; the chorus
// stage then writes the block in two parts. With the reverb's wet sound off and both sources in
// the middle, the output is the two input rings' blocks times the direct path's gain, so the
// tremolo ramps stay straight lines across every split.
TEST(EngineMix, ABlockSplitAtTheReverbRingEndContinuesItsRamps) {
  EngineRig rig(44100, 100);
  ASSERT_EQ(rig.engine->GetBlockSize(), 20);
  Transparent(rig);
  InputOn(rig);
  rig.Set(P("rvbp"), 0);
  rig.Set(P("rvam"), 0);
  rig.Set(P("rvwd"), 0);
  rig.Set(P("trbp"), 0);
  rig.Set(P("tram"), 127);
  rig.Set(P("trrt"), 127);  // 10 Hz
  rig.Set(P("trph"), 0);
  const int hostBlocks = 400;  // 2000 internal blocks: two splits
  std::vector<float> x(size_t(hostBlocks) * 100, 1.0f);
  const Heard h = Play(rig, x, hostBlocks);
  int moving = 0;
  for (int b = 2; b < hostBlocks * 5; ++b) {
    const float* y = h.left.data() + 20 * b;
    const double slope = double(y[1]) - double(y[0]);
    if (std::fabs(slope) > 1e-5) ++moving;
    for (int j = 1; j < 20; ++j) ASSERT_NEAR(double(y[j]) - double(y[j - 1]), slope, 2e-6) << "block " << b << " sample " << j;
    // The block starts where the previous block's ramp was heading.
    const double before = double(y[-1]) - double(y[-2]);
    ASSERT_NEAR(double(y[0]), double(y[-1]) + before, 4e-6) << "block " << b;
  }
  EXPECT_GT(moving, 1000);
}

// A MIDI Start resets the engine inside a render: nothing the chain held before may be heard
// afterwards. From that block on, the output equals that of a new engine given the same input.
TEST(EngineMix, ResetOnTheAudioThreadLeavesNothingStale) {
  auto configure = [](EngineRig& rig) {
    InputOn(rig);
    rig.Set(kParamEqFilterStructure, kEqSeries);
    rig.Set(EqWord(1, 'b'), 0);
    rig.Set(EqWord(1, 't'), 12);
    rig.Set(EqWord(1, 'g'), 90);
    rig.Set(P("ecbp"), 0);
    rig.Set(P("ecdl"), 17);  // 1838 samples
    rig.Set(P("ecd2"), 16);
    rig.Set(P("ecfb"), 110);
    rig.Set(P("ecam"), 100);
    rig.Set(P("ecpp"), 1);
    rig.Set(kParamChorusBypass, 0);
    rig.Set(kParamChorusFeedback, 110);
    rig.Set(P("cham"), 110);
    rig.Set(P("trbp"), 0);
    rig.Set(P("tram"), 90);
    rig.Set(P("rvbp"), 0);
    rig.Set(P("rvam"), 90);
    rig.Set(P("rvrt"), 5);
    rig.Set(P("rvtm"), 100);
  };
  EngineRig used(44100, 512), fresh(44100, 512);
  configure(used);
  configure(fresh);
  uint32_t seed = 7;
  auto noise = [&](int n) {
    std::vector<float> v(static_cast<size_t>(n));
    for (float& s : v) {
      seed = seed * 1664525u + 1013904223u;
      s = float(int32_t(seed >> 8) - (1 << 23)) / float(1 << 23);
    }
    return v;
  };
  const std::vector<float> before = noise(512 * 120);
  Play(used, before, 120);
  const std::vector<float> after = noise(512 * 100);
  used.Run({MidiEventRecord{0, 0xFA, 0, 0, 0}}, after.data());
  fresh.Run({}, after.data());
  for (int b = 0; b < 100; ++b) {
    if (b > 0) {
      used.Run({}, after.data() + 512 * b);
      fresh.Run({}, after.data() + 512 * b);
    }
    for (int i = 0; i < 512; ++i) {
      ASSERT_EQ(used.left[size_t(i)], fresh.left[size_t(i)]) << "block " << b << " sample " << i;
      ASSERT_EQ(used.right[size_t(i)], fresh.right[size_t(i)]) << "block " << b << " sample " << i;
    }
  }
}

// The vocoders sit in the mixer: with modulator and carrier both the input, the vocoded input
// is heard through the master gain times 8 (1.0 at "Master Volume" 127) without any note; with
// the voices as modulator or carrier it needs a playing voice. A vocoder of our own, given the
// same blocks, is the reference.
TEST(EngineMix, VocoderThroughTheMixer) {
  struct Case { int modulator, carrier; bool note, vocoded; } cases[] = {
      {0, 0, false, true}, {0, 0, true, true}, {0, 1, true, true}, {1, 0, true, true}, {0, 1, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "modulator " << c.modulator << " carrier " << c.carrier
                                      << (c.note ? " with a note" : ""));
    EngineRig rig(44100, 64);
    Transparent(rig);
    rig.Set(kParamAudioInputEnabled, 1);
    rig.Set(kParamAudioInputVolume, 0);  // only the vocoded sound
    rig.Set(kParamFilter1Bypass, 1);     // a mono mix: the left vocoder alone
    rig.Set(kParamFilter2Bypass, 1);
    rig.Set(kParamFilter3Bypass, 1);
    rig.Set(kParamVocoderBypass, 0);
    rig.Set(kParamVocoderModulator, c.modulator);
    rig.Set(kParamVocoderCarrier, c.carrier);
    for (int k = 0; k < kMaxRingNodes; ++k) {
      rig.RingVoice(k)->level = 0.125f;
      rig.RingVoice(k)->squareHalfPeriod = 50;  // 441 Hz
    }
    qvtest::TestEngineContext ctx(44100, 64);
    ctx.SetStep(kBlockVocoder, VocoderWord::Bypass, 0);
    ctx.SetStep(kBlockVocoder, VocoderWord::Modulator, c.modulator);
    ctx.SetStep(kBlockVocoder, VocoderWord::Carrier, c.carrier);
    CVocoder reference(44100, &ctx, nullptr);
    reference.BindParams(ctx.GetUnitBlock(kBlockVocoder));
    reference.SetBlockSize(64, 64);
    reference.Reset();
    const int blocks = 60;
    std::vector<float> x(size_t(blocks) * 64);
    for (size_t i = 0; i < x.size(); ++i) x[i] = float(0.6 * std::sin(2.0 * kPi * 440.0 * double(i) / 44100.0));
    std::vector<float> voice(64), want(64, 0.0f);
    for (int b = 0; b < blocks; ++b) {
      // Switched off for a block and on again: the vocoder starts afresh.
      if (b == 30) rig.Set(kParamVocoderBypass, 1);
      if (b == 31) {
        rig.Set(kParamVocoderBypass, 0);
        reference.Reset();
      }
      const float* in = x.data() + 64 * b;
      for (int i = 0; i < 64; ++i) voice[size_t(i)] = ((64 * b + i) / 50) % 2 == 0 ? 0.125f : -0.125f;
      rig.Run(b == 0 && c.note ? std::vector<MidiEventRecord>{On(0, 60)} : std::vector<MidiEventRecord>{}, in);
      if (b == 30) continue;  // bypassed: the voices themselves
      if (c.vocoded) reference.Process(c.modulator ? voice.data() : in, c.carrier ? voice.data() : in, want.data());
      if (b == 0) continue;  // the master gain still ramps from its reset value
      for (int i = 0; i < 64; ++i) ASSERT_NEAR(rig.left[size_t(i)], want[size_t(i)], 2e-6) << "block " << b << " sample " << i;
    }
    if (c.vocoded) {
      float peak = 0.0f;
      for (int i = 0; i < 64; ++i) peak = std::max(peak, std::fabs(want[size_t(i)]));
      EXPECT_GT(peak, 1e-3f);  // the comparison was not of silence
    }
  }
}

// A staged preset restarts a chorus that stays on: applying the engine parameters afterwards must
// not undo the flag the staging set. Without a preset a running chorus runs on.
TEST(EngineMix, AStagedPresetRestartsARunningChorus) {
  for (bool staged : {false, true}) {
    SCOPED_TRACE(staged ? "staged preset" : "no preset");
    EngineRig rig(44100, 512);
    rig.Set(kParamChorusBypass, 0);
    rig.RunBlocks(3);
    ASSERT_EQ(rig.engine->GetChorusWritePosition(0), 3 * 512);
    if (staged) {
      StagedPreset& s = rig.engine->GetPreset()->BeginStagedPreset();
      s.words[P("cham")] = 100 << 7;  // the chorus stays on
      rig.engine->GetPreset()->CommitStagedPreset();
    }
    rig.Run();
    EXPECT_EQ(rig.engine->GetChorusWritePosition(0), staged ? 512 : 4 * 512);
    EXPECT_EQ(rig.engine->GetChorusWritePosition(1), staged ? 512 : 4 * 512);
  }
}

// A rate change reaches the echo, the reverb and the chorus: delays in samples follow the rate,
// the rings grow above 48 kHz.
TEST(EngineMix, EffectsFollowASampleRateChange) {
  EngineRig rig(44100, 512);
  rig.Set(P("ecbp"), 0);
  rig.Set(P("ecdl"), 6);
  rig.Set(P("chdl"), 127);
  rig.Run();
  EXPECT_EQ(rig.engine->GetEcho()->GetDelay(0), 44100);
  EXPECT_EQ(rig.engine->GetChorusDelay(0), 4410);
  EXPECT_EQ(rig.engine->GetReverb()->GetInputRingSize(), 16384);
  qvtest::BuildEffectTables(96000);
  rig.engine->SetSampleRate(96000);
  rig.Run();
  EXPECT_EQ(rig.engine->GetEcho()->GetSampleRate(), 96000);
  EXPECT_EQ(rig.engine->GetEcho()->GetRingSize(), 1 << 19);
  EXPECT_EQ(rig.engine->GetEcho()->GetDelay(0), 96000);
  EXPECT_NEAR(rig.engine->GetChorusDelay(0), 9600, 1);  // 0.1 fs, accumulated and truncated
  EXPECT_EQ(rig.engine->GetReverb()->GetInputRingSize(), 32768);
  qvtest::BuildEffectTables(44100);
}

// The vibrato LFO fills one value per internal block; its phase step per value is the step per
// sample times the engine's own N, whatever N the host's block brought.
TEST(EngineMix, VibratoValuesFollowTheBlockSize) {
  struct Case { int32_t rate, host; } cases[] = {{44100, 64}, {96000, 128}, {48000, 32}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.rate << " Hz, N " << c.host);
    EngineRig rig(c.rate, c.host);
    ASSERT_EQ(rig.engine->GetBlockSize(), c.host);
    rig.Set(P("vbbp"), 0);
    rig.Set(kParamVibratoAmount, 127);
    rig.Set(P("vbrt"), 127);  // 10 Hz
    const double step = std::trunc(double(c.host) * 1024.0 * 65536.0 / c.rate * 10.0);
    for (int k = 0; k < 600; ++k) {
      rig.Run();
      ASSERT_NEAR(rig.engine->GetVibratoValue(), 0.059463095 * LfoSine(double(k) * step), 1e-7) << "block " << k;
    }
  }
  qvtest::BuildEffectTables(44100);
}
