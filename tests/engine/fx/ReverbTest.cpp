#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/core/TestEngineContext.h"
#include "fx/Reverb.h"

using namespace qv;
using qvtest::TestEngineContext;

namespace {

bool OddPrime(int x) {
  if (x % 2 == 0) return false;
  for (int d = 3; d * d <= x; d += 2)
    if (x % d == 0) return false;
  return true;
}
int LargestOddPrimeUpTo(int x) {
  while (x > 3 && !OddPrime(x)) --x;
  return x;
}

class ReverbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qvtest::BuildEffectTables(44100);
    Set(ReverbWord::Bypass, 0);
  }
  void Set(int32_t word, int step) { ctx.SetStep(kBlockReverb, word, step); }
  CReverb& Make(int fs = 44100, int n = 64) {
    ctx.SetBlockSize(int16_t(n));
    ctx.SetSampleRate(fs);
    reverb.reset(new CReverbSIMD(fs, &ctx, nullptr));
    reverb->BindParams(ctx.Block(kBlockReverb));
    reverb->SetBlockSize(n, 512);
    reverb->Reset();
    return *reverb;
  }
  // What the engine's chorus stage does: the dry block into the input rings, split at the end.
  void Feed(CReverb& r, const float* l, const float* rr, int n) {
    const int32_t o = r.GetInputWritePosition(), size = r.GetInputRingSize();
    const float* src[2] = {l, rr};
    for (int c = 0; c < 2; ++c) {
      float* p = r.GetInputWritePointer(c);
      const int first = o + n <= size ? n : size - o;
      std::copy(src[c], src[c] + first, p);
      std::copy(src[c] + first, src[c] + n, p - o);
    }
  }
  // Renders whole blocks of n samples; the outputs are as long as the inputs.
  void Run(CReverb& r, const std::vector<float>& l, const std::vector<float>& rr, int n, std::vector<float>& outL,
           std::vector<float>& outR) {
    outL.assign(l.size(), 0.0f);
    outR.assign(l.size(), 0.0f);
    for (size_t s = 0; s + size_t(n) <= l.size(); s += size_t(n)) {
      Feed(r, &l[s], &rr[s], n);
      r.Process(&outL[s], &outR[s]);
    }
  }
  TestEngineContext ctx{44100, 64};
  std::unique_ptr<CReverb> reverb;
};

TEST_F(ReverbTest, BypassPassesTheDryBlock) {
  Set(ReverbWord::Bypass, 1);
  Set(ReverbWord::WetAmount, 127);
  CReverb& r = Make();
  std::vector<float> l(1024), rr(1024), ol, orr;
  for (size_t i = 0; i < l.size(); ++i) {
    l[i] = float(i % 11) - 5.0f;
    rr[i] = float(i) * 0.01f;
  }
  Run(r, l, rr, 64, ol, orr);
  EXPECT_EQ(ol, l);
  EXPECT_EQ(orr, rr);
  EXPECT_EQ(r.GetInputWritePosition(), 0);
}

TEST_F(ReverbTest, RoomOneEarlyReflectionsOfAnImpulse) {
  // Defaults (room 1, distance 0, pan centre, width step 32, wet 0): only the direct paths sound.
  CReverb& r = Make();
  std::vector<float> l(512, 0.0f), rr(512, 0.0f), ol, orr;
  l[0] = 1.0f;
  Run(r, l, rr, 64, ol, orr);
  // Source 0 at x = 2.5 - w, y = 2; ears at 2.4 and 2.6, y = 1; w = (32/127) * 3 / 2.
  const double w = 32.0 / 127.0 * 1.5;
  const double near = std::hypot(2.5 - w - 2.4, 1.0), far = std::hypot(2.5 - w - 2.6, 1.0);
  EXPECT_NEAR(ol[0], 0.96347, 1e-5);
  EXPECT_NEAR(ol[0], 1.0 / near, 1e-6);
  EXPECT_NEAR(orr[8], 0.90224, 1e-5);
  EXPECT_NEAR(orr[8], 1.0 / far, 1e-6);
  // (far - near) * 44100 / 340 = 9.14 samples: 9, down to a multiple of 4.
  for (size_t i = 0; i < ol.size(); ++i) {
    if (i != 0) {
      ASSERT_EQ(ol[i], 0.0f) << i;
    }
    if (i != 8) {
      ASSERT_EQ(orr[i], 0.0f) << i;
    }
  }
}

