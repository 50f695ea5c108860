/*
 * Exercises the echo unit from the outside: its delay lengths, its rendered samples and the tail
 * length it reports. The fixture writes parameter steps into the echo block of a test context,
 * builds a unit on that block and renders mono or stereo input in blocks of 64. Steps go in before
 * UpdateParams, because that call turns them into delays and puts the matching render routine in
 * force. One test runs a separate long double model beside the unit, sample by sample, while the
 * others check single properties such as bypass, reset, ring size and unusable tempos.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/fx/EqTestSupport.h"
#include "fx/EchoUnit.h"

using namespace qv;
using namespace qvtest;

namespace {

class EchoUnitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BuildEffectTables(44100);
    Set(EchoWord::Bypass, 0);
  }
  void Set(int32_t word, int step) { ctx.SetStep(kBlockEcho, word, step); }
  // Binding has to come before UpdateParams, which works from the bound block. Tests therefore
  // call Set first and Make afterwards; each Make also starts from a new unit with empty rings.
  CEchoUnit* Make(int fs = 44100) {
    echo.reset(new CEchoUnit(fs, &ctx, nullptr));
    echo->BindParams(ctx.Block(kBlockEcho));
    echo->UpdateParams();
    return echo.get();
  }
  // Renders in blocks of 64; stereo input is given as two channel vectors.
  void Render(const std::vector<float>& inL, const std::vector<float>* inR, std::vector<float>& outL,
              std::vector<float>& outR) {
    outL.assign(inL.size(), 0.0f);
    outR.assign(inL.size(), 0.0f);
    float block[128];
    // Only whole blocks are rendered, so a remainder of under 64 samples keeps the zeros assigned
    // above. The unit takes planar input, 64 left samples followed by 64 right ones. Without inR
    // the second half of block is left unset, so a null inR belongs with a unit in mono mode.
    for (size_t s = 0; s + 64 <= inL.size(); s += 64) {
      std::copy(&inL[s], &inL[s] + 64, block);
      if (inR) std::copy(&(*inR)[s], &(*inR)[s] + 64, block + 64);
      echo->render(echo.get(), block, &outL[s], &outR[s], 64);
    }
  }
  TestEngineContext ctx{44100, 64};
  std::unique_ptr<CEchoUnit> echo;
};

TEST_F(EchoUnitTest, DelaysFollowTheNoteValueAndTempoAndNeverWrap) {
  // At the context's starting tempo a beat lasts 22050 samples. Step 17 is a twelfth of a beat,
  // 1837.5, which rounds to 1838. Step 1 is twelve beats, 264600, which is cut to the ring's
  // 262144.
  struct Case { int step; int32_t samples; } cases[] = {
      {6, 44100},  {7, 66150}, {8, 14700}, {9, 22050}, {17, 1838}, {0, 176400}, {3, 88200},
      {1, 262144},  // six seconds: longer than the ring, so the whole ring (a wrap would give 2456)
      {30, 1838},   // a step past the list reads the last item
  };
  for (const Case& c : cases) {
    Set(EchoWord::Delay, c.step);
    Set(EchoWord::RightDelay, 9);
    Make();
    EXPECT_EQ(echo->GetDelay(0), c.samples) << c.step;
    EXPECT_EQ(echo->GetDelay(1), 22050) << c.step;
  }
}

TEST_F(EchoUnitTest, TheImpulseComesBackAfterTheDelay) {
  // Including the longest delay a ring holds, where a wrapped read position would come early.
  for (int step : {17, 9, 1}) {
    Set(EchoWord::Delay, step);
    Set(EchoWord::RightDelay, 17);
    Set(EchoWord::Amount, 127);
    // Step 64 is the centre of the feedback range and means none, so a single echo follows the
    // impulse.
    Set(EchoWord::Feedback, 64);
    Make();
    const int32_t d = echo->GetDelay(0);
    // Render drops a partial block, and the spare 128 samples keep sample d inside the last whole
    // one: for d = 1838 the length is 1966, of which 1920 samples are rendered.
    std::vector<float> x(size_t(d) + 128, 0.0f), l, r;
    x[0] = 1.0f;
    Render(x, nullptr, l, r);
    EXPECT_EQ(l[0], 1.0f);
    for (int32_t t = 1; t < d; ++t) ASSERT_EQ(l[size_t(t)], 0.0f) << step << " " << t;
    EXPECT_GT(l[size_t(d)], 0.5f) << step;
  }
}

// An independent model of every echo routine (long double, histories instead of rings).
struct EchoModel {
  int dl, dr;
  long double a, f, gain, fb;
  bool lowpass, pingPong, stereo;
  std::vector<long double> wl, wr;
  long double sl = 0, sr = 0;
  void Step(long double xl, long double xr, long double nz, float& ol, float& orr) {
    const size_t t = wl.size();
    // The read comes before this sample's push, so it reaches exactly dl samples back: with dl =
    // 459, sample 459 reads element 0. Earlier samples read zero, like a ring that has just been
    // cleared.
    const long double rl = t >= size_t(dl) ? wl[t - dl] : 0.0L, rr = t >= size_t(dr) ? wr[t - dr] : 0.0L;
    const long double ql = rl + fb * sl, qr = rr + fb * sr;
    // Adding the old state to the new one gives a zero at half the sample rate, subtracting it
    // gives one at DC. With gain = g / (1 + g) and fb = (1 - g) / (1 + g) the low-pass passes DC
    // at 2 * gain / (1 - fb) = 1.
    const long double dL = gain * (lowpass ? ql + sl : ql - sl), dR = gain * (lowpass ? qr + sr : qr - sr);
    sl = ql;
    sr = qr;
    ol = float(xl + a * dL);
    orr = float(xr + a * dR);
    // What is written back is the filtered echo, so each repeat goes through the filter again.
    // Ping-pong writes each side's echo into the other side's history.
    if (!pingPong) {
      wl.push_back(xl + f * dL);
      wr.push_back(xr + f * dR);
    } else if (stereo) {
      wl.push_back(xl + f * dR + nz);
      wr.push_back(xr + f * dL + nz);
    } else {
      // Mono input enters the left history alone. The right one is fed by the left echo, which is
      // what makes the repeats change sides.
      wl.push_back(xl + f * dR);
      wr.push_back(nz + f * dL);
    }
  }
};

TEST_F(EchoUnitTest, EveryRoutineMatchesTheModel) {
  std::vector<float> noise(16384);
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = float(1e-12 * double(1 + i % 97));
  ctx.SetNoiseTable(noise.data());
  ctx.SetBeatsPerSecond(8.0f);  // short delays: 1/32 triplet = 459, 1/16 = 2756
  for (int stereo = 0; stereo < 2; ++stereo) {
    for (int lpStep : {127, 80, 64, 63, 20, 0}) {
      for (int pingPong = 0; pingPong < 2; ++pingPong) {
        Set(EchoWord::Delay, 17);
        Set(EchoWord::RightDelay, 12);
        Set(EchoWord::Amount, 100);
        Set(EchoWord::Feedback, pingPong ? 20 : 110);
        Set(EchoWord::LpCutoff, lpStep);
        Set(EchoWord::PingPong, pingPong);
        echo.reset(new CEchoUnit(44100, &ctx, nullptr));
        echo->BindParams(ctx.Block(kBlockEcho));
        // The channel count must be set before UpdateParams for the stereo routine to be in force,
        // so this test cannot go through Make.
        echo->SetInputChannels(stereo ? 2 : 1);
        echo->UpdateParams();
        ASSERT_EQ(echo->GetDelay(0), 459);
        ASSERT_EQ(echo->GetDelay(1), 2756);
        const bool lowpass = lpStep >= 64;
        // Steps from 64 up are a low-pass whose grid index rises with the step: 64 gives 4096, 127
        // gives 8128. Steps below 64 are a high-pass that climbs as the step falls: 63 gives 128,
        // 0 gives 8192. The limit of 0.49 times the sample rate keeps the tangent finite and
        // positive.
        const int index = lowpass ? lpStep * 64 : (64 - lpStep) * 128;
        const long double g = std::tan(kPiL * std::min(GridHz(index), 0.49L * 44100.0L) / 44100.0L);
        EchoModel m{459, 2756, 100.0L / 127.0L, BipolarValue(pingPong ? 20 : 110) * 0.98L,
                    lowpass ? g / (1 + g) : 1 / (1 + g), (1 - g) / (1 + g), lowpass, pingPong != 0, stereo != 0, {}, {}};
        std::vector<float> xl(6400), xr(6400);
        for (size_t n = 0; n < xl.size(); ++n) {
          // The left tone outlasts the 459 sample delay, so echoes overlap the input; the silence
          // after it leaves only what recirculates. 6400 samples are exactly 100 blocks, so every
          // compared sample was rendered.
          xl[n] = n < 600 ? float(std::sin(0.07 * n)) : 0.0f;
          xr[n] = n < 300 ? float(std::cos(0.013 * n) * 0.6) : 0.0f;
        }
        std::vector<float> l, r;
        Render(xl, stereo ? &xr : nullptr, l, r);
        for (size_t n = 0; n < xl.size(); ++n) {
          float wantL, wantR;
          // In mono the right output has the left input as its dry part. The noise index starts
          // over with each block of 64.
          m.Step(xl[n], stereo ? xr[n] : xl[n], noise[n % 64], wantL, wantR);
          ASSERT_NEAR(l[n], wantL, 2e-6) << "stereo " << stereo << " lp " << lpStep << " pp " << pingPong << " " << n;
          ASSERT_NEAR(r[n], wantR, 2e-6) << "stereo " << stereo << " lp " << lpStep << " pp " << pingPong << " " << n;
        }
      }
    }
  }
}

TEST_F(EchoUnitTest, MonoPingPongAlternatesBetweenTheSides) {
  ctx.SetBeatsPerSecond(8.0f);
  Set(EchoWord::Delay, 17);       // 459
  Set(EchoWord::RightDelay, 13);  // 1/16 dotted: 4134
  Set(EchoWord::Amount, 127);
  Set(EchoWord::Feedback, 127);
  Set(EchoWord::PingPong, 1);
  Make();
  const int32_t dl = echo->GetDelay(0), dr = echo->GetDelay(1);
  ASSERT_EQ(dl, 459);
  ASSERT_EQ(dr, 4134);
  std::vector<float> x(16384, 0.0f), l, r;
  x[0] = 1.0f;
  Render(x, nullptr, l, r);
  // Returns the first index at or after from whose level exceeds 0.001, or -1 if there is none,
  // which no expected onset can equal.
  auto onset = [](const std::vector<float>& v, size_t from) {
    for (size_t n = from; n < v.size(); ++n) if (std::fabs(v[n]) > 1e-3f) return int(n);
    return -1;
  };
  EXPECT_EQ(onset(l, 1), dl);
  EXPECT_EQ(onset(r, 1), dl + dr);  // after the dry impulse at 0
  // Starting 40 samples after the previous onset skips the ringing of that echo. The onsets are
  // 459 left, 4593 right, 5052 left and 9186 right.
  EXPECT_EQ(onset(l, size_t(dl) + 40), 2 * dl + dr);
  EXPECT_EQ(onset(r, size_t(dl + dr) + 40), 2 * dl + 2 * dr);
}

TEST_F(EchoUnitTest, BypassPassesTheInputToBothSides) {
  Set(EchoWord::Bypass, 1);
  Set(EchoWord::Amount, 127);
  Make();
  std::vector<float> xl(256), xr(256), l, r;
  for (size_t n = 0; n < xl.size(); ++n) {
    xl[n] = float(n) * 0.5f - 7.0f;
    xr[n] = float(n % 9) - 3.0f;
  }
  Render(xl, nullptr, l, r);
  EXPECT_EQ(l, xl);
  EXPECT_EQ(r, xl);
  echo->SetInputChannels(2);
  // Right samples are handed over, but the mono routine is still in force and sends the left input
  // to both sides.
  Render(xl, &xr, l, r);
  EXPECT_EQ(r, xl);  // not before the next UpdateParams
  echo->UpdateParams();
  Render(xl, &xr, l, r);
  EXPECT_EQ(l, xl);
  EXPECT_EQ(r, xr);
}

TEST_F(EchoUnitTest, TailLengthIsTheLongerDelayTimesTheRepeats) {
  // Counts the passes until a level that loses 2 percent per pass drops below 0.0005, which is
  // 377.
  int32_t passes = 1;
  for (double level = 0.98; level >= 0.0005; level *= 0.98) ++passes;
  // Step 100 feeds back 36/63 per pass: the logarithms divide to 13.58, plus one and cut to a
  // whole number makes 14 repeats, a tail of 617400 samples.
  struct Case { int feedback; int32_t repeats; } cases[] = {
      {64, 1}, {0, passes}, {127, passes},
      {100, int32_t(std::log(0.0005) / std::log(36.0 / 63.0) + 1.0)},
      {10, int32_t(std::log(0.0005) / std::log(54.0 / 64.0) + 1.0)}};
  for (const Case& c : cases) {
    Set(EchoWord::Delay, 9);       // 22050
    Set(EchoWord::RightDelay, 6);  // 44100
    Set(EchoWord::Feedback, c.feedback);
    Make();
    EXPECT_EQ(echo->GetTailLength(), 44100 * c.repeats) << c.feedback;
  }
}

TEST_F(EchoUnitTest, ResetForgetsWhatTheRingsHeld) {
  ctx.SetBeatsPerSecond(8.0f);
  Set(EchoWord::Delay, 17);
  Set(EchoWord::RightDelay, 13);
  Set(EchoWord::Amount, 127);
  Set(EchoWord::Feedback, 120);
  Make();
  // Loud enough and long enough to fill the whole ring, the part behind the restart too.
  std::vector<float> loud(size_t(echo->GetRingSize()) + 640), l, r;
  for (size_t n = 0; n < loud.size(); ++n) loud[n] = float(std::sin(0.2 * n));
  Render(loud, nullptr, l, r);
  echo->Reset();
  echo->UpdateParams();
  // After the reset the unit sounds like a new one: nothing of the old content comes back.
  std::vector<float> x(16384, 0.0f), l2, r2;
  x[0] = 0.25f;
  x[700] = -0.5f;
  Render(x, nullptr, l, r);
  // Moves the reset unit's output into l2 and r2, so that the new unit can render into l and r.
  std::swap(l, l2);
  std::swap(r, r2);
  Make();
  Render(x, nullptr, l, r);
  EXPECT_EQ(l2, l);
  EXPECT_EQ(r2, r);
  // Makes sure an echo was there at all, as two silent outputs would also compare equal.
  EXPECT_NE(l[459], 0.0f);
}

TEST_F(EchoUnitTest, SampleRateChangesMoveTheDelaysAndTheRingSize) {
  Set(EchoWord::Delay, 6);
  Set(EchoWord::RightDelay, 0);
  Make(44100);
  EXPECT_EQ(echo->GetRingSize(), 1 << 18);
  // The delays follow at once, without an UpdateParams call. Step 6 is two beats, one second at
  // this tempo, so its delay equals the sample rate.
  echo->SetSampleRate(96000);
  EXPECT_EQ(echo->GetRingSize(), 1 << 19);
  EXPECT_EQ(echo->GetDelay(0), 96000);
  EXPECT_EQ(echo->GetDelay(1), 384000);
  echo->SetSampleRate(48000);
  EXPECT_EQ(echo->GetRingSize(), 1 << 18);
  EXPECT_EQ(echo->GetDelay(0), 48000);
  EXPECT_EQ(echo->GetDelay(1), 192000);
  Make(192000);
  EXPECT_EQ(echo->GetRingSize(), 1 << 19);
  EXPECT_EQ(echo->GetDelay(1), 1 << 19);  // 768000 clamped to the ring
  // The rings still work after the change.
  std::vector<float> x(1024, 0.0f), l, r;
  x[3] = 1.0f;
  Render(x, nullptr, l, r);
  EXPECT_EQ(l[3], 1.0f);
}

TEST_F(EchoUnitTest, TemposOfZeroOrLessAreIgnored) {
  Set(EchoWord::Delay, 6);
  ctx.SetBeatsPerSecond(4.0f);
  Make();
  EXPECT_EQ(echo->GetDelay(0), 22050);
  // NaN is among these values, and it fails every ordered comparison, so a check written as
  // "reject if zero or less" would let it through.
  for (float bad : {0.0f, -2.0f, std::nanf(""), -INFINITY}) {
    ctx.SetBeatsPerSecond(bad);
    echo->UpdateParams();
    EXPECT_EQ(echo->GetDelay(0), 22050) << bad;
  }
  ctx.SetBeatsPerSecond(1e30f);  // absurdly fast: the shortest delay, one sample
  echo->UpdateParams();
  EXPECT_EQ(echo->GetDelay(0), 1);
}

}  // namespace
