/*
 * Checks the chorus delay lines against results worked out by hand or by a second route. Each line
 * is a ring buffer with a write position and a fractional read position; a block call reads the
 * tap, mixes it with the gained input, writes the ring and leaves both positions ready for the
 * next call, so the tests carry them from block to block. Single-line calls are checked against
 * impulses and closed formulas, and the two-line calls are then compared with the single-line
 * ones. The last two tests cover the tables that turn parameter steps into delays and repeat
 * counts, which depend on the sample rate built last.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/ChorusDelay.h"
#include "engine/core/TestEngineContext.h"

using namespace qv;

namespace {

// State of one delay line. The ring has one element more than its size: a guard that repeats
// element 0, so interpolating past the last element needs no wrap.
struct Line {
  std::vector<float> ring = std::vector<float>(kChorusRingSize + 1, 0.0f);
  int32_t read = 0, frac = 0, write = 0;
};

class ChorusDelayTest : public ::testing::Test {
 protected:
  void SetUp() override { qvtest::BuildEffectTables(44100); }
};

// Constant gain and a read increment of 65536, which is 1.0 in 16.16 fixed point: the read
// position keeps pace with the write position and the delay stays as set.
DelayLineRamp Fixed(int32_t n, float gain = 1.0f) { return {gain, gain, 65536, 65536, n, 0}; }

TEST_F(ChorusDelayTest, UnmodulatedLineIsAFixedDelayWithoutInterpolationError) {
  // Delays at the short end, in the middle and at the longest the ring holds, over block edges.
  for (int32_t delay : {1, 2, 63, 64, 65, 777, kChorusMaxDelay}) {
    Line l;
    l.write = 5;
    // The mask wraps a negative difference: with write at 5, a delay of 65 gives -60, which lands
    // 60 elements before the ring's end.
    l.read = (l.write - delay) & kChorusRingMask;
    const int32_t n = 64;
    const int32_t total = delay + 3 * n;
    std::vector<float> out;
    for (int32_t b = 0; b * n < total; ++b) {
      float src[n], dst[n];
      // Two neighbouring samples of different size and sign, so that any leak between them through
      // interpolation would change the output.
      for (int i = 0; i < n; ++i) src[i] = (b == 0 && i == 0) ? 1.0f : (b == 0 && i == 1 ? -0.5f : 0.0f);
      ModulatedDelayBlock(src, dst, n, l.ring.data(), l.read, l.frac, l.write, 0.75f, Fixed(n));
      out.insert(out.end(), dst, dst + n);
    }
    // Exact comparison is possible because frac stays 0 and the factors are exact in binary. At
    // delay 1 the echo overlaps the input: sample 1 is -0.5 + 0.75 = 0.25.
    for (int32_t t = 0; t < total; ++t) {
      float want = (t == 0 ? 1.0f : t == 1 ? -0.5f : 0.0f);
      if (t == delay) want += 0.75f;
      if (t == delay + 1) want += 0.75f * -0.5f;
      ASSERT_EQ(out[t], want) << "delay " << delay << " sample " << t;
    }
  }
}

TEST_F(ChorusDelayTest, FeedbackRepeatsTheTapWithItsGain) {
  Line l;
  const int32_t delay = 100;
  l.read = (l.write - delay) & kChorusRingMask;
  const int32_t n = 32;
  std::vector<float> out;
  for (int b = 0; b < 20; ++b) {
    float src[n] = {}, dst[n];
    if (b == 0) src[0] = 1.0f;
    ModulatedDelayFeedbackBlock(src, dst, n, l.ring.data(), l.read, l.frac, l.write, 0.5f, -0.8f, Fixed(n));
    out.insert(out.end(), dst, dst + n);
  }
  // Sample 0 is the dry impulse and is left out. The echoes follow at 100, 200 and 300 with 0.5,
  // -0.4 and 0.32: the wet gain applies once, the feedback gain once per further pass.
  for (size_t t = 1; t < out.size(); ++t) {
    float want = 0.0f;
    if (t % delay == 0) want = float(0.5 * std::pow(-0.8, double(t / delay) - 1.0));
    ASSERT_NEAR(out[t], want, 1e-6) << t;
  }
}

TEST_F(ChorusDelayTest, GainRampSpansTheWholeBlockAndASplitBlockContinuesIt) {
  // Tremolo gains ramp over N samples; a block split anywhere gives the samples of one call.
  const int32_t n = 64;
  // The gain rises by 1/64 per sample and the read increment by 464 / 64 = 7.25, rounded to 7.
  const DelayLineRamp whole{0.5f, 1.5f, 65536, 66000, n, 0};
  for (int32_t split : {4, 20, 60}) {
    Line a, b;
    // A delay of about 300 samples lies within the 640 samples run here, so later blocks also
    // compare wet and fed-back signal.
    a.read = b.read = (0 - 300) & kChorusRingMask;
    float src[n], one[n], two[n];
    for (int i = 0; i < n; ++i) src[i] = 1.0f;
    for (int blk = 0; blk < 10; ++blk) {
      ModulatedDelayFeedbackBlock(src, one, n, a.ring.data(), a.read, a.frac, a.write, 0.3f, 0.2f, whole);
      DelayLineRamp first = whole, second = whole;
      // First tells the call where in the ramp it starts, while N stays 64. With a split at 20 the
      // second part begins at gain 0.5 + 20/64 = 0.8125 instead of restarting at 0.5.
      second.First = split;
      ModulatedDelayFeedbackBlock(src, two, split, b.ring.data(), b.read, b.frac, b.write, 0.3f, 0.2f, first);
      ModulatedDelayFeedbackBlock(src + split, two + split, n - split, b.ring.data(), b.read, b.frac, b.write,
                                  0.3f, 0.2f, second);
      for (int i = 0; i < n; ++i) ASSERT_EQ(one[i], two[i]) << "split " << split << " block " << blk << " " << i;
      ASSERT_EQ(a.read, b.read);
      ASSERT_EQ(a.frac, b.frac);
    }
  }
  // With nothing in the ring yet the output is the ramped input itself.
  Line c;
  c.read = (0 - 500) & kChorusRingMask;
  float src[n], dst[n];
  for (int i = 0; i < n; ++i) src[i] = 2.0f;
  ModulatedDelayBlock(src, dst, n, c.ring.data(), c.read, c.frac, c.write, 1.0f, whole);
  // The end gain belongs to the first sample of the next block: sample 63 has 0.5 + 63/64, not
  // 1.5.
  for (int i = 0; i < n; ++i) EXPECT_NEAR(dst[i], 2.0 * (0.5 + i / 64.0), 1e-6) << i;
  // A bypassed chorus (wet 0) over a full ring is the tremolo alone.
  for (float& v : c.ring) v = 5.0f;
  ModulatedDelayFeedbackBlock(src, dst, n, c.ring.data(), c.read, c.frac, c.write, 0.0f, 0.4f, whole);
  for (int i = 0; i < n; ++i) EXPECT_NEAR(dst[i], 2.0 * (0.5 + i / 64.0), 1e-6) << i;
}

TEST_F(ChorusDelayTest, ReadIncrementRampMovesTheReadPosition) {
  // Increments ramp by the nearest integer of (end - start) / N per sample.
  struct Case { int32_t start, end, n; } cases[] = {{65536, 65536 + 3897, 64}, {69433, 61639, 128}, {65536, 65537, 4}};
  // The rounded slopes are 61, -61 and 0. In the last case 1/4 rounds away, so the read position
  // moves by exactly 4 samples and frac is unchanged.
  for (const Case& c : cases) {
    Line l;
    l.read = 1000;
    l.frac = 0x1234;
    std::vector<float> src(c.n, 0.0f), dst(c.n);
    ModulatedDelayBlock(src.data(), dst.data(), c.n, l.ring.data(), l.read, l.frac, l.write, 0.0f,
                        DelayLineRamp{1.0f, 1.0f, c.start, c.end, c.n, 0});
    const int64_t d = std::llround(double(c.end - c.start) / c.n);
    int64_t pos = 1000 * 65536LL + 0x1234;
    // Sample i advances by start + i * d. The first case ends 65 elements on, at 1065, with a
    // fraction of 62100.
    for (int i = 0; i < c.n; ++i) pos += c.start + i * d;
    EXPECT_EQ(l.read, int32_t((pos >> 16) & kChorusRingMask)) << c.start;
    EXPECT_EQ(l.frac, int32_t(pos & 0xffff)) << c.start;
    EXPECT_EQ(l.write, c.n);
  }
}

TEST_F(ChorusDelayTest, WritingElementZeroUpdatesTheGuardForReadsAtTheEnd) {
  Line l;
  l.write = 0;
  l.read = kChorusRingSize - 4;
  l.frac = 0x8000;  // halfway: weights 1/2 and 1/2
  l.ring[kChorusRingSize - 1] = 2.0f;
  l.ring[kChorusRingSize] = 99.0f;  // a guard left stale would show
  float src[4] = {8.0f, 0.0f, 0.0f, 0.0f}, dst[4];
  // Step 0 writes element 0 (and the guard); step 3 reads element 16383 and the guard.
  ModulatedDelayBlock(src, dst, 4, l.ring.data(), l.read, l.frac, l.write, 1.0f, Fixed(4));
  EXPECT_EQ(l.ring[kChorusRingSize], 8.0f);
  // Step 2 reads elements 16382 and 16383, so only the 2.0 contributes; its own input is 0.
  EXPECT_EQ(dst[2], 0.5f * 2.0f);
  EXPECT_EQ(dst[3], 0.5f * 2.0f + 0.5f * 8.0f);
}

TEST_F(ChorusDelayTest, SilentLineEmptiesWhileItsReadPositionMoves) {
  Line l;
  for (float& v : l.ring) v = 0.25f;
  // Sixteen samples from here clear the last 8 elements, wrap, and clear the first 8 with the
  // guard; element 8 must keep its 0.25.
  l.write = kChorusRingSize - 8;
  l.read = 77;
  ModulatedDelaySilentBlock(16, l.ring.data(), l.read, l.frac, l.write, Fixed(16));
  for (int32_t i = kChorusRingSize - 8; i < kChorusRingSize; ++i) EXPECT_EQ(l.ring[i], 0.0f);
  for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(l.ring[i], 0.0f);
  EXPECT_EQ(l.ring[8], 0.25f);
  EXPECT_EQ(l.ring[kChorusRingSize], 0.0f);
  EXPECT_EQ(l.read, 77 + 16);
  EXPECT_EQ(l.write, 8);
}

// Both lines in one pass give the samples and positions of one call per line, in every mode, for
// lines with their own ramps, positions and contents, also across a split.
TEST_F(ChorusDelayTest, PairOfLinesEqualsOneCallPerLine) {
  enum Mode { kFeedback, kPlain, kSilent };
  const int32_t n = 64;
  for (Mode mode : {kFeedback, kPlain, kSilent}) {
    // A split at n makes the second part empty, and it is skipped: that is the unsplit case. A
    // split at 20 gives parts of 20 and 44 samples.
    for (int32_t split : {n, 20}) {
      Line single[2], pair[2];
      // The delays start near 387 and 16080 samples, and the second line's write position passes
      // the ring's end within the first block.
      const int32_t reads[2] = {16000, 300}, writes[2] = {3, 16380}, fracs[2] = {0x1234, 0xfedc};
      for (int c = 0; c < 2; ++c) {
        for (size_t i = 0; i < single[c].ring.size(); ++i) single[c].ring[i] = float((i * (7 + c)) % 13) * 0.1f - 0.6f;
        single[c].read = reads[c];
        single[c].write = writes[c];
        single[c].frac = fracs[c];
        pair[c] = single[c];
      }
      for (int blk = 0; blk < 6; ++blk) {
        const DelayLineRamp ramps[2] = {{0.5f + 0.1f * blk, 0.6f + 0.1f * blk, 65536 - 900 * blk, 65536 + 700, n, 0},
                                        {1.2f, 0.4f, 69000, 62000 + 100 * blk, n, 0}};
        float src[2][n], one[2][n], two[2][n];
        for (int c = 0; c < 2; ++c)
          for (int i = 0; i < n; ++i) src[c][i] = float(std::sin(0.3 * (i + n * blk) + c));
        for (int c = 0; c < 2; ++c) {
          Line& l = single[c];
          for (int part = 0; part < 2; ++part) {
            const int32_t from = part ? split : 0, count = part ? n - split : split;
            if (count == 0) continue;
            DelayLineRamp r = ramps[c];
            r.First = from;
            if (mode == kFeedback)
              ModulatedDelayFeedbackBlock(src[c] + from, one[c] + from, count, l.ring.data(), l.read, l.frac, l.write,
                                          0.7f, -0.6f, r);
            if (mode == kPlain)
              ModulatedDelayBlock(src[c] + from, one[c] + from, count, l.ring.data(), l.read, l.frac, l.write, 0.7f, r);
            if (mode == kSilent) ModulatedDelaySilentBlock(count, l.ring.data(), l.read, l.frac, l.write, r);
          }
        }
        // The states point at the rings but hold copies of the positions, so these must be copied
        // back after the block for the next one to continue from them.
        ChorusLineState states[2];
        for (int c = 0; c < 2; ++c) states[c] = {pair[c].ring.data(), pair[c].read, pair[c].frac, pair[c].write};
        ChorusLineState* const lines[2] = {&states[0], &states[1]};
        for (int part = 0; part < 2; ++part) {
          const int32_t from = part ? split : 0, count = part ? n - split : split;
          if (count == 0) continue;
          DelayLineRamp r[2] = {ramps[0], ramps[1]};
          r[0].First = r[1].First = from;
          const float* const in[2] = {src[0] + from, src[1] + from};
          float* const out[2] = {two[0] + from, two[1] + from};
          // The plain mode is also given the feedback gain of -0.6, which must have no effect
          // while its flag is false.
          if (mode == kSilent) ModulatedDelaySilentPairBlock(count, lines, r);
          else ModulatedDelayPairBlock(in, out, count, lines, 0.7f, -0.6f, mode == kFeedback, r);
        }
        for (int c = 0; c < 2; ++c) {
          pair[c].read = states[c].readPos;
          pair[c].frac = states[c].readFrac;
          pair[c].write = states[c].writePos;
          ASSERT_EQ(pair[c].read, single[c].read) << mode << " line " << c;
          ASSERT_EQ(pair[c].frac, single[c].frac) << mode << " line " << c;
          ASSERT_EQ(pair[c].write, single[c].write) << mode << " line " << c;
          ASSERT_EQ(pair[c].ring, single[c].ring) << mode << " line " << c;
          // A silent call produces no output, so one and two were never filled in this mode.
          if (mode == kSilent) continue;
          for (int i = 0; i < n; ++i) ASSERT_EQ(two[c][i], one[c][i]) << mode << " line " << c << " sample " << i;
        }
      }
    }
  }
}

TEST_F(ChorusDelayTest, DelayFromTheWordIsClampedToTheRing) {
  struct Case { int32_t fs; int32_t word; int32_t want; } cases[] = {
      {44100, 0, 44},           // 1 ms
      {44100, 16256, 4410},     // 100 ms
      {96000, 0, 96},
      {192000, 0, 192},
      {192000, 16256, kChorusMaxDelay},  // 19200 would wrap into a short delay
      {192000, -5, 192},        // words outside the range read the ends
  };
  for (const Case& c : cases) {
    // The word-to-delay table is built for one sample rate, so it is rebuilt for each case.
    qvtest::BuildEffectTables(c.fs);
    EXPECT_EQ(ChorusDelaySamples(ParameterValue(c.word)), c.want) << c.fs << " " << c.word;
  }
  // The tables are shared state; the last case left them at 192000 Hz.
  qvtest::BuildEffectTables(44100);
}

TEST_F(ChorusDelayTest, FeedbackRepeatsOfTheFullScaleStepsAreThoseOfTheRealLoopGain) {
  // Steps 0 and 127 feed back at magnitude 0.98: count the passes until the level is below 0.0005.
  int32_t passes = 1;
  // Counts to 377, the first power of 0.98 below 0.0005.
  for (double level = 0.98; level >= 0.0005; level *= 0.98) ++passes;
  EXPECT_EQ(EffectFeedbackRepeats(0), passes);
  EXPECT_EQ(EffectFeedbackRepeats(127), passes);
  // Step 64 is the middle of the bipolar range, with no feedback, which leaves the single first
  // pass.
  EXPECT_EQ(EffectFeedbackRepeats(64), 1);
  // In between the table holds: |BipolarCurve| of step 100 is 36/63.
  const int32_t want100 = int32_t(std::log(0.0005) / std::log(36.0 / 63.0) + 1.0);
  EXPECT_EQ(EffectFeedbackRepeats(100), want100);
  EXPECT_EQ(EffectFeedbackRepeats(500), passes);  // guarded index
}

}  // namespace