TEST_F(ReverbTest, CombAndAllpassLengthsArePrimesFromTheRate) {
  for (int fs : {22050, 44100, 48000, 96000, 192000}) {
    qvtest::BuildEffectTables(fs);
    CReverb& r = Make(fs);
    std::vector<float> z(64, 0.0f), ol, orr;
    Run(r, z, z, 64, ol, orr);  // the first block computes the lines
    const int d25 = int(fs * 25.0 / 1000.0), d35 = int(fs * 35.0 / 1000.0), step = (d35 - d25) / 12;
    // "Reverb Time" step 64 of 0.1 .. 10 s, exponential.
    EXPECT_NEAR(r.GetReverbTimeSamples(), int(fs * 0.1 * std::pow(100.0, 64 / 127.0)), 1) << fs;
    const int tSamples = r.GetReverbTimeSamples();
    for (int k = 0; k < kReverbCombCount; ++k) {
      const int len = LargestOddPrimeUpTo(d25 + k * step);
      EXPECT_EQ(r.GetComb(k).length, len) << fs << " comb " << k;
      const int q = tSamples / len;
      EXPECT_NEAR(r.GetComb(k).decay, std::pow(0.001, 1.0 / q), 1e-6) << fs << " comb " << k;
    }
    const double ms[4][2] = {{1.1, 0.5}, {1.2, 0.4}, {4.1, 2.1}, {4.0, 2.2}};
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(r.GetAllpass(k).outerDelay, LargestOddPrimeUpTo(int(float(ms[k][0]) * fs / 1000.0))) << fs << " " << k;
      EXPECT_EQ(r.GetAllpass(k).innerDelay, LargestOddPrimeUpTo(int(float(ms[k][1]) * fs / 1000.0))) << fs << " " << k;
    }
  }
  qvtest::BuildEffectTables(44100);
}

TEST_F(ReverbTest, TapsFitTheirRingsAtEveryRate) {
  // The far corners of every room: distance, pan and width at their ends.
  // Up to 192 kHz the rings hold every tap; far beyond, the taps are clamped to their ring.
  for (int fs : {22050, 44100, 48000, 88200, 96000, 176400, 192000, 384000}) {
    qvtest::BuildEffectTables(fs);
    for (int room = 0; room < 8; ++room) {
      for (int corner = 0; corner < 8; ++corner) {
        Set(ReverbWord::RoomType, room);
        Set(ReverbWord::Distance, corner & 1 ? 127 : 0);
        Set(ReverbWord::Pan, corner & 2 ? 127 : 0);
        Set(ReverbWord::Width, corner & 4 ? 127 : 0);
        for (int n : {4, 128}) {
          CReverb& r = Make(fs, n);
          r.ComputeEarlyReflections();
          const int32_t size = r.GetInputRingSize();
          EXPECT_EQ(size, fs <= 48000 ? 16384 : (fs <= 96000 ? 32768 : 65536));
          const bool fits = fs <= 192000;
          for (int c = 0; c < 2; ++c)
            for (int e = 0; e < 2; ++e)
              for (int k = 0; k < 8; ++k) {
                const ReverbTap& t = r.GetTap(c, e, k);
                ASSERT_EQ(t.delay % 4, 0);
                ASSERT_GE(t.delay, 0);
                ASSERT_LE(t.delay + n, size) << fs << " room " << room << " corner " << corner;
                ASSERT_EQ(t.readPos % 4, 0);
                // Nothing was clamped: the delay is the geometric one, rounded.
                if (k < 7 && fits) {
                  ASSERT_EQ(t.delay, int32_t(std::lrint(t.delayUnrounded)) & ~3) << fs << " room " << room;
                }
              }
        }
      }
    }
  }
  qvtest::BuildEffectTables(44100);
}

TEST_F(ReverbTest, TailLengthIsTwiceTheTimeAndTheLongestLateDelay) {
  for (int room : {0, 7}) {
    for (int time : {0, 64, 127}) {
      Set(ReverbWord::RoomType, room);
      Set(ReverbWord::Distance, 90);
      Set(ReverbWord::ReverbTime, time);
      CReverb& r = Make();
      r.UpdateParams();
      r.ComputeEarlyReflections();
      int32_t late = 0;
      for (int c = 0; c < 2; ++c)
        for (int e = 0; e < 2; ++e) late = std::max(late, int32_t(std::lrint(r.GetTap(c, e, 7).delayUnrounded)));
      const int32_t t = int32_t(44100.0 * 0.1 * std::pow(100.0, time / 127.0) + 1e-6);
      EXPECT_NEAR(r.GetReverbTimeSamples(), t, 1) << time;
      EXPECT_EQ(r.GetTailLength(), 2 * (r.GetReverbTimeSamples() + late)) << room << " " << time;
    }
  }
}

TEST_F(ReverbTest, ABlockSplitAtTheRingEndSoundsLikeUnsplitBlocks) {
  // Hall 4 (its late delay is longer than any block), wet: the whole late path sounds.
  Set(ReverbWord::RoomType, 7);
  Set(ReverbWord::Distance, 60);
  Set(ReverbWord::WetAmount, 100);
  Set(ReverbWord::Width, 90);
  std::vector<float> l(16384 * 2 + 388), rr(l.size());  // whole blocks of 4 and of 12
  for (size_t i = 0; i < l.size(); ++i) {
    l[i] = i % 3000 < 40 ? float(std::sin(0.3 * i)) : 0.0f;
    rr[i] = i % 2100 < 25 ? float(std::cos(0.17 * i)) : 0.0f;
  }
  std::vector<float> al, ar, bl, br;
  Run(Make(44100, 4), l, rr, 4, al, ar);    // 4 divides the ring: never split
  Run(Make(44100, 12), l, rr, 12, bl, br);  // 16380 + 12 crosses the end: split
  double energy = 0.0;
  for (size_t i = 0; i < l.size(); ++i) {
    ASSERT_EQ(al[i], bl[i]) << i;
    ASSERT_EQ(ar[i], br[i]) << i;
    energy += double(al[i]) * al[i];
  }
  EXPECT_GT(energy, 1.0);
}

TEST_F(ReverbTest, ResetForgetsTheRingsWithoutClearingThem) {
  Set(ReverbWord::RoomType, 6);
  Set(ReverbWord::WetAmount, 127);
  Set(ReverbWord::ReverbTime, 120);
  std::vector<float> loud(20000), l(12000, 0.0f), rr(12000, 0.0f), ol, orr, fl, fr;
  for (size_t i = 0; i < loud.size(); ++i) loud[i] = float(std::sin(0.05 * i));
  l[0] = 1.0f;
  rr[100] = -0.5f;
  CReverb& r = Make();
  Run(r, loud, loud, 64, ol, orr);
  r.Reset();
  Run(r, l, rr, 64, ol, orr);
  Run(Make(), l, rr, 64, fl, fr);
  EXPECT_EQ(ol, fl);
  EXPECT_EQ(orr, fr);
  // A reverb time change within the first comb length after a reset moves the comb positions
  // back onto samples the combs have not written since the reset.
  CReverb& s = Make();
  Run(s, loud, loud, 64, ol, orr);
  s.Reset();
  const std::vector<float> head(l.begin(), l.begin() + 512), tail(l.begin() + 512, l.end());
  const std::vector<float> headR(rr.begin(), rr.begin() + 512), tailR(rr.begin() + 512, rr.end());
  Run(s, head, headR, 64, ol, orr);
  Set(ReverbWord::ReverbTime, 90);
  Run(s, tail, tailR, 64, ol, orr);
  Set(ReverbWord::ReverbTime, 120);
  CReverb& t = Make();
  Run(t, head, headR, 64, fl, fr);
  Set(ReverbWord::ReverbTime, 90);
  Run(t, tail, tailR, 64, fl, fr);
  EXPECT_EQ(ol, fl);
  EXPECT_EQ(orr, fr);
}

// A reverb time change moves the combs' positions back to the start of their rings. What they
// wrote since the reset (here more than a ring's length less the longest comb) stays where it is
// and is read; only what is older than the reset is zeroed before it is read.
TEST_F(ReverbTest, CombsKeepWhatTheyWroteSinceTheResetWhenTheirPositionsMove) {
  Set(ReverbWord::RoomType, 6);
  Set(ReverbWord::WetAmount, 127);
  Set(ReverbWord::ReverbTime, 120);
  std::vector<float> loud(20000), sound(7680), ol, orr;
  for (size_t i = 0; i < loud.size(); ++i) loud[i] = float(std::sin(0.05 * i));
  for (size_t i = 0; i < sound.size(); ++i) sound[i] = float(std::sin(0.013 * i) * std::cos(0.0071 * i));
  CReverb& r = Make();
  Run(r, loud, loud, 64, ol, orr);
  r.Reset();
  Run(r, sound, sound, 64, ol, orr);  // 120 blocks: the next block updates the parameters
  std::vector<std::vector<float>> before(kReverbCombCount);
  for (int k = 0; k < kReverbCombCount; ++k) {
    const ReverbCombLine& c = r.GetComb(k);
    ASSERT_LT(kReverbCombSize - c.length + 64, 7680) << k;  // read next, written since the reset
    before[size_t(k)].assign(c.line.Ring + kReverbCombSize - c.length, c.line.Ring + kReverbCombSize - c.length + 64);
  }
  Set(ReverbWord::ReverbTime, 90);
  const std::vector<float> block(64, 0.25f);
  Run(r, block, block, 64, ol, orr);
  for (int k = 0; k < kReverbCombCount; ++k) {
    const ReverbCombLine& c = r.GetComb(k);
    ASSERT_EQ(c.line.ReadPos, 64 + kReverbCombSize - c.length) << k;  // moved, and one block read
    double energy = 0.0;
    for (int i = 0; i < 64; ++i) {
      ASSERT_EQ(c.line.Ring[kReverbCombSize - c.length + i], before[size_t(k)][size_t(i)]) << k << " " << i;
      energy += double(before[size_t(k)][size_t(i)]) * before[size_t(k)][size_t(i)];
    }
    EXPECT_GT(energy, 1e-6) << k;
  }
}

namespace {

// The taps of an asymmetric room worked out here from its geometry (Hall 2, sources pushed to
// the right): per source and ear the direct path's delay, and per source the late feed's delay
// at ear A, as the reverb rounds them.
struct RoomDelays {
  int direct[2][2];
  int late[2];
};
RoomDelays HallTwoPannedRight(double distanceStep, double panStep, double widthStep) {
  const double W = 25.0, H = 20.0, D = 30.0, lx = 12.5, ly = 5.0, z = 1.0, fs = 44100.0;
  const double dist = distanceStep / 127.0 * ((D - ly) - 2.0) + 1.0;
  const double pan = (panStep - 64.0) / 63.0 * (W - 2.0) * 0.5;
  const double width = widthStep / 127.0 * (W - 2.0) * 0.5;
  double p0[2][2], p7[2][2], shortest = 1e9;
  for (int c = 0; c < 2; ++c) {
    const double sx = std::min(W - 1.0, std::max(1.0, lx + pan - width + 2.0 * c * width)), sy = ly + dist;
    for (int e = 0; e < 2; ++e) {
      const double ex = lx + (e == 0 ? -0.1 : 0.1);
      p0[c][e] = std::hypot(sx - ex, sy - ly);
      const double floor = 2.0 * std::sqrt(z * z + p0[c][e] * p0[c][e] / 4.0);
      const double ceiling = 2.0 * std::sqrt((H - z) * (H - z) + p0[c][e] * p0[c][e] / 4.0);
      p7[c][e] = ceiling + 0.1 * std::fabs(ceiling - floor);
      shortest = std::min(shortest, p0[c][e]);
    }
  }
  RoomDelays r{};
  const int d25 = int(fs * 25.0 / 1000.0);
  for (int c = 0; c < 2; ++c) {
    for (int e = 0; e < 2; ++e) r.direct[c][e] = int(std::lrint((p0[c][e] - shortest) * fs / 340.0)) & ~3;
    r.late[c] = std::max(64, int(std::lrint((p7[c][0] - shortest) * fs / 340.0)) - d25) & ~3;
  }
  return r;
}

// The first sample of x above tiny.
size_t Onset(const std::vector<float>& x) {
  size_t i = 0;
  while (i < x.size() && std::fabs(x[i]) < 1e-12f) ++i;
  return i;
}

}  // namespace

// Each channel's late feed reads its ring at the delay of its own source (left: source 0, right:
// source 1, both at ear A). In a room where the two sources stand far apart the late sound of an
// impulse starts where that delay says: per channel, the impulse's direct path to the channel's
// ear, the ring's delay and the channel's shortest comb, or a channel's late sound through the
// crossfeed, half its ring (128 samples) later, when that comes first. The late sound is what the
// wet amount scales: the output at full wet less the output at the smallest wet.
TEST_F(ReverbTest, LateFeedsReadTheirOwnSourcesDelayInAnAsymmetricRoom) {
  Set(ReverbWord::RoomType, 5);
  Set(ReverbWord::Distance, 0);
  Set(ReverbWord::Pan, 127);
  Set(ReverbWord::Width, 60);
  const RoomDelays d = HallTwoPannedRight(0, 127, 60);
  ASSERT_GT(std::abs(d.late[1] - d.late[0]), 64);  // far apart: a source swap shows
  std::vector<float> lateOf[2][2];  // [source][channel]
  for (int s = 0; s < 2; ++s) {
    std::vector<float> in(12288, 0.0f), none(12288, 0.0f), wl, wr, dl, dr;
    in[0] = 1.0f;
    Set(ReverbWord::WetAmount, 127);
    Run(Make(), s == 0 ? in : none, s == 1 ? in : none, 64, wl, wr);
    Set(ReverbWord::WetAmount, 1);
    Run(Make(), s == 0 ? in : none, s == 1 ? in : none, 64, dl, dr);
    for (size_t i = 0; i < wl.size(); ++i) {
      wl[i] -= dl[i];
      wr[i] -= dr[i];
    }
    lateOf[s][0] = wl;
    lateOf[s][1] = wr;
  }
  CReverb& r = Make();
  r.UpdateParams();
  r.ComputeEarlyReflections();
  for (int s = 0; s < 2; ++s) {
    EXPECT_EQ(r.GetTap(s, 0, 7).delay, d.late[s]) << s;
    for (int e = 0; e < 2; ++e) EXPECT_EQ(r.GetTap(s, e, 0).delay, d.direct[s][e]) << s << " " << e;
  }
  int shortestComb[2] = {1 << 30, 1 << 30};
  for (int k = 0; k < kReverbCombCount; ++k) shortestComb[k % 2] = std::min(shortestComb[k % 2], r.GetComb(k).length);
  auto own = [&](int s, int c) { return d.direct[s][c] + d.late[c] + shortestComb[c]; };
  auto expected = [&](int s, int c) { return std::min(own(s, c), own(s, 1 - c) + 128); };
  const long base = long(Onset(lateOf[0][0]));

  ASSERT_LT(base, 12000);
  for (int s = 0; s < 2; ++s) {
    for (int c = 0; c < 2; ++c) {
      const long got = long(Onset(lateOf[s][c])) - base;
      EXPECT_NEAR(double(got), double(expected(s, c) - expected(0, 0)), 8.0) << "source " << s << " channel " << c;
    }
  }
}

TEST_F(ReverbTest, HallsDoubleTheWetAndRoomChangesWaitForTheNextUpdate) {
  Set(ReverbWord::WetAmount, 100);
  Set(ReverbWord::RoomType, 3);
  CReverb& r = Make();
  std::vector<float> z(64, 0.0f), ol, orr;
  Run(r, z, z, 64, ol, orr);
  EXPECT_NEAR(r.GetWet(), 100.0 / 127.0, 1e-6);
  const float roomPath = r.GetTap(0, 0, 0).path;
  Set(ReverbWord::RoomType, 4);
  // 512 samples between updates at 44.1 kHz: 8 blocks of 64, of which the first ran.
  for (int b = 1; b < 8; ++b) {
    Run(r, z, z, 64, ol, orr);
    ASSERT_EQ(r.GetTap(0, 0, 0).path, roomPath) << b;
  }
  Run(r, z, z, 64, ol, orr);
  EXPECT_NE(r.GetTap(0, 0, 0).path, roomPath);
  EXPECT_NEAR(r.GetWet(), 2.0 * 100.0 / 127.0, 1e-6);
}

TEST_F(ReverbTest, WetAmountZeroLeavesTheDirectPathsAndAddFormAdds) {
  Set(ReverbWord::RoomType, 5);
  Set(ReverbWord::WetAmount, 0);
  Set(ReverbWord::Distance, 40);
  std::vector<float> l(640), rr(640), ol, orr;
  for (size_t i = 0; i < l.size(); ++i) {
    l[i] = float((i * 13) % 7) - 3.0f;
    rr[i] = float((i * 5) % 9) - 4.0f;
  }
  CReverb& a = Make();
  Run(a, l, rr, 64, ol, orr);
  // Each output: both sources' direct taps, each at its delay and 1/path.
  const ReverbTap* t[2][2] = {{&a.GetTap(0, 0, 0), &a.GetTap(1, 0, 0)}, {&a.GetTap(0, 1, 0), &a.GetTap(1, 1, 0)}};
  for (size_t i = 0; i < l.size(); ++i) {
    double want[2] = {0.0, 0.0};
    for (int e = 0; e < 2; ++e)
      for (int c = 0; c < 2; ++c) {
        const int32_t d = t[e][c]->delay;
        if (int32_t(i) >= d) want[e] += double(c == 0 ? l[i - size_t(d)] : rr[i - size_t(d)]) / t[e][c]->path;
      }
    ASSERT_NEAR(ol[i], want[0], 1e-5) << i;
    ASSERT_NEAR(orr[i], want[1], 1e-5) << i;
  }
  // The add form adds the same into what the blocks hold.
  CReverb& b = Make();
  std::vector<float> al(l.size()), ar(l.size());
  for (size_t i = 0; i < l.size(); ++i) {
    al[i] = 0.5f;
    ar[i] = -0.25f;
  }
  for (size_t s = 0; s < l.size(); s += 64) {
    Feed(b, &l[s], &rr[s], 64);
    b.ProcessAdd(&al[s], &ar[s]);
  }
  for (size_t i = 0; i < l.size(); ++i) {
    ASSERT_EQ(al[i], 0.5f + ol[i]) << i;
    ASSERT_EQ(ar[i], -0.25f + orr[i]) << i;
  }
}

TEST_F(ReverbTest, SampleRateChangeResizesTheRings) {
  CReverb& r = Make(44100);
  EXPECT_EQ(r.GetInputRingSize(), 16384);
  qvtest::BuildEffectTables(96000);
  r.SetSampleRate(96000);
  EXPECT_EQ(r.GetInputRingSize(), 32768);
  EXPECT_EQ(r.GetAllpass(2).outerDelay, LargestOddPrimeUpTo(int(4.1f * 96000 / 1000.0)));
  std::vector<float> l(256, 0.0f), ol, orr;
  l[0] = 1.0f;
  Run(r, l, l, 64, ol, orr);
  EXPECT_GT(ol[0], 0.9f);
  qvtest::BuildEffectTables(44100);
}

}  // namespace

namespace {

TEST(ReverbBlocks, TapSumsAreTheRingReadsInOrder) {
  // Rings of 64 floats, taps at distinct positions (one wrapping), gains with a zero among them.
  alignas(64) float ring[2][64];
  for (int i = 0; i < 64; ++i) {
    ring[0][i] = float(i) * 0.5f - 3.0f;
    ring[1][i] = float((i * 7) % 13) - 6.0f;
  }
  int32_t pos[4] = {8, 56, 20, 0};
  ReverbTapRead taps[4] = {{ring[0], &pos[0], 0.7f}, {ring[1], &pos[1], -1.25f}, {ring[0], &pos[2], 0.0f},
                           {ring[1], &pos[3], 0.3f}};
  alignas(16) float dst[16];
  ReverbSumTaps(taps, 4, dst, 16, 63);
  int32_t p2[4] = {8, 56, 20, 0};
  float want[16];
  ReadRingScaled(ring[0], want, &p2[0], 63, 16, 0.7f);
  ReadRingScaledAdd(ring[1], want, &p2[1], 63, 16, -1.25f);
  ReadRingScaledAdd(ring[0], want, &p2[2], 63, 16, 0.0f);
  ReadRingScaledAdd(ring[1], want, &p2[3], 63, 16, 0.3f);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(dst[i], want[i]) << i;
  for (int t = 0; t < 4; ++t) EXPECT_EQ(pos[t], p2[t]) << t;
  // All taps silent: zeros, positions still advance.
  ReverbTapRead quiet[1] = {{ring[0], &pos[0], 0.0f}};
  ReverbSumTaps(quiet, 1, dst, 16, 63);
  for (float v : dst) EXPECT_EQ(v, 0.0f);
  EXPECT_EQ(pos[0], (p2[0] + 16) & 63);
}

TEST(ReverbBlocks, CombPairsAreTheDampedCombsOfBothChannels) {
  // Twelve lines with distinct lengths, decays, damping and positions near the ring end.
  std::vector<std::vector<float>> rings(12, std::vector<float>(kReverbCombSize)), copies;
  ReverbCombLine lines[12];
  DampedCombState refs[12];
  for (int k = 0; k < 12; ++k) {
    for (int i = 0; i < kReverbCombSize; ++i) rings[size_t(k)][size_t(i)] = float(std::sin(0.01 * i * (k + 1)));
  }
  copies = rings;
  for (int k = 0; k < 12; ++k) {
    const int32_t len = 1097 + 37 * k;
    DampedCombState st{(kReverbCombSize - 3 - 5 * k) & (kReverbCombSize - 1), 0, rings[size_t(k)].data(),
                       kReverbCombSize - 1, 0.01 * k, 0.2 + 0.05 * k, float(0.3 - 0.02 * k)};
    st.ReadPos = (st.WritePos + 1 - len) & (kReverbCombSize - 1);
    lines[k].line = st;
    refs[k] = st;
    refs[k].Ring = copies[size_t(k)].data();
  }
  std::vector<float> inL(96), inR(96), outL(96), outR(96), wantL(96), wantR(96);
  for (int i = 0; i < 96; ++i) {
    inL[size_t(i)] = float(std::cos(0.3 * i));
    inR[size_t(i)] = float((i % 5) - 2);
  }
  for (int blk = 0; blk < 3; ++blk) {
    const size_t o = size_t(blk) * 32;
    ReverbCombPairs(lines, &inL[o], &inR[o], &outL[o], &outR[o], 32);
    for (int k = 0; k < 12; ++k) {
      const float* src = (k & 1) ? &inR[o] : &inL[o];
      float* dst = (k & 1) ? &wantR[o] : &wantL[o];
      if (k < 2) DampedCombBlock(src, dst, &refs[k], 32);
      else DampedCombBlockAdd(src, dst, &refs[k], 32);
    }
  }
  for (int i = 0; i < 96; ++i) {
    ASSERT_NEAR(outL[size_t(i)], wantL[size_t(i)], 1e-5) << i;
    ASSERT_NEAR(outR[size_t(i)], wantR[size_t(i)], 1e-5) << i;
  }
  for (int k = 0; k < 12; ++k) {
    EXPECT_EQ(lines[k].line.WritePos, refs[k].WritePos) << k;
    EXPECT_EQ(lines[k].line.ReadPos, refs[k].ReadPos) << k;
    EXPECT_NEAR(lines[k].line.S, refs[k].S, 1e-6) << k;
    for (int i = 0; i < kReverbCombSize; ++i)
      ASSERT_NEAR(rings[size_t(k)][size_t(i)], copies[size_t(k)][size_t(i)], 1e-5) << k << " " << i;
  }
}

}  // namespace
